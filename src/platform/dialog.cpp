// The dialog host: dialogs made from templates, run modally over the main
// window's picture, and the dialog calls the program makes on them.
#include "platform/dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/internal/dialog_host.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/test_script.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/internal/window_internal.h"
#include "platform/internal/window_size.h"

namespace os {

namespace dialog_host {

std::vector<Dialog*> g_stack;
std::map<HWND, Dialog*> g_dialogs;
std::map<HWND, Control*> g_controls;

}  // namespace dialog_host

namespace {

using namespace dialog_host;

std::map<std::pair<HWND, std::string>, void*> g_props;

std::mutex g_templatesMutex;
std::map<int, DlgTemplate> g_templates;

std::mutex g_responderMutex;
DialogResponder g_responder;
std::vector<DialogRecord> g_records;

LRESULT DialogProcHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Dialog* d = FindDialog(hwnd);
  if (!d) return 0;
  LRESULT r = d->proc ? d->proc(hwnd, msg, wParam, lParam) : 0;
  // As the default dialog procedure: an unanswered close is the cancel command.
  if (msg == WM_CLOSE && !r && !d->ended) Command(d, d->t.cancelId);
  return r;
}

std::vector<DialogItemRecord> Snapshot(const Dialog* d) {
  std::vector<DialogItemRecord> r;
  for (const auto& c : d->controls) r.push_back(DialogItemRecord{c->t.id, c->t.kind, c->text, c->check});
  return r;
}

Control* AddControl(Dialog* d, const DlgItemTemplate& item, const RECT& pixels) {
  auto c = std::make_unique<Control>();
  c->dialog = d;
  c->t = item;
  c->text = item.text;
  c->rc = pixels;
  c->hwnd = CreateMessageWindow(&ControlProc);
  g_controls[c->hwnd] = c.get();
  d->controls.push_back(std::move(c));
  return d->controls.back().get();
}

// What a dialog answered headless without a responder showed, for the
// person reading the program's output: its caption and its items' texts,
// with the state of its check boxes and radio buttons.
void PrintHeadlessDialog(const std::string& caption, const std::vector<DialogItemRecord>& shown, LRESULT result) {
  std::string items;
  for (const DialogItemRecord& r : shown) {
    std::string mark;
    if (r.kind == DlgItemKind::CheckBox) mark = r.check ? "[x] " : "[ ] ";
    else if (r.kind == DlgItemKind::Radio) mark = r.check ? "(*) " : "( ) ";
    if (r.text.empty() && mark.empty()) continue;
    items += (items.empty() ? "" : " | ") + mark + Cp932ToUtf8(r.text);
  }
  std::fprintf(stderr, "[dialog] %s: %s -> %ld\n", Cp932ToUtf8(caption).c_str(), items.c_str(), long(result));
}

// Key messages waiting for the main window (the dialog's input) were meant
// for whoever had the keys when they came: the window or the dialog under
// this one as it opens, this dialog as it ends. Nobody else hears them.
void DropKeyMessages(HWND owner) {
  if (!owner) return;
  MSG m;
  while (PeekMessage(&m, owner, WM_KEYDOWN, WM_SYSKEYUP, PM_REMOVE)) {
  }
  while (PeekMessage(&m, owner, WM_IME_CHAR, WM_IME_CHAR, PM_REMOVE)) {
  }
}

// Ends a dialog as its close box does; one that will not end so is ended
// by its cancel button, or else with 0.
void CloseForEnd(Dialog* d) {
  SendMessage(d->hwnd, WM_CLOSE, 0, 0);
  if (!d->ended) Command(d, d->t.cancelId);
  if (!d->ended) d->ended = true, d->result = 0;
}

LRESULT RunDialog(const DlgTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  auto d = std::make_unique<Dialog>();
  d->t = t;
  d->proc = proc;
  d->owner = owner && FindDialog(owner) ? FindDialog(owner)->owner : owner;
  d->cw = DialogUnitsToPixels(t.cx), d->ch = DialogUnitsToPixels(t.cy);
  d->x = (kPictureW - d->cw - 2 * kFrame) / 2, d->y = (kPictureH - d->ch - 2 * kFrame - kCaption) / 2;
  d->hwnd = CreateMessageWindow(&DialogProcHost);
  g_dialogs[d->hwnd] = d.get();
  for (const DlgItemTemplate& it : t.items)
    AddControl(d.get(), it,
               RECT{DialogUnitsToPixels(it.x), DialogUnitsToPixels(it.y), DialogUnitsToPixels(it.x + it.cx),
                    DialogUnitsToPixels(it.y + it.cy)});
  Dialog* dp = d.get();
  g_stack.push_back(dp);
  if (g_stack.size() == 1) DisplaySetOverlay(&DrawOverlay);
  // The keys pressed from now are the dialog's until they are let go.
  DropKeyMessages(dp->owner);
  struct Keys {
    const uint64_t taker = internal::TakeKeys(true);
    bool given = false;
    void GiveBack() {
      if (!given) internal::GiveBackKeys(taker), given = true;
    }
    ~Keys() { GiveBack(); }
  } keys;

  // A dialog that comes before the main window is on show (the start-up
  // dialog, before the drawing layer exists) shows the window and the display
  // for its own time; the window hears nothing of it.
  SDL_Window* sdl = dp->owner ? GetSdlWindow(dp->owner) : nullptr;
  const bool showHere = sdl && !IsHeadless() && !IsWindowVisible(dp->owner);
  const bool displayHere = sdl && !IsHeadless() && !DisplayWindow();
  // The window shown for the dialog's time has no title of its own yet (the
  // game's is set once start-up has read it): it bears the dialog's caption,
  // also one the dialog sets as it starts, as the desktop's task list then
  // names what waits there.
  const std::string untitled = sdl ? SDL_GetWindowTitle(sdl) : "";
  const bool titleHere = showHere && untitled.empty();
  dp->titlesWindow = titleHere;
  if (titleHere) internal::SetWindowTitle(sdl, Cp932ToUtf8(dp->t.caption).c_str());
  if (showHere) {
    // Shown where the program put it, even where the display server would
    // place a newly shown window by itself.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    SDL_ShowWindow(sdl);
    SDL_SetWindowPosition(sdl, wx, wy);
  }
  if (displayHere) DisplayOpen(sdl);

  // The focus goes to the first control that takes it as the dialog has set
  // itself up (a radio group's checked button), unless the dialog chose one.
  Control* first = FirstFocusable(dp);
  if (SendMessage(dp->hwnd, WM_INITDIALOG, WPARAM(first ? first->hwnd : nullptr), param) && !dp->focus)
    if (Control* now = FirstFocusable(dp)) SetFocusTo(dp, now);
  if (!dp->ended) {
    dp->shown = true;
    Invalidate();
  }
  internal::SetCompositionListener(&CompositionChanged);
  SyncTextInput();
  std::vector<DialogItemRecord> shown = Snapshot(dp);
  std::string shownCaption = dp->t.caption;

  DialogResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderMutex);
    responder = g_responder;
  }
  bool answeredHere = false;
  if (!dp->ended && responder) {
    responder(dp->hwnd);
  } else if (!dp->ended && IsHeadless() && !ScriptAnswersDialogs()) {
    // Nobody to answer: the default button, then cancel, then give up.
    answeredHere = true;
    Command(dp, DefaultButtonId(dp));
    if (!dp->ended) Command(dp, dp->t.cancelId);
    if (!dp->ended) dp->ended = true, dp->result = 0;
  }
  bool quit = false;
  WPARAM quitCode = 0;
  while (!dp->ended) {
    // The program was asked to end (SIGINT, SIGTERM, SIGHUP): the dialog closes as
    // its close box closes it, and the WM_CLOSE that the request made waits
    // for the owner, which closes the program in order once the dialog (and
    // any under it) is gone.
    if (CloseSignalled()) {
      CloseForEnd(dp);
      break;
    }
    // A scroll arrow or track held down steps again in its time; the wait
    // for the next message ends in time for it.
    if (g_stack.back() == dp) RepeatHeldPart(dp);
    // Text input follows the focus and the caret that the last input moved.
    if (g_stack.back() == dp) SyncTextInput();
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      const DWORD held = g_stack.back() == dp ? HeldPartWait(dp) : kNothingHeld;
      if (held == kNothingHeld) WaitMessage();
      else WaitMessageTimeout(std::max<DWORD>(held, 1));
      continue;
    }
    if (m.message == WM_QUIT) {
      quit = true, quitCode = m.wParam;
      break;
    }
    if (g_stack.back() == dp && RouteInput(dp, m)) continue;
    if (m.message == WM_CLOSE && m.hwnd && m.hwnd == dp->owner && g_stack.back() == dp) {
      // The owner is asked to close (its close box, a signal, the game
      // ending itself): the dialog closes as its own close box closes it,
      // and the close goes on to the owner once the dialog (and any under
      // it) is gone, so that the program ends in order.
      CloseForEnd(dp);
      PostMessage(m.hwnd, WM_CLOSE, m.wParam, m.lParam);
      break;
    }
    DispatchMessage(&m);
  }
  if (quit) PostQuitMessage(int(quitCode));
  if (answeredHere) PrintHeadlessDialog(shownCaption, shown, dp->result);

  DialogRecord rec{t.id, shownCaption, std::move(shown), Snapshot(dp), dp->result};
  {
    std::lock_guard<std::mutex> lock(g_responderMutex);
    g_records.push_back(std::move(rec));
  }
  LRESULT result = dp->result;
  keys.GiveBack();
  DropKeyMessages(dp->owner);
  SendMessage(dp->hwnd, WM_DESTROY, 0, 0);
  // The controls hear of their end too, so that a procedure put in front of
  // one can take itself away.
  for (auto& c : dp->controls) SendMessage(c->hwnd, WM_DESTROY, 0, 0);
  g_stack.erase(std::find(g_stack.begin(), g_stack.end(), dp));
  // The keys are the game's again (or the dialog's under this one).
  internal::SetTextInput(nullptr);
  SyncTextInput();
  if (g_stack.empty()) DisplaySetOverlay(nullptr);
  else Invalidate();
  if (displayHere) DisplayClose();
  // With the server gone the window went with it: hiding it would wait for
  // an answer that never comes.
  if (showHere && !DisplayLost()) SDL_HideWindow(sdl);
  if (titleHere) internal::SetWindowTitle(sdl, "");
  for (auto& c : dp->controls) {
    g_controls.erase(c->hwnd);
    for (auto it = g_props.begin(); it != g_props.end();) it = it->first.first == c->hwnd ? g_props.erase(it) : std::next(it);
    DestroyMessageWindow(c->hwnd);
  }
  for (auto it = g_props.begin(); it != g_props.end();) it = it->first.first == dp->hwnd ? g_props.erase(it) : std::next(it);
  g_dialogs.erase(dp->hwnd);
  DestroyMessageWindow(dp->hwnd);
  return result;
}


}  // namespace

