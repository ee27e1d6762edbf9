/*
 * Builds a small window and dialog layer over the os calls. cWnd keeps a window's place, style,
 * frame sizes and mouse record, and MsgProc updates them on each message. cDlg runs modal or
 * modeless dialogs, owns its child controls and scroll bars, and its DlgProc passes every message
 * through MsgProc before its own cases. Keys reach dialogs through one keyboard hook per thread
 * that posts them to the active dialog and keeps the Ctrl state in g_bHookCtrl. Edit controls copy
 * to and from bound buffers, and cGdiCtrl holds two memory drawing surfaces.
 */
#include "app/dialog.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "app/main_window.h"
#include "common/util.h"
#include "common/wm_names.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

// Splits a message parameter into 16-bit halves: 0x00030002 gives Lo 2 and Hi 3.
WORD Lo(uintptr_t v) { return WORD(v & 0xFFFF); }
WORD Hi(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }

// The press latches are shared by every window: a press is reported by the
// first update that sees it, whichever window that is.
bool g_bLatchL = false;
bool g_bLatchR = false;

// The keyboard hook of this thread, shared by every dialog.
void* g_pHook = nullptr;

// The client area's top-left corner in screen coordinates and its size.
bool ClientScreenRect(HWND hwnd, RECT* rect) {
  // A dialog's rectangle is its whole window, so the frame (2) and caption (20) are taken off; a
  // dialog at left 100, top 50 has its client area from 102, 72.
  if (os::IsDialog(hwnd)) {
    RECT r;
    if (!os::GetDialogRect(hwnd, &r)) return false;
    int32_t f = GetFrameMetric(SM_CXDLGFRAME), c = GetFrameMetric(SM_CYCAPTION);
    *rect = RECT{r.left + f, r.top + f + c, r.right - f, r.bottom - f};
    return true;
  }
  RECT client;
  if (!os::GetClientRect(hwnd, &client)) return false;
  POINT o{0, 0};
  os::ClientToScreen(hwnd, &o);
  *rect = RECT{o.x, o.y, o.x + client.right, o.y + client.bottom};
  return true;
}

// Forwards each message to the procedure saved when OnInitDialog subclassed the dialog; once
// WM_DESTROY has removed the property, later messages get 0.
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* dlg = static_cast<cDlg*>(os::GetProp(hwnd, "DLG_CLASS"));
  return dlg ? os::CallWindowProc(dlg->m_pfnSaved, hwnd, msg, wParam, lParam) : 0;
}

}  // namespace

