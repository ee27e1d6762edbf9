#include "platform/window.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/input.h"
#include "platform/internal/display_server.h"
#include "platform/internal/display_watch.h"
#include "platform/internal/input_method_keys.h"
#include "platform/internal/out_of_memory_watch.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/test_script.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/internal/window_size.h"

namespace os {

namespace {

std::mutex g_mutex;
std::map<std::string, WNDCLASS> g_classes;  // name -> class (the name pointer is not kept)
std::map<Uint32, HWND> g_bySdlId;
std::atomic<HWND> g_mainWindow{nullptr};
std::vector<std::unique_ptr<Window>> g_destroyed;
// Where the main window was when it was destroyed (under g_mutex).
RECT g_lastMainPlace{};
bool g_hadMainPlace = false;  // destroyed windows, kept so that no handle is ever reused  // the first window made and still there
// How often the window thread reads the display server's connection, in ms:
// often enough for input, rarely enough not to cost a wake-up of the server
// connection every millisecond.
constexpr Uint32 kServerPumpMs = 4;
// How often the keys that SDL let go with the focus are looked at, in ms.
constexpr Uint32 kAwayLookMs = 10;
std::atomic<Uint32> g_wakeEvent{0};
std::atomic<bool> g_wakePending{false};
// A signal not yet turned into WM_CLOSE, and whether one ever came; both are
// written by the signal handler, so they are lock-free atomics.
std::atomic<int> g_signal{0};
std::atomic<int> g_closeSignal{0};  // the first that came
// A close the program asked for that could not be posted.
std::atomic<bool> g_closeAsked{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
struct sigaction g_oldInt, g_oldTerm, g_oldHup, g_oldPipe;
bool g_signalsInstalled = false;

std::vector<ScriptItem> g_script;  // the time-keyed items still to do (window thread only)
bool g_scriptRead = false;

LPARAM MakeLParam(int lo, int hi) { return LPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }

// Where a dialog's composition lies, as last told to SDL (window
// coordinates; window thread), and whether SDL's own start of text input
// was undone.
SDL_Rect g_textInputRect{-1, -1, 0, 0};
std::atomic<bool> g_textInputStopped{false};

bool EnsureVideo() {
  // An input method's composition comes whole, however long, not in pieces
  // of the short event's size.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (!internal::StartVideo()) return false;
  if (!g_wakeEvent.load()) g_wakeEvent.store(SDL_RegisterEvents(1));
  internal::WatchInputMethodAnswers();
  // SDL starts with text input on, which hands every key to the input
  // method first: a letter in kana mode would start a composition, and the
  // game would never see it nor the arrows after it.
  if (!g_textInputStopped.exchange(true)) SDL_StopTextInput();
  return true;
}

SDL_Window* Sdl(HWND hwnd) { return hwnd ? static_cast<SDL_Window*>(hwnd->sdl) : nullptr; }

HWND ByWindowId(Uint32 id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_bySdlId.find(id);
  if (it != g_bySdlId.end()) return it->second;
  return id == 0 ? g_mainWindow.load() : nullptr;
}

void Activate(HWND hwnd, bool active) {
  if (hwnd->active.exchange(active) == active) return;
  internal::PostToSelf(hwnd, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  // A window that gains the focus may realise its palette.
  if (active) internal::PostToSelf(hwnd, WM_QUERYNEWPALETTE, 0, 0);
}

// Virtual-key codes by SDL scancode.
struct KeyPair {
  int scancode;
  int vk;
};
const KeyPair kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LCTRL, 0x11}, {SDL_SCANCODE_RCTRL, 0x11}, {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_RALT, 0x12}, {SDL_SCANCODE_PAUSE, 0x13}, {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23}, {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D}, {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91}, {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB}, {SDL_SCANCODE_COMMA, 0xBC}, {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF}, {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_INTERNATIONAL1, 0xE2},
};

// An event of the layer's own, from any thread: a wait under way hears it.
void PushEvent(SDL_Event* e) {
  if (SDL_PushEvent(e) > 0) internal::WakeEventWait();
}

void PushKey(int vk, bool down) {
  int sc = ScancodeFromVirtualKey(vk);
  if (!sc) return;
  // A letter from the key the layout gives it on, as a person types it.
  if (vk >= 'A' && vk <= 'Z')
    if (const SDL_Scancode at = SDL_GetScancodeFromKey(SDL_Keycode('a' + (vk - 'A'))); at != SDL_SCANCODE_UNKNOWN)
      sc = at;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  HWND main = g_mainWindow.load();
  e.key.windowID = Sdl(main) ? SDL_GetWindowID(Sdl(main)) : 0;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_Scancode(sc);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sc));
  PushEvent(&e);
}

void PushWindowEvent(HWND hwnd, Uint8 event) {
  if (!hwnd) hwnd = g_mainWindow.load();
  if (!Sdl(hwnd)) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(Sdl(hwnd));
  e.window.event = event;
  PushEvent(&e);
}

void ReadScript() {
  g_scriptRead = true;
  const char* env = std::getenv("QUORVEL4_INJECT");
  if (!env) return;
  const DWORD now = timeGetTime();
  for (ScriptItem& item : ParseScript(env)) {
    if (item.byFrame) continue;  // the frame step does those
    item.at += now;
    g_script.push_back(std::move(item));
  }
}

}  // namespace

bool ScriptAnswersDialogs() {
  // Read on the window thread, where the script's time-keyed items run.
  return std::any_of(g_script.begin(), g_script.end(), AnswersDialog) || FrameScriptAnswersDialogs();
}

