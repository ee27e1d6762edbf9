// What the dialog host's files share inside the layer: the dialogs and their
// controls as the host keeps them, and the functions one part of the host
// (keys, scroll bars, lists, mouse, drawing, the dialog calls) asks of another.
// Window thread only, as the dialogs themselves.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace os::dialog_host {

constexpr int kFrame = 2;     // border around the dialog, pixels
constexpr int kCaption = 20;  // caption bar height
constexpr int kPictureW = 640, kPictureH = 480;
constexpr int kListBar = 16;  // a list's scroll bar, across

// Picture colours (0x00RRGGBB).
constexpr uint32_t kFace = 0xF0F0F0, kShadow = 0xA0A0A0, kDark = 0x404040, kText = 0x000000,
                   kGreyText = 0x8C8C8C, kWhite = 0xFFFFFF, kCaptionBar = 0x2B579A, kHighlight = 0x3399FF,
                   kCaptionPressed = 0x163A70;

struct Dialog;

constexpr int kNoEditClick = -100000;  // an edit's last press: none

struct Control {
  HWND hwnd = nullptr;
  Dialog* dialog = nullptr;
  DlgItemTemplate t;
  RECT rc{};  // pixels in the dialog's client area
  std::string text;
  int check = 0;
  bool enabled = true;
  size_t selStart = 0, selEnd = 0;  // edit selection, bytes; the caret is at selEnd
  size_t limit = 0;                 // edit byte limit; 0: none
  size_t editFirst = 0;             // edit: the first character shown at the left edge, bytes
  int lastClickX = kNoEditClick;    // edit: where the last press fell, pixels across
  std::vector<std::string> items;   // list box
  int cursel = -1;
  int top = 0;                      // list box: the first row shown
  int wheelRest = 0;                // list box: wheel turns short of a notch
  DWORD lastClick = 0;
  int lastClickRow = -1;
  SCROLLINFO scroll{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};  // scroll bar
  bool dragging = false;  // the thumb of the scroll bar (or of the list's bar) is held
  int dragOffset = 0;     // where on the thumb it was taken, pixels
  bool pushed = false;    // a button held down by the mouse, the pointer over it
  // A scroll bar's (or a list's bar's) arrow or track held down by the left
  // button: the step it asked for (SB_LINEUP .. SB_PAGEDOWN), repeated while
  // the pointer stays over that part.
  bool holding = false;
  WORD heldCode = 0;
  int heldX = 0, heldY = 0;  // the pointer meanwhile (also of a drag in an edit), in the control's own pixels
  DWORD repeatAt = 0;        // when the held part (or an edit's drag past its edge) steps again (timeGetTime)
};

struct Dialog {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  DlgTemplate t;
  DLGPROC proc = nullptr;
  std::vector<std::unique_ptr<Control>> controls;
  int x = 0, y = 0;  // outer top-left in picture coordinates
  int cw = 0, ch = 0;  // client size in pixels
  bool ended = false;
  bool shown = false;
  LRESULT result = 0;
  Control* focus = nullptr;
  Control* capture = nullptr;  // the control that takes the mouse while the left button is held
  bool closeHeld = false;      // the left button went down on the close box
  bool closePushed = false;    // the close box drawn pressed: held, the pointer over it
  bool titlesWindow = false;   // the owner's window, shown for the dialog's time, bears its caption
  Control* spaceHeld = nullptr;  // the button Space holds down; it acts as Space is let go
};

// The dialogs on show and the windows that stand for them (dialog.cpp).
extern std::vector<Dialog*> g_stack;
extern std::map<HWND, Dialog*> g_dialogs;
extern std::map<HWND, Control*> g_controls;

// Controls' state and keys (dialog_controls.cpp).
Control* FindControl(HWND hwnd);
Dialog* FindDialog(HWND hwnd);
Control* ItemOf(Dialog* d, int id);
void Invalidate();
void Notify(Control* c, WORD code);
bool IsButtonKind(DlgItemKind k);
// An edit control that gains the focus from the keyboard has its whole text
// selected; from a click, the click places the caret.
void SetFocusTo(Dialog* d, Control* c, bool selectAll = true);
void Click(Control* c);
Control* FirstFocusable(Dialog* d);
int DefaultButtonId(Dialog* d);
void Command(Dialog* d, int id);
int RowHeight();
// Takes the main window's input for the dialog on top. True when the
// message was the dialog's.
bool RouteInput(Dialog* d, const MSG& m);
// The keyboard hook set on this thread.
extern thread_local KeyboardHookProc t_hook;
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// An edit control's text as it lies along the control: the room the text has
// (pixels from where it starts to where it must end), and the first shown
// character following the caret: it scrolls as little as shows the caret,
// and back as far as the text's end still fits.
constexpr int kEditTextX = 3;  // where the text starts, pixels from the control's left edge
int EditRoom(const Control* c);
void EditFollowCaret(Control* c);
// The byte offsets of an edit's character boundaries, 0 to the text's size.
std::vector<size_t> EditBoundaries(const Control* c);
// An edit with the input method's composition `comp` at its caret: the
// composition stands in for the selection. The text is shown from `first`
// so that the composition fits after it; one wider than the field is shown
// whole all the same, from the caret on past the field's edge (and back from
// the picture's right edge where it would pass that). `x`: where the
// composition starts, pixels from the control's left edge; `width`: its own.
struct EditComposition {
  size_t first = 0;
  size_t from = 0, to = 0;  // the text it replaces, bytes
  int x = 0, width = 0;
};
EditComposition LayOutComposition(const Control* c, int controlLeft, std::string_view comp);
// Turns text input on while the dialog on top has its focus on a control that
// takes typed text (an edit, a list), at its caret; off otherwise.
void SyncTextInput();
// A control that takes typed text: an enabled edit or list.
bool TakesText(const Control* c);
// Text typed into a control: an edit puts it in place of its selection; a
// list takes each character as a first letter typed on its own.
void TypeInto(Control* c, const std::string& text);
// The input method's composition is committed into the control it was made
// in as the focus leaves it (for another control, or the window loses the
// focus), as the desktop's input methods commit one. The input method may
// commit it as well (as it is told to stop, or loses the focus): that is
// not taken again.
void CommitComposition(Control* c, const std::string& text);
// Committed text that the dialog on top takes (in pieces, as it comes).
void TypeCommitted(Dialog* d, const std::string& text);
// The window has lost the focus: the composition under way (or the one the
// input method took back as it lost it) is committed.
void CommitAtFocusLoss(Dialog* d);
// Called as the composition changes: keeps it, and places text input.
void CompositionChanged();
// A drag that began in an edit control, the button held with the pointer
// (`c->heldX`) out past the edge of the text's room: the selection goes on a
// character further that way every kRepeatEvery milliseconds, scrolling the
// text, while it stays there.
bool EditDragBeyond(const Control* c);
void EditDragStep(Control* c);
// The word at a character of an edit (a run of non-blanks, or of blanks).
std::pair<size_t, size_t> EditWordAt(const Control* c, size_t at);

