// The window and dialog framework: window objects with virtual message
// handlers, modal dialogs from templates with controls bound to data, the
// keyboard hook that forwards keys to the active dialog, the message log by
// name, the mouse record with its button edges, the frame computed from the
// client size, and the open and save file dialogs. Window thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/util.h"
#include "platform/chosen_file.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_font.h"
#include "platform/types.h"

// Window styles the frame computation reads.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;

// Metrics of the frames our windows are drawn with (the dialog host's).
constexpr int32_t SM_CYCAPTION = 4;
constexpr int32_t SM_CXVSCROLL = 2;
constexpr int32_t SM_CYHSCROLL = 3;
constexpr int32_t SM_CXDLGFRAME = 7;
constexpr int32_t SM_CYDLGFRAME = 8;
constexpr int32_t SM_CYMENU = 15;
constexpr int32_t SM_CXFRAME = 32;
constexpr int32_t SM_CYFRAME = 33;
int32_t GetFrameMetric(int32_t index);

// The message the hook posts for the keys the dialog must see as well.
constexpr UINT WM_HOOKKEY = WM_USER + 1000;

struct MouseRecord {
  int32_t x = 0, y = 0;        // relative to the client area, minus the frame offset
  int32_t offX = 0, offY = 0;  // the frame offset
  POINT screen{0, 0};
  bool bLHeld = false, bRHeld = false;
  bool bLPressed = false, bRPressed = false;    // this update
  bool bLReleased = false, bRReleased = false;  // this update
};

class cWnd {
 public:
  cWnd() = default;
  virtual ~cWnd();
  virtual void Reserved() {}
  virtual void OnCommand(WPARAM, LPARAM) {}
  virtual void OnMouseMove(WPARAM, LPARAM) {}
  virtual void OnLButtonDown(WPARAM, LPARAM) {}
  virtual void OnRButtonDown(WPARAM, LPARAM) {}
  virtual void OnLButtonDblClk(WPARAM, LPARAM) {}
  virtual void OnRButtonDblClk(WPARAM, LPARAM) {}
  virtual void OnLButtonUp(WPARAM, LPARAM) {}
  virtual void OnRButtonUp(WPARAM, LPARAM) {}
  virtual LRESULT WindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
  virtual LRESULT MsgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void RefreshLists() {}
  virtual void OnPaint() {}

  void SetDlgLayout(int32_t clientW, int32_t clientH, int32_t minW, int32_t minH, int32_t maxW, int32_t maxH,
                    DWORD style, int32_t menu, int32_t toolBar, int32_t statusBar, int32_t extra, int32_t scrollHosts);
  void ComputeFrame();
  bool SetWindowPosition(int32_t x, int32_t y);
  bool SetClientSize(int32_t width, int32_t height);
  void AddWindowStyle(DWORD bits);
  void RemoveWindowStyle(DWORD bits);
  bool GetWindowRect(RECT* rect) const;
  // Windows registered with this one (modeless dialogs), hidden or disabled
  // while a modal dialog of this window asks for it.
  void RegisterChildWindow(cWnd* wnd);
  bool UnregisterChildWindow(cWnd* wnd);

  HINSTANCE m_hInst = nullptr;
  HWND m_hWnd = nullptr;
  int32_t m_nX = 0, m_nY = 0;
  int32_t m_nClientW = 0, m_nClientH = 0;  // the requested client size (0: none)
  int32_t m_nMinW = 0, m_nMinH = 0, m_nMaxW = 0, m_nMaxH = 0;
  DWORD m_dwStyle = WS_CAPTION;
  int32_t m_bMenu = 0, m_bToolBar = 0, m_bStatusBar = 0, m_nExtra = 0, m_nScrollHosts = 0;
  int32_t m_nFrameW = 0, m_nFrameH = 0;  // window size minus client size
  int32_t m_nFrameLeft = 0, m_nFrameTop = 0;  // the client area's offset in the window
  MouseRecord m_Mouse;
  bool m_bLog = false;
  std::string m_strName;
  bool m_bInCommand = false;
  bool m_bHidden = false, m_bDisabled = false;
  std::vector<cWnd*> m_Registered;
};

// The mouse record of a window: false (and nothing changed) when `anywhere`
// is 0 and the cursor is outside the client area. Mask 1 held, 2 press
// edges, 4 release edges.
bool UpdateMouse(cWnd* wnd, int32_t anywhere, int32_t mask);
// The message's name ("WM_KEYDOWN"), or its number in decimal.
std::string GetWmName(UINT msg);
void CenterOnDesktop(cWnd* wnd);

class cDlg;

