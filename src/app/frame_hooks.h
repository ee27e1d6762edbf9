// The entry points of the drawing layer, the input layer and the settings that
// the frame step and the frame limiters call. Those layers set them once at
// start-up, before the game thread runs; an entry that is not connected does
// nothing (or answers the neutral value given below), so the frame step runs
// in the same order whatever is connected.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/types.h"

// Which drawing back-end is in use.
enum eDrawBackEnd : int32_t {
  kBackEndNone = 0,        // no drawing layer yet
  kBackEndDirectDraw = 1,  // the DirectDraw back-end exists
  kBackEndDirect3D = 2,    // the Direct3D state is set
};

struct cFrameHooks {
  // Not connected: kBackEndNone.
  std::function<eDrawBackEnd()> drawBackEnd;
  // Restores lost DirectDraw surfaces; false when they cannot be restored.
  // Not connected: true.
  std::function<bool()> restoreLostSurfaces;
  // Polls the keyboard and the joystick into the input records.
  std::function<void()> updateInput;
  // Prepares the key repeat of input record 0 before a scene runs its phase.
  std::function<void()> prepareKeyRepeat;
  // System.ini's ShowFps. Not connected: 0.
  std::function<int32_t()> showFps;
  // Draws the frame-rate text into the back buffer with font `font` at (x, y),
  // as a text in a box (rect) or as plain text.
  std::function<void(int32_t font, int32_t x, int32_t y, bool rect, const char* text)> drawFpsText;
  // Shows the finished frame (and, under Direct3D, waits for its time).
  std::function<void()> presentFrame;
  // Sends a message to the main window and waits until it has been handled.
  std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> sendToMainWindow;
};

extern cFrameHooks g_FrameHooks;

// The back-end in use, kBackEndNone while the drawing layer is not connected.
eDrawBackEnd DrawBackEnd();
