// The key state by virtual-key code, fed by the window thread's key and mouse
// events, and the joysticks as joyGetPosEx gives them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

// USB HID usage numbers of keys, the numbers SDL's scancodes carry.
constexpr int kHidA = 4, kHidZ = 29, kHid1 = 30, kHid0 = 39, kHidReturn = 40, kHidEscape = 41, kHidSpace = 44,
              kHidF1 = 58, kHidRight = 79, kHidLeft = 80, kHidDown = 81, kHidUp = 82, kHidKpEnter = 88,
              kHidLCtrl = 224, kHidLShift = 225, kHidRCtrl = 228, kHidRShift = 229, kHidRAlt = 230;

bool Held(int vk) { return os::GetAsyncKeyState(vk) < 0; }

class platform_Input : public ::testing::Test {
 protected:
  void SetUp() override { os::ReleaseAllKeys(); }
  void TearDown() override {
    os::ReleaseAllKeys();
    os::ClearTestJoysticks();
  }
};

}  // namespace

// The keys a game uses, each with the key that makes it on a keyboard.
TEST_F(platform_Input, GameKeysHaveTheirVirtualKeyCodes) {
  struct Case {
    const char* name;
    int vk;
    int hid;
  };
  std::vector<Case> cases = {
      {"left", 0x25, kHidLeft},    {"up", 0x26, kHidUp},          {"right", 0x27, kHidRight},
      {"down", 0x28, kHidDown},    {"Z", 'Z', kHidZ},             {"X", 'X', kHidA + 23},
      {"C", 'C', kHidA + 2},       {"A", 'A', kHidA},             {"S", 'S', kHidA + 18},
      {"D", 'D', kHidA + 3},       {"Enter", 0x0D, kHidReturn},   {"Escape", 0x1B, kHidEscape},
      {"Space", 0x20, kHidSpace},  {"Shift", 0x10, kHidLShift},   {"Ctrl", 0x11, kHidLCtrl},
      {"0", '0', kHid0},
  };
  for (int i = 0; i < 12; ++i) cases.push_back({"F", 0x70 + i, kHidF1 + i});
  for (int i = 1; i <= 9; ++i) cases.push_back({"digit", '0' + i, kHid1 + i - 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " vk " << c.vk);
    EXPECT_EQ(os::VirtualKeyFromScancode(c.hid), c.vk);
    EXPECT_EQ(os::ScancodeFromVirtualKey(c.vk), c.hid);
    EXPECT_FALSE(Held(c.vk));
    os::internal::RecordKey(c.hid, true);
    EXPECT_TRUE(Held(c.vk));
    os::internal::RecordKey(c.hid, false);
    EXPECT_FALSE(Held(c.vk));
  }
}

// Keys that share a code: the code is held while any of them is; the left
// and right forms of Shift, Ctrl and Alt are told apart by their own codes.
TEST_F(platform_Input, SharedCodesStayHeldWhileAnyKeyIs) {
  os::internal::RecordKey(kHidLShift, true);
  os::internal::RecordKey(kHidRShift, true);
  os::internal::RecordKey(kHidLShift, false);
  EXPECT_TRUE(Held(os::VK_SHIFT));
  EXPECT_FALSE(Held(os::VK_LSHIFT));
  EXPECT_TRUE(Held(os::VK_RSHIFT));
  os::internal::RecordKey(kHidRShift, false);
  EXPECT_FALSE(Held(os::VK_SHIFT));

  os::internal::RecordKey(kHidKpEnter, true);
  EXPECT_TRUE(Held(os::VK_RETURN));
  os::internal::RecordKey(kHidKpEnter, false);

  struct Sided {
    int hid, sided, plain;
  } sided[] = {{kHidRCtrl, os::VK_RCONTROL, os::VK_CONTROL}, {kHidRAlt, os::VK_RMENU, os::VK_MENU}};
  for (const Sided& s : sided) {
    os::internal::RecordKey(s.hid, true);
    EXPECT_TRUE(Held(s.sided)) << s.sided;
    EXPECT_TRUE(Held(s.plain)) << s.plain;
    os::internal::RecordKey(s.hid, false);
    EXPECT_FALSE(Held(s.sided)) << s.sided;
  }
}

