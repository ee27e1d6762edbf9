// The message box shown by the program itself, on every desktop: the
// toolkit's own box draws with X's font set, which holds no Japanese glyphs
// where X's font packages are installed, and runs in a child process that
// does not hear a signal. With the main window up, the box is a dialog of the
// dialog host, drawn inside the main window over its picture and answered by
// keys or the mouse; before there is a main window (or once it is gone) it is
// a small window of its own. Either works on any X11 or Wayland desktop.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display_msgbox.h"
#include "platform/input.h"
#include "platform/internal/display_server.h"
#include "platform/internal/text_wrap.h"
#include "platform/internal/window_internal.h"
#include "platform/internal/window_size.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace os {
namespace {

constexpr int kTextId = 0xFFFF;
constexpr const char* kCancelProp = "Q4MsgBoxCancel";

struct BoxButton {
  int id;
  const char* label;
};

std::vector<BoxButton> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}};
    case MB_YESNO: return {{IDYES, "はい"}, {IDNO, "いいえ"}};
    case MB_YESNOCANCEL: return {{IDYES, "はい"}, {IDNO, "いいえ"}, {IDCANCEL, "キャンセル"}};
    default: return {{IDOK, "OK"}};
  }
}

// Pixels to dialog units (3/2 pixel each), rounded up.
int ToUnits(int pixels) { return (pixels * 2 + 2) / 3; }

LRESULT BoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return 1;
    case WM_COMMAND: {
      const int id = int(wParam & 0xFFFF);
      if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO) EndDialog(dlg, id);
      return 1;
    }
    case WM_CLOSE:
      EndDialog(dlg, LRESULT(reinterpret_cast<intptr_t>(GetProp(dlg, kCancelProp))));
      return 1;
    default: return 0;
  }
}

DlgTemplate MessageBoxTemplate(const char* text, const char* caption, UINT type) {
  const std::string body = text ? text : "";
  const std::vector<BoxButton> buttons = Buttons(type);
  constexpr int kPad = 8, kButtonW = 52, kButtonH = 15, kGap = 6;  // dialog units
  // The box stays inside the picture (640 x 480 with the dialog's frame and
  // caption), a few dots off its edges: the text is at most 400 units wide
  // and the box 292 high.
  constexpr int kMaxTextCx = 400, kMaxCy = 292;
  const int buttonsW = int(buttons.size()) * kButtonW + int(buttons.size() - 1) * kGap;
  // As wide as its longest line; a line longer than the room wraps, as the
  // text's control breaks it, and the box is as high as the lines it shows.
  const int maxTextPx = DialogUnitsToPixels(kMaxTextCx);
  StaticTextLayout layout = LayOutStaticText(body, INT_MAX);
  const bool wraps = layout.width > maxTextPx;
  if (wraps) layout = LayOutStaticText(body, maxTextPx);
  const int rowH = std::max(layout.rowHeight, 1);
  const int maxRows = DialogUnitsToPixels(kMaxCy - 3 * kPad - kButtonH - 1) / rowH;
  const std::vector<std::string> lines = KeepEnds(layout.lines, size_t(maxRows));
  const int textCx = wraps ? kMaxTextCx : std::min(ToUnits(layout.width) + 2, kMaxTextCx);
  const int textCy = ToUnits(int(lines.size()) * rowH) + 1;
  DlgTemplate t;
  t.caption = caption ? caption : "";
  t.cx = std::max(textCx, buttonsW) + 2 * kPad;
  t.cy = kPad + textCy + kPad + kButtonH + kPad;
  t.cancelId = CloseAnswer(type);
  // A text too long for the whole box shows its first and last lines.
  const std::string shown = lines.size() < layout.lines.size() ? JoinLines(lines) : body;
  t.items.push_back({kTextId, DlgItemKind::Static, kPad, kPad, textCx, textCy, shown});
  int x = (t.cx - buttonsW) / 2;
  const int y = kPad + textCy + kPad;
  for (size_t i = 0; i < buttons.size(); ++i, x += kButtonW + kGap)
    t.items.push_back({buttons[i].id, i == 0 ? DlgItemKind::DefButton : DlgItemKind::Button, x, y, kButtonW,
                       kButtonH, buttons[i].label});
  return t;
}

