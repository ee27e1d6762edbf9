// The dialog host: modal dialogs drawn inside the main window over its
// picture. A dialog is made from a template of our own (controls with ids,
// kinds, rectangles in dialog units and CP932 texts); the dialog and each of
// its controls are windows of the calling thread, so SendMessage,
// PostMessage and DispatchMessage reach them. The modal loop runs on the
// window thread and keeps serving messages sent from other threads; the
// keys, mouse and committed text that SDL gives the main window go to the
// dialog on top: first to the thread's keyboard hook, then to the dialog's
// own handling (Tab, Enter for the default button, Escape for the cancel
// button, typing into edit controls, clicks).
//
// Headless (no display, or SDL's dummy video driver), or whenever a test set
// a responder, the responder is called once the dialog is initialised and
// may set item texts, press buttons, or inject input that the loop then
// takes; each dialog is recorded with what it showed and how it ended.
// Headless without a responder, a dialog is answered by its default button
// and written to stderr with its texts, as a message box is.
//
// A dialog that opens before the main window is on show (the start-up
// dialog) shows the window and the display for its own time.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace os {

using DLGPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

enum class DlgItemKind {
  Static,     // text
  GroupBox,   // a frame with a title
  Icon,       // the program's icon
  Edit,       // one line of text
  Button,     // push button
  DefButton,  // the default push button (Enter)
  CheckBox,   // auto check box
  Radio,      // auto radio button; a group runs from a Group item to the next
  ListBox,    // one choice out of a list of texts
  ScrollBar,  // a scroll bar control: it tells its dialog WM_HSCROLL or WM_VSCROLL
};

struct DlgItemTemplate {
  int id;
  DlgItemKind kind;
  int x, y, cx, cy;  // dialog units
  std::string text;  // CP932
  bool group = false;  // starts a radio group
  bool vertical = false;  // a scroll bar that runs up and down
};

struct DlgTemplate {
  int id = 0;
  std::string caption;  // CP932
  int cx = 0, cy = 0;   // dialog units
  int cancelId = IDCANCEL;  // the command Escape sends
  std::vector<DlgItemTemplate> items;  // in tab order
};

// Templates by resource id (a later one replaces an earlier one).
void RegisterDialogTemplate(const DlgTemplate& dialogTemplate);
const DlgTemplate* FindDialogTemplate(int id);

// Dialog units to pixels: a dialog unit is 3/2 pixel across and down.
int DialogUnitsToPixels(int units);

// Runs a modal dialog of a registered template (or the given one) owned by
// `owner`, sending WM_INITDIALOG (wParam the first control that takes focus,
// lParam `param`) before it is drawn; returns what EndDialog was given, or -1
// when the template is unknown. The dialog sits in the middle of the picture
// unless WM_INITDIALOG moved it.
LRESULT DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param);
LRESULT DialogBoxIndirectParam(const DlgTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
bool EndDialog(HWND dialog, LRESULT result);
bool IsDialog(HWND hwnd);
// The dialog on top of the host's stack (null: none).
HWND ActiveDialog();
// Whether a dialog is on show: set up (WM_INITDIALOG done) and not ended.
bool DialogOnShow();

// The dialog's rectangle in screen coordinates (the main window's client
// origin plus its place in the picture), and moving it there.
bool GetDialogRect(HWND dialog, RECT* rect);
bool SetDialogPosition(HWND dialog, int x, int y);
bool SetDialogCaption(HWND dialog, const char* text);

// The size of a dialog's client area in pixels (the template's).
bool GetDialogClientSize(HWND dialog, int* width, int* height);
// Controls made while the dialog is open, placed in pixels of its client
// area; null when the dialog is unknown or the id is taken. They end with
// the dialog.
HWND CreateDlgItem(HWND dialog, const DlgItemTemplate& item, const RECT& pixels);
bool MoveDlgItem(HWND item, const RECT& pixels);
bool GetDlgItemRect(HWND item, RECT* pixels);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND item);
HWND GetParentDialog(HWND item);
// The text of an item: at most size - 1 bytes and a NUL, never half a
// double-byte character. Returns the bytes copied.
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
bool SetDlgItemText(HWND dialog, int id, const char* text);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// The focus among the controls of the active dialog.
HWND SetFocus(HWND item);
HWND GetFocus();
bool EnableWindow(HWND item, bool enable);
bool IsWindowEnabled(HWND item);
// A static text as its control shows it within `width` pixels: its lines,
// broken as they are drawn, the width of the widest and the height of each,
// in pixels.
struct StaticTextLayout {
  std::vector<std::string> lines;
  int width = 0;
  int rowHeight = 0;
};
StaticTextLayout LayOutStaticText(const std::string& text, int width);