// Bit 0: the key went down since the last look at its code, once per press.
TEST_F(platform_Input, PressedSinceLastCallIsReportedOnce) {
  EXPECT_EQ(os::GetAsyncKeyState('Z'), 0);
  os::internal::RecordKey(kHidZ, true);
  EXPECT_EQ(uint16_t(os::GetAsyncKeyState('Z')), 0x8001u);
  EXPECT_EQ(uint16_t(os::GetAsyncKeyState('Z')), 0x8000u);
  os::internal::RecordKey(kHidZ, true);  // a key repeat is no new press
  EXPECT_EQ(uint16_t(os::GetAsyncKeyState('Z')), 0x8000u);
  os::internal::RecordKey(kHidZ, false);
  EXPECT_EQ(os::GetAsyncKeyState('Z'), 0);
  // Pressed and released between two looks: not held, but pressed.
  os::internal::RecordKey(kHidZ, true);
  os::internal::RecordKey(kHidZ, false);
  EXPECT_EQ(os::GetAsyncKeyState('Z'), 1);
  EXPECT_EQ(os::GetAsyncKeyState('Z'), 0);
}

// A key is whoever's had the keys when it went down (the window and the game,
// or a box or dialog that took them), until it is let go: its repeats and its
// release reach them alone, and it reads as held only while they have the
// keys. Shift reaches whoever has the keys. Each row: steps in order, each
// a press (a repeat when the key is down), a release, a box taking the keys
// or the last one giving them back, with whether a key's event is heard and
// whether its code then reads as held.
TEST_F(platform_Input, AKeyIsWhoeverHadTheKeysWhenItWentDown) {
  enum Op { kDown, kUp, kTake, kGiveBack };
  struct Step {
    Op op;
    int hid = 0, vk = 0;
    bool heard = false, held = false;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } const cases[] = {
      {"Escape answered a box, held on after it",
       {{kTake},
        {kDown, kHidEscape, 0x1B, true, true},
        {kGiveBack},
        {kDown, kHidEscape, 0x1B, false, false},
        {kDown, kHidEscape, 0x1B, false, false},
        {kUp, kHidEscape, 0x1B, false, false},
        {kDown, kHidEscape, 0x1B, true, true}}},
      {"Z held in the game under a dialog, and the game's again after it",
       {{kDown, kHidZ, 'Z', true, true},
        {kTake},
        {kDown, kHidZ, 'Z', false, false},
        {kGiveBack},
        {kDown, kHidZ, 'Z', true, true},
        {kUp, kHidZ, 'Z', true, false}}},
      {"Enter of a dialog held under the box it brought up",
       {{kTake},
        {kDown, kHidReturn, 0x0D, true, true},
        {kTake},
        {kDown, kHidReturn, 0x0D, false, false},
        {kUp, kHidReturn, 0x0D, false, false},
        {kDown, kHidReturn, 0x0D, true, true},
        {kGiveBack},
        {kDown, kHidReturn, 0x0D, false, false},
        {kUp, kHidReturn, 0x0D, false, false},
        {kGiveBack}}},
      {"Shift held in the game, let go in a box",
       {{kDown, kHidLShift, 0x10, true, true},
        {kTake},
        {kDown, kHidLShift, 0x10, true, false},
        {kUp, kHidLShift, 0x10, true, false},
        {kGiveBack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> takers;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(i);
      if (s.op == kTake) {
        takers.push_back(os::internal::TakeKeys(true));
        EXPECT_EQ(os::internal::KeyTaker(), takers.back());
        continue;
      }
      if (s.op == kGiveBack) {
        os::internal::GiveBackKeys(takers.back());
        takers.pop_back();
        EXPECT_EQ(os::internal::KeyTaker(), takers.empty() ? 0u : takers.back());
        continue;
      }
      const os::internal::KeyRoute route = os::internal::RecordKey(s.hid, s.op == kDown);
      EXPECT_EQ(route.deliver, s.heard);
      // A press that a box took is never one the script waits on.
      if (s.op == kDown && !route.repeat && !takers.empty()) EXPECT_FALSE(os::KeyPressUnread(s.vk));
      EXPECT_EQ(Held(s.vk), s.held);
    }
    for (const uint64_t t : takers) os::internal::GiveBackKeys(t);
    os::ReleaseAllKeys();
  }
}

// SDL lets go of every held key as its window loses the keyboard focus (a
// box's window destroyed, the main window hidden between two dialogs), and
// gives the key's next repeat, once the focus is back, as a new press. A key
// of whoever has the keys is let go there as before. A box's key held on
// stays the box's: its repeat after the focus is not a new press, until the
// display server says it was let go (headless, it cannot tell: let go).
TEST_F(platform_Input, AKeyLetGoWithTheFocusStaysWhoeverHadIt) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  constexpr Uint32 kWindow = 77;
  // SDL's release as the focus goes: the key's KEYUP, the focus's loss after it.
  auto letGoWithTheFocus = [&](int hid) {
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = kWindow;
    EXPECT_EQ(SDL_PushEvent(&lost), 1);
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.windowID = kWindow;
    up.key.keysym.scancode = SDL_Scancode(hid);
    const bool heard = os::internal::RecordKeyEvent(up).deliver;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return heard;
  };
  // The game's key: let go for the game.
  os::internal::RecordKey(kHidZ, true);
  EXPECT_TRUE(letGoWithTheFocus(kHidZ));
  EXPECT_FALSE(Held('Z'));
  const os::internal::KeyRoute again = os::internal::RecordKey(kHidZ, true);
  EXPECT_TRUE(again.deliver);
  EXPECT_FALSE(again.repeat) << "a new press";
  os::internal::RecordKey(kHidZ, false);
  // Enter that answered a box, held on as the box's window goes.
  const uint64_t box = os::internal::TakeKeys(false);
  os::internal::RecordKey(kHidReturn, true);
  os::internal::GiveBackKeys(box);
  EXPECT_FALSE(letGoWithTheFocus(kHidReturn));
  EXPECT_TRUE(os::internal::KeysAway());
  const os::internal::KeyRoute repeat = os::internal::RecordKey(kHidReturn, true);
  EXPECT_TRUE(repeat.repeat);
  EXPECT_FALSE(repeat.deliver);
  EXPECT_FALSE(Held(0x0D));
  // Let go with the focus again, and the server asked: it cannot tell.
  EXPECT_FALSE(letGoWithTheFocus(kHidReturn));
  os::internal::LookAtKeysAway(nullptr);
  EXPECT_FALSE(os::internal::KeysAway());
  EXPECT_TRUE(os::internal::RecordKey(kHidReturn, true).deliver);
  EXPECT_TRUE(Held(0x0D));
  os::internal::RecordKey(kHidReturn, false);
  // A release that no focus loss follows is the key's own.
  const uint64_t another = os::internal::TakeKeys(false);
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.windowID = kWindow;
  up.key.keysym.scancode = SDL_Scancode(kHidSpace);
  os::internal::RecordKey(kHidSpace, true);
  EXPECT_TRUE(os::internal::RecordKeyEvent(up).deliver);
  EXPECT_FALSE(Held(0x20));
  os::internal::GiveBackKeys(another);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A letter key is the letter the layout gives it, wherever it sits; a key at
// a letter's place that gives no Latin letter is that place's letter on a US
// keyboard, or the code of the character it gives where that is one of a US
// keyboard's other keys. Each row: SDL's event (the key's place and what the
// layout makes of it), the code it reads as and one it must not. Held until
// let go as the code it went down as, and its press is that code's.
TEST_F(platform_Input, LetterKeysAreTheLettersTheLayoutGives) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  struct Case {
    const char* what;
    int hid;
    SDL_Keycode sym;
    int vk, notVk;
  } const cases[] = {
      {"US Z", kHidZ, 'z', 'Z', 'Y'},
      {"German Z, at the US Y", kHidA + 24, 'z', 'Z', 'Y'},
      {"German Y, at the US Z", kHidZ, 'y', 'Y', 'Z'},
      {"French A, at the US Q", kHidA + 16, 'a', 'A', 'Q'},
      {"French M, at the US ;", 51, 'm', 'M', 0xBA},
      {"French comma, at the US M", kHidA + 12, ',', 0xBC, 'M'},
      {"Russian ya, at the US Z", kHidZ, 0x44F, 'Z', 0},
      {"Greek zeta, at the US Z", kHidZ, 0x3B6, 'Z', 0},
      {"German o with umlaut, at the US ;", 51, 0xF6, 0xBA, 'O'},
      {"French 1 key giving &", kHid1, '&', '1', 0},
      {"Japanese Z", kHidZ, 'z', 'Z', 0},
      {"left arrow", kHidLeft, SDLK_LEFT, 0x25, 0},
      {"Enter", kHidReturn, SDLK_RETURN, 0x0D, 0},
      {"a key SDL names by place only", kHidZ, 0, 'Z', 0},
  };
  auto event = [](int hid, SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = 77;
    e.key.keysym.scancode = SDL_Scancode(hid);
    e.key.keysym.sym = sym;
    return e;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::internal::RecordKeyEvent(event(c.hid, c.sym, true));
    EXPECT_EQ(uint16_t(os::GetAsyncKeyState(c.vk)), 0x8001u);
    if (c.notVk) EXPECT_EQ(os::GetAsyncKeyState(c.notVk), 0);
    os::internal::RecordKeyEvent(event(c.hid, c.sym, false));
    EXPECT_EQ(os::GetAsyncKeyState(c.vk), 0);
  }
  // Two keys giving the same letter (a layout with Z twice): held while
  // either is.
  os::internal::RecordKeyEvent(event(kHidZ, 'z', true));
  os::internal::RecordKeyEvent(event(kHidA + 24, 'z', true));
  os::internal::RecordKeyEvent(event(kHidZ, 'z', false));
  EXPECT_TRUE(Held('Z'));
  os::internal::RecordKeyEvent(event(kHidA + 24, 'z', false));
  EXPECT_FALSE(Held('Z'));
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Codes and scancodes outside the tables read as up and change nothing.
TEST_F(platform_Input, CodesOutsideTheTablesAreNeverHeld) {
  for (int sc : {-1, 0, 512, 100000}) os::internal::RecordKey(sc, true);
  for (int button : {0, 6, 255}) os::internal::RecordMouseButton(button, true);
  for (int vk = -2; vk < 300; ++vk) EXPECT_FALSE(Held(vk)) << vk;
  for (int vk : {256, 0xFFFF, 0x10025, -37}) EXPECT_EQ(os::GetAsyncKeyState(vk), 0) << vk;
  os::SetKeyDown(0x25 + 0x10000, true);  // no such key: ignored, not folded into 16 bits
  EXPECT_FALSE(Held(0x25));
}

TEST_F(platform_Input, MouseButtonsHaveTheirCodes) {
  struct Case {
    int button, vk;
  } cases[] = {{1, os::VK_LBUTTON}, {2, os::VK_MBUTTON}, {3, os::VK_RBUTTON}, {4, os::VK_XBUTTON1}, {5, os::VK_XBUTTON2}};
  for (const Case& c : cases) {
    os::internal::RecordMouseButton(c.button, true);
    EXPECT_EQ(uint16_t(os::GetAsyncKeyState(c.vk)), 0x8001u) << c.button;
    for (const Case& other : cases)
      if (other.vk != c.vk) {
        EXPECT_FALSE(Held(other.vk)) << c.button << " " << other.vk;
      }
    os::internal::RecordMouseButton(c.button, false);
    EXPECT_FALSE(Held(c.vk));
  }
  os::SetKeyDown(os::VK_RBUTTON, true);
  EXPECT_TRUE(Held(os::VK_RBUTTON));
}

namespace {
LRESULT QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

// The way a person's keys take: SDL events read by the window thread reach
// the key state, whether or not anything reads the window's messages.
TEST_F(platform_Input, WindowEventsReachTheKeyState) {
  os::RegisterClass(os::WNDCLASS{"Q4InputWindow", &QuietProc, 0});
  HWND hwnd = os::CreateWindow("Q4InputWindow", "input", 0, 0, 0, 320, 240);
  ASSERT_NE(hwnd, nullptr);
  auto pump = [] {
    for (int i = 0; i < 20; ++i) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      os::Sleep(1);
    }
  };
  os::InjectKey(0x25, true);
  os::InjectKey('X', true);
  os::InjectMouseButton(hwnd, 1, true, 5, 5);
  pump();
  EXPECT_TRUE(Held(0x25));
  EXPECT_TRUE(Held('X'));
  EXPECT_TRUE(Held(os::VK_LBUTTON));
  EXPECT_FALSE(Held(0x27));
  os::InjectKey(0x25, false);
  os::InjectMouseButton(hwnd, 1, false, 5, 5);
  pump();
  EXPECT_FALSE(Held(0x25));
  EXPECT_TRUE(Held('X'));
  EXPECT_FALSE(Held(os::VK_LBUTTON));
  os::InjectKey('X', false);
  pump();
  EXPECT_FALSE(Held('X'));
  os::DestroyWindow(hwnd);
  os::UnregisterClass("Q4InputWindow");
}

TEST_F(platform_Input, JoystickRefusesBadArguments) {
  os::SetTestJoystick(0, os::TestJoystick{});
  os::JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = os::JOY_RETURNALL;
  EXPECT_EQ(os::joyGetPosEx(16, &info), os::JOYERR_PARMS);
  EXPECT_EQ(os::joyGetPosEx(0xFFFFFFFFu, &info), os::JOYERR_PARMS);
  EXPECT_EQ(os::joyGetPosEx(0, nullptr), os::JOYERR_PARMS);
  info.dwSize = 40;
  EXPECT_EQ(os::joyGetPosEx(0, &info), os::JOYERR_PARMS);
  info.dwSize = sizeof info;
  EXPECT_EQ(os::joyGetPosEx(0, &info), os::JOYERR_NOERROR);
  EXPECT_EQ(os::joyGetPosEx(1, &info), os::JOYERR_UNPLUGGED);  // no test joystick 1
}

// Only the members the flags ask for are written.
TEST_F(platform_Input, JoystickFillsWhatTheFlagsAskFor) {
  os::TestJoystick stick;
  stick.x = 0;
  stick.y = 65535;
  stick.z = 100;
  stick.r = 200;
  stick.u = 300;
  stick.v = 400;
  stick.buttons = 0x105;
  stick.pov = 9000;
  os::SetTestJoystick(3, stick);

  struct Case {
    DWORD flags;
    DWORD x, y, z, r, u, v, buttons, number, pov;
  } cases[] = {
      {0x83, 0, 65535, 7, 7, 7, 7, 0x105, 3, 7},
      {0x01, 0, 7, 7, 7, 7, 7, 7, 7, 7},
      {0x40, 7, 7, 7, 7, 7, 7, 7, 7, 9000},
      {0xFF, 0, 65535, 100, 200, 300, 400, 0x105, 3, 9000},
  };
  for (const Case& c : cases) {
    os::JOYINFOEX info;
    DWORD all[13];
    std::fill(std::begin(all), std::end(all), DWORD(7));
    std::memcpy(&info, all, sizeof info);
    info.dwSize = sizeof info;
    info.dwFlags = c.flags;
    ASSERT_EQ(os::joyGetPosEx(3, &info), os::JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, c.x) << c.flags;
    EXPECT_EQ(info.dwYpos, c.y) << c.flags;
    EXPECT_EQ(info.dwZpos, c.z) << c.flags;
    EXPECT_EQ(info.dwRpos, c.r) << c.flags;
    EXPECT_EQ(info.dwUpos, c.u) << c.flags;
    EXPECT_EQ(info.dwVpos, c.v) << c.flags;
    EXPECT_EQ(info.dwButtons, c.buttons) << c.flags;
    EXPECT_EQ(info.dwButtonNumber, c.number) << c.flags;
    EXPECT_EQ(info.dwPOV, c.pov) << c.flags;
  }
  EXPECT_EQ(os::TestJoystickPolls(3), 4);
}

TEST_F(platform_Input, JoystickUnplugsAndPlugsInAgain) {
  os::UnplugTestJoystick(0);
  os::JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = 0x83;
  EXPECT_EQ(os::joyGetPosEx(0, &info), os::JOYERR_UNPLUGGED);
  os::TestJoystick stick;
  stick.buttons = 1;
  os::SetTestJoystick(0, stick);
  ASSERT_EQ(os::joyGetPosEx(0, &info), os::JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 32768u);
  EXPECT_EQ(info.dwButtons, 1u);
  os::UnplugTestJoystick(0);
  EXPECT_EQ(os::joyGetPosEx(0, &info), os::JOYERR_UNPLUGGED);
  EXPECT_EQ(os::TestJoystickPolls(0), 3);
}

// Without test joysticks the machine's own devices answer: a joystick that is
// there gives axes in range and a consistent button count; one that is not
// is unplugged.
TEST_F(platform_Input, RealJoysticksAnswerInRange) {
  for (UINT id : {0u, 15u}) {
    os::JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = os::JOY_RETURNALL;
    UINT result = os::joyGetPosEx(id, &info);
    ASSERT_TRUE(result == os::JOYERR_NOERROR || result == os::JOYERR_UNPLUGGED) << result;
    if (result != os::JOYERR_NOERROR) continue;
    for (DWORD axis : {info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos, info.dwUpos, info.dwVpos})
      EXPECT_LE(axis, 65535u);
    EXPECT_EQ(info.dwButtonNumber, DWORD(std::popcount(info.dwButtons)));
    EXPECT_TRUE(info.dwPOV == os::JOY_POVCENTERED || info.dwPOV < 36000) << info.dwPOV;
  }
}

namespace {
struct Poller {
  std::atomic<int> reads{0};
  std::atomic<bool> stop{false};
};
unsigned PollKeysAndJoystick(void* arg) {
  auto* p = static_cast<Poller*>(arg);
  os::JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = 0x83;
  while (!p->stop.load()) {
    os::GetAsyncKeyState(0x25);
    os::joyGetPosEx(0, &info);
    p->reads.fetch_add(1);
  }
  return 0;
}
}  // namespace

// A thread that only polls input is still suspendable: it parks at its next
// key or joystick read, and goes on when resumed.
TEST_F(platform_Input, APollingThreadParksWhenSuspended) {
  os::SetTestJoystick(0, os::TestJoystick{});
  Poller p;
  os::HTHREAD t = os::BeginThread(&PollKeysAndJoystick, &p, nullptr);
  ASSERT_NE(t, nullptr);
  while (p.reads.load() < 10) os::Sleep(1);
  EXPECT_EQ(os::SuspendThread(t), 0u);
  int parkedAt = p.reads.load();
  os::Sleep(30);
  EXPECT_LE(p.reads.load(), parkedAt + 1);  // at most the read it was in
  os::ResumeThread(t);
  while (p.reads.load() < parkedAt + 10) os::Sleep(1);
  p.stop.store(true);
  EXPECT_EQ(os::WaitForThread(t, os::INFINITE), os::WAIT_OBJECT_0);
  os::CloseThread(t);
}
