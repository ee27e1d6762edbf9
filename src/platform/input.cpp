#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/thread_end.h"
#include "platform/internal/server_keys.h"
#include "platform/text.h"
#include "platform/window.h"

namespace os {

namespace {

// Held keys by SDL scancode and held mouse buttons by SDL button number,
// written by the window thread (or a test), read by any thread.
std::atomic<bool> g_scanDown[SDL_NUM_SCANCODES];
std::atomic<bool> g_mouseDown[6];
// Who had the keys when each key went down (0: the main window and the game),
// and the keys that SDL let go as a window lost the focus while they were
// another's than the one that has the keys (they may still be held).
std::atomic<uint64_t> g_scanTaker[SDL_NUM_SCANCODES];
std::atomic<bool> g_scanAway[SDL_NUM_SCANCODES];
// The virtual-key code each key went down as: the layout says what a key is
// (a letter key is the letter it gives), and a key stays that until it is
// let go, whatever the layout became meanwhile.
std::atomic<int> g_scanVk[SDL_NUM_SCANCODES];
std::atomic<int> g_keysAway{0};  // how many, at least (the window thread looks again while any)
// The keys that are the input method's until they are let go (RecordKey).
std::atomic<bool> g_scanInputMethod[SDL_NUM_SCANCODES];
// "Went down since the last look", by virtual-key code, and for whom.
std::atomic<bool> g_pressedSince[256];
std::atomic<uint64_t> g_pressTaker[256];
// The last presses and releases, in order (internal::KeyEventsAfter).
constexpr uint64_t kPressesKept = 64;
std::mutex g_pressMutex;
internal::KeyPress g_presses[kPressesKept];
uint64_t g_pressSeq = 0;

// Who has the keys (internal::TakeKeys): the takers in the order they took
// them, the last on top.
struct Taker {
  uint64_t id;
  bool throughWindow;
};
std::mutex g_takerMutex;
std::vector<Taker> g_takers;
uint64_t g_lastTaker = 0;
std::atomic<uint64_t> g_keyTaker{0};
std::atomic<bool> g_windowHearsKeys{true};

// Shift, Ctrl, Alt and the like act only with another key: their presses and
// releases reach whoever has the keys, so that a combination made there reads
// as it is held.
bool IsModifier(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK: return true;
    default: return false;
  }
}

void LogKeyEvent(int vk, bool down, uint64_t taker) {
  if (vk <= 0 || vk >= 256) return;
  const bool shift = g_scanDown[SDL_SCANCODE_LSHIFT].load() || g_scanDown[SDL_SCANCODE_RSHIFT].load();
  std::lock_guard<std::mutex> lock(g_pressMutex);
  g_presses[g_pressSeq % kPressesKept] = internal::KeyPress{g_pressSeq + 1, vk, shift, down, taker};
  ++g_pressSeq;
}

// Whether SDL let go of this key (a KEYUP) because its window lost the
// keyboard focus: SDL then lets go of every held key and tells the focus's
// loss right after them, before anything else of that window.
bool LetGoByFocusLoss(const SDL_Event& e) {
  SDL_Event next[16];
  const int n = SDL_PeepEvents(next, int(std::size(next)), SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (int i = 0; i < n; ++i) {
    const SDL_Event& x = next[i];
    if (x.type >= SDL_USEREVENT) continue;  // pushed by another thread meanwhile
    if (x.type == SDL_SYSWMEVENT) continue;  // the display server's own, told while text input is on
    if (x.type == SDL_KEYUP && x.key.windowID == e.key.windowID) continue;
    return x.type == SDL_WINDOWEVENT && x.window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
           x.window.windowID == e.key.windowID;
  }
  return false;
}

// The virtual-key code of a key as the active layout makes it: SDL's
// scancode is the key's place on a US keyboard, `keycode` what the layout
// gives there (SDL's key code).
int VirtualKeyOfKey(int sc, int keycode) {
  // A Latin letter is that letter's key, wherever the layout puts it (the Z
  // of a German keyboard sits where a US keyboard has its Y).
  if (keycode >= 'a' && keycode <= 'z') return 'A' + (keycode - 'a');
  const int place = VirtualKeyFromScancode(sc);
  if (place >= 'A' && place <= 'Z' && keycode > ' ' && keycode < 0x7F) {
    // A letter's place giving a US keyboard's punctuation (the comma of a
    // French keyboard at the US M) is the key of that character.
    static constexpr struct {
      char c;
      int vk;
    } kPunctuation[] = {{';', 0xBA}, {'=', 0xBB}, {',', 0xBC}, {'-', 0xBD}, {'.', 0xBE}, {'/', 0xBF},
                        {'`', 0xC0}, {'[', 0xDB}, {'\\', 0xDC}, {']', 0xDD}, {'\'', 0xDE}};
    for (const auto& p : kPunctuation)
      if (p.c == keycode) return p.vk;
  }
  // No Latin letter (a Russian or Greek layout, a key SDL names only by its
  // place): the key at that place on a US keyboard.
  return place;
}

// The scancodes of each virtual-key code on a US keyboard, from the window's
// translation table (several keys may share a code: both Enter keys, both
// Shift keys ...): where a test sets a key by its code.
struct KeyMap {
  std::array<std::vector<int>, 256> scancodes;
  KeyMap() {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      if (int vk = VirtualKeyFromScancode(sc); vk > 0 && vk < 256) scancodes[size_t(vk)].push_back(sc);
      if (int vk = SidedVirtualKeyFromScancode(sc); vk > 0 && vk < 256) scancodes[size_t(vk)].push_back(sc);
    }
  }
};
const KeyMap& Keys() {
  static const KeyMap map;
  return map;
}

// The virtual-key code of an SDL mouse button (1 left, 2 middle, 3 right, 4
// and 5 the side buttons), 0 for another.
int MouseVirtualKey(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return VK_LBUTTON;
    case SDL_BUTTON_MIDDLE: return VK_MBUTTON;
    case SDL_BUTTON_RIGHT: return VK_RBUTTON;
    case SDL_BUTTON_X1: return VK_XBUTTON1;
    case SDL_BUTTON_X2: return VK_XBUTTON2;
    default: return 0;
  }
}