// Fixed frame sizes in pixels; any other index gives 0 and so adds nothing to a frame.
int32_t GetFrameMetric(int32_t index) {
  switch (index) {
    case SM_CYCAPTION: return 20;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 2;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYMENU: return 19;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// cWnd

cWnd::~cWnd() = default;

void cWnd::SetDlgLayout(int32_t clientW, int32_t clientH, int32_t minW, int32_t minH, int32_t maxW, int32_t maxH,
                        DWORD style, int32_t menu, int32_t toolBar, int32_t statusBar, int32_t extra,
                        int32_t scrollHosts) {
  m_nClientW = clientW, m_nClientH = clientH;
  m_nMinW = minW, m_nMinH = minH, m_nMaxW = maxW, m_nMaxH = maxH;
  m_dwStyle = style;
  m_bMenu = menu, m_bToolBar = toolBar, m_bStatusBar = statusBar, m_nExtra = extra;
  m_nScrollHosts = scrollHosts;
  if (!m_hWnd) ComputeFrame();
}

// Sums what the frame adds to the client area: with WS_CAPTION, a dialog frame and a menu, the
// height grows by 20 + 2 * 2 + 19 = 43, the width by 4, and the client starts 2 across and 41
// down. Scroll host bit 1 adds 16 to the height, bit 2 adds 16 to the width.
void cWnd::ComputeFrame() {
  int32_t w = 0, h = 0, top = 0, left = 0;
  if (m_dwStyle & WS_CAPTION) h += GetFrameMetric(SM_CYCAPTION), top += GetFrameMetric(SM_CYCAPTION);
  int32_t fx = GetFrameMetric((m_dwStyle & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
  int32_t fy = GetFrameMetric((m_dwStyle & WS_THICKFRAME) ? SM_CYFRAME : SM_CYDLGFRAME);
  w += 2 * fx, h += 2 * fy, left += fx, top += fy;
  if (m_dwStyle & WS_HSCROLL) h += GetFrameMetric(SM_CYHSCROLL);
  if (m_dwStyle & WS_VSCROLL) w += GetFrameMetric(SM_CXVSCROLL);
  if (m_nScrollHosts & 1) h += GetFrameMetric(SM_CYHSCROLL);
  if (m_nScrollHosts & 2) w += GetFrameMetric(SM_CXVSCROLL);
  if (m_bMenu) h += GetFrameMetric(SM_CYMENU), top += GetFrameMetric(SM_CYMENU);
  m_nFrameW = w, m_nFrameH = h;
  m_nFrameLeft = left, m_nFrameTop = top;
}

bool cWnd::GetWindowRect(RECT* rect) const {
  if (os::IsDialog(m_hWnd)) return os::GetDialogRect(m_hWnd, rect);
  return os::GetWindowRect(m_hWnd, rect);
}

bool cWnd::SetWindowPosition(int32_t x, int32_t y) {
  // The place is stored even with no window, so PlaceWindow can still use it; false then means
  // nothing moved.
  m_nX = x, m_nY = y;
  if (!m_hWnd) return false;
  if (os::IsDialog(m_hWnd)) return os::SetDialogPosition(m_hWnd, x, y);
  return os::SetWindowPosition(m_hWnd, x, y);
}

bool cWnd::SetClientSize(int32_t width, int32_t height) {
  m_nClientW = width, m_nClientH = height;
  if (!m_hWnd || os::IsDialog(m_hWnd)) return false;  // a dialog keeps its template's size
  return os::SetClientSize(m_hWnd, width, height);
}

void cWnd::AddWindowStyle(DWORD bits) {
  m_dwStyle |= bits;
  if (bits & WS_THICKFRAME) os::SetWindowResizable(m_hWnd, true);
  if (bits & WS_DISABLED) m_bDisabled = true;
  ComputeFrame();
}

void cWnd::RemoveWindowStyle(DWORD bits) {
  m_dwStyle &= ~bits;
  if (bits & WS_THICKFRAME) os::SetWindowResizable(m_hWnd, false);
  if (bits & WS_DISABLED) m_bDisabled = false;
  ComputeFrame();
}

void cWnd::RegisterChildWindow(cWnd* wnd) {
  if (std::find(m_Registered.begin(), m_Registered.end(), wnd) == m_Registered.end()) m_Registered.push_back(wnd);
}

bool cWnd::UnregisterChildWindow(cWnd* wnd) {
  auto it = std::find(m_Registered.begin(), m_Registered.end(), wnd);
  if (it == m_Registered.end()) return false;
  m_Registered.erase(it);
  return true;
}

std::string GetWmName(UINT msg) {
  for (size_t i = 0; i < g_WmNameCount; ++i)
    if (g_WmNames[i].msg == msg) return g_WmNames[i].name;
  return std::to_string(msg);
}

LRESULT cWnd::MsgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  m_hWnd = hwnd;
  if (m_bLog && msg != WM_GETTEXT) {
    TracePrintf("%s | msg:%s | wp:%u(%u,%u) | lp:%d(%d,%d)", m_strName.c_str(), GetWmName(msg).c_str(),
                unsigned(wParam), unsigned(Hi(wParam)), unsigned(Lo(wParam)), int(lParam), int(Hi(uintptr_t(lParam))),
                int(Lo(uintptr_t(lParam))));
  }
  UpdateMouse(this, 0, 7);
  switch (msg) {
    case WM_COMMAND:
      // A command raised while the previous one is being handled is refused.
      if (m_bInCommand) return 0;
      m_bInCommand = true;
      OnCommand(wParam, lParam);
      m_bInCommand = false;
      return 0;
    case WM_MOUSEMOVE: OnMouseMove(wParam, lParam); break;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, lParam); break;
    case WM_RBUTTONDOWN: OnRButtonDown(wParam, lParam); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(wParam, lParam); break;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(wParam, lParam); break;
    case WM_LBUTTONUP: OnLButtonUp(wParam, lParam); break;
    case WM_RBUTTONUP: OnRButtonUp(wParam, lParam); break;
    case WM_PAINT: OnPaint(); break;
    case WM_DESTROY: m_hWnd = nullptr; break;
    case WM_MOVE: {
      RECT r;
      if (GetWindowRect(&r)) m_nX = r.left, m_nY = r.top;
      break;
    }
    case WM_SIZE: ComputeFrame(); break;
    default: break;
  }
  return 0;
}

// Refreshes the mouse record; with anywhere 0 a cursor outside the client area leaves it as it was
// and gives false. Mask 4 sets releases, 1 held buttons, 2 presses.
bool UpdateMouse(cWnd* wnd, int32_t anywhere, int32_t mask) {
  if (!wnd || !wnd->m_hWnd) return false;
  POINT p;
  if (!os::GetCursorPos(&p)) {
    TracePrintf("GetCursorPos失敗！");
    return false;
  }
  RECT client;
  if (!ClientScreenRect(wnd->m_hWnd, &client)) return false;
  bool inside = p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
  if (!anywhere && !inside) return false;
  MouseRecord& m = wnd->m_Mouse;
  m.screen = p;
  // Positions are client-relative minus the record's offset: a cursor at 150, 100 over a client at
  // 100, 80 with no offset gives 50, 20.
  m.x = p.x - client.left - m.offX;
  m.y = p.y - client.top - m.offY;
  // The high bit of the async state means the button is down now; 1 and 2 are the left and right
  // buttons.
  bool l = os::GetAsyncKeyState(1) & 0x8000, r = os::GetAsyncKeyState(2) & 0x8000;
  // Releases compare with the held flags of the previous update, so this must run before mask 1
  // overwrites them.
  if (mask & 4) {
    m.bLReleased = m.bLHeld && !l;
    m.bRReleased = m.bRHeld && !r;
  }
  if (mask & 1) m.bLHeld = l, m.bRHeld = r;
  if (mask & 2) {
    // A press is an edge against the shared latch: once one window has seen it, the next window
    // updated in the same state reports no press.
    m.bLPressed = l && !g_bLatchL;
    m.bRPressed = r && !g_bLatchR;
    g_bLatchL = l, g_bLatchR = r;
  }
  return true;
}

void CenterOnDesktop(cWnd* wnd) {
  // Before the window exists its size is client plus frame; afterwards the real rectangle is used.
  // On a 1920-wide desktop a 644-wide window gets x = (1920 - 644) / 2 = 638.
  RECT desk = os::GetDesktopRect(), r{0, 0, 0, 0};
  int32_t w = wnd->m_nClientW + wnd->m_nFrameW, h = wnd->m_nClientH + wnd->m_nFrameH;
  if (wnd->m_hWnd && wnd->GetWindowRect(&r)) w = r.right - r.left, h = r.bottom - r.top;
  wnd->SetWindowPosition((desk.right - desk.left - w) / 2 + desk.left, (desk.bottom - desk.top - h) / 2 + desk.top);
}

// ---------------------------------------------------------------------------
// Controls

BOOL cCtrl::Enable(BOOL enable) { return os::EnableWindow(m_hWnd, enable != 0) ? TRUE : FALSE; }

bool cCtrl::Attach(cDlg* dlg, int32_t id) {
  // False when GetDlgItem finds no window for this id; any earlier tooltip text is dropped.
  m_pDlg = dlg;
  m_nID = id;
  m_hParent = dlg ? dlg->m_hWnd : nullptr;
  m_hWnd = os::GetDlgItem(m_hParent, id);
  m_strTip.clear();
  return m_hWnd != nullptr;
}

void SetCtrlText(cCtrl* ctrl, const char* text) {
  if (ctrl && ctrl->m_hWnd) os::SendMessage(ctrl->m_hWnd, WM_SETTEXT, 0, LPARAM(text ? text : ""));
}

void GetDlgItemString(HWND dlg, int32_t id, std::string& out, int32_t maxLen) {
  // The buffer is one byte longer than the clamped length and zeroed, so out always ends at a
  // terminator; a length of 0 gives an empty string.
  int32_t n = std::clamp<int32_t>(maxLen, 0, int32_t(kFormatBufferSize));
  std::vector<char> buffer(size_t(n) + 1, 0);
  if (n > 0) os::GetDlgItemText(dlg, id, buffer.data(), n);
  out = buffer.data();
}

void SetDlgItemString(HWND dlg, int32_t id, const std::string& text) { os::SetDlgItemText(dlg, id, text.c_str()); }

int32_t cEditCtrl::ToCtrl() {
  if (!m_Bind.pData) return 0;
  // strnlen stops at Room() bytes, so a buffer with no terminator is not read past its room.
  std::string s(m_Bind.pData, strnlen(m_Bind.pData, size_t(m_Bind.Room())));
  SetDlgItemString(m_hParent, m_nID, s);
  return 0;
}

int32_t cEditCtrl::FromCtrl() {
  // Skipped while UpdateChildren pushes values out, so a control is not read back while the dialog
  // is being filled.
  if (!m_Bind.pData || (m_pDlg && m_pDlg->m_bUpdating)) return 0;
  std::string s;
  GetDlgItemString(m_hParent, m_nID, s, m_Bind.Room());
  std::memcpy(m_Bind.pData, s.c_str(), s.size() + 1);
  return 0;
}

// Splits text at '\r', cuts each line after limit counted characters and joins lines with "\r\n",
// keeping at most `lines` lines; 0 or less means no limit. A '\n' is not counted, and with
// doubleByte a Shift-JIS pair counts once and is never split. "abcdef\r\nxy" with limit 4 gives
// "abcd\r\nxy".
std::string FitEditText(const std::string& text, int32_t limit, int32_t lines, int32_t doubleByte) {
  std::string out;
  int32_t line = 0;
  size_t pos = 0;
  // Running to pos == size keeps a trailing '\r' as an empty last line: "ab\r" gives "ab\r\n".
  while (pos <= text.size()) {
    size_t end = text.find('\r', pos);
    bool last = end == std::string::npos;
    if (last) end = text.size();
    if (lines > 0 && line >= lines) break;
    // Cut the line after `limit` characters.
    size_t i = pos;
    int32_t count = 0;
    while (i < end && (limit <= 0 || count < limit)) {
      size_t w = (doubleByte && i + 1 < end && IsSjisPair(text.c_str() + i)) ? 2 : 1;
      if (text[i] != '\n') ++count;
      i += w;
    }
    if (line > 0) out += "\r\n";
    std::string piece = text.substr(pos, i - pos);
    if (!piece.empty() && piece[0] == '\n') piece.erase(0, 1);
    out += piece;
    ++line;
    if (last) break;
    pos = end + 1;
  }
  return out;
}

int32_t cEditCtrl::OnChange(WPARAM, LPARAM) {
  // The guard makes a change raised while the text is being replaced return at once; 1 is returned
  // only when the text was checked.
  if (m_bInChange || !m_hWnd) return 0;
  m_bInChange = true;
  std::string text;
  GetDlgItemString(m_hParent, m_nID, text, int32_t(kFormatBufferSize));
  DWORD selStart = 0, selEnd = 0;
  os::SendMessage(m_hWnd, os::EM_GETSEL, WPARAM(&selStart), LPARAM(&selEnd));
  std::string fitted = FitEditText(text, m_Bind.nLimit, m_Bind.nLines, m_Bind.bDoubleByte);
  if (fitted != text) {
    // The caret stays where it was, within the text that is left.
    SetDlgItemString(m_hParent, m_nID, fitted);
    // The old selection end, clamped to the new length: an end at 30 in a text cut to 20 puts the
    // caret at 20.
    DWORD at = std::min<DWORD>(selEnd, DWORD(fitted.size()));
    os::SendMessage(m_hWnd, os::EM_SETSEL, at, LPARAM(at));
  }
  m_bInChange = false;
  return 1;
}

// ---------------------------------------------------------------------------
// Scroll hosts

cScrollHost::~cScrollHost() {
  // A bar that outlives this object (its dialog still open) gets its own
  // procedure back.
  if (m_pfnSaved && os::GetProp(m_hWnd, "CTRL_SCROLL_CLASS") == this) {
    os::SetWindowProc(m_hWnd, m_pfnSaved);
    os::RemoveProp(m_hWnd, "CTRL_SCROLL_CLASS");
  }
}

bool cScrollHost::Create(cDlg* dlg, bool vertical) {
  if (!dlg || !dlg->m_hWnd) return false;
  m_bVertical = vertical;
  os::DlgItemTemplate item{vertical ? kScrollHostV : kScrollHostH, os::DlgItemKind::ScrollBar, 0, 0, 0, 0, ""};
  item.vertical = vertical;
  if (!os::CreateDlgItem(dlg->m_hWnd, item, RECT{0, 0, 0, 0}) || !Attach(dlg, item.id)) return false;
  // The property must be set before subclassing, since ScrollProc finds the host only through it.
  os::SetProp(m_hWnd, "CTRL_SCROLL_CLASS", this);
  m_pfnSaved = os::SetWindowProc(m_hWnd, &ScrollProc);
  Apply();
  return true;
}

LRESULT cScrollHost::ScrollProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* host = static_cast<cScrollHost*>(os::GetProp(hwnd, "CTRL_SCROLL_CLASS"));
  if (!host) return 0;
  // Read before WM_DESTROY clears the host's copy, so the destroy message still reaches the
  // original procedure.
  os::WNDPROC saved = host->m_pfnSaved;
  if (msg == WM_RBUTTONUP) return 0;
  if (msg == WM_DESTROY) {
    os::SetWindowProc(hwnd, saved);
    os::RemoveProp(hwnd, "CTRL_SCROLL_CLASS");
    // With m_pfnSaved null, the destructor does not restore the procedure a second time.
    host->m_pfnSaved = nullptr;
  }
  return os::CallWindowProc(saved, hwnd, msg, wParam, lParam);
}

void cScrollHost::Apply() {
  if (!m_hWnd) return;
  // A negative page is sent as 0, and m_nPos takes whatever position SetScrollInfo gives back.
  os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_ALL, m_nMin, m_nMax, UINT(std::max(m_nPage, 0)), m_nPos, 0};
  m_nPos = os::SetScrollInfo(m_hWnd, os::SB_CTL, &si, true);
}

