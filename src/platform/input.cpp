#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/thread_end.h"
#include "platform/window.h"

namespace os {

namespace {

// Held keys by SDL scancode and held mouse buttons by SDL button number,
// written by the window thread (or a test), read by any thread.
std::atomic<bool> g_scanDown[SDL_NUM_SCANCODES];
std::atomic<bool> g_mouseDown[6];
// "Went down since the last look", by virtual-key code.
std::atomic<bool> g_pressedSince[256];
// The last presses, in order (internal::KeyPressesAfter).
constexpr uint64_t kPressesKept = 64;
std::mutex g_pressMutex;
internal::KeyPress g_presses[kPressesKept];
uint64_t g_pressSeq = 0;

// The scancodes of each virtual-key code, from the window's translation table
// (several keys may share a code: both Enter keys, both Shift keys ...).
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

struct RealJoystick {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // the controller's own when it is one
  SDL_JoystickID instance = -1;
};
RealJoystick g_real[kMaxJoysticks];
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

// Joystick `id` is SDL device `id`; the device held open under that number is
// exchanged when another one has taken its place.
RealJoystick* OpenReal(UINT id) {
  RealJoystick& j = g_real[id];
  if (int(id) >= SDL_NumJoysticks()) {
    Close(j);
    return nullptr;
  }
  SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(int(id));
  if (j.joystick && (j.instance != instance || !SDL_JoystickGetAttached(j.joystick))) Close(j);
  if (!j.joystick) {
    if (SDL_IsGameController(int(id))) {
      j.controller = SDL_GameControllerOpen(int(id));
      if (j.controller) j.joystick = SDL_GameControllerGetJoystick(j.controller);
    }
    if (!j.joystick) j.joystick = SDL_JoystickOpen(int(id));
    if (!j.joystick) return nullptr;
    j.instance = instance;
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

void RecordKey(int scancode, bool down) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return;
  if (g_scanDown[scancode].exchange(down) || !down) return;
  // A new press (not a key repeat): every code the key answers to has been pressed.
  const int vk = VirtualKeyFromScancode(scancode);
  if (vk > 0 && vk < 256) g_pressedSince[vk].store(true);
  if (int sided = SidedVirtualKeyFromScancode(scancode); sided > 0 && sided < 256) g_pressedSince[sided].store(true);
  if (vk > 0 && vk < 256) {
    const bool shift = g_scanDown[SDL_SCANCODE_LSHIFT].load() || g_scanDown[SDL_SCANCODE_RSHIFT].load();
    std::lock_guard<std::mutex> lock(g_pressMutex);
    g_presses[g_pressSeq % kPressesKept] = KeyPress{g_pressSeq + 1, vk, shift};
    ++g_pressSeq;
  }
}

uint64_t LastKeyPress() {
  std::lock_guard<std::mutex> lock(g_pressMutex);
  return g_pressSeq;
}

std::vector<KeyPress> KeyPressesAfter(uint64_t after) {
  std::lock_guard<std::mutex> lock(g_pressMutex);
  std::vector<KeyPress> out;
  const uint64_t first = std::max(after, g_pressSeq > kPressesKept ? g_pressSeq - kPressesKept : 0);
  for (uint64_t seq = first; seq < g_pressSeq; ++seq) out.push_back(g_presses[seq % kPressesKept]);
  return out;
}

namespace {
std::atomic<int> g_boxesTakingKeys{0};
}  // namespace

void KeysTakenByBox(bool taken) { g_boxesTakingKeys.fetch_add(taken ? 1 : -1); }
bool KeysAreTakenByBox() { return g_boxesTakingKeys.load() > 0; }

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

// Whether a key or mouse button answering to `vk` (1..255) is down.
bool Held(int vk) {
  if (int button = MouseButtonOf(vk)) return g_mouseDown[button].load();
  for (int sc : Keys().scancodes[size_t(vk)])
    if (g_scanDown[sc].load()) return true;
  return false;
}

}  // namespace

int16_t GetAsyncKeyState(int vk) {
  ParkIfSuspended();
  if (vk <= 0 || vk >= 256) return 0;
  const bool held = Held(vk);
  bool pressed = g_pressedSince[vk].exchange(false);
  return int16_t((held ? 0x8000 : 0) | (pressed ? 1 : 0));
}

bool KeyPressUnread(int vk) {
  if (vk <= 0 || vk >= 256) return false;
  return g_pressedSince[vk].load() && Held(vk);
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
  if (int sc = ScancodeFromVirtualKey(vk)) internal::RecordKey(sc, down);
  else if (vk > 0 && vk < 256 && !Keys().scancodes[size_t(vk)].empty())
    internal::RecordKey(Keys().scancodes[size_t(vk)].front(), down);  // a sided Shift, Ctrl or Alt
}

void ReleaseAllKeys() {
  for (auto& k : g_scanDown) k.store(false);
  for (auto& b : g_mouseDown) b.store(false);
  for (auto& p : g_pressedSince) p.store(false);
}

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
