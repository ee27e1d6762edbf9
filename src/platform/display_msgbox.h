// The message box of a full-screen display: drawn into the picture on show,
// over the game, and answered from the keyboard (Enter, or Space as it is let
// go: the button with the focus, at first the first one; Left and Right, Tab
// and Shift+Tab move the focus; Escape: Cancel or No; a key pressed for the
// box is the box's until it is let go) or by a click on a button (the left
// button let go over the button it went down on, which is drawn pressed
// while it is held over it). A signal that asks the program to end and a close of the
// main window answer it as Escape does. Headless, or while a test's
// responder is set, the box is still drawn and the responder of
// platform/msgbox.h answers (and records) it. The picture as it was is shown
// again after.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace os {

int ShowMessageBoxOverDisplay(HWND owner, const char* text, const char* caption, UINT type);

// Draws the box into a 0x00RRGGBB picture (what ShowMessageBoxOverDisplay
// shows), with the button of index `pressed` held down (-1: none) and the
// focus on the button of index `focused` (-1: none); the rectangle it covers
// is returned, and the buttons' rectangles, first to last, into `buttons`
// when given.
RECT DrawMessageBoxPicture(std::vector<uint32_t>& picture, int width, int height, const char* text,
                           const char* caption, UINT type, std::vector<RECT>* buttons = nullptr, int pressed = -1,
                           int focused = 0);

// Tests: headless, the box waits for the keys and the mouse as it does on a
// display (where it is otherwise answered as the layer's own boxes are).
void SetOverDisplayBoxWaitsHeadless(bool wait);

}  // namespace os