void cScrollHost::SetRange(int32_t min, int32_t max, int32_t page) {
  // The maximum never falls below the minimum: SetRange(0, -5, -3) stores 0, 0 and page 0.
  m_nMin = min, m_nMax = std::max(min, max), m_nPage = std::max(page, 0);
  Apply();
}

bool cScrollHost::SetPos(int32_t pos) {
  const int32_t old = m_nPos;
  m_nPos = pos;
  Apply();
  return m_nPos != old;
}

int32_t cScrollHost::TrackPos() const {
  // nTrackPos starts at m_nPos, so the current position comes back if the call fills nothing in.
  os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_TRACKPOS, 0, 0, 0, 0, m_nPos};
  os::GetScrollInfo(m_hWnd, os::SB_CTL, &si);
  return si.nTrackPos;
}

void cScrollHost::Layout(int32_t clientW, int32_t clientH, int32_t otherBar) {
  RECT r;
  if (m_bVertical) {
    // The bar is shortened by the other bar's size so the two leave the corner free: a 300 by 200
    // client with a 16-high horizontal bar gives the vertical bar 284, 0 to 300, 184.
    r = RECT{clientW - GetFrameMetric(SM_CXVSCROLL), 0, clientW, clientH - otherBar};
  } else {
    r = RECT{0, clientH - GetFrameMetric(SM_CYHSCROLL), clientW - otherBar, clientH};
  }
  m_Pos = r;
  os::MoveDlgItem(m_hWnd, r);
}