class cCtrl {
 public:
  explicit cCtrl(int32_t kind) : m_nKind(kind) {}
  virtual ~cCtrl() = default;
  virtual BOOL Enable(BOOL enable);
  virtual int32_t ToCtrl() { return 0; }
  virtual int32_t FromCtrl() { return 0; }
  virtual int32_t OnChange(WPARAM, LPARAM) { return 0; }
  virtual int32_t OnNotify(WPARAM, LPARAM) { return 0; }
  virtual int32_t OnScroll(UINT, WPARAM, LPARAM) { return 0; }
  virtual int32_t Unused() { return 0; }
  virtual int32_t Refresh() { return 0; }
  virtual int32_t OnOtherNotify(WPARAM, LPARAM) { return 0; }
  virtual int32_t AfterRedraw() { return 0; }
  virtual int32_t OnKey(WPARAM, LPARAM, int32_t) { return 0; }

  // Binds the object to the dialog's item; false when the item is missing.
  bool Attach(cDlg* dlg, int32_t id);

  int32_t m_nKind;
  int32_t m_nID = 0;
  HWND m_hWnd = nullptr;
  cDlg* m_pDlg = nullptr;
  HWND m_hParent = nullptr;
  RECT m_Pos{0, 0, 0, 0};  // the item's place inside the dialog
  std::string m_strTip;
};

// What an edit control is bound to. `pData` must hold Room() bytes.
struct EditBinding {
  int32_t nID = 0;
  char* pData = nullptr;
  int32_t nBufSize = 0;     // characters + 1
  int32_t nLimit = 0;       // characters per line; 0: no limit
  int32_t nLines = 1;       // lines
  int32_t bDoubleByte = 0;  // a character may take two bytes
  int32_t Room() const { return bDoubleByte ? 2 * nBufSize - 1 : nBufSize; }
};

class cEditCtrl : public cCtrl {
 public:
  explicit cEditCtrl(const EditBinding& binding) : cCtrl(3), m_Bind(binding) {}
  int32_t ToCtrl() override;
  int32_t FromCtrl() override;
  int32_t OnChange(WPARAM wParam, LPARAM lParam) override;
  EditBinding m_Bind;
  bool m_bInChange = false;
};

// Keeps `text` within a binding: at most `lines` lines (ended by CR), each of
// at most `limit` characters (Shift-JIS characters counting once when
// `doubleByte`, else bytes; 0: no limit).
std::string FitEditText(const std::string& text, int32_t limit, int32_t lines, int32_t doubleByte);

// A scroll bar along one edge of a dialog whose content is larger than its
// frame. It keeps the scroll range and sets it on its item; the item's own
// procedure is kept behind one that swallows the right button's release.
class cScrollHost : public cCtrl {
 public:
  cScrollHost() : cCtrl(11) {}
  ~cScrollHost() override;
  // Makes the bar as an item of the dialog (ids kScrollHostH and
  // kScrollHostV) and puts this object in front of its procedure.
  bool Create(cDlg* dlg, bool vertical);
  // Sets the range and the page and keeps the position within them.
  void SetRange(int32_t min, int32_t max, int32_t page);
  // Sets the position (kept within the range); true when it changed.
  bool SetPos(int32_t pos);
  // The thumb's position while it is dragged, from the bar.
  int32_t TrackPos() const;
  // Follows a new client size of its dialog: the bottom or the right edge.
  void Layout(int32_t clientW, int32_t clientH, int32_t otherBar);

  int32_t m_nMin = 0, m_nMax = 0, m_nPage = 0, m_nPos = 0, m_nTrack = 0;
  bool m_bVertical = false;
  os::WNDPROC m_pfnSaved = nullptr;

 private:
  void Apply();
  static LRESULT ScrollProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
constexpr int32_t kScrollHostH = 0x7FF0;
constexpr int32_t kScrollHostV = 0x7FF1;

// The GDI holder: a memory device context with a bitmap selected into it, a
// second such pair, and a font, all owned until released.
class cGdiCtrl : public cCtrl {
 public:
  cGdiCtrl() : cCtrl(4) {}
  ~cGdiCtrl() override;
  // Makes both contexts with 32-bit bitmaps of the given size (any held ones
  // are released first); false when the size is not positive.
  bool Create(int32_t width, int32_t height);
  // Makes the font (the one held is released first); false when no face serves it.
  bool CreateFont(int32_t height, const char* face);
  void Release();
  void ReleaseFont();

  os::HDC m_hDC = nullptr, m_hDC2 = nullptr;
  os::HBITMAP m_hBmp = nullptr, m_hBmp2 = nullptr;
  os::HBITMAP m_hOldBmp = nullptr, m_hOldBmp2 = nullptr;
  os::HFONT m_hFont = nullptr;
};

class cHook {
 public:
  bool Install(HWND hDlg, int32_t modeless);
  void Remove();
  HWND m_hDlg = nullptr;
  int32_t m_bModeless = 0;
};
void RemoveHooks();
extern std::atomic<int32_t> g_bHookCtrl;  // Ctrl held, as the hook saw it
LRESULT DialogKeyboardHook(int code, WPARAM vk, LPARAM lParam);

class cDlg : public cWnd {
 public:
  cDlg() = default;
  ~cDlg() override;
  virtual LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);