using namespace dialog_host;

void RegisterDialogTemplate(const DlgTemplate& dialogTemplate) {
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  g_templates[dialogTemplate.id] = dialogTemplate;
}

const DlgTemplate* FindDialogTemplate(int id) {
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  auto it = g_templates.find(id);
  return it == g_templates.end() ? nullptr : &it->second;
}

int DialogUnitsToPixels(int units) { return units * 3 / 2; }

LRESULT DialogBoxParam(HINSTANCE, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DlgTemplate* t = FindDialogTemplate(templateId);
  if (!t) return -1;
  DlgTemplate copy = *t;
  return RunDialog(copy, owner, proc, param);
}

LRESULT DialogBoxIndirectParam(const DlgTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  return RunDialog(dialogTemplate, owner, proc, param);
}

bool EndDialog(HWND dialog, LRESULT result) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  // Wakes the modal loop when the end came from a message sent by another
  // thread, which the loop's wait does not return for.
  PostMessage(dialog, WM_NULL, 0, 0);
  return true;
}

bool IsDialog(HWND hwnd) { return FindDialog(hwnd) != nullptr; }
HWND ActiveDialog() { return g_stack.empty() ? nullptr : g_stack.back()->hwnd; }

bool GetDialogRect(HWND dialog, RECT* rect) {
  Dialog* d = FindDialog(dialog);
  if (!d || !rect) return false;
  POINT o{0, 0};
  if (d->owner) ClientToScreen(d->owner, &o);
  *rect = RECT{o.x + d->x, o.y + d->y, o.x + d->x + d->cw + 2 * kFrame, o.y + d->y + d->ch + 2 * kFrame + kCaption};
  return true;
}