// ---------------------------------------------------------------------------
// The GDI holder

namespace {

os::HBITMAP MakeBitmap32(int32_t width, int32_t height) {
  auto* bitmap = new os::Bitmap;
  bitmap->image.width = width;
  bitmap->image.height = height;
  bitmap->image.bitCount = 32;
  bitmap->image.pixels.assign(size_t(width) * size_t(height), 0);
  return bitmap;
}

}  // namespace

cGdiCtrl::~cGdiCtrl() {
  Release();
  ReleaseFont();
}

bool cGdiCtrl::Create(int32_t width, int32_t height) {
  Release();
  // The product is formed in 64 bits so two large sides cannot overflow past the pixel limit; a
  // refused size leaves the holder empty after Release.
  if (width <= 0 || height <= 0 || width > os::kBmpMaxSide || height > os::kBmpMaxSide ||
      int64_t(width) * height > os::kBmpMaxPixels)
    return false;
  m_hDC = os::CreateCompatibleDC(nullptr);
  m_hBmp = MakeBitmap32(width, height);
  // Each context keeps the bitmap it had before, to be selected back by Release.
  m_hOldBmp = os::SelectObject(m_hDC, m_hBmp);
  m_hDC2 = os::CreateCompatibleDC(nullptr);
  m_hBmp2 = MakeBitmap32(width, height);
  m_hOldBmp2 = os::SelectObject(m_hDC2, m_hBmp2);
  return true;
}