namespace {

void RunScript() {
  for (ScriptItem& item : TakeItemsAfterFrames()) g_script.push_back(std::move(item));
  if (g_script.empty()) return;
  DWORD now = timeGetTime();
  // A release waits while its key's press is unread, and the key's later
  // items wait with it: a program whose frames come slowly, or a pass that
  // comes late and finds press and release both due, still sees a short
  // press. A key pressed in this pass reaches the key state only when its
  // event is taken after the pass, so its later items wait for the next.
  std::vector<int> waiting;
  for (size_t i = 0; i < g_script.size();) {
    const ScriptItem in = g_script[i];
    const bool isKey = in.action == "key" || in.action == "keydown" || in.action == "keyup";
    const bool keyWaits = isKey && std::find(waiting.begin(), waiting.end(), in.arg) != waiting.end();
    if (int32_t(now - in.at) < 0 || keyWaits || (in.whenDialog && !DialogOnShow())) {
      ++i;
      continue;
    }
    if (in.action == "keyup" && KeyPressUnread(in.arg)) {
      waiting.push_back(in.arg);
      ++i;
      continue;
    }
    g_script.erase(g_script.begin() + long(i));
    if (in.action == "close") InjectCloseBox(nullptr);
    else if (in.action == "key") InjectKey(in.arg, true), InjectKey(in.arg, false);
    else if (in.action == "keydown") InjectKey(in.arg, true);
    else if (in.action == "keyup") InjectKey(in.arg, false);
    else if (in.action == "focus") InjectFocus(nullptr, in.arg != 0);
    else if (in.action == "text") InjectText(in.text.c_str());
    else if (in.action == "snap") SnapshotPresentedFrame(in.text);
    if (in.action == "key" || in.action == "keydown") waiting.push_back(in.arg);
  }
}

WPARAM MouseButtons() {
  Uint32 b = SDL_GetMouseState(nullptr, nullptr);
  WPARAM w = 0;
  if (b & SDL_BUTTON_LMASK) w |= 0x1;
  if (b & SDL_BUTTON_RMASK) w |= 0x2;
  if (b & SDL_BUTTON_MMASK) w |= 0x10;
  return w;
}

// The cursor in the main window's client area and the buttons and keys held,
// as the translated events told them (also for injected events).
std::atomic<int> g_cursorX{0}, g_cursorY{0};

// The left button's last press and release on the main window.
std::mutex g_edgeMutex;
internal::MouseButtonEdge g_leftDown, g_leftUp;
uint64_t g_edgeSeq = 0;

void RecordLeftEdge(bool down, int x, int y) {
  std::lock_guard<std::mutex> lock(g_edgeMutex);
  (down ? g_leftDown : g_leftUp) = internal::MouseButtonEdge{++g_edgeSeq, x, y};
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

std::mutex g_compositionMutex;
// The input method's composition (CP932) as the window thread reads it from
// SDL's events, in their order: a key pressed while it is open is the input
// method's (Composing).
std::string g_composition;
// The composition as the window's messages bring it to whoever reads them
// (GetCompositionString): each change is posted, and so reaches a dialog
// after the keys posted before it, however late the window thread read
// them both. A Tab pressed before a composition began moves the focus before
// the composition shows, and the composition is the control's it moves to.
std::string g_compositionShown;
// The changes posted and not yet delivered, by number.
std::deque<std::pair<uint64_t, std::string>> g_compositionsPosted;
uint64_t g_compositionsMade = 0;
void (*g_compositionListener)() = nullptr;  // window thread

// The composition shown from now on: a dialog shows it in its control.
void ShowComposition(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(g_compositionMutex);
    if (g_compositionShown == text) return;
    g_compositionShown = text;
  }
  DisplayInvalidate();
  if (g_compositionListener) g_compositionListener();
}

// The input method's composition changed (window thread, as SDL's event is
// read): the change is posted, to be shown in its place among the messages.
void SetComposition(const std::string& text) {
  uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(g_compositionMutex);
    if (g_composition == text) return;
    g_composition = text;
    number = ++g_compositionsMade;
    g_compositionsPosted.emplace_back(number, text);
  }
  internal::PostToSelf(g_mainWindow.load(), WM_IME_COMPOSITION, WPARAM(number), 0);
}

// A posted change of the composition has come to be read.
void DeliverComposition(uintptr_t number) {
  std::string text;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(g_compositionMutex);
    while (!g_compositionsPosted.empty() && g_compositionsPosted.front().first <= number) {
      if (g_compositionsPosted.front().first == number) text = std::move(g_compositionsPosted.front().second), found = true;
      g_compositionsPosted.pop_front();
    }
  }
  if (found) ShowComposition(text);
}

// The composition is dropped at once, and the changes still on their way
// with it: the input method forgets it as text input stops.
void DropComposition() {
  {
    std::lock_guard<std::mutex> lock(g_compositionMutex);
    g_composition.clear();
    g_compositionsPosted.clear();
  }
  ShowComposition("");
}

bool Composing() {
  std::lock_guard<std::mutex> lock(g_compositionMutex);
  return !g_composition.empty();
}

// The characters of typed text that code page 932 holds, in CP932.
std::string Cp932Typable(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = (unsigned char)utf8[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    len = std::min(len, utf8.size() - i);
    std::string one = Utf8ToCp932(utf8.substr(i, len));
    if (one != "?" || utf8[i] == '?') out += one;
    i += len;
  }
  return out;
}

// A display server without a compositor keeps no window contents: what was
// covered, iconified or off the screen comes back blank (or with another
// window's picture) and is only told to be drawn again. The display host
// shows its last picture again, with whatever is drawn over it (a dialog, a
// box), whichever back-end drew it, also before there is one and while no
// new frame comes (a dialog waits, the game is paused while inactive).
void ShowPictureAgain(HWND hwnd) {
  if (Sdl(hwnd) && Sdl(hwnd) == DisplayWindow()) DisplayInvalidate();
}

// The window that can be maximised but not resized by its frame, and its
// size (window thread only). A desktop offers maximising only to a window it
// may size: such a window is told it may, and a size the desktop gives it
// while it is neither maximised nor full screen is asked back, once for each
// size given. The desktop may keep its own (a tiling window manager keeps its
// tile): the window then has that size, and the picture is shown over it.
HWND g_keepSizeOf = nullptr;
int g_keepW = 0, g_keepH = 0;
int g_keepAskedW = 0, g_keepAskedH = 0;  // the size last asked back from
bool g_keepCheck = false;  // its size changed: looked at once the events read so far are taken

// The last key event was a press that went nowhere (window thread only).
bool g_textOfKeyDropped = false;

void KeepSize() {
  g_keepCheck = false;
  HWND hwnd = g_keepSizeOf;
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return;
  // Looked at after the whole batch of events: a maximise tells its new
  // state and its new size in separate events.
  int w = 0, h = 0;
  SDL_GetWindowSize(Sdl(hwnd), &w, &h);
  const Uint32 flags = SDL_GetWindowFlags(Sdl(hwnd));
  const Uint32 held = SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN;
  // Full screen by the window manager's own action is full screen too.
  const bool given =
      !(flags & held) && hwnd->showState.load() == 1 && !internal::ShownFullScreenByDesktop(Sdl(hwnd));
  if (!given || (w == g_keepW && h == g_keepH)) {
    g_keepAskedW = g_keepAskedH = 0;
    return;
  }
  if (w == g_keepAskedW && h == g_keepAskedH) return;  // the desktop keeps the size it gave
  g_keepAskedW = w, g_keepAskedH = h;
  internal::AskClientSize(Sdl(hwnd), g_keepW, g_keepH);
}

// The frame a window manager put around a window. Told (_NET_FRAME_EXTENTS,
// which SDL reads), it is SDL's: SDL gives the place of the client area and
// takes the frame off again as it moves the window. Not told (i3 frames its
// floating windows and says nothing), it is measured from the frame window,
// on the window's own thread while the display is there, and kept for a
// look after the display went. Either way a move asks for the frame's place,
// where a window manager puts the frame (the client area's corner, with
// no frame around it).
struct Frame {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool told = false;
};
HWND g_measuredOf = nullptr;
Frame g_measured;

Frame FrameOf(HWND hwnd) {
  Frame f;
  if (SDL_GetWindowBordersSize(Sdl(hwnd), &f.top, &f.left, &f.bottom, &f.right) == 0 &&
      (f.top | f.left | f.bottom | f.right) != 0) {
    f.told = true;
    return f;
  }
  f = Frame{};
  if (hwnd->owner != GetCurrentThreadId()) return f;
  if (!DisplayLost() && internal::MeasureFrame(Sdl(hwnd), &f.top, &f.left, &f.bottom, &f.right)) {
    g_measuredOf = hwnd;
    g_measured = f;
  }
  return g_measuredOf == hwnd ? g_measured : Frame{};
}

// A window placed by the program that a window manager has yet to frame:
// once its frame's size is known, the whole frame is kept on the screen
// where it fits (window thread only). Given up after a while: a desktop
// without a window manager frames nothing.
HWND g_inSightOf = nullptr;
Uint32 g_inSightUntil = 0;
constexpr Uint32 kFramingWaitMs = 3000;

void KeepInSight() {
  HWND hwnd = g_inSightOf;
  if (!hwnd) return;
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd) || int32_t(SDL_GetTicks() - g_inSightUntil) > 0) {
    g_inSightOf = nullptr;
    return;
  }
  const Frame f = FrameOf(hwnd);
  if ((f.top | f.left | f.bottom | f.right) == 0) return;
  g_inSightOf = nullptr;
  if (hwnd->showState.load() != 1) return;  // maximised or minimised: the desktop's place
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return;
  // On the monitor that holds the most of it.
  const RECT m = MonitorRectOf(r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int x = std::clamp(int(r.left), int(m.left), std::max(int(m.right - w), int(m.left)));
  const int y = std::clamp(int(r.top), int(m.top), std::max(int(m.bottom - h), int(m.top)));
  if (x != r.left || y != r.top) SetWindowPosition(hwnd, x, y);
}