int BoxInMainWindow(HWND main, const char* text, const char* caption, UINT type) {
  const DlgTemplate t = MessageBoxTemplate(text, caption, type);
  // The cancel answer travels with the dialog for its close box.
  struct CancelSetter {
    static LRESULT Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
      if (msg == WM_INITDIALOG) SetProp(dlg, kCancelProp, reinterpret_cast<void*>(intptr_t(lParam)));
      return BoxProc(dlg, msg, wParam, lParam);
    }
  };
  const LRESULT answer = DialogBoxIndirectParam(t, main, &CancelSetter::Proc, LPARAM(t.cancelId));
  return answer > 0 ? int(answer) : CloseAnswer(type);
}

std::mutex g_hookMutex;
std::function<void(SDL_Window*)> g_shownHook;

// The box as it is laid out over a picture of the game's size, cut out, with
// the button of index `pressed` held down (-1: none) and the focus on the
// button of index `focused`; `buttons` become the buttons' rectangles in the
// cut-out.
std::vector<uint32_t> OwnBoxPicture(const char* text, const char* caption, UINT type, int pressed, int focused, int* w,
                                    int* h, std::vector<RECT>* buttons) {
  std::vector<uint32_t> whole;
  const RECT box = DrawMessageBoxPicture(whole, 640, 480, text, caption, type, buttons, pressed, focused);
  *w = std::max(int(box.right - box.left), 1), *h = std::max(int(box.bottom - box.top), 1);
  std::vector<uint32_t> picture(size_t(*w) * *h, 0);
  for (int y = 0; y < *h && box.top + y < 480; ++y)
    std::copy_n(whole.begin() + std::ptrdiff_t((box.top + y) * 640 + box.left), std::min(*w, 640 - int(box.left)),
                picture.begin() + std::ptrdiff_t(y) * *w);
  for (RECT& r : *buttons) r = RECT{r.left - box.left, r.top - box.top, r.right - box.left, r.bottom - box.top};
  return picture;
}