bool cGdiCtrl::CreateFont(int32_t height, const char* face) {
  ReleaseFont();
  constexpr DWORD kShiftJisCharset = 128;
  m_hFont = os::CreateFontA(height, 0, 0, 0, 400, 0, 0, 0, kShiftJisCharset, 0, 0, 0, 0, face);
  return m_hFont != nullptr;
}

void cGdiCtrl::Release() {
  if (m_hDC) {
    // The old bitmap goes back in before the context is deleted, so the bitmaps are not deleted
    // while selected; the handles are then nulled, so a second Release does nothing.
    os::SelectObject(m_hDC, m_hOldBmp);
    os::DeleteDC(m_hDC);
  }
  if (m_hDC2) {
    os::SelectObject(m_hDC2, m_hOldBmp2);
    os::DeleteDC(m_hDC2);
  }
  if (m_hBmp) os::DeleteObject(m_hBmp);
  if (m_hBmp2) os::DeleteObject(m_hBmp2);
  m_hDC = m_hDC2 = nullptr;
  m_hBmp = m_hBmp2 = m_hOldBmp = m_hOldBmp2 = nullptr;
}

void cGdiCtrl::ReleaseFont() {
  if (m_hFont) os::DeleteObject(m_hFont);
  m_hFont = nullptr;
}

// ---------------------------------------------------------------------------
// The keyboard hook

std::atomic<int32_t> g_bHookCtrl{0};

// Acts only for the active dialog whose cHook property points back to it; every path passes the
// key on down the hook chain.
LRESULT DialogKeyboardHook(int code, WPARAM vk, LPARAM lParam) {
  HWND dlg = os::ActiveDialog();
  auto* hook = dlg ? static_cast<cHook*>(os::GetProp(dlg, "cHook")) : nullptr;
  if (code < 0 || !hook || hook->m_hDlg != dlg) return os::CallNextKeyboardHook(code, vk, lParam);
  bool release = (DWORD(lParam) & 0x80000000u) != 0;
  bool composing = !os::GetCompositionString().empty();
  // Ctrl as the keyboard holds it with this key: one let go while the game
  // had the keys is up here too.
  g_bHookCtrl.store((lParam & os::kKeyCtrlHeld) != 0 ? 1 : 0);
  // A modeless dialog gets no keys while Ctrl is held: with Ctrl down and a letter pressed, only
  // the flag changes.
  bool blockedByCtrl = hook->m_bModeless && g_bHookCtrl.load();
  if (release) {
    // Releasing Ctrl itself clears the flag and is always posted.
    if (vk == 17) g_bHookCtrl.store(0), blockedByCtrl = false;
    if (!blockedByCtrl) os::PostMessage(dlg, WM_KEYUP, vk, lParam);
    return os::CallNextKeyboardHook(code, vk, lParam);
  }
  if (vk == 13) {
    if (composing) return os::CallNextKeyboardHook(code, vk, lParam);  // the input method's
    os::PostMessage(dlg, WM_KEYDOWN, vk, lParam);
    return os::CallNextKeyboardHook(code, vk, lParam);
  }
  // Tab is never posted to the dialog.
  if (vk == 9) return os::CallNextKeyboardHook(code, vk, lParam);
  // Space, the arrows, Delete and F1 to F8 go as WM_HOOKKEY, which DlgProc resends at once as
  // WM_KEYDOWN; while a composition is open they take the plain path below.
  if (!composing && (vk == 32 || (vk >= 37 && vk <= 40) || vk == 46 || (vk >= 112 && vk <= 119))) {
    os::PostMessage(dlg, WM_HOOKKEY, vk, lParam);
    return os::CallNextKeyboardHook(code, vk, lParam);
  }
  if (vk == 17) g_bHookCtrl.store(1);
  if (!(hook->m_bModeless && g_bHookCtrl.load())) os::PostMessage(dlg, WM_KEYDOWN, vk, lParam);
  return os::CallNextKeyboardHook(code, vk, lParam);
}

bool cHook::Install(HWND hDlg, int32_t modeless) {
  // The property lets the hook find this object from the active dialog; the hook itself is set
  // once per thread and shared, and false means it could not be set.
  m_hDlg = hDlg;
  m_bModeless = modeless;
  os::SetProp(hDlg, "cHook", this);
  if (!g_pHook) g_pHook = os::SetKeyboardHook(&DialogKeyboardHook);
  return g_pHook != nullptr;
}

void cHook::Remove() {
  // Only the property goes; the shared hook stays until RemoveHooks.
  if (m_hDlg) os::RemoveProp(m_hDlg, "cHook");
  m_hDlg = nullptr;
}

void RemoveHooks() {
  if (g_pHook) os::UnhookKeyboardHook(g_pHook);
  g_pHook = nullptr;
}

// ---------------------------------------------------------------------------
// cDlg

cDlg::~cDlg() {
  for (cCtrl* c : m_Children) delete c;
  m_Children.clear();
  if (m_bModeless && m_pParent && !m_pParent->UnregisterChildWindow(this))
    MesBox("ウインドウの破棄に失敗！", "エラー", MB_OK);
}