// The place the window has now, when it is a window of its own: neither
// maximised, minimised nor full screen, by the program or by the window
// manager's own action (window thread).
void NoteWindowedPlace(HWND hwnd) {
  SDL_Window* sdl = Sdl(hwnd);
  if (!sdl || DisplayLost() || hwnd->showState.load() != 1) return;
  if (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
  if ((sdl == DisplayWindow() && DisplayFullScreen()) || internal::ShownFullScreenByDesktop(sdl)) return;
  Window::Place now;
  if (!GetWindowRect(hwnd, &now.outer)) return;
  SDL_GetWindowSize(sdl, &now.clientW, &now.clientH);
  const Window::Place& last = hwnd->windowed[0];
  if (hwnd->windowedPlaces > 0 && std::memcmp(&last.outer, &now.outer, sizeof now.outer) == 0 &&
      last.clientW == now.clientW && last.clientH == now.clientH)
    return;
  hwnd->windowed[1] = hwnd->windowed[0];
  hwnd->windowed[0] = now;
  hwnd->windowedPlaces = std::min(hwnd->windowedPlaces + 1, 2);
}

void Translate(const SDL_Event& e) {
  if (e.type == g_wakeEvent.load()) {
    g_wakePending.store(false);
    return;
  }
  // A key's text comes right after its press.
  const bool textOfKeyDropped = g_textOfKeyDropped;
  g_textOfKeyDropped = false;
  switch (e.type) {
    case SDL_QUIT:
      if (HWND main = g_mainWindow.load()) internal::PostToSelf(main, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT: {
      HWND hwnd = ByWindowId(e.window.windowID);
      if (!hwnd) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: internal::PostToSelf(hwnd, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_MOVED:
          NoteWindowedPlace(hwnd);
          internal::PostToSelf(hwnd, WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2));
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          NoteWindowedPlace(hwnd);
          if (hwnd == g_keepSizeOf) g_keepCheck = true;
          internal::PostToSelf(hwnd, WM_SIZE, hwnd->showState.load() == 3 ? SIZE_MAXIMIZED : SIZE_RESTORED,
                               MakeLParam(e.window.data1, e.window.data2));
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          hwnd->showState.store(2);
          internal::PostToSelf(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
          hwnd->showState.store(e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? 3 : 1);
          if (hwnd == g_keepSizeOf) g_keepCheck = true;
          ShowPictureAgain(hwnd);
          int w = 0, h = 0;
          SDL_GetWindowSize(Sdl(hwnd), &w, &h);
          internal::PostToSelf(hwnd, WM_SIZE, e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                               MakeLParam(w, h));
          break;
        }
        case SDL_WINDOWEVENT_SHOWN: ShowPictureAgain(hwnd); break;
        case SDL_WINDOWEVENT_EXPOSED:
          ShowPictureAgain(hwnd);
          internal::PostToSelf(hwnd, WM_PAINT, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          internal::LookAtKeysAway(Sdl(hwnd));
          Activate(hwnd, true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Activate(hwnd, false); break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A key goes where the keys were when it went down, and nowhere once
      // that box or dialog is gone; the text its repeat types goes with it.
      bool down = e.type == SDL_KEYDOWN;
      const internal::KeyRoute route = internal::RecordKeyEvent(e, internal::PressedWhileComposing(e, Composing()));
      g_textOfKeyDropped = down && !route.deliver;
      HWND hwnd = ByWindowId(e.key.windowID);
      const int vk = route.vk;
      if (!hwnd || !vk || !route.deliver) break;
      if (hwnd == g_mainWindow.load() && !internal::MainWindowHearsKeys()) break;
      bool alt = (SDL_GetModState() & KMOD_ALT) || vk == 0x12;
      UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      // repeat count 1, the scan code, the previous state and the transition
      LPARAM lp = LPARAM(1 | (DWORD(e.key.keysym.scancode & 0xFF) << 16));
      if (!down || route.repeat) lp |= LPARAM(1) << 30;
      if (!down) lp = LPARAM(DWORD(lp) | 0x80000000u);
      if (internal::HeldOnKeyboard(0x10)) lp |= kKeyShiftHeld;
      if (internal::HeldOnKeyboard(0x11)) lp |= kKeyCtrlHeld;
      if (route.inputMethod) lp |= kKeyOfInputMethod;
      internal::PostToSelf(hwnd, msg, WPARAM(vk), lp);
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND hwnd = ByWindowId(e.motion.windowID);
      g_cursorX.store(e.motion.x), g_cursorY.store(e.motion.y);
      if (hwnd) internal::PostToSelf(hwnd, WM_MOUSEMOVE, MouseButtons(), MakeLParam(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      internal::RecordMouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
      HWND hwnd = ByWindowId(e.button.windowID);
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      g_cursorX.store(e.button.x), g_cursorY.store(e.button.y);
      if (!hwnd) break;
      if (e.button.button == SDL_BUTTON_LEFT && hwnd == g_mainWindow.load())
        RecordLeftEdge(down, e.button.x, e.button.y);
      UINT msg;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
      }
      internal::PostToSelf(hwnd, msg, MouseButtons(), MakeLParam(e.button.x, e.button.y));
      break;
    }
    case SDL_TEXTINPUT: {
      // Committed text: one WM_CHAR per single-byte character, WM_IME_CHAR
      // with lead << 8 | trail per double-byte one (CP932). A character that
      // CP932 cannot hold is refused, not typed as another one.
      HWND hwnd = ByWindowId(e.text.windowID);
      if (!hwnd || textOfKeyDropped) break;
      SetComposition("");
      std::string text = Cp932Typable(e.text.text);
      for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        if (IsSjisLead(c) && i + 1 < text.size()) {
          internal::PostToSelf(hwnd, WM_IME_CHAR, WPARAM(c) << 8 | (unsigned char)text[i + 1], 1);
          ++i;
        } else {
          internal::PostToSelf(hwnd, WM_CHAR, c, 1);
        }
      }
      break;
    }
    // The whole composition, short (in the event) or long (in a string of
    // its own, which the event's taker frees).
    case SDL_TEXTEDITING:
      SetComposition(Utf8ToCp932(e.edit.text));
      break;
    case SDL_TEXTEDITING_EXT:
      SetComposition(Utf8ToCp932(e.editExt.text ? e.editExt.text : ""));
      SDL_free(e.editExt.text);
      break;
    case SDL_MOUSEWHEEL: {
      // In screen coordinates, as the wheel's message has them: the cursor
      // where the last motion or button event left it, plus the window's place.
      HWND hwnd = ByWindowId(e.wheel.windowID);
      if (!hwnd) break;
      POINT at{g_cursorX.load(), g_cursorY.load()};
      ClientToScreen(hwnd, &at);
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      internal::PostToSelf(hwnd, WM_MOUSEWHEEL, (WPARAM(WORD(short(notches * 120))) << 16) | MouseButtons(),
                           MakeLParam(at.x, at.y));
      break;
    }
    default: break;
  }
}

// The signal becomes WM_CLOSE once there is a main window to close; before,
// it waits for one.
void CheckSignal() {
  HWND main = g_mainWindow.load();
  if (!main || !(g_signal.load() || g_closeAsked.load())) return;
  // Cleared once posted: a post that fails (no memory) is tried again.
  internal::PostToSelf(main, WM_CLOSE, 0, 0);
  g_signal.store(0);
  g_closeAsked.store(false);
}

void Pump() {
  CheckSignal();
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  RunScript();
  // The display server's connection is read at most every few milliseconds
  // (the loop looks at its queue every millisecond); events already queued,
  // ours and the injected ones, are taken every time.
  static Uint32 lastPump = 0;
  static bool pumped = false;
  const Uint32 now = SDL_GetTicks();
  if ((!pumped || now - lastPump >= kServerPumpMs) && !DisplayLost()) {
    internal::PumpServerEvents();
    lastPump = now;
    pumped = true;
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Translate(e);
  if (g_keepCheck) KeepSize();
  KeepInSight();
  // A key that a box or dialog took and that SDL let go with the focus may
  // be let go where no window of ours hears it: the server is asked.
  static Uint32 lastAway = 0;
  if (internal::KeysAway() && now - lastAway >= kAwayLookMs && !DisplayLost()) {
    lastAway = now;
    if (HWND main = g_mainWindow.load()) internal::LookAtKeysAway(Sdl(main));
  }
  if (g_mainWindow.load()) DisplayPresentLatest();
}

void WaitEvent(int timeoutMs) {
  SDL_Event e;
  const bool signalWaits = g_signal.load() && g_mainWindow.load();
  if (internal::WaitForEvent(&e, signalWaits ? 0 : timeoutMs)) Translate(e);
  CheckSignal();
}

void WakeWindowThread() {
  Uint32 type = g_wakeEvent.load();
  // Without a server the window thread waits a millisecond at a time and
  // needs no wake-up (one would go through the dead connection).
  if (!type || DisplayLost() || g_wakePending.exchange(true)) return;
  SDL_Event e{};
  e.type = type;
  if (SDL_PushEvent(&e) <= 0) g_wakePending.store(false);
  else internal::WakeEventWait();
}

const internal::WindowThreadHooks kHooks{&Pump, &WaitEvent, &WakeWindowThread, &DeliverComposition};

int MarshalMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  DWORD wt = internal::WindowThread();
  if (!wt || wt == GetCurrentThreadId() || !internal::IsLiveWindow(g_mainWindow.load()))
    return ShowMessageBoxHere(owner, text, caption, type);
  int answer = 0;
  if (!CallOnThread(wt, [&] { answer = ShowMessageBoxHere(owner, text, caption, type); }))
    answer = ShowMessageBoxHere(owner, text, caption, type);
  return answer;
}

void OnSignal(int signal) {
  int none = 0;
  g_closeSignal.compare_exchange_strong(none, signal);
  g_signal.store(1);
  BeginEnding();
}

}  // namespace

bool RegisterClass(const WNDCLASS& windowClass) {
  if (!windowClass.name || !*windowClass.name || !windowClass.proc) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_classes.emplace(windowClass.name, windowClass).second;
}

void UnregisterClass(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_classes.erase(name ? name : "");
}

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_classes.find(className ? className : "");
    if (it == g_classes.end()) return nullptr;
    proc = it->second.proc;
  }
  if (!EnsureVideo()) return nullptr;
  internal::StartJoysticks();
  std::string title8 = Cp932ToUtf8(title ? title : "");
  SDL_Window* sdl = nullptr;
  {
    internal::OutOfMemoryWatch watch;  // as the video's start (display_server.cpp)
    sdl = SDL_CreateWindow(title8.c_str(), x, y, width, height, SDL_WINDOW_HIDDEN);
  }
  if (!sdl) {
    // Asked to end while the window was made: whatever failed then, the
    // program ends on the close (or on the display's loss, which says why).
    if (!CloseSignalled())
      internal::NoteWindowFailure((std::string("the window cannot be made: ") + SDL_GetError()).c_str());
    return nullptr;
  }
  if (!title8.empty()) internal::SetWindowTitle(sdl, title8.c_str());
  internal::CreateOwnQueue();
  auto* w = new Window;
  w->owner = GetCurrentThreadId();
  w->proc = proc;
  w->className = className;
  w->title = title ? title : "";
  w->sdl = sdl;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bySdlId[SDL_GetWindowID(sdl)] = w;
  }
  internal::RegisterWindow(w);
  HWND expected = nullptr;
  if (g_mainWindow.compare_exchange_strong(expected, w)) {
    internal::WatchDisplayServer(sdl);
    internal::SetWindowThread(w->owner, &kHooks);
    SetMessageBoxMarshal(&MarshalMessageBox);
    DisplaySetFrameNotify(&WakeWindowThread);
  }
  internal::MakeFindable(w);
  proc(w, WM_CREATE, 0, 0);
  // As a new window hears of its size and place before it is shown.
  int cx = 0, cy = 0;
  SDL_GetWindowPosition(sdl, &cx, &cy);
  proc(w, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
  proc(w, WM_MOVE, 0, MakeLParam(cx, cy));
  return w;
}

bool DestroyWindow(HWND hwnd) {
  if (!internal::IsLiveWindow(hwnd) || hwnd->foreign || hwnd->owner != GetCurrentThreadId()) return false;
  if (hwnd->proc) hwnd->proc(hwnd, WM_DESTROY, 0, 0);
  internal::EndFindable(hwnd);
  internal::UnregisterWindow(hwnd);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bySdlId.erase(SDL_GetWindowID(Sdl(hwnd)));
  }
  if (g_keepSizeOf == hwnd) g_keepSizeOf = nullptr, g_keepCheck = false;
  if (g_inSightOf == hwnd) g_inSightOf = nullptr;
  if (hwnd == g_mainWindow.load() && !DisplayLost()) {
    RECT r{};
    if (GetWindowRect(hwnd, &r)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lastMainPlace = r, g_hadMainPlace = true;
    }
  }
  // With the server gone the window went with it.
  if (!DisplayLost()) SDL_DestroyWindow(Sdl(hwnd));
  HWND expected = hwnd;
  g_mainWindow.compare_exchange_strong(expected, nullptr);
  // The object itself stays: other threads may still hold the handle, and a
  // new window must never be mistaken for it.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_destroyed.emplace_back(hwnd);
  return true;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

bool ShowWindow(HWND hwnd, int command) {
  SDL_Window* sdl = Sdl(hwnd);
  if (!sdl || !internal::IsLiveWindow(hwnd)) return false;
  bool wasVisible = hwnd->showState.load() != 0;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(sdl);
      hwnd->showState.store(0);
      return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      SDL_ShowWindow(sdl);
      SDL_MinimizeWindow(sdl);
      hwnd->showState.store(2);
      break;
    case SW_SHOWMAXIMIZED:
      SDL_ShowWindow(sdl);
      SDL_MaximizeWindow(sdl);
      hwnd->showState.store(3);
      break;
    case SW_RESTORE:
      SDL_ShowWindow(sdl);
      SDL_RestoreWindow(sdl);
      hwnd->showState.store(1);
      break;
    default:
      SDL_ShowWindow(sdl);
      if (hwnd->showState.load() == 0) hwnd->showState.store(1);
      break;
  }
  // Shown: the display answered the start, and its later silences are
  // survived (display_watch.h).
  if (hwnd == g_mainWindow.load()) internal::EndDisplayStart();
  if (hwnd->owner == GetCurrentThreadId()) NoteWindowedPlace(hwnd);
  if (hwnd == g_mainWindow.load() && hwnd->owner == GetCurrentThreadId() && !g_scriptRead) ReadScript();
  // Showing a window activates it; no focus event may follow (headless).
  if (command != SW_MINIMIZE && !hwnd->active.exchange(true)) SendMessage(hwnd, WM_ACTIVATEAPP, 1, 0);
  return wasVisible;
}