int MouseButtonOf(int vk) {
  for (int b = 1; b <= 5; ++b)
    if (MouseVirtualKey(b) == vk) return b;
  return 0;
}

// ---- joysticks -------------------------------------------------------------

std::mutex g_joyMutex;

// A pad's number is its own for as long as it stays plugged in: SDL's device
// index closes up as a device goes (with two pads, unplugging the first makes
// the second the first), so each number holds the instance SDL gave the pad,
// and a pad plugged in takes the lowest free number.
struct RealJoystick {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // the controller's own when it is one
  SDL_JoystickID instance = -1;      // -1: the number is free
  std::string name;                  // CP932, for the log
};
RealJoystick g_real[kMaxJoysticks];
std::atomic<PadReport> g_padReport{nullptr};
bool g_sdlJoyTried = false;
bool g_sdlJoyOk = false;

bool g_testMode = false;
bool g_testPlugged[kMaxJoysticks] = {};
TestJoystick g_test[kMaxJoysticks];
int g_testPolls[kMaxJoysticks] = {};

// SDL keeps per-thread data (its error text) for every thread that calls it
// and frees it only for threads of its own: a polling thread gives its data
// back when it ends (a slot: see internal/thread_end.h).
void CleanUpSdlThreadData(void*) { SDL_TLSCleanup(); }
void GiveBackSdlThreadDataAtEnd() {
  static const internal::ThreadEndSlot slot(&CleanUpSdlThreadData);
  static char taken;
  if (!slot.Get()) slot.Set(&taken);
}

DWORD Axis(Sint16 v) { return DWORD(int32_t(v) + 32768); }