  void SetTemplate(int32_t resId, cWnd* parent, void* data);
  LRESULT DoModal(int32_t flags);
  void EndDlg(LRESULT result);
  void OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void UpdateChildren();
  void UpdateFromChildren();
  void PlaceWindow();
  // Takes the control into the child list (owned); the first edit control
  // becomes the focus target.
  void AddChild(cCtrl* ctrl);
  // The scroll hosts along the bottom and right edges of a client area of
  // this size, with a page of what shows beside them.
  void LayoutScrollHosts(int32_t clientW, int32_t clientH);
  // A scroll host's request moves its position; true when it changed.
  bool ScrollHostRequest(UINT msg, WPARAM wParam, LPARAM lParam);
  // Page Up and Page Down, Home and End, and the arrows scroll the hosts.
  void ScrollByKey(HWND hwnd, WPARAM vk);

  int32_t m_nResID = 0;
  cWnd* m_pParent = nullptr;
  HWND m_hParent = nullptr;
  int32_t m_bOwner = 0;
  void* m_pData = nullptr;
  os::DLGPROC m_pfnThunk = nullptr;
  int32_t m_bModeless = 0;
  int32_t m_nModalFlags = 0;
  LRESULT m_nResult = 0;
  bool m_bInit = false;
  bool m_bUpdating = false;
  os::WNDPROC m_pfnSaved = nullptr;
  cHook m_Hook;
  std::vector<cCtrl*> m_Children;  // owned
  HWND m_hFocusTarget = nullptr;
  cScrollHost* m_pHScroll = nullptr;  // in the child list
  cScrollHost* m_pVScroll = nullptr;
  // Placement: the owner whose position starts the dialog, centred on it.
  cWnd* m_pOwnerWnd = nullptr;
  HWND m_hOwnerWnd = nullptr;
  bool m_bCenter = false;
  bool m_bPositionSet = false;
};

// Each dialog class has one live object, which the static procedure given
// to the dialog host calls.
template <class Dlg>
struct cDlgThunk {
  static inline Dlg* s_pLive = nullptr;
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return s_pLive ? s_pLive->WindowProc(hwnd, msg, wParam, lParam) : 0;
  }
  static void Bind(Dlg* dlg) {
    s_pLive = dlg;
    dlg->m_pfnThunk = &Proc;
  }
  static void Unbind(Dlg* dlg) {
    if (s_pLive == dlg) s_pLive = nullptr;
  }
};

// Makes a dialog object, runs it modally and deletes it, as the window
// procedure does with its dialogs: the value given to EndDlg, or 0 with the
// out-of-memory message when the object cannot be made.
template <class Dlg, class... Args>
LRESULT RunNewDialog(Args&&... args) {
  Dlg* dlg = new (std::nothrow) Dlg(std::forward<Args>(args)...);
  if (!dlg) {
    MemoryErr();
    return 0;
  }
  const LRESULT result = dlg->DoModal(0);
  delete dlg;
  return result;
}

void SetCtrlText(cCtrl* ctrl, const char* text);

// The item's text: at most `maxLen` bytes with the NUL (at most 5120), never
// ending in half a double-byte character.
void GetDlgItemString(HWND dlg, int32_t id, std::string& out, int32_t maxLen);
void SetDlgItemString(HWND dlg, int32_t id, const std::string& text);

// The open and save dialogs. `filter` holds pairs of NUL-ended description
// and pattern (patterns separated by ';'), ended by a second NUL. The chosen
// path is full, in the system's form; the working directory never changes.
// The forms on buffers refuse a path that does not fit (`size` bytes, and
// MAX_PATH for the save dialog's); those on a chosen file take a path as
// long as the system takes, and give a row of the list by its path on disk
// too (os::ChosenFile). The save dialog proposes `file.path`.
bool OpenFileDlg(HWND owner, char* path, int32_t size, const char* initialDir, const char* title,
                 const char* filter, const char* defExt, int32_t multi, std::vector<std::string>* paths);
bool SaveFileDlg(HWND owner, char* path, const char* initialDir, const char* title, const char* filter,
                 const char* defExt, int32_t flag);
bool OpenFileDlg(HWND owner, os::ChosenFile& file, const char* initialDir, const char* title, const char* filter,
                 const char* defExt);
bool SaveFileDlg(HWND owner, os::ChosenFile& file, const char* initialDir, const char* title, const char* filter,
                 const char* defExt);

// The main window's object: the main window procedure's work keeps its mouse
// record at every message and its frame at every WM_SIZE.
extern cWnd g_MainWndObject;
void MainWndUpdateMouse();
void MainWndLayoutChanged(WPARAM wParam, LPARAM lParam);