bool IsWindow(HWND hwnd) { return internal::IsLiveWindow(hwnd); }
bool IsWindowVisible(HWND hwnd) { return internal::IsLiveWindow(hwnd) && hwnd->showState.load() != 0; }
bool IsIconic(HWND hwnd) { return internal::IsLiveWindow(hwnd) && hwnd->showState.load() == 2; }
bool IsZoomed(HWND hwnd) { return internal::IsLiveWindow(hwnd) && hwnd->showState.load() == 3; }

bool SetWindowText(HWND hwnd, const char* text) {
  if (!internal::IsLiveWindow(hwnd) || hwnd->foreign) return false;
  hwnd->title = text ? text : "";
  if (Sdl(hwnd)) internal::SetWindowTitle(Sdl(hwnd), Cp932ToUtf8(hwnd->title).c_str());
  internal::RenameFindable(hwnd);
  return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(Sdl(hwnd), &w, &h);
  *rect = RECT{0, 0, w, h};
  return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return false;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(Sdl(hwnd), &x, &y);
  SDL_GetWindowSize(Sdl(hwnd), &w, &h);
  const Frame f = FrameOf(hwnd);
  *rect = RECT{x - f.left, y - f.top, x + w + f.right, y + h + f.bottom};
  return true;
}

bool ClientToScreen(HWND hwnd, POINT* point) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(Sdl(hwnd), &x, &y);
  point->x += x;
  point->y += y;
  return true;
}