DWORD PovOf(bool up, bool right, bool down, bool left) {
  if (up && !down) return right && !left ? 4500 : left && !right ? 31500 : 0;
  if (down && !up) return right && !left ? 13500 : left && !right ? 22500 : 18000;
  if (right && !left) return 9000;
  if (left && !right) return 27000;
  return JOY_POVCENTERED;
}

DWORD PovOfHat(Uint8 hat) {
  return PovOf(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
}

// Closes the pad and frees its number.
void Close(RealJoystick& j) {
  if (j.controller) SDL_GameControllerClose(j.controller);
  else if (j.joystick) SDL_JoystickClose(j.joystick);
  j = RealJoystick{};
}

// Starts SDL's joystick support once. Joystick events are switched off: the
// devices are read here, on the polling thread, and nothing queues up for a
// window thread that does not want them.
bool StartSdlJoysticks() {
  if (g_sdlJoyTried) return g_sdlJoyOk;
  g_sdlJoyTried = true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
  g_sdlJoyOk = true;
  return true;
}

void ReportPad(PadEvent event, UINT number, const std::string& name) {
  if (const PadReport report = g_padReport.load()) report(event, number, name.c_str());
}

// Frees the numbers of the pads that went and numbers the pads that came,
// each the lowest free number, in SDL's order of devices (with SDL's joystick
// state up to date).
void NumberPads() {
  const int count = SDL_NumJoysticks();
  std::vector<SDL_JoystickID> present;
  for (int i = 0; i < count; ++i) present.push_back(SDL_JoystickGetDeviceInstanceID(i));
  for (UINT n = 0; n < kMaxJoysticks; ++n) {
    RealJoystick& j = g_real[n];
    if (j.instance == -1 || std::find(present.begin(), present.end(), j.instance) != present.end()) continue;
    const std::string name = j.name;
    Close(j);
    ReportPad(PadEvent::Lost, n, name);
  }
  for (int i = 0; i < count; ++i) {
    if (present[size_t(i)] == -1) continue;
    const auto numbered = [&](const RealJoystick& j) { return j.instance == present[size_t(i)]; };
    if (std::any_of(std::begin(g_real), std::end(g_real), numbered)) continue;
    const auto slot = std::find_if(std::begin(g_real), std::end(g_real), [](const RealJoystick& j) { return j.instance == -1; });
    if (slot == std::end(g_real)) break;  // more pads than numbers: the rest wait for one
    slot->instance = present[size_t(i)];
    const char* name = SDL_JoystickNameForIndex(i);
    slot->name = Utf8ToCp932(name ? name : "");
    ReportPad(PadEvent::Found, UINT(slot - std::begin(g_real)), slot->name);
  }
}

// The pad numbered `id`, opened on first use (through SDL's game-controller
// mapping when SDL knows the device); null while no pad has the number.
RealJoystick* OpenReal(UINT id) {
  NumberPads();
  RealJoystick& j = g_real[id];
  if (j.instance == -1) return nullptr;
  if (!j.joystick) {
    int index = -1;
    for (int i = 0, n = SDL_NumJoysticks(); i < n && index < 0; ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == j.instance) index = i;
    if (index < 0) return nullptr;
    if (SDL_IsGameController(index)) {
      j.controller = SDL_GameControllerOpen(index);
      if (j.controller) j.joystick = SDL_GameControllerGetJoystick(j.controller);
    }
    if (!j.joystick) j.joystick = SDL_JoystickOpen(index);
    if (!j.joystick) return nullptr;
  }
  return &j;
}

// The buttons of a game controller in the order a pad's buttons are numbered
// on the desktop: A, B, X, Y, the shoulders, Back, Start, the stick buttons,
// then the rest.
const SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,    SDL_CONTROLLER_BUTTON_PADDLE2,    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

TestJoystick ReadReal(const RealJoystick& j) {
  TestJoystick s;
  if (SDL_GameController* c = j.controller) {
    s.x = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    s.y = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    // Both triggers on one axis, left towards 65535 and right towards 0.
    int32_t z = 32768 + (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
                         SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    s.z = DWORD(z < 0 ? 0 : z > 65535 ? 65535 : z);
    s.r = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    s.u = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    for (size_t i = 0; i < std::size(kPadButtons); ++i)
      if (SDL_GameControllerGetButton(c, kPadButtons[i])) s.buttons |= DWORD(1) << i;
    s.pov = PovOf(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP),
                  SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                  SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                  SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    return s;
  }
  SDL_Joystick* js = j.joystick;
  DWORD* axes[] = {&s.x, &s.y, &s.z, &s.r, &s.u, &s.v};
  int nAxes = SDL_JoystickNumAxes(js);
  for (int i = 0; i < 6 && i < nAxes; ++i) *axes[i] = Axis(SDL_JoystickGetAxis(js, i));
  int nButtons = SDL_JoystickNumButtons(js);
  for (int i = 0; i < 32 && i < nButtons; ++i)
    if (SDL_JoystickGetButton(js, i)) s.buttons |= DWORD(1) << i;
  if (SDL_JoystickNumHats(js) > 0) s.pov = PovOfHat(SDL_JoystickGetHat(js, 0));
  return s;
}

void Fill(JOYINFOEX* info, const TestJoystick& s) {
  DWORD f = info->dwFlags;
  if (f & JOY_RETURNX) info->dwXpos = s.x;
  if (f & JOY_RETURNY) info->dwYpos = s.y;
  if (f & JOY_RETURNZ) info->dwZpos = s.z;
  if (f & JOY_RETURNR) info->dwRpos = s.r;
  if (f & JOY_RETURNU) info->dwUpos = s.u;
  if (f & JOY_RETURNV) info->dwVpos = s.v;
  if (f & JOY_RETURNPOV) info->dwPOV = s.pov;
  if (f & JOY_RETURNBUTTONS) {
    info->dwButtons = s.buttons;
    info->dwButtonNumber = DWORD(std::popcount(s.buttons));
  }
}

}  // namespace

namespace internal {

uint64_t TakeKeys(bool throughWindow) {
  std::lock_guard<std::mutex> lock(g_takerMutex);
  g_takers.push_back(Taker{++g_lastTaker, throughWindow});
  g_keyTaker.store(g_lastTaker);
  g_windowHearsKeys.store(throughWindow);
  return g_lastTaker;
}

void GiveBackKeys(uint64_t taker) {
  std::lock_guard<std::mutex> lock(g_takerMutex);
  std::erase_if(g_takers, [&](const Taker& t) { return t.id == taker; });
  g_keyTaker.store(g_takers.empty() ? 0 : g_takers.back().id);
  g_windowHearsKeys.store(g_takers.empty() || g_takers.back().throughWindow);
}

uint64_t KeyTaker() { return g_keyTaker.load(); }
bool MainWindowHearsKeys() { return g_windowHearsKeys.load(); }

KeyRoute RecordKey(int scancode, bool down) { return RecordKey(scancode, down, VirtualKeyFromScancode(scancode)); }

KeyRoute RecordKey(int scancode, bool down, int keyVk, bool composing) {
  KeyRoute route;
  // A key SDL cannot name is not kept: it goes where the keys are.
  route.deliver = true;
  route.vk = keyVk;
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return route;
  const uint64_t taker = g_keyTaker.load();
  const bool modifier = IsModifier(scancode);
  // Keys are recorded on one thread at a time (the window thread); other
  // threads read them. A new press is another's before it reads as down.
  const bool wasDown = g_scanDown[scancode].load();
  const bool away = g_scanAway[scancode].exchange(false);
  if (down && !wasDown && !away) {
    g_scanTaker[scancode].store(taker);
    g_scanVk[scancode].store(keyVk);
    g_scanInputMethod[scancode].store(composing && !modifier);
  }
  // A repeat or a release is the key it went down as.
  const int vk = (wasDown || away) ? g_scanVk[scancode].load() : keyVk;
  route.vk = vk;
  route.inputMethod = g_scanInputMethod[scancode].load();
  g_scanDown[scancode].store(down);
  if (!down) {
    g_scanInputMethod[scancode].store(false);
    // Let go: heard where it went down (a release of a key pressed before
    // any window of ours had the focus goes where the keys are).
    const uint64_t owner = g_scanTaker[scancode].load();
    route.deliver = modifier || !(wasDown || away) || owner == taker;
    if (wasDown) LogKeyEvent(vk, false, owner);
    return route;
  }
  if (wasDown || away) {
    // A repeat, also the first one after the focus came back.
    route.repeat = true;
    route.deliver = modifier || g_scanTaker[scancode].load() == taker;
    return route;
  }
  // A new press: every code the key answers to has been pressed, for
  // whoever has the keys now.
  route.deliver = true;
  for (const int code : {vk, SidedVirtualKeyFromScancode(scancode)})
    if (code > 0 && code < 256) g_pressTaker[code].store(taker), g_pressedSince[code].store(true);
  LogKeyEvent(vk, true, taker);
  return route;
}

KeyRoute RecordKeyEvent(const SDL_Event& e, bool composing) {
  const int scancode = e.key.keysym.scancode;
  const int vk = VirtualKeyOfKey(scancode, e.key.keysym.sym);
  if (e.type != SDL_KEYUP || !LetGoByFocusLoss(e) || scancode <= 0 || scancode >= SDL_NUM_SCANCODES)
    return RecordKey(scancode, e.type == SDL_KEYDOWN, vk, composing);
  // Let go by the focus's loss: a key of whoever has the keys is let go for
  // them, as it was. Another's stays another's until it is let go for real.
  if (!g_scanDown[scancode].load() || IsModifier(scancode) || g_scanTaker[scancode].load() == g_keyTaker.load())
    return RecordKey(scancode, false, vk);
  g_scanDown[scancode].store(false);
  g_scanAway[scancode].store(true);
  g_keysAway.fetch_add(1);
  return KeyRoute{};
}

bool HeldOnKeyboard(int vk) {
  if (vk <= 0 || vk >= 256) return false;
  for (int sc : Keys().scancodes[size_t(vk)])
    if (g_scanDown[sc].load()) return true;
  return false;
}

bool KeysAway() { return g_keysAway.load() > 0; }

void LookAtKeysAway(SDL_Window* window) {
  // Still held while the display server says so; where it cannot tell, let go.
  int away = 0;
  for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
    if (!g_scanAway[sc].load()) continue;
    const std::optional<bool> held = ServerKeyHeld(window, sc);
    if (held && *held) ++away;
    else g_scanAway[sc].store(false);
  }
  g_keysAway.store(away);
}

uint64_t LastKeyPress() {
  std::lock_guard<std::mutex> lock(g_pressMutex);
  return g_pressSeq;
}

std::vector<KeyPress> KeyEventsAfter(uint64_t after) {
  std::lock_guard<std::mutex> lock(g_pressMutex);
  std::vector<KeyPress> out;
  const uint64_t first = std::max(after, g_pressSeq > kPressesKept ? g_pressSeq - kPressesKept : 0);
  for (uint64_t seq = first; seq < g_pressSeq; ++seq) out.push_back(g_presses[seq % kPressesKept]);
  return out;
}

void StartJoysticks() {
  std::lock_guard<std::mutex> lock(g_joyMutex);
  StartSdlJoysticks();
}

void RecordMouseButton(int button, bool down) {
  int vk = MouseVirtualKey(button);
  if (!vk) return;
  if (!g_mouseDown[button].exchange(down) && down) g_pressedSince[vk].store(true);
}

}  // namespace internal