bool SetDialogPosition(HWND dialog, int x, int y) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  POINT o{0, 0};
  if (d->owner) ClientToScreen(d->owner, &o);
  d->x = x - o.x, d->y = y - o.y;
  Invalidate();
  return true;
}

bool SetDialogCaption(HWND dialog, const char* text) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  d->t.caption = text ? text : "";
  if (d->titlesWindow)
    if (SDL_Window* sdl = GetSdlWindow(d->owner)) internal::SetWindowTitle(sdl, Cp932ToUtf8(d->t.caption).c_str());
  Invalidate();
  return true;
}

bool GetDialogClientSize(HWND dialog, int* width, int* height) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  if (width) *width = d->cw;
  if (height) *height = d->ch;
  return true;
}

HWND CreateDlgItem(HWND dialog, const DlgItemTemplate& item, const RECT& pixels) {
  Dialog* d = FindDialog(dialog);
  if (!d || (item.id != 0 && ItemOf(d, item.id))) return nullptr;
  Control* c = AddControl(d, item, pixels);
  Invalidate();
  return c->hwnd;
}

bool MoveDlgItem(HWND item, const RECT& pixels) {
  Control* c = FindControl(item);
  if (!c) return false;
  c->rc = pixels;
  Invalidate();
  return true;
}