bool SetWindowPosition(HWND hwnd, int x, int y) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return false;
  const Frame f = FrameOf(hwnd);
  if (f.told) SDL_SetWindowPosition(Sdl(hwnd), x + f.left, y + f.top);
  else SDL_SetWindowPosition(Sdl(hwnd), x, y);
  // The window hears of its new place as a moved window does, also where the
  // display server reports no move (a window not yet shown, no window manager).
  internal::PostToSelf(hwnd, WM_MOVE, 0, MakeLParam(x + f.left, y + f.top));
  return true;
}

void KeepInSightWhenFramed(HWND hwnd) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return;
  g_inSightOf = hwnd;
  g_inSightUntil = SDL_GetTicks() + kFramingWaitMs;
}

bool SetClientSize(HWND hwnd, int width, int height) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd) || width <= 0 || height <= 0) return false;
  internal::AskClientSize(Sdl(hwnd), width, height);
  return true;
}

void SetWindowResizable(HWND hwnd, bool resizable) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return;
  if (g_keepSizeOf == hwnd) {
    g_keepSizeOf = nullptr;
    SDL_SetWindowMinimumSize(Sdl(hwnd), 1, 1);
  }
  hwnd->sizing = resizable ? 2 : 0;
  SDL_SetWindowResizable(Sdl(hwnd), resizable ? SDL_TRUE : SDL_FALSE);
}

void SetWindowMaximizable(HWND hwnd) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return;
  SDL_GetWindowSize(Sdl(hwnd), &g_keepW, &g_keepH);
  g_keepAskedW = g_keepAskedH = 0;
  g_keepSizeOf = hwnd;
  hwnd->sizing = 1;
  // Not smaller than it is; larger only as the desktop's maximise makes it.
  SDL_SetWindowMinimumSize(Sdl(hwnd), g_keepW, g_keepH);
  SDL_SetWindowResizable(Sdl(hwnd), SDL_TRUE);
}

bool IsWindowResizable(HWND hwnd) { return internal::IsLiveWindow(hwnd) && hwnd->sizing == 2; }

bool IsWindowMaximizable(HWND hwnd) { return internal::IsLiveWindow(hwnd) && hwnd->sizing >= 1; }

std::vector<RECT> GetMonitorRects() {
  // The monitors now, once there is a window on the desktop (asked on the
  // window's own thread, which alone uses its connection); else as SDL knows
  // them.
  std::vector<RECT> monitors;
  SDL_Window* main = Sdl(g_mainWindow.load());
  if (main && !DisplayLost() && internal::WindowThread() == GetCurrentThreadId())
    monitors = internal::MonitorRects(main);
  else if (EnsureVideo())
    monitors = internal::MonitorRects(nullptr);
  if (monitors.empty()) monitors.push_back(RECT{0, 0, 640, 480});
  return monitors;
}

RECT MonitorRectOf(const RECT& r) { return internal::MonitorOf(GetMonitorRects(), r); }

RECT GetDesktopRect() {
  const std::vector<RECT> monitors = GetMonitorRects();
  RECT desk = monitors.front();
  for (const RECT& m : monitors) {
    desk.left = std::min(desk.left, m.left), desk.top = std::min(desk.top, m.top);
    desk.right = std::max(desk.right, m.right), desk.bottom = std::max(desk.bottom, m.bottom);
  }
  return desk;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      const RECT first = GetMonitorRects().front();
      return index == SM_CXSCREEN ? first.right - first.left : first.bottom - first.top;
    }
    case SM_XVIRTUALSCREEN: return GetDesktopRect().left;
    case SM_YVIRTUALSCREEN: return GetDesktopRect().top;
    case SM_CXVIRTUALSCREEN: return GetDesktopRect().right - GetDesktopRect().left;
    case SM_CYVIRTUALSCREEN: return GetDesktopRect().bottom - GetDesktopRect().top;
    default: return 0;
  }
}

bool GetPlaceBeforeDesktopFullScreen(HWND hwnd, RECT* outer, int* clientW, int* clientH) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd) || DisplayLost() || hwnd->owner != GetCurrentThreadId() ||
      !internal::ShownFullScreenByDesktop(Sdl(hwnd)))
    return false;
  RECT now{};
  GetWindowRect(hwnd, &now);
  // A move the window manager made as it went full screen may have come
  // before it named the state: a place that is the full screen's own is not
  // one the window had as a window.
  for (int i = 0; i < hwnd->windowedPlaces; ++i) {
    const Window::Place& p = hwnd->windowed[i];
    if (std::memcmp(&p.outer, &now, sizeof now) == 0) continue;
    *outer = p.outer, *clientW = p.clientW, *clientH = p.clientH;
    return true;
  }
  return false;
}

DWORD GetWindowThreadId() { return internal::WindowThread(); }

HWND GetMainWindow() { return g_mainWindow.load(); }

SDL_Window* GetSdlWindow(HWND hwnd) { return internal::IsLiveWindow(hwnd) ? Sdl(hwnd) : nullptr; }

void InstallCloseSignals() {
  if (g_signalsInstalled) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = &OnSignal;
  // A call that the signal interrupts goes on: the close is noticed by the
  // loops, not by a call that fails.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &g_oldInt);
  sigaction(SIGTERM, &sa, &g_oldTerm);
  // The terminal the player was started from has gone. A player started to
  // outlive it (nohup) keeps ignoring that.
  sigaction(SIGHUP, nullptr, &g_oldHup);
  if (g_oldHup.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
  // A write to a connection whose other end went (a display server killed
  // while a box waits) fails, and the library tells it as a lost connection,
  // where SIGPIPE would end the process unheard.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_oldPipe);
  g_signalsInstalled = true;
}

void RemoveCloseSignals() {
  if (g_signalsInstalled) {
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    sigaction(SIGHUP, &g_oldHup, nullptr);
    sigaction(SIGPIPE, &g_oldPipe, nullptr);
    g_signalsInstalled = false;
  }
  g_signal.store(0);
  g_closeSignal.store(0);
  SetEndingForTest(false);
}

const char* CloseSignalName() {
  switch (g_closeSignal.load()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return nullptr;
  }
}

bool CloseSignalled() { return g_closeSignal.load() != 0 || Ending(); }

void RunWhileAnswering(const std::function<void()>& work) {
  if (!g_mainWindow.load() || internal::WindowThread() != GetCurrentThreadId()) {
    work();
    return;
  }
  struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
  } job{&work, nullptr};
  const ThreadProc run = [](void* p) -> unsigned {
    Job& j = *static_cast<Job*>(p);
    try {
      (*j.work)();
    } catch (...) {
      j.error = std::current_exception();
    }
    return 0;
  };
  DWORD id = 0;
  HTHREAD thread = BeginThread(run, &job, &id);
  if (!thread) {
    work();
    return;
  }
  while (WaitForThread(thread, kServerPumpMs) == WAIT_TIMEOUT) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) BeginEnding();
  }
  CloseThread(thread);
  if (job.error) std::rethrow_exception(job.error);
}

void RequestMainWindowClose() {
  g_closeAsked.store(true);
  WakeWindowThread();
}

int VirtualKeyFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  if (sc == SDL_SCANCODE_KP_0) return 0x60;
  for (const KeyPair& k : kKeys)
    if (k.scancode == sc) return k.vk;
  return 0;
}

int SidedVirtualKeyFromScancode(int sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    default: return 0;
  }
}

int ScancodeFromVirtualKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return SDL_SCANCODE_A + (vk - 'A');
  if (vk >= '1' && vk <= '9') return SDL_SCANCODE_1 + (vk - '1');
  if (vk == '0') return SDL_SCANCODE_0;
  if (vk >= 0x70 && vk <= 0x7B) return SDL_SCANCODE_F1 + (vk - 0x70);
  if (vk >= 0x61 && vk <= 0x69) return SDL_SCANCODE_KP_1 + (vk - 0x61);
  if (vk == 0x60) return SDL_SCANCODE_KP_0;
  for (const KeyPair& k : kKeys)
    if (k.vk == vk) return k.scancode;
  return 0;
}

void InjectKey(int vk, bool down) {
  if (EnsureVideo()) PushKey(vk, down);
}

void InjectText(const char* utf8) {
  if (!EnsureVideo()) return;
  HWND main = g_mainWindow.load();
  // SDL's text event holds at most 31 bytes: longer text goes in pieces cut
  // between characters.
  std::string s = utf8 ? utf8 : "";
  size_t pos = 0;
  while (pos < s.size()) {
    size_t n = std::min<size_t>(s.size() - pos, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
    while (n > 0 && pos + n < s.size() && (static_cast<unsigned char>(s[pos + n]) & 0xC0) == 0x80) --n;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = Sdl(main) ? SDL_GetWindowID(Sdl(main)) : 0;
    std::memcpy(e.text.text, s.data() + pos, n);
    PushEvent(&e);
    pos += n;
  }
}

void InjectComposition(const char* utf8) {
  if (!EnsureVideo()) return;
  HWND main = g_mainWindow.load();
  const std::string text = utf8 ? utf8 : "";
  SDL_Event e{};
  // As SDL gives it: in the event while it fits there, else in a string of its own.
  if (text.size() < sizeof e.edit.text) {
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = Sdl(main) ? SDL_GetWindowID(Sdl(main)) : 0;
    SDL_strlcpy(e.edit.text, text.c_str(), sizeof e.edit.text);
  } else {
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.windowID = Sdl(main) ? SDL_GetWindowID(Sdl(main)) : 0;
    e.editExt.text = SDL_strdup(text.c_str());
  }
  if (SDL_PushEvent(&e) > 0) internal::WakeEventWait();
  else if (e.type == SDL_TEXTEDITING_EXT) SDL_free(e.editExt.text);
}

// The cursor's place is told in the picture's terms: the window's place on
// the desktop plus the picture's dot under the cursor, so that it matches
// where the dialogs and boxes are placed, however large the picture is shown.
bool GetCursorPos(POINT* point) {
  HWND main = g_mainWindow.load();
  if (!point || !Sdl(main)) return false;
  int w = 0, h = 0, px = g_cursorX.load(), py = g_cursorY.load();
  SDL_GetWindowSize(Sdl(main), &w, &h);
  internal::WindowToPicture(w, h, px, py, &px, &py);
  *point = POINT{px, py};
  return ClientToScreen(main, point);
}

bool ScreenToClient(HWND hwnd, POINT* point) {
  if (!Sdl(hwnd) || !internal::IsLiveWindow(hwnd)) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(Sdl(hwnd), &x, &y);
  point->x -= x;
  point->y -= y;
  return true;
}

// (x, y) is a point of the picture placed as GetCursorPos tells it; the
// pointer goes to the window's dot that shows it.
bool SetCursorPos(int x, int y) {
  HWND main = g_mainWindow.load();
  POINT p{x, y};
  if (!ScreenToClient(main, &p)) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(Sdl(main), &w, &h);
  internal::PictureToWindow(w, h, p.x, p.y, &p.x, &p.y);
  g_cursorX.store(p.x), g_cursorY.store(p.y);
  SDL_WarpMouseInWindow(Sdl(main), p.x, p.y);
  return true;
}

namespace internal {

RECT MonitorForBox(SDL_Window* box) {
  const std::vector<RECT> monitors = MonitorRects(box);
  if (monitors.empty()) return RECT{0, 0, 640, 480};
  RECT place{};
  HWND main = g_mainWindow.load();
  if (main && IsLiveWindow(main) && GetWindowRect(main, &place)) return MonitorOf(monitors, place);
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_hadMainPlace ? MonitorOf(monitors, g_lastMainPlace) : monitors.front();
}

bool WindowToPicture(int clientW, int clientH, int x, int y, int* px, int* py) {
  const RECT r = DisplayShownRect(clientW, clientH);
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  // Window dot i shows picture dot floor(i * 640 / w), also left of the picture.
  *px = int(FloorDiv((int64_t(x) - r.left) * 640, w));
  *py = int(FloorDiv((int64_t(y) - r.top) * 480, h));
  return true;
}

void PictureToWindow(int clientW, int clientH, int px, int py, int* x, int* y) {
  const RECT r = DisplayShownRect(clientW, clientH);
  // The window dots that show picture dot p run from ceil(p * w / 640) to
  // ceil((p + 1) * w / 640) - 1; the middle one is taken. A picture shown
  // smaller than 640 x 480 skips dots: the next one shown is taken.
  auto at = [](int64_t p, int64_t origin, int64_t span, int64_t size) {
    if (span <= 0) return int(origin + p);
    const int64_t first = CeilDiv(p * span, size), next = CeilDiv((p + 1) * span, size);
    return int(origin + (next > first ? FloorDiv(first + next - 1, 2) : first));
  };
  *x = at(px, r.left, r.right - r.left, 640);
  *y = at(py, r.top, r.bottom - r.top, 480);
}

void LeftButtonEdges(MouseButtonEdge* down, MouseButtonEdge* up) {
  std::lock_guard<std::mutex> lock(g_edgeMutex);
  if (down) *down = g_leftDown;
  if (up) *up = g_leftUp;
}

void SetTextInput(const RECT* at) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // From here on text input is the dialogs' to turn on and off.
  if (!g_textInputStopped.exchange(true) && !at) SDL_StopTextInput();
  if (!at) {
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    internal::TimeInputMethodAnswers(false);
    g_textInputRect = SDL_Rect{-1, -1, 0, 0};
    DropComposition();  // nobody shows it any more
    return;
  }
  if (!SDL_IsTextInputActive()) SDL_StartTextInput();
  internal::TimeInputMethodAnswers(true);
  // The place in the window's own dots, as the picture is shown there.
  SDL_Window* main = Sdl(g_mainWindow.load());
  if (!main) return;
  int w = 0, h = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  SDL_GetWindowSize(main, &w, &h);
  PictureToWindow(w, h, at->left, at->top, &x0, &y0);
  PictureToWindow(w, h, at->right, at->bottom, &x1, &y1);
  const SDL_Rect r{x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
  if (r.x == g_textInputRect.x && r.y == g_textInputRect.y && r.w == g_textInputRect.w && r.h == g_textInputRect.h)
    return;
  g_textInputRect = r;
  SDL_SetTextInputRect(&r);
}

bool TextInputOn() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive(); }

void SetCompositionListener(void (*listener)()) { g_compositionListener = listener; }

}  // namespace internal


bool SetClipboardCp932(const std::string& text) {
  if (!EnsureVideo()) return false;
  return SDL_SetClipboardText(Cp932ToUtf8(text).c_str()) == 0;
}

std::string GetClipboardCp932() {
  if (!EnsureVideo() || !SDL_HasClipboardText()) return "";
  char* utf8 = SDL_GetClipboardText();
  std::string text = utf8 ? Cp932Typable(utf8) : "";
  SDL_free(utf8);
  return text;
}

std::string GetCompositionString() {
  std::lock_guard<std::mutex> lock(g_compositionMutex);
  return g_compositionShown;
}

void InjectCloseBox(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE); }

void InjectFocus(HWND hwnd, bool gained) {
  PushWindowEvent(hwnd, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void InjectMouseMove(HWND hwnd, int x, int y) {
  if (!hwnd) hwnd = g_mainWindow.load();
  if (!Sdl(hwnd)) return;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(Sdl(hwnd));
  e.motion.x = x;
  e.motion.y = y;
  PushEvent(&e);
}

void InjectMouseWheel(HWND hwnd, int notches) {
  if (!hwnd) hwnd = g_mainWindow.load();
  if (!Sdl(hwnd)) return;
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SDL_GetWindowID(Sdl(hwnd));
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  PushEvent(&e);
}

void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  if (!hwnd) hwnd = g_mainWindow.load();
  if (!Sdl(hwnd)) return;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(Sdl(hwnd));
  e.button.button = Uint8(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  PushEvent(&e);
}

}  // namespace os
