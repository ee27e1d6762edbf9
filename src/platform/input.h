// The keyboard, the mouse buttons and the joysticks, read directly rather than
// through window messages.
//
// Key state: the window thread writes a table of held keys from every key and
// mouse-button event SDL gives it (whichever window it is for); any thread
// reads it with GetAsyncKeyState by virtual-key code. A key's code follows the
// keyboard's layout as it went down: a letter key is the letter the layout
// gives it (the Z of a German keyboard is 'Z'), a key giving no Latin letter
// the key at its place on a US keyboard. SDL only hears keys while
// one of our windows has the keyboard focus, and releases every held key when
// the focus goes, so a key held while another program has the focus reads as
// up here.
//
// Joysticks: each pad keeps its number for as long as it stays plugged in; a
// pad plugged in takes the lowest free number (the pads there at the start
// are numbered in SDL's order). joyGetPosEx reads it through SDL's
// game-controller mapping when SDL knows the device, else as a plain
// joystick. Axes run 0..65535 with the centre at 32768.
//
// Tests set keys and joysticks directly: SetKeyDown writes the same table as
// the window thread, and once a test joystick is set, joyGetPosEx answers from
// the test joysticks only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

union SDL_Event;
struct SDL_Window;

namespace os {

// Virtual-key codes beyond the letters and digits ('A'..'Z', '0'..'9').
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_F1 = 0x70;
constexpr int VK_F12 = 0x7B;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

// The state of a key: bit 15 (the result is negative) while it is held; bit 0
// when it went down since the previous call for this code (any thread's).
// 0 for a code outside 0..255 or one no key has. A key reads as held only
// while whoever it went down for has the keys (internal::TakeKeys).
int16_t GetAsyncKeyState(int vk);

// Joysticks.
constexpr UINT JOYERR_NOERROR = 0;
constexpr UINT JOYERR_PARMS = 165;
constexpr UINT JOYERR_UNPLUGGED = 167;

constexpr DWORD JOY_RETURNX = 0x01;
constexpr DWORD JOY_RETURNY = 0x02;
constexpr DWORD JOY_RETURNZ = 0x04;
constexpr DWORD JOY_RETURNR = 0x08;
constexpr DWORD JOY_RETURNU = 0x10;
constexpr DWORD JOY_RETURNV = 0x20;
constexpr DWORD JOY_RETURNPOV = 0x40;
constexpr DWORD JOY_RETURNBUTTONS = 0x80;
constexpr DWORD JOY_RETURNALL = 0xFF;
constexpr DWORD JOY_POVCENTERED = 0xFFFF;  // the hat at rest; else hundredths of a degree, 0 forward, clockwise
constexpr UINT kMaxJoysticks = 16;         // joystick numbers 0..15

struct JOYINFOEX {
  DWORD dwSize;  // 52
  DWORD dwFlags;
  DWORD dwXpos;
  DWORD dwYpos;
  DWORD dwZpos;
  DWORD dwRpos;
  DWORD dwUpos;
  DWORD dwVpos;
  DWORD dwButtons;  // bit i: button i + 1 held
  DWORD dwButtonNumber;  // how many buttons are held
  DWORD dwPOV;
  DWORD dwReserved1;
  DWORD dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);

// Fills the members the flags ask for. JOYERR_PARMS for a number outside
// 0..15, a null record or a size other than 52; JOYERR_UNPLUGGED when no
// joystick has that number.
UINT joyGetPosEx(UINT id, JOYINFOEX* info);

// Told of every pad found and every pad lost, once each, with its number and
// its name (CP932), on the thread that polls (joyGetPosEx).
enum class PadEvent { Found, Lost };
using PadReport = void (*)(PadEvent event, UINT number, const char* name);
void SetPadReport(PadReport report);

// Test input.
void SetKeyDown(int vk, bool down);  // as the window thread records a key or mouse button
void ReleaseAllKeys();               // every key up, no pending presses
// Whether `vk` is held and went down since the last GetAsyncKeyState for it:
// a press that nothing has read yet (the test script keeps such a key down).
// A press that a box or dialog took is theirs as it comes, never unread.
bool KeyPressUnread(int vk);

struct TestJoystick {
  DWORD x = 32768, y = 32768, z = 32768, r = 32768, u = 32768, v = 32768;
  DWORD buttons = 0;
  DWORD pov = JOY_POVCENTERED;
};
// Plugs in (or updates) test joystick `id`; from then on joyGetPosEx reads
// only test joysticks, and a number without one is unplugged.
void SetTestJoystick(UINT id, const TestJoystick& state);
void UnplugTestJoystick(UINT id);
// How many times joyGetPosEx was asked for test joystick `id` (plugged or not).
int TestJoystickPolls(UINT id);
// Drops every test joystick and the poll counts: the real devices answer again.
void ClearTestJoysticks();

namespace internal {
// Who has the keys: the main window and the game (0), or a box or dialog
// that took them (its number). A key belongs to whoever had the keys when it
// went down, until it is let go: its repeats and its release go there alone,
// and GetAsyncKeyState reads it as held only while that one has the keys, so
// that a key that answered a box does not go on to act behind it, and a key
// held in the game does not type into a dialog that comes up. Boxes and
// dialogs nest: the one taken last has the keys until it gives them back.
// `throughWindow`: the taker hears the keys as the main window's messages
// (the dialog host); otherwise it reads them here (KeyEventsAfter) and the
// main window hears none while it has them.
uint64_t TakeKeys(bool throughWindow);
void GiveBackKeys(uint64_t taker);
uint64_t KeyTaker();
// Whether the main window hears the keys now.
bool MainWindowHearsKeys();

// What becomes of a key's event: whether it goes to whoever has the keys,
// whether it repeats a key already down, and whether the key is the input
// method's (below).
struct KeyRoute {
  bool deliver = false;
  bool repeat = false;
  int vk = 0;  // the virtual-key code the key went down as (0: none)
  bool inputMethod = false;
};
// The window thread's records of SDL events (window.cpp, and the box in a
// window of its own): the key at `scancode` as the code `vk` (as the layout
// makes it; without it, the key at that place on a US keyboard).
//
// A key pressed while the input method has a composition open (`composing`,
// as judged at the press: internal/input_method_keys.h) is the input
// method's, with its repeats and its release, until it is let go: it goes
// where the keys are, and no dialog acts on it.
KeyRoute RecordKey(int scancode, bool down, int vk, bool composing = false);
KeyRoute RecordKey(int scancode, bool down);
// A key event as SDL gives it. SDL lets go of every held key when a window
// loses the keyboard focus (a box's window destroyed, the main window hidden
// between two dialogs): a key held then that belongs to another than the one
// that has the keys is not taken for let go, so that its repeats when the
// focus is back are not a new press, and the window thread asks the display
// server whether it is still held (LookAtKeysAway), as the focus comes back
// and from time to time while any is: it may be let go where no window of
// ours hears it.
KeyRoute RecordKeyEvent(const SDL_Event& e, bool composing = false);
// Whether a key answering to `vk` is down on the keyboard as recorded so
// far, whoever has it (the modifiers a dialog reads with a key).
bool HeldOnKeyboard(int vk);
bool KeysAway();
void LookAtKeysAway(SDL_Window* window);
// The keys pressed and let go (not their repeats), as they were recorded:
// each with its number in one sequence from 1, whether Shift was held, and
// who had the keys when it went down, for what reads keys outside the
// window's messages (the box drawn over a full screen).
struct KeyPress {
  uint64_t seq = 0;
  int vk = 0;
  bool shift = false;
  bool down = true;
  uint64_t taker = 0;
};
uint64_t LastKeyPress();
// The events numbered after `after`, oldest first (the last 64 at most).
std::vector<KeyPress> KeyEventsAfter(uint64_t after);
void RecordMouseButton(int sdlButton, bool down);
// Starts SDL's joystick support on the window thread as it makes its first
// window, so that SDL's joystick state exists before any other thread polls;
// without a window the first poll starts it.
void StartJoysticks();
}  // namespace internal

}  // namespace os
