// Message boxes. Texts are CP932. With a display, every box is drawn by the
// program itself (never by the toolkit, whose box cannot show Japanese text
// on every desktop) and its caption and text are also written to the standard
// error stream; headless (no display, or SDL's dummy video driver), the box is
// written to the standard error stream and answered by the responder a test
// sets, else by the answer in QUORVEL4_MSGBOX_ANSWER, else by its first button.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

struct SDL_Window;

namespace os {

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The answers of a box of `type`: its first button (Yes or OK, which has the
// focus as the box comes up, and which headless runs answer), and what
// closing it gives (Escape, the close box, an end asked for by
// a signal: Cancel, No, or OK for a lone OK).
int FirstAnswer(UINT type);
int CloseAnswer(UINT type);

struct MessageBoxRecord {
  std::string text;     // CP932
  std::string caption;  // CP932
  UINT type;
  int answer;
};
using MessageBoxResponder = std::function<int(const MessageBoxRecord&)>;

// Tests: answer every box through `responder` (headless or not) and record it.
void SetMessageBoxResponder(MessageBoxResponder responder);
std::vector<MessageBoxRecord> TakeMessageBoxRecords();
// Whether a test's responder answers the boxes now.
bool HasMessageBoxResponder();

bool IsHeadless();

// The window service installs this so that a box raised on another thread is
// shown by the window thread while the caller waits.
using MessageBoxMarshal = std::function<int(HWND, const char*, const char*, UINT)>;
void SetMessageBoxMarshal(MessageBoxMarshal marshal);
// Shows the box on the calling thread, without marshalling: with a display,
// the line goes to the standard error stream and the program shows the box
// itself (ShowMessageBoxInProgram), answered by its first button where even
// that cannot be shown.
int ShowMessageBoxHere(HWND owner, const char* text, const char* caption, UINT type);
// The box drawn by the program: with the main window up, a dialog of the
// dialog host inside it (on the window thread only); before, or once it is
// gone, a small window of its own. Answered by Enter, or Space as it is let
// go (the button with the focus, at first the first one; Left and Right, Tab
// and Shift+Tab move the focus round the buttons), Escape or the close box (Cancel, No, or
// OK for a lone OK) or a click on a button (pressed and let go on the same
// one). 0 when it cannot be shown.
int ShowMessageBoxInProgram(const char* text, const char* caption, UINT type);

// Tests: called on the box's thread each time the box in a window of its own
// has shown its picture in `window` (null: no longer called).
void SetOwnWindowBoxShownHook(std::function<void(SDL_Window* window)> hook);

}  // namespace os