bool GetDlgItemRect(HWND item, RECT* pixels) {
  Control* c = FindControl(item);
  if (!c || !pixels) return false;
  *pixels = c->rc;
  return true;
}

int SetScrollInfo(HWND bar, int which, const SCROLLINFO* info, bool) {
  if (which != SB_CTL || !info) return 0;
  return int(SendMessage(bar, SBM_SETSCROLLINFO, 0, LPARAM(info)));
}

bool GetScrollInfo(HWND bar, int which, SCROLLINFO* info) {
  if (which != SB_CTL || !info) return false;
  return SendMessage(bar, SBM_GETSCROLLINFO, 0, LPARAM(info)) != 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Control* c = ItemOf(FindDialog(dialog), id);
  return c ? c->hwnd : nullptr;
}

int GetDlgCtrlID(HWND item) {
  Control* c = FindControl(item);
  return c ? c->t.id : 0;
}

HWND GetParentDialog(HWND item) {
  Control* c = FindControl(item);
  return c ? c->dialog->hwnd : nullptr;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  Control* c = ItemOf(FindDialog(dialog), id);
  if (!c) {
    buffer[0] = 0;
    return 0;
  }
  return UINT(SjisCopyBounded(buffer, size_t(size), c->text));
}

bool SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return false;
  SendMessage(item, WM_SETTEXT, 0, LPARAM(text ? text : ""));
  return true;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

HWND SetFocus(HWND item) {
  Control* c = FindControl(item);
  if (!c) return nullptr;
  HWND old = c->dialog->focus ? c->dialog->focus->hwnd : nullptr;
  SetFocusTo(c->dialog, c);
  return old;
}

HWND GetFocus() {
  if (g_stack.empty() || !g_stack.back()->focus) return nullptr;
  return g_stack.back()->focus->hwnd;
}

bool EnableWindow(HWND item, bool enable) {
  Control* c = FindControl(item);
  if (!c) return false;
  bool was = !c->enabled;
  SendMessage(item, WM_ENABLE, enable ? 1 : 0, 0);
  return was;
}

bool IsWindowEnabled(HWND item) {
  Control* c = FindControl(item);
  return c && c->enabled;
}

void ClickDlgItem(HWND dialog, int id) {
  Dialog* d = FindDialog(dialog);
  Control* c = ItemOf(d, id);
  if (!c || !c->enabled) return;
  if (c->t.kind == DlgItemKind::Edit || c->t.kind == DlgItemKind::ListBox || IsButtonKind(c->t.kind))
    SetFocusTo(d, c);
  Click(c);
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  if (!proc) return nullptr;
  return internal::ReplaceWindowProc(hwnd, proc);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

bool SetProp(HWND hwnd, const char* name, void* value) {
  if (!hwnd || !name) return false;
  g_props[{hwnd, name}] = value;
  return true;
}

void* GetProp(HWND hwnd, const char* name) {
  auto it = g_props.find({hwnd, name ? name : ""});
  return it == g_props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, const char* name) {
  auto it = g_props.find({hwnd, name ? name : ""});
  if (it == g_props.end()) return nullptr;
  void* v = it->second;
  g_props.erase(it);
  return v;
}

void* SetKeyboardHook(KeyboardHookProc proc) {
  t_hook = proc;
  return proc ? reinterpret_cast<void*>(proc) : nullptr;
}

bool UnhookKeyboardHook(void* hook) {
  if (!hook || reinterpret_cast<void*>(t_hook) != hook) return false;
  t_hook = nullptr;
  return true;
}

LRESULT CallNextKeyboardHook(int, WPARAM, LPARAM) { return 0; }

void SetDialogResponder(DialogResponder responder) {
  std::lock_guard<std::mutex> lock(g_responderMutex);
  g_responder = std::move(responder);
}

std::vector<DialogRecord> TakeDialogRecords() {
  std::lock_guard<std::mutex> lock(g_responderMutex);
  std::vector<DialogRecord> r;
  r.swap(g_records);
  return r;
}

StaticTextLayout LayOutStaticText(const std::string& text, int width) {
  StaticTextLayout out{WrapLines(text, width), 0, RowHeight()};
  for (const std::string& line : out.lines) out.width = std::max(out.width, TextWidth(line));
  return out;
}

std::vector<uint32_t> RenderDialogsForTest() {
  std::vector<uint32_t> px(size_t(kPictureW) * kPictureH, 0);
  DrawOverlay(px.data(), kPictureW, kPictureH);
  return px;
}

}  // namespace os