// The dialog host's controls: their state, what a click or a key does to
// them, and the messages a control answers.
#include "platform/internal/dialog_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/display.h"
#include "platform/internal/window_internal.h"
#include "platform/text.h"
#include "platform/window.h"

namespace os::dialog_host {

thread_local KeyboardHookProc t_hook = nullptr;

Control* FindControl(HWND hwnd) {
  auto it = g_controls.find(hwnd);
  return it == g_controls.end() ? nullptr : it->second;
}

Dialog* FindDialog(HWND hwnd) {
  auto it = g_dialogs.find(hwnd);
  return it == g_dialogs.end() ? nullptr : it->second;
}

Control* ItemOf(Dialog* d, int id) {
  if (!d) return nullptr;
  for (auto& c : d->controls)
    if (c->t.id == id) return c.get();
  return nullptr;
}

void Invalidate() { DisplayInvalidate(); }

void Notify(Control* c, WORD code) {
  if (!c->dialog || !c->dialog->hwnd) return;
  SendMessage(c->dialog->hwnd, WM_COMMAND, WPARAM(WORD(c->t.id)) | (WPARAM(code) << 16), LPARAM(c->hwnd));
}

bool IsButtonKind(DlgItemKind k) {
  return k == DlgItemKind::Button || k == DlgItemKind::DefButton || k == DlgItemKind::CheckBox ||
         k == DlgItemKind::Radio;
}

// Byte offset of the character before `pos` (double-byte aware).
size_t PrevChar(const std::string& s, size_t pos) {
  size_t i = 0, prev = 0;
  while (i < pos) {
    prev = i;
    i += (IsSjisLead((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1;
  }
  return prev;
}

// Keeps a byte offset on a character boundary.
size_t Snap(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  size_t i = 0;
  while (i < pos) {
    size_t n = SjisNextChar(s, i);
    if (n > pos) return i;
    i = n;
  }
  return i;
}

int EditRoom(const Control* c) { return c->rc.right - c->rc.left - 2 * kEditTextX; }

void EditFollowCaret(Control* c) {
  const std::string& s = c->text;
  const size_t caret = Snap(s, c->selEnd);
  size_t first = std::min(Snap(s, c->editFirst), caret);
  const int room = std::max(EditRoom(c), 0);
  auto width = [&](size_t from, size_t to) { return TextWidth(std::string_view(s).substr(from, to - from)); };
  // On, a character at a time, until the caret is within the room.
  while (first < caret && width(first, caret) > room) first = SjisNextChar(s, first);
  // Back while the text from there to its end still fits: a text that
  // shrank, or a caret gone home, shows the start again.
  while (first > 0) {
    const size_t prev = PrevChar(s, first);
    if (width(prev, s.size()) > room) break;
    first = prev;
  }
  c->editFirst = first;
}

EditComposition LayOutComposition(const Control* c, int controlLeft, std::string_view comp) {
  const std::string& s = c->text;
  EditComposition out;
  out.from = Snap(s, std::min(c->selStart, c->selEnd));
  out.to = Snap(s, std::max(c->selStart, c->selEnd));
  out.width = comp.empty() ? 0 : TextWidth(comp);
  const int room = std::max(EditRoom(c), 0);
  auto width = [&](size_t from, size_t to) { return TextWidth(std::string_view(s).substr(from, to - from)); };
  size_t first = std::min(Snap(s, c->editFirst), out.from);
  while (first < out.from && width(first, out.from) + out.width > room) first = SjisNextChar(s, first);
  out.first = first;
  out.x = kEditTextX + width(first, out.from);
  if (controlLeft + out.x + out.width > kPictureW) out.x = std::max(kPictureW - out.width, 0) - controlLeft;
  return out;
}

void SyncTextInput() {
  Dialog* d = g_stack.empty() ? nullptr : g_stack.back();
  Control* f = d && d->shown && !d->ended ? d->focus : nullptr;
  if (!f || !f->enabled || (f->t.kind != DlgItemKind::Edit && f->t.kind != DlgItemKind::ListBox)) {
    internal::SetTextInput(nullptr);
    return;
  }
  const int x0 = d->x + kFrame + f->rc.left, y0 = d->y + kFrame + kCaption + f->rc.top;
  RECT at{x0, y0, d->x + kFrame + f->rc.right, d->y + kFrame + kCaption + f->rc.bottom};
  if (f->t.kind == DlgItemKind::Edit) {
    // The composition's place, on the line of text.
    const EditComposition l = LayOutComposition(f, x0, GetCompositionString());
    const int ty = y0 + std::max(0, int(f->rc.bottom - f->rc.top - 13) / 2);
    at = RECT{x0 + l.x, ty, x0 + l.x + std::max(l.width, 1), ty + 13};
  } else {
    // On the row the typing chooses from.
    const ListComposition l = LayOutListComposition(f, x0, GetCompositionString());
    at = RECT{x0 + l.x, y0 + l.y, x0 + l.x + std::max(l.width, 1), y0 + l.y + 13};
  }
  internal::SetTextInput(&at);
}

std::vector<size_t> EditBoundaries(const Control* c) {
  std::vector<size_t> at{0};
  for (size_t i = 0; i < c->text.size();) at.push_back(i = SjisNextChar(c->text, i));
  return at;
}

namespace {

// Blanks part words: the space, the tab and the double-byte space.
bool BlankAt(const std::string& s, size_t i) {
  return s[i] == ' ' || s[i] == '\t' || (s.compare(i, 2, "\x81\x40") == 0);
}

}  // namespace

std::pair<size_t, size_t> EditWordAt(const Control* c, size_t at) {
  const std::vector<size_t> b = EditBoundaries(c);
  if (b.size() < 2) return {0, 0};
  // The character at `at` (the last one at the text's end) and its kind.
  size_t k = 0;
  while (k + 2 < b.size() && b[k + 1] <= at) ++k;
  const bool blank = BlankAt(c->text, b[k]);
  size_t from = k, to = k + 1;
  while (from > 0 && BlankAt(c->text, b[from - 1]) == blank) --from;
  while (to + 1 < b.size() && BlankAt(c->text, b[to]) == blank) ++to;
  return {b[from], b[to]};
}

void EditChanged(Control* c) {
  Invalidate();
  Notify(c, EN_UPDATE);
  Notify(c, EN_CHANGE);
}

void EditReplaceSelection(Control* c, const std::string& insert) {
  size_t a = std::min(c->selStart, c->selEnd), b = std::max(c->selStart, c->selEnd);
  std::string add = insert;
  if (c->limit) {
    size_t room = c->limit > c->text.size() - (b - a) ? c->limit - (c->text.size() - (b - a)) : 0;
    if (add.size() > room) {
      std::vector<char> cut(room + 1);
      add.resize(SjisCopyBounded(cut.data(), cut.size(), add));
    }
  }
  if (add.empty() && a == b) return;
  c->text.replace(a, b - a, add);
  c->selStart = c->selEnd = a + add.size();
  EditFollowCaret(c);
  EditChanged(c);
}

// What a one-line field takes of pasted text: its first line, without the
// control characters that no key types.
std::string PastableLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    if (c == '\r' || c == '\n') break;
    const size_t next = SjisNextChar(text, i);
    if (c >= 0x20 && c != 0x7F) out.append(text, i, next - i);
    i = next;
  }
  return out;
}

bool TakesText(const Control* c) {
  return c && c->enabled && (c->t.kind == DlgItemKind::Edit || c->t.kind == DlgItemKind::ListBox);
}

void ListTypeAhead(Control* c, const std::string& typed);

void TypeInto(Control* c, const std::string& text) {
  if (!TakesText(c) || text.empty()) return;
  if (c->t.kind == DlgItemKind::Edit) {
    EditReplaceSelection(c, text);
    return;
  }
  // A list takes each character as if it were typed on its own.
  for (size_t i = 0; i < text.size();) {
    const size_t next = SjisNextChar(text, i);
    ListTypeAhead(c, text.substr(i, next - i));
    i = next;
  }
}

namespace {

// The input method's composition, as the dialogs keep it (window thread).
// `shown`: the last one shown. `lost`: the one the input method took back
// as the window lost the focus (it clears its composition then). `echo`: a
// composition committed as the focus left its control, which the input
// method may commit as well as it is told to stop or loses the focus (some
// do; the text comes then before any new composition, in pieces); `echoAt`:
// how much of it has come so far, held back.
std::string g_shown, g_lost, g_echo;
size_t g_echoAt = 0;

// The window that the dialog on top is drawn in has lost the focus.
bool OwnerInactive() {
  const Dialog* d = g_stack.empty() ? nullptr : g_stack.back();
  return d && d->owner && !d->owner->active.load();
}

}  // namespace

void CommitComposition(Control* c, const std::string& text) {
  if (text.empty()) return;
  TypeInto(c, text);
  g_echo = text, g_echoAt = 0;
  g_shown.clear(), g_lost.clear();
}

void CompositionChanged() {
  const std::string now = GetCompositionString();
  if (!now.empty()) {
    // A new composition: what the input method sends from now is new.
    g_shown = now;
    g_lost.clear(), g_echo.clear(), g_echoAt = 0;
  } else {
    if (!g_shown.empty() && OwnerInactive()) g_lost = g_shown;
    g_shown.clear();
  }
  SyncTextInput();
}

void TypeCommitted(Dialog* d, const std::string& text) {
  if (text.empty()) return;
  if (!g_echo.empty()) {
    if (g_echo.compare(g_echoAt, text.size(), text) == 0) {
      // The input method's own commit of what the control took already.
      g_echoAt += text.size();
      if (g_echoAt == g_echo.size()) g_echo.clear(), g_echoAt = 0;
      return;
    }
    // Not that: what was held back of it was typed.
    const std::string held = g_echo.substr(0, g_echoAt);
    g_echo.clear(), g_echoAt = 0;
    TypeInto(d->focus, held);
  }
  TypeInto(d->focus, text);
}

void CommitAtFocusLoss(Dialog* d) {
  const std::string now = GetCompositionString();
  const std::string composed = now.empty() ? g_lost : now;
  g_lost.clear();
  if (composed.empty() || !TakesText(d->focus)) return;
  internal::SetTextInput(nullptr);  // nothing left to show
  CommitComposition(d->focus, composed);
  SyncTextInput();
}

// The radio group of a radio button: back to the item that starts it, on to
// the next start. Returns [first, end) and the button's own index.
struct RadioGroup {
  size_t first, end, self;
};
RadioGroup GroupOf(const Control* c) {
  const Dialog* d = c->dialog;
  size_t i = 0;
  while (d->controls[i].get() != c) ++i;
  size_t first = i;
  while (first > 0 && !d->controls[first]->t.group && d->controls[first - 1]->t.kind == DlgItemKind::Radio) --first;
  size_t end = first + 1;
  while (end < d->controls.size() && !d->controls[end]->t.group && d->controls[end]->t.kind == DlgItemKind::Radio) ++end;
  return RadioGroup{first, end, i};
}

void ClickRadio(Control* c) {
  RadioGroup g = GroupOf(c);
  for (size_t j = g.first; j < g.end; ++j) {
    Control* o = c->dialog->controls[j].get();
    if (o->t.kind == DlgItemKind::Radio) o->check = o == c ? 1 : 0;
  }
}

void SetFocusTo(Dialog* d, Control* c, bool selectAll) {
  if (d->focus == c) return;
  // A button held down by Space comes up, unpressed, as the focus leaves it.
  if (Control* held = d->spaceHeld; held && held != c) {
    held->pushed = false;
    d->spaceHeld = nullptr;
  }
  Control* old = d->focus;
  // The input method's composition under way in the control the focus
  // leaves is that control's: it is committed there, as the desktop's input
  // methods commit one as the focus leaves a field.
  const std::string composed = TakesText(old) && !g_stack.empty() && g_stack.back() == d ? GetCompositionString() : "";
  d->focus = c;
  if (c && c->t.kind == DlgItemKind::Edit && selectAll) {
    c->selStart = 0, c->selEnd = c->text.size();
    EditFollowCaret(c);
  }
  // The input method forgets it as text input stops. With none shown, text
  // input goes on: what the input method composes from now (the keys typed
  // after the one that moved the focus, which it may have taken up before
  // this) is the control's the focus moved to.
  if (!composed.empty()) internal::SetTextInput(nullptr);
  CommitComposition(old, composed);
  SyncTextInput();
  Invalidate();
  if (old && old->t.kind == DlgItemKind::Edit) Notify(old, EN_KILLFOCUS);
  if (old && old->t.kind == DlgItemKind::ListBox) Notify(old, LBN_KILLFOCUS);
}

void Click(Control* c) {
  if (!c->enabled) return;
  switch (c->t.kind) {
    case DlgItemKind::CheckBox: c->check = c->check ? 0 : 1; break;
    case DlgItemKind::Radio: ClickRadio(c); break;
    case DlgItemKind::Button:
    case DlgItemKind::DefButton: break;
    default: return;
  }
  Invalidate();
  Notify(c, BN_CLICKED);
}

bool Focusable(const Control* c) {
  if (!c->enabled) return false;
  switch (c->t.kind) {
    case DlgItemKind::Edit:
    case DlgItemKind::Button:
    case DlgItemKind::DefButton:
    case DlgItemKind::CheckBox:
    case DlgItemKind::ListBox: return true;
    case DlgItemKind::Radio: {
      // A radio group is one stop: its checked button, or its first.
      if (c->check) return true;
      RadioGroup g = GroupOf(c);
      for (size_t j = g.first; j < g.end; ++j)
        if (c->dialog->controls[j]->check) return false;
      return g.self == g.first;
    }
    default: return false;
  }
}

Control* FirstFocusable(Dialog* d) {
  for (auto& c : d->controls)
    if (Focusable(c.get())) return c.get();
  return nullptr;
}

void MoveFocus(Dialog* d, bool back) {
  size_t n = d->controls.size();
  if (!n) return;
  size_t at = n;
  for (size_t i = 0; i < n; ++i)
    if (d->controls[i].get() == d->focus) at = i;
  for (size_t step = 1; step <= n; ++step) {
    size_t i = at == n ? (back ? n - step : step - 1) : (back ? (at + n - step) % n : (at + step) % n);
    if (Focusable(d->controls[i].get())) {
      SetFocusTo(d, d->controls[i].get());
      return;
    }
  }
}

int DefaultButtonId(Dialog* d) {
  for (auto& c : d->controls)
    if (c->t.kind == DlgItemKind::DefButton) return c->t.id;
  return IDOK;
}

void Command(Dialog* d, int id) { SendMessage(d->hwnd, WM_COMMAND, WPARAM(WORD(id)), 0); }

void KeyInRadioGroup(Control* c, int dir) {
  Dialog* d = c->dialog;
  size_t i = 0;
  while (d->controls[i].get() != c) ++i;
  size_t j = i;
  for (;;) {
    if (dir > 0) {
      if (j + 1 >= d->controls.size()) return;
      Control* o = d->controls[j + 1].get();
      if (o->t.kind != DlgItemKind::Radio || o->t.group) return;
      ++j;
    } else {
      if (j == 0 || d->controls[j]->t.group) return;
      if (d->controls[j - 1]->t.kind != DlgItemKind::Radio) return;
      --j;
    }
    if (d->controls[j]->enabled) break;
  }
  Control* o = d->controls[j].get();
  SetFocusTo(d, o);
  Click(o);
}

// Left and Right on a push button move the focus to the push button before
// or after it, round the dialog's enabled ones, as a desktop box's arrows do;
// Enter then answers the one with the focus.
void KeyAmongButtons(Dialog* d, Control* f, bool back) {
  std::vector<Control*> buttons;
  for (auto& c : d->controls)
    if ((c->t.kind == DlgItemKind::Button || c->t.kind == DlgItemKind::DefButton) && c->enabled)
      buttons.push_back(c.get());
  const auto at = std::find(buttons.begin(), buttons.end(), f);
  if (at == buttons.end()) return;
  const size_t i = size_t(at - buttons.begin()), n = buttons.size();
  SetFocusTo(d, buttons[(i + (back ? n - 1 : 1)) % n]);
}

// A typed character on a list: the next row after the selected one (round
// to the first) whose text starts with it, without regard to case.
void ListTypeAhead(Control* c, const std::string& typed) {
  const int n = int(c->items.size());
  auto starts = [&](const std::string& row) {
    if (row.size() < typed.size()) return false;
    for (size_t i = 0; i < typed.size(); ++i) {
      const unsigned char a = (unsigned char)row[i], b = (unsigned char)typed[i];
      if (typed.size() == 1 ? std::tolower(a) != std::tolower(b) : a != b) return false;
    }
    return true;
  };
  for (int step = 1; step <= n; ++step) {
    const int row = ((c->cursel < 0 ? -1 : c->cursel) + step) % n;
    if (starts(c->items[size_t(row)])) {
      ListSelect(c, row);
      return;
    }
  }
}

// Keys on a list: a row up or down, a page of rows (the rows shown, less
// one), the first or the last row.
void KeyInList(Control* c, int vk) {
  if (c->items.empty()) return;
  const int page = std::max(ListRows(c) - 1, 1);
  const int from = c->cursel < 0 ? ListTop(c) : c->cursel;
  switch (vk) {
    case 0x26: ListSelect(c, c->cursel - 1); return;  // Up
    case 0x28: ListSelect(c, c->cursel + 1); return;  // Down
    case 0x21: ListSelect(c, from - page); return;    // Page Up
    case 0x22: ListSelect(c, c->cursel < 0 ? from : from + page); return;  // Page Down
    case 0x24: ListSelect(c, 0); return;              // Home
    case 0x23: ListSelect(c, int(c->items.size()) - 1); return;  // End
    default: return;
  }
}

// `shift`, `ctrl`: held on the keyboard as the key came.
void HandleKey(Dialog* d, int vk, bool repeat, bool shift, bool ctrl) {
  Control* f = d->focus;
  switch (vk) {
    case 0x09: MoveFocus(d, shift); return;
    case 0x0D:
      if (f && (f->t.kind == DlgItemKind::Button || f->t.kind == DlgItemKind::DefButton)) Click(f);
      else Command(d, DefaultButtonId(d));
      return;
    case 0x1B: Command(d, d->t.cancelId); return;
    default: break;
  }
  if (!f || !f->enabled) return;
  if (f->t.kind == DlgItemKind::Edit) {
    size_t& caret = f->selEnd;
    switch (vk) {
      case 0x08:  // Backspace
        if (f->selStart == f->selEnd && f->selEnd > 0) f->selStart = PrevChar(f->text, f->selEnd);
        EditReplaceSelection(f, "");
        break;
      case 0x2E:  // Delete
        if (f->selStart == f->selEnd) f->selEnd = SjisNextChar(f->text, f->selEnd);
        EditReplaceSelection(f, "");
        break;
      case 0x25: caret = PrevChar(f->text, caret), f->selStart = shift ? f->selStart : caret; break;
      case 0x27: caret = SjisNextChar(f->text, caret), f->selStart = shift ? f->selStart : caret; break;
      case 0x24: caret = 0, f->selStart = shift ? f->selStart : caret; break;
      case 0x23: caret = f->text.size(), f->selStart = shift ? f->selStart : caret; break;
      case 'A':  // Ctrl+A: the whole text
        if (ctrl) f->selStart = 0, caret = f->text.size();
        break;
      case 'C':  // Ctrl+C, Ctrl+X: the selection to the desktop's clipboard (Ctrl+X takes it away)
      case 'X': {
        const size_t a = std::min(f->selStart, f->selEnd), b = std::max(f->selStart, f->selEnd);
        if (!ctrl || a == b) break;
        SetClipboardCp932(f->text.substr(a, b - a));
        if (vk == 'X') EditReplaceSelection(f, "");
        break;
      }
      case 'V':  // Ctrl+V: the clipboard's first line, in place of the selection
        if (ctrl) EditReplaceSelection(f, PastableLine(GetClipboardCp932()));
        break;
      default: break;
    }
    EditFollowCaret(f);
    Invalidate();
    return;
  }
  const bool pushButton = f->t.kind == DlgItemKind::Button || f->t.kind == DlgItemKind::DefButton;
  if (vk == 0x20 && IsButtonKind(f->t.kind)) {
    // Space holds the button down; it acts as Space is let go.
    if (!repeat) d->spaceHeld = f, f->pushed = true, Invalidate();
  } else if (pushButton && (vk == 0x25 || vk == 0x27)) {
    KeyAmongButtons(d, f, vk == 0x25);
  } else if (f->t.kind == DlgItemKind::Radio && (vk == 0x25 || vk == 0x26)) {
    KeyInRadioGroup(f, -1);
  } else if (f->t.kind == DlgItemKind::Radio && (vk == 0x27 || vk == 0x28)) {
    KeyInRadioGroup(f, 1);
  } else if (f->t.kind == DlgItemKind::ListBox) {
    KeyInList(f, vk);
  }
}

// Space let go on the button it held down (the focus still on it) clicks it.
void HandleKeyUp(Dialog* d, int vk) {
  Control* held = d->spaceHeld;
  if (vk != 0x20 || !held) return;
  d->spaceHeld = nullptr;
  held->pushed = false;
  Invalidate();
  if (held == d->focus && held->enabled) Click(held);
}

int RowHeight() { return 14; }


bool RouteInput(Dialog* d, const MSG& m) {
  // Input comes from the SDL windows only; a message left for a dialog that
  // has ended is not input for the next one.
  if (!m.hwnd || !GetSdlWindow(m.hwnd)) return false;
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      // The modifiers as the keyboard held them when the key came, not as
      // the keys routed to a dialog left them: a Ctrl let go while the game
      // had the keys is up in the next dialog.
      const bool shift = (m.lParam & kKeyShiftHeld) != 0, ctrl = (m.lParam & kKeyCtrlHeld) != 0;
      if (t_hook && t_hook(0, m.wParam, m.lParam) != 0) return true;
      // A key pressed while a composition was open (the Enter that commits
      // it, the Escape that drops it), and each repeat of it until it is let
      // go, is the input method's: however late the input method answered,
      // the composition's end does not make it the dialog's.
      if (m.lParam & kKeyOfInputMethod) return true;
      if (m.message == WM_KEYDOWN) HandleKey(d, int(m.wParam), (m.lParam >> 30) & 1, shift, ctrl);
      else if (m.message == WM_KEYUP) HandleKeyUp(d, int(m.wParam));
      return true;
    }
    case WM_CHAR:
    case WM_IME_CHAR: {
      std::string s;
      if (m.message == WM_IME_CHAR && (m.wParam >> 8)) s = {char(m.wParam >> 8), char(m.wParam & 0xFF)};
      else if ((m.wParam & 0xFF) >= 0x20 && (m.wParam & 0xFF) != 0x7F) s = std::string(1, char(m.wParam));
      TypeCommitted(d, s);
      return true;
    }
    case WM_ACTIVATEAPP:
      // The window lost the focus: a composition under way is committed, as
      // when the focus leaves the control; the window hears of it as well.
      if (!m.wParam) CommitAtFocusLoss(d);
      return false;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: HandleMouse(d, m.message, m.wParam, m.lParam); return true;
    default: return false;
  }
}


LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Control* c = FindControl(hwnd);
  if (!c) return 0;
  switch (msg) {
    case WM_SETTEXT: {
      c->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (c->t.kind == DlgItemKind::Edit) {
        c->selStart = c->selEnd = 0;
        c->editFirst = 0;
        EditChanged(c);
      }
      Invalidate();
      return 1;
    }
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      return LRESULT(SjisCopyBounded(reinterpret_cast<char*>(lParam), size_t(wParam), c->text));
    }
    case WM_GETTEXTLENGTH: return LRESULT(c->text.size());
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      c->check = int(wParam);
      Invalidate();
      return 0;
    case BM_CLICK: Click(c); return 0;
    case EM_GETSEL: {
      DWORD a = DWORD(std::min(c->selStart, c->selEnd)), b = DWORD(std::max(c->selStart, c->selEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return LRESULT(DWORD(std::min<DWORD>(a, 0xFFFF) | (std::min<DWORD>(b, 0xFFFF) << 16)));
    }
    case EM_SETSEL: {
      intptr_t a = intptr_t(int32_t(wParam)), b = intptr_t(int32_t(lParam));
      if (a == -1) {  // no selection: the caret stays
        c->selStart = c->selEnd;
      } else {
        size_t n = c->text.size();
        size_t sa = a < 0 ? n : std::min(size_t(a), n), sb = b < 0 ? n : std::min(size_t(b), n);
        c->selStart = Snap(c->text, sa), c->selEnd = Snap(c->text, sb);
      }
      if (c->t.kind == DlgItemKind::Edit) EditFollowCaret(c);
      Invalidate();
      return 0;
    }
    case EM_LIMITTEXT: c->limit = size_t(wParam); return 0;
    case LB_ADDSTRING:
      c->items.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
      Invalidate();
      return LRESULT(c->items.size() - 1);
    case LB_RESETCONTENT:
      c->items.clear(), c->cursel = -1, c->top = 0;
      Invalidate();
      return 0;
    case LB_SETCURSEL:
      c->cursel = int32_t(wParam) >= 0 && int32_t(wParam) < int(c->items.size()) ? int(wParam) : -1;
      ListShowSelection(c);
      Invalidate();
      return c->cursel < 0 ? LB_ERR : c->cursel;
    case LB_GETCURSEL: return c->cursel < 0 ? LB_ERR : c->cursel;
    case LB_GETTOPINDEX: return ListTop(c);
    case LB_GETCOUNT: return LRESULT(c->items.size());
    case LB_GETTEXTLEN:
      return wParam < c->items.size() ? LRESULT(c->items[wParam].size()) : LB_ERR;
    case LB_GETTEXT:
      if (wParam >= c->items.size() || !lParam) return LB_ERR;
      std::memcpy(reinterpret_cast<char*>(lParam), c->items[wParam].c_str(), c->items[wParam].size() + 1);
      return LRESULT(c->items[wParam].size());
    case SBM_SETSCROLLINFO:
      if (c->t.kind != DlgItemKind::ScrollBar || !lParam) return 0;
      return SetScroll(c, *reinterpret_cast<const SCROLLINFO*>(lParam));
    case SBM_GETSCROLLINFO: {
      if (c->t.kind != DlgItemKind::ScrollBar || !lParam) return 0;
      auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
      const UINT mask = out->fMask;
      if (mask & SIF_RANGE) out->nMin = c->scroll.nMin, out->nMax = c->scroll.nMax;
      if (mask & SIF_PAGE) out->nPage = c->scroll.nPage;
      if (mask & SIF_POS) out->nPos = c->scroll.nPos;
      if (mask & SIF_TRACKPOS) out->nTrackPos = c->scroll.nTrackPos;
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (c->t.kind == DlgItemKind::ScrollBar)
        ScrollMouse(c, msg, int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF));
      return 0;
    case WM_ENABLE:
      c->enabled = wParam != 0;
      if (!c->enabled && c->dialog->focus == c) c->dialog->focus = nullptr;
      SyncTextInput();
      Invalidate();
      return 0;
    default: return 0;
  }
}

}  // namespace os::dialog_host
