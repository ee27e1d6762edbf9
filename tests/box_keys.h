// The keys of a message box as a person presses them, for each way a box is
// shown: a row gives the box's kind, the keys in order and the answer they
// give. Left and Right, Tab and Shift+Tab move the focus round the buttons
// (from the first), Enter answers as the button with the focus and Space as
// it is let go (the button held down meanwhile, and up again, unanswered, when
// the focus leaves it), Escape as the box's close box.
#pragma once
#include <vector>

#include "dialog_input.h"
#include "platform/types.h"

namespace q4test {

constexpr int kShiftTab = -9;  // Tab with Shift held
// A key pressed and held (kHold | vk), or let go (kLetGo | vk); otherwise a
// key is pressed and let go.
constexpr int kHold = 0x1000, kLetGo = 0x2000;

struct BoxKeys {
  const char* what;
  UINT type;
  std::vector<int> keys;  // virtual-key codes, or kShiftTab
  int answer;
};

// The place among the buttons of a box of `type` of the one that answers
// `answer`, first to last.
inline int ButtonIndex(UINT type, int answer) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNOCANCEL: return answer == IDYES ? 0 : answer == IDNO ? 1 : 2;
    case MB_YESNO: return answer == IDYES ? 0 : 1;
    case MB_OKCANCEL: return answer == IDOK ? 0 : 1;
    default: return 0;
  }
}

// Presses one key of a row as a person does, Shift+Tab with Shift held.
inline void PressBoxKey(int k) {
  if (k == kShiftTab) {
    os::InjectKey(0x10, true);
    Key(0x09);
    os::InjectKey(0x10, false);
  } else if (k & (kHold | kLetGo)) {
    os::InjectKey(k & 0xFF, (k & kHold) != 0);
  } else {
    Key(k);
  }
}

inline std::vector<BoxKeys> BoxKeyRows() {
  constexpr int kTab = 0x09, kEnter = 0x0D, kEscape = 0x1B, kSpace = 0x20, kLeft = 0x25, kRight = 0x27;
  return {
      {"Enter", MB_YESNOCANCEL, {kEnter}, IDYES},
      {"Right, Enter", MB_YESNOCANCEL, {kRight, kEnter}, IDNO},
      {"Right twice, Enter", MB_YESNOCANCEL, {kRight, kRight, kEnter}, IDCANCEL},
      {"Right three times, round to the first, Enter", MB_YESNOCANCEL, {kRight, kRight, kRight, kEnter}, IDYES},
      {"Left, round to the last, Enter", MB_YESNOCANCEL, {kLeft, kEnter}, IDCANCEL},
      {"Right, Left, Space", MB_YESNOCANCEL, {kRight, kLeft, kSpace}, IDYES},
      {"Tab, Enter", MB_YESNOCANCEL, {kTab, kEnter}, IDNO},
      {"Shift+Tab, Enter", MB_YESNOCANCEL, {kShiftTab, kEnter}, IDCANCEL},
      {"Right, Escape", MB_YESNOCANCEL, {kRight, kEscape}, IDCANCEL},
      {"Right, Enter", MB_YESNO, {kRight, kEnter}, IDNO},
      {"Right, Space", MB_OKCANCEL, {kRight, kSpace}, IDCANCEL},
      {"Right, Enter on a lone OK", MB_OK, {kRight, kEnter}, IDOK},
      {"Space held on the first, Right, Space let go: nothing; Enter", MB_YESNOCANCEL,
       {kHold | kSpace, kRight, kLetGo | kSpace, kEnter}, IDNO},
      {"Space held on the first, Escape, Space let go", MB_YESNO, {kHold | kSpace, kEscape, kLetGo | kSpace}, IDNO},
  };
}

}  // namespace q4test