namespace {

// Whether a key or mouse button answering to `vk` (1..255) is down: a key
// for `taker` alone, a mouse button for anyone. Any key may be a letter,
// as the layout has it: every held key is looked at.
bool Held(int vk, uint64_t taker) {
  if (int button = MouseButtonOf(vk)) return g_mouseDown[button].load();
  const bool sided = vk >= VK_LSHIFT && vk <= VK_RMENU;
  for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
    if (g_scanDown[sc].load() && (g_scanVk[sc].load() == vk || (sided && SidedVirtualKeyFromScancode(sc) == vk)) &&
        g_scanTaker[sc].load() == taker)
      return true;
  return false;
}

}  // namespace

int16_t GetAsyncKeyState(int vk) {
  ParkIfSuspended();
  if (vk <= 0 || vk >= 256) return 0;
  const uint64_t taker = g_keyTaker.load();
  const bool held = Held(vk, taker);
  const bool pressed = g_pressedSince[vk].exchange(false) && (MouseButtonOf(vk) || g_pressTaker[vk].load() == taker);
  return int16_t((held ? 0x8000 : 0) | (pressed ? 1 : 0));
}

bool KeyPressUnread(int vk) {
  if (vk <= 0 || vk >= 256) return false;
  return g_pressedSince[vk].load() && (MouseButtonOf(vk) || g_pressTaker[vk].load() == 0) && Held(vk, 0);
}