// Scroll bars (dialog_scroll.cpp).
struct ScrollGeometry {
  int length = 0;       // along the bar
  int arrow = 0;        // each arrow box
  int thumbStart = 0;   // from the bar's start
  int thumbLength = 0;  // 0: no thumb (no room, or nothing to scroll)
  int span = 0;         // the thumb's travel
};
LPARAM PackPoint(int x, int y);
// A bar of w x h pixels running down (vertical) or across, showing `si` at `pos`.
ScrollGeometry GeometryIn(int w, int h, bool vertical, const SCROLLINFO& si, int pos);
ScrollGeometry GeometryOf(const Control* c, int pos);
// The position whose thumb starts nearest to `start` pixels along the bar.
int PositionAt(const SCROLLINFO& si, const ScrollGeometry& g, int start);
int SetScroll(Control* c, const SCROLLINFO& in);
// The mouse on a scroll bar, at (x, y) in the bar's own pixels.
void ScrollMouse(Control* c, UINT msg, int x, int y);
// The step (SB_LINEUP .. SB_PAGEDOWN) that a press `p` pixels along a bar
// asks for; -1 on the thumb, or on a track without one.
int ScrollPartAt(const ScrollGeometry& g, int p);
// A held arrow or track steps again after kRepeatDelay, then every
// kRepeatEvery milliseconds, as long as the button is down and the pointer is
// over the part that was pressed; a page stops once the thumb reaches the pointer.
constexpr DWORD kRepeatDelay = 400, kRepeatEvery = 50;
void HoldPart(Control* c, WORD code, int x, int y);
// Steps the held part of the control that holds the mouse (or the drag out
// past an edit's edge) when its time has come (the modal loop calls it on
// every turn).
void RepeatHeldPart(Dialog* d);
// Milliseconds until the held part steps again; kNothingHeld when nothing is held.
constexpr DWORD kNothingHeld = 0xFFFFFFFF;
DWORD HeldPartWait(const Dialog* d);

// List boxes (dialog_list.cpp).
int ListRows(const Control* c);
bool ListOverflows(const Control* c);
// The first row shown, within what the rows allow now (rows may have gone).
int ListTop(const Control* c);
// The scroll bar in the list's own pixels.
RECT ListBarRect(const Control* c);
// The list's rows as a scroll range: one position a row, a page the rows shown.
SCROLLINFO ListScroll(const Control* c);
ScrollGeometry ListBarGeometry(const Control* c);
void ListScrollTo(Control* c, int top);
// Scrolls as little as shows the selected row.
void ListShowSelection(Control* c);
void ListSelect(Control* c, int row);
void ListPress(Dialog* d, Control* c, int x, int y);
// A list with the input method's composition `comp`: typed letters choose a
// row from the chosen one on, so the composition is shown over that row (the
// first row shown when none of them is chosen), from where its text starts,
// whole, also past the list's edge (and back from the picture's right edge
// where it would pass that). `x`, `y`: pixels from the control's top-left;
// `width`: its own.
struct ListComposition {
  int x = 0, y = 0, width = 0;
};
constexpr int kListTextX = 3;  // where a row's text starts, pixels from the control's left edge
ListComposition LayOutListComposition(const Control* c, int controlLeft, std::string_view comp);
// The held arrow or track of a list's bar steps again, when the pointer
// (`c->heldX`, `c->heldY`) is over it.
void ListRepeat(Control* c);

// The mouse (dialog_mouse.cpp).
void HandleMouse(Dialog* d, UINT msg, WPARAM wParam, LPARAM lParam);

// Drawing (dialog_draw.cpp).
// The width of a text as the controls draw it, pixels.
int TextWidth(std::string_view s);
// The lines of a static text within `width` pixels, as it is drawn.
std::vector<std::string> WrapLines(const std::string& text, int width);
void DrawOverlay(uint32_t* px, int w, int h);

}  // namespace os::dialog_host