// A click on a control, as the mouse gives it (a disabled control ignores it).
void ClickDlgItem(HWND dialog, int id);

// A dialog's window procedure can be replaced (subclassing); the old one is
// returned and is called through CallWindowProc.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Named values of a window (SetPropA and its sisters).
bool SetProp(HWND hwnd, const char* name, void* value);
void* GetProp(HWND hwnd, const char* name);
void* RemoveProp(HWND hwnd, const char* name);

// The thread's keyboard hook: called for every key the host routes to a
// dialog, before the dialog sees it, with code 0 (HC_ACTION), the virtual key
// and the key message's lParam (bit 31 set on release). A non-zero answer
// keeps the key from the dialog. One hook per thread; installing again
// replaces it. Returns a handle (null: none installed).
using KeyboardHookProc = LRESULT (*)(int code, WPARAM vk, LPARAM lParam);
void* SetKeyboardHook(KeyboardHookProc proc);
bool UnhookKeyboardHook(void* hook);
LRESULT CallNextKeyboardHook(int code, WPARAM vk, LPARAM lParam);

// Messages of the controls, with their Windows numbers.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr LRESULT LB_ERR = -1;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;
// Notification codes (high word of WM_COMMAND's wParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_KILLFOCUS = 5;

// Scroll bar controls. The position stays within the minimum and the maximum
// less the page plus one, as the system keeps it.
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
constexpr UINT SIF_RANGE = 0x01;
constexpr UINT SIF_PAGE = 0x02;
constexpr UINT SIF_POS = 0x04;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = 0x17;
constexpr int SB_CTL = 2;
// Scroll requests (low word of WM_HSCROLL's and WM_VSCROLL's wParam; the
// high word holds the thumb's position for the two thumb requests).
constexpr WORD SB_LINEUP = 0, SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1, SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2, SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3, SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6, SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7, SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;
// Through the bar's window procedure (SBM_SETSCROLLINFO, SBM_GETSCROLLINFO),
// so that a procedure put in front of it sees them. `which` is SB_CTL.
int SetScrollInfo(HWND bar, int which, const SCROLLINFO* info, bool redraw);
bool GetScrollInfo(HWND bar, int which, SCROLLINFO* info);

// What a dialog showed and how it ended.
struct DialogItemRecord {
  int id;
  DlgItemKind kind;
  std::string text;  // CP932
  int check;         // check boxes and radio buttons
};
struct DialogRecord {
  int templateId;
  std::string caption;  // CP932, as shown
  std::vector<DialogItemRecord> shown;  // when the dialog was first shown
  std::vector<DialogItemRecord> final;  // when it ended
  LRESULT result = 0;
};
// Called on the window thread with the dialog once it is initialised.
using DialogResponder = std::function<void(HWND dialog)>;
void SetDialogResponder(DialogResponder responder);
std::vector<DialogRecord> TakeDialogRecords();

// The picture of the dialogs on show, as the overlay draws them over a
// black picture (0x00RRGGBB, 640 x 480); for tests and screenshots.
std::vector<uint32_t> RenderDialogsForTest();

}  // namespace os