UINT joyGetPosEx(UINT id, JOYINFOEX* info) {
  ParkIfSuspended();
  if (id >= kMaxJoysticks || !info || info->dwSize != sizeof(JOYINFOEX)) return JOYERR_PARMS;
  std::lock_guard<std::mutex> lock(g_joyMutex);
  if (g_testMode) {
    ++g_testPolls[id];
    if (!g_testPlugged[id]) return JOYERR_UNPLUGGED;
    Fill(info, g_test[id]);
    return JOYERR_NOERROR;
  }
  GiveBackSdlThreadDataAtEnd();
  if (!StartSdlJoysticks()) return JOYERR_UNPLUGGED;
  SDL_JoystickUpdate();
  RealJoystick* j = OpenReal(id);
  if (!j) return JOYERR_UNPLUGGED;
  Fill(info, ReadReal(*j));
  return JOYERR_NOERROR;
}

void SetKeyDown(int vk, bool down) {
  if (int button = MouseButtonOf(vk)) {
    internal::RecordMouseButton(button, down);
    return;
  }
  if (int sc = ScancodeFromVirtualKey(vk)) internal::RecordKey(sc, down, vk);
  else if (vk > 0 && vk < 256 && !Keys().scancodes[size_t(vk)].empty())
    internal::RecordKey(Keys().scancodes[size_t(vk)].front(), down);  // a sided Shift, Ctrl or Alt
}