// A window of its own, the box's size, drawn as the full-screen box is and
// answered by Enter, or Space as it is let go (the button with the focus, at
// first the first one; Left and Right, Tab and Shift+Tab move the focus round
// the buttons), Escape or its close box (the cancel answer), or a click on a button: the
// left button pressed on it (which takes the focus) and let go on it, drawn
// pressed while it is held over it (let go elsewhere, or pressed elsewhere,
// nothing).
// A program asked to end (SIGINT, SIGTERM, SIGHUP) closes the box the same way.
// A key pressed for the box is the box's until it is let go: what comes
// after the box (the main window, another box) hears neither its repeats nor
// its release.
int BoxInOwnWindow(const char* text, const char* caption, UINT type) {
  if (CloseSignalled()) return CloseAnswer(type);
  if (!internal::StartVideo()) return 0;
  int w = 0, h = 0;
  std::vector<RECT> buttons;
  std::vector<uint32_t> picture = OwnBoxPicture(text, caption, type, -1, 0, &w, &h, &buttons);
  const std::string title = Cp932ToUtf8(caption ? caption : "");
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (!window) return 0;
  // In the middle of the monitor the game's window is or was on.
  const RECT m = internal::MonitorForBox(window);
  SDL_SetWindowPosition(window, int(m.left) + (int(m.right - m.left) - w) / 2,
                        int(m.top) + (int(m.bottom - m.top) - h) / 2);
  SDL_ShowWindow(window);
  internal::SetWindowTitle(window, title.c_str());
  const Uint32 id = SDL_GetWindowID(window);
  // Input of this window, or of none in particular (while nothing else is open).
  auto ours = [id](Uint32 windowId) { return windowId == id || windowId == 0; };
  auto show = [&] {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
    if (source) {
      SDL_BlitSurface(source, nullptr, surface, nullptr);
      SDL_FreeSurface(source);
    }
    SDL_UpdateWindowSurface(window);
    std::function<void(SDL_Window*)> hook;
    {
      std::lock_guard<std::mutex> lock(g_hookMutex);
      hook = g_shownHook;
    }
    if (hook) hook(window);
  };
  show();
  const std::vector<BoxButton> labels = Buttons(type);
  auto buttonAt = [&](int x, int y) {
    for (size_t i = 0; i < buttons.size() && i < labels.size(); ++i) {
      const RECT& r = buttons[i];
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return int(i);
    }
    return -1;
  };
  const int count = int(labels.size());
  int pressed = -1;  // the button the left button went down on
  int drawn = -1;      // the button drawn pressed
  int mouseLook = -1;  // the button the mouse holds down, the pointer over it
  int focus = 0, drawnFocus = 0;
  bool spaceHeld = false;  // Space holds the focused button down
  int answer = 0;
  struct Keys {
    const uint64_t taker = internal::TakeKeys(false);
    ~Keys() { internal::GiveBackKeys(taker); }
  } keys;
  while (answer == 0) {
    if (CloseSignalled()) {
      answer = CloseAnswer(type);
      break;
    }
    if (internal::KeysAway()) internal::LookAtKeysAway(window);
    SDL_Event e;
    if (!internal::WaitForEvent(&e, internal::KeysAway() ? 10 : 100)) continue;
    int over = -2;  // where the pointer now is, when this event tells it
    const int wasFocus = focus;
    if (e.type == SDL_QUIT) {
      answer = CloseAnswer(type);
    } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer = CloseAnswer(type);
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) show();
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) internal::LookAtKeysAway(window);
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      // Every key is recorded, whoever it is for; the box acts on its own.
      const internal::KeyRoute route = internal::RecordKeyEvent(e);
      const SDL_Keycode k = e.key.keysym.sym;
      if (route.deliver && ours(e.key.windowID)) {
        if (e.type == SDL_KEYUP) {
          if (k == SDLK_SPACE && spaceHeld) answer = labels[size_t(focus)].id;
        } else if (!route.repeat) {
          if (k == SDLK_RETURN || k == SDLK_KP_ENTER) answer = labels[size_t(focus)].id;
          else if (k == SDLK_SPACE) spaceHeld = true;
          else if (k == SDLK_ESCAPE) answer = CloseAnswer(type);
          else if (k == SDLK_LEFT) focus = (focus + count - 1) % count;
          else if (k == SDLK_RIGHT) focus = (focus + 1) % count;
          else if (k == SDLK_TAB) focus = (focus + ((e.key.keysym.mod & KMOD_SHIFT) ? count - 1 : 1)) % count;
        }
      }
    } else if (e.type == SDL_MOUSEBUTTONDOWN && ours(e.button.windowID) && e.button.button == SDL_BUTTON_LEFT) {
      pressed = buttonAt(e.button.x, e.button.y);
      if (pressed >= 0) focus = pressed;
      over = pressed;
    } else if (e.type == SDL_MOUSEMOTION && ours(e.motion.windowID)) {
      over = buttonAt(e.motion.x, e.motion.y);
    } else if (e.type == SDL_MOUSEBUTTONUP && ours(e.button.windowID) && e.button.button == SDL_BUTTON_LEFT) {
      const int at = buttonAt(e.button.x, e.button.y);
      if (pressed >= 0 && at == pressed) answer = labels[size_t(at)].id;
      pressed = -1;
      over = at;
    }
    if (focus != wasFocus) spaceHeld = false;  // the held button comes up as the focus leaves it
    // Held down, the button looks pressed while the pointer is over it, or
    // while Space holds it.
    if (over != -2) mouseLook = pressed >= 0 && over == pressed ? pressed : -1;
    const int look = spaceHeld ? focus : mouseLook;
    if (answer == 0 && (look != drawn || focus != drawnFocus)) {
      drawn = look, drawnFocus = focus;
      picture = OwnBoxPicture(text, caption, type, drawn, drawnFocus, &w, &h, &buttons);
      show();
    }
  }
  SDL_DestroyWindow(window);
  return answer;
}

}  // namespace

void SetOwnWindowBoxShownHook(std::function<void(SDL_Window*)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_shownHook = std::move(hook);
}

int ShowMessageBoxInProgram(const char* text, const char* caption, UINT type) {
  HWND main = GetMainWindow();
  if (main && internal::IsLiveWindow(main)) {
    // The dialog host runs on the window thread only; a box from elsewhere
    // while the window is up was brought there by the marshal.
    if (GetCurrentThreadId() != internal::WindowThread()) return 0;
    return BoxInMainWindow(main, text, caption, type);
  }
  return BoxInOwnWindow(text, caption, type);
}

}  // namespace os