void cDlg::SetTemplate(int32_t resId, cWnd* parent, void* data) {
  m_nResID = resId;
  m_pParent = parent;
  // The parent's handle is taken now, so a parent whose window is made later is not seen.
  m_hParent = parent ? parent->m_hWnd : nullptr;
  m_pData = data;
  m_hInst = nullptr;  // one program module: nothing to name
}

LRESULT cDlg::DoModal(int32_t flags) {
  if (m_hWnd) return 0;
  m_nResult = 0;
  m_bModeless = 0;
  m_nModalFlags = flags;
  // The other registered windows are copied so the same ones are restored after the dialog; flag 2
  // hides them and flag 4 disables them.
  std::vector<cWnd*> others;
  if (m_pParent)
    for (cWnd* w : m_pParent->m_Registered)
      if (w != this) others.push_back(w);
  for (cWnd* w : others) {
    if (flags & 2) w->m_bHidden = true;
    if (flags & 4) w->AddWindowStyle(WS_DISABLED);
  }
  // Returns when the dialog ends; DoModal then gives what EndDlg stored, or 0.
  os::DialogBoxParam(m_hInst, m_nResID, m_hParent, m_pfnThunk, LPARAM(this));
  m_hWnd = nullptr;
  m_bInit = false;
  for (cWnd* w : others) {
    if (flags & 2) w->m_bHidden = false;
    if (flags & 4) w->RemoveWindowStyle(WS_DISABLED);
  }
  return m_nResult;
}

void cDlg::EndDlg(LRESULT result) {
  m_nResult = result;
  if (!m_hWnd) return;
  if (m_bModeless) os::EndDialog(m_hWnd, result);  // our host runs every dialog in its own loop
  else os::EndDialog(m_hWnd, result);
}

LRESULT cDlg::OnInitDialog(WPARAM, LPARAM) {
  // The controls of an earlier run of this object ended with its window.
  for (cCtrl* c : m_Children) delete c;
  m_Children.clear();
  m_pHScroll = m_pVScroll = nullptr;
  m_hFocusTarget = nullptr;
  if (m_bModeless && m_pParent) m_pParent->RegisterChildWindow(this);
  // The property check keeps a second initialisation from subclassing with SubclassProc twice,
  // which would make it forward to itself.
  if (!os::GetProp(m_hWnd, "DLG_CLASS")) {
    os::SetProp(m_hWnd, "DLG_CLASS", this);
    m_pfnSaved = os::SetWindowProc(m_hWnd, &SubclassProc);
  }
  ComputeFrame();
  for (int32_t flag : {1, 2}) {
    if (!(m_nScrollHosts & flag)) continue;
    auto* host = new cScrollHost;
    if (!host->Create(this, flag == 2)) {
      delete host;
      continue;
    }
    AddChild(host);
    (flag == 2 ? m_pVScroll : m_pHScroll) = host;
  }
  int32_t cw = 0, ch = 0;
  if (os::GetDialogClientSize(m_hWnd, &cw, &ch)) LayoutScrollHosts(cw, ch);
  if (!m_Hook.Install(m_hWnd, m_bModeless)) ErrBox("KeyboardHookに失敗!");
  PlaceWindow();
  UpdateMouse(this, 0, 7);
  // Set last, so the focus rule in DlgProc does not act during initialisation.
  m_bInit = true;
  return 1;
}

// With an owner the dialog takes the owner's top-left, or the middle of its client area when
// m_bCenter is set; with neither owner nor stored position it stays put. It is then pushed inside
// the parent's client area, or 0, 0 to 640, 480.
void cDlg::PlaceWindow() {
  RECT r{0, 0, 0, 0};
  if (!GetWindowRect(&r)) return;
  int32_t w = r.right - r.left, h = r.bottom - r.top;
  int32_t x = m_nX, y = m_nY;
  RECT owner{0, 0, 0, 0};
  bool haveOwner = false;
  if (m_pOwnerWnd && m_pOwnerWnd->m_hWnd) haveOwner = m_pOwnerWnd->GetWindowRect(&owner);
  else if (m_hOwnerWnd) haveOwner = os::IsDialog(m_hOwnerWnd) ? os::GetDialogRect(m_hOwnerWnd, &owner)
                                                               : os::GetWindowRect(m_hOwnerWnd, &owner);
  if (haveOwner) {
    x = owner.left, y = owner.top;
    RECT client;
    if (m_bCenter && ClientScreenRect(m_pOwnerWnd ? m_pOwnerWnd->m_hWnd : m_hOwnerWnd, &client)) {
      x = client.left + (client.right - client.left - w) / 2;
      y = client.top + (client.bottom - client.top - h) / 2;
    }
  } else if (!m_bPositionSet) {
    return;  // the host's place: the middle of the picture
  }
  // Inside the work area: the game's picture, in screen coordinates.
  RECT work{0, 0, 640, 480};
  HWND main = m_hParent && !os::IsDialog(m_hParent) ? m_hParent : nullptr;
  if (main) ClientScreenRect(main, &work);
  // Right and bottom are fixed first, then left and top, so a dialog larger than the area ends at
  // its top-left; width 300 at x 500 in a 640 area gives x 340.
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPosition(x, y);
}

void cDlg::AddChild(cCtrl* ctrl) {
  if (!ctrl) return;
  m_Children.push_back(ctrl);
  if (ctrl->m_nKind == 3 && !m_hFocusTarget) m_hFocusTarget = ctrl->m_hWnd;
}

void cDlg::LayoutScrollHosts(int32_t clientW, int32_t clientH) {
  const int32_t barW = m_pVScroll ? GetFrameMetric(SM_CXVSCROLL) : 0;
  const int32_t barH = m_pHScroll ? GetFrameMetric(SM_CYHSCROLL) : 0;
  // The content is the requested client size where one was asked for, else
  // what the dialog shows; a page is what shows beside the bars.
  if (m_pHScroll) {
    m_pHScroll->Layout(clientW, clientH, barW);
    const int32_t view = std::max(clientW - barW, 0);
    // With a vertical bar in a 400-wide client and m_nClientW 1000, the range is 0 to 999 with
    // page 384; with m_nClientW 0 it is 0 to 383, one page, nothing to scroll.
    m_pHScroll->SetRange(0, std::max(m_nClientW > 0 ? m_nClientW : view, 1) - 1, view);
  }
  if (m_pVScroll) {
    m_pVScroll->Layout(clientW, clientH, barH);
    const int32_t view = std::max(clientH - barH, 0);
    m_pVScroll->SetRange(0, std::max(m_nClientH > 0 ? m_nClientH : view, 1) - 1, view);
  }
}

bool cDlg::ScrollHostRequest(UINT msg, WPARAM wParam, LPARAM lParam) {
  cScrollHost* host = msg == WM_HSCROLL ? m_pHScroll : m_pVScroll;
  // Only requests from this dialog's own bar are taken; others go on to the children.
  if (!host || HWND(lParam) != host->m_hWnd) return false;
  // Worked in 64 bits so a page added near INT32_MAX cannot overflow before the clamp.
  int64_t pos = host->m_nPos;
  switch (Lo(wParam)) {
    case os::SB_LINEUP: pos -= 1; break;
    case os::SB_LINEDOWN: pos += 1; break;
    case os::SB_PAGEUP: pos -= host->m_nPage; break;
    case os::SB_PAGEDOWN: pos += host->m_nPage; break;
    case os::SB_THUMBTRACK: pos = host->TrackPos(); break;
    case os::SB_TOP: pos = host->m_nMin; break;
    case os::SB_BOTTOM: pos = host->m_nMax; break;
    // Other codes, such as the end of a scroll, change nothing and give false.
    default: return false;
  }
  return host->SetPos(int32_t(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX)));
}

void cDlg::ScrollByKey(HWND hwnd, WPARAM vk) {
  struct KeyScroll {
    WPARAM vk;
    bool vertical;
    WORD code;
  };
  static const KeyScroll keys[] = {
      {0x21, true, os::SB_PAGEUP},    {0x22, true, os::SB_PAGEDOWN},   // Page Up, Page Down
      {0x24, false, os::SB_PAGELEFT}, {0x23, false, os::SB_PAGERIGHT},  // Home, End
      {0x25, false, os::SB_LINELEFT}, {0x27, false, os::SB_LINERIGHT},  // Left, Right
      {0x26, true, os::SB_LINEUP},    {0x28, true, os::SB_LINEDOWN},    // Up, Down
  };
  // Keys become the same requests a bar click sends, posted to the dialog itself; Home and End
  // page sideways, and a key whose bar is missing does nothing.
  for (const KeyScroll& k : keys) {
    if (k.vk != vk) continue;
    cScrollHost* host = k.vertical ? m_pVScroll : m_pHScroll;
    if (host) os::PostMessage(hwnd, k.vertical ? WM_VSCROLL : WM_HSCROLL, k.code, LPARAM(host->m_hWnd));
    return;
  }
}

void cDlg::UpdateChildren() {
  m_bUpdating = true;
  for (cCtrl* c : m_Children) c->ToCtrl();
  m_bUpdating = false;
}

void cDlg::UpdateFromChildren() {
  for (cCtrl* c : m_Children) c->FromCtrl();
}

void cDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The control id is the low word, the notification code the high word; only the first child with
  // this id and a kind from 2 to 8 gets it.
  int32_t id = Lo(wParam), code = Hi(wParam);
  for (cCtrl* c : m_Children) {
    if (c->m_nID != id || c->m_nKind < 2 || c->m_nKind > 8) continue;
    if (c->m_nKind == 2 || c->m_nKind == 3) {
      if (code == 0x400) c->OnChange(wParam, lParam);
      else if (code == 0x200) c->OnOtherNotify(wParam, lParam);
    } else if (c->m_nKind == 7) {
      if (code == 1) c->OnChange(wParam, lParam);
    } else if (c->m_nKind == 8) {
      if (code == 1) c->OnChange(wParam, lParam);
      else if (code == 5) c->OnOtherNotify(wParam, lParam);
    }
    break;
  }
  for (cCtrl* c : m_Children)
    if (c->m_nKind == 8) {
      // After every command each kind-8 control has redraw switched off and then gets AfterRedraw.
      os::SendMessage(c->m_hWnd, WM_SETREDRAW, 0, 0);
      c->AfterRedraw();
    }
}

LRESULT cDlg::DlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) m_hWnd = hwnd;
  // MsgProc runs first for every message, so mouse state and WM_COMMAND are handled before the
  // dialog's own cases.
  MsgProc(hwnd, msg, wParam, lParam);
  // The scroll bars never keep the focus: it goes back to the first edit control.
  if (m_bInit && m_hFocusTarget) {
    HWND focus = os::GetFocus();
    if (focus && ((m_pHScroll && focus == m_pHScroll->m_hWnd) || (m_pVScroll && focus == m_pVScroll->m_hWnd)))
      os::SetFocus(m_hFocusTarget);
  }
  switch (msg) {
    case WM_INITDIALOG: return OnInitDialog(wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (ScrollHostRequest(msg, wParam, lParam)) OnPaint();
      for (cCtrl* c : m_Children)
        if (c->OnScroll(msg, wParam, lParam)) break;
      return 0;
    case WM_SIZE:
      LayoutScrollHosts(Lo(uintptr_t(lParam)), Hi(uintptr_t(lParam)));
      return 0;
    // The hooked key is sent on at once as WM_KEYDOWN and so takes the same path.
    case WM_HOOKKEY: os::SendMessage(hwnd, WM_KEYDOWN, wParam, lParam); return 1;
    case WM_KEYDOWN:
      ScrollByKey(hwnd, wParam);
      // Modeless dialogs only scroll by key; modal ones also hand the key to every child with the
      // Ctrl state.
      if (!m_bModeless)
        for (cCtrl* c : m_Children) c->OnKey(wParam, lParam, g_bHookCtrl.load());
      return 1;
    case WM_NOTIFY:
      for (cCtrl* c : m_Children)
        if (c->OnNotify(wParam, lParam)) return 1;
      return 0;
    case WM_DESTROY:
      m_Hook.Remove();
      os::RemoveProp(hwnd, "DLG_CLASS");
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// The open and save dialogs

namespace {

// Reads alternating description and pattern strings, each ended by a zero and the list by an empty
// string: "Text\0*.txt\0\0" gives one pair; a description without a pattern is dropped.
std::vector<std::pair<std::string, std::string>> SplitFilter(const char* filter) {
  std::vector<std::pair<std::string, std::string>> r;
  if (!filter) return r;
  const char* p = filter;
  while (*p) {
    std::string desc = p;
    p += desc.size() + 1;
    if (!*p) break;
    std::string pattern = p;
    p += pattern.size() + 1;
    r.emplace_back(desc, pattern);
  }
  return r;
}

os::FileDialogRequest MakeRequest(HWND owner, const char* initialDir, const char* title, const char* filter,
                                  const char* defExt) {
  os::FileDialogRequest rq;
  rq.owner = owner;
  rq.title = title ? title : "";
  rq.initialDir = initialDir ? initialDir : "";
  rq.filters = SplitFilter(filter);
  rq.defExt = defExt ? defExt : "";
  return rq;
}

}  // namespace

bool OpenFileDlg(HWND owner, os::ChosenFile& file, const char* initialDir, const char* title, const char* filter,
                 const char* defExt) {
  file = os::ChosenFile();
  os::FileDialogRequest rq = MakeRequest(owner, initialDir, title, filter, defExt);
  rq.mustExist = true;
  return os::RunFileDialog(rq, &file);
}

bool SaveFileDlg(HWND owner, os::ChosenFile& file, const char* initialDir, const char* title, const char* filter,
                 const char* defExt) {
  os::FileDialogRequest rq = MakeRequest(owner, initialDir, title, filter, defExt);
  // The current path is read as the suggested name before file is cleared.
  rq.fileName = file.path;
  rq.save = true;
  rq.overwritePrompt = true;
  file = os::ChosenFile();
  return os::RunFileDialog(rq, &file);
}

bool OpenFileDlg(HWND owner, char* path, int32_t size, const char* initialDir, const char* title,
                 const char* filter, const char* defExt, int32_t multi, std::vector<std::string>* paths) {
  if (!path || size <= 0) return false;
  // The buffer is emptied first, so every false return leaves an empty string.
  path[0] = 0;
  os::ChosenFile chosen;
  if (!OpenFileDlg(owner, chosen, initialDir, title, filter, defExt)) return false;
  if (chosen.path.size() >= size_t(size)) return false;  // a path cut short would name another file
  os::SjisCopyBounded(path, size_t(size), chosen.path);
  // The host takes one file; with multi-selection it is the list's one entry.
  if (multi && paths) paths->push_back(chosen.path);
  return true;
}

bool SaveFileDlg(HWND owner, char* path, const char* initialDir, const char* title, const char* filter,
                 const char* defExt, int32_t) {
  if (!path) return false;
  // At most MAX_PATH - 1 bytes of the old path are read, so an unterminated buffer is not read
  // past.
  os::ChosenFile chosen{std::string(path, strnlen(path, MAX_PATH - 1)), {}};
  if (!SaveFileDlg(owner, chosen, initialDir, title, filter, defExt) || chosen.path.size() >= size_t(MAX_PATH)) {
    path[0] = 0;
    return false;
  }
  os::SjisCopyBounded(path, MAX_PATH, chosen.path);
  return true;
}

// ---------------------------------------------------------------------------
// The main window's object in the framework

cWnd g_MainWndObject;

void MainWndUpdateMouse() {
  // The handle is read from g_hWnd on each call, so the object follows whatever window that holds.
  g_MainWndObject.m_hWnd = g_hWnd.load();
  UpdateMouse(&g_MainWndObject, 0, 7);
}

void MainWndLayoutChanged(WPARAM, LPARAM) {
  g_MainWndObject.m_hWnd = g_hWnd.load();
  g_MainWndObject.ComputeFrame();
}