void ReleaseAllKeys() {
  for (auto& k : g_scanDown) k.store(false);
  for (auto& k : g_scanAway) k.store(false);
  for (auto& k : g_scanInputMethod) k.store(false);
  for (auto& k : g_scanVk) k.store(0);
  for (auto& t : g_scanTaker) t.store(0);
  for (auto& t : g_pressTaker) t.store(0);
  g_keysAway.store(0);
  for (auto& b : g_mouseDown) b.store(false);
  for (auto& p : g_pressedSince) p.store(false);
}

void SetPadReport(PadReport report) { g_padReport.store(report); }

void SetTestJoystick(UINT id, const TestJoystick& state) {
  if (id >= kMaxJoysticks) return;
  std::lock_guard<std::mutex> lock(g_joyMutex);
  g_testMode = true;
  g_testPlugged[id] = true;
  g_test[id] = state;
}

void UnplugTestJoystick(UINT id) {
  if (id >= kMaxJoysticks) return;
  std::lock_guard<std::mutex> lock(g_joyMutex);
  g_testMode = true;
  g_testPlugged[id] = false;
}

int TestJoystickPolls(UINT id) {
  if (id >= kMaxJoysticks) return 0;
  std::lock_guard<std::mutex> lock(g_joyMutex);
  return g_testPolls[id];
}

void ClearTestJoysticks() {
  std::lock_guard<std::mutex> lock(g_joyMutex);
  g_testMode = false;
  for (UINT i = 0; i < kMaxJoysticks; ++i) {
    g_testPlugged[i] = false;
    g_test[i] = TestJoystick{};
    g_testPolls[i] = 0;
  }
}

}  // namespace os
