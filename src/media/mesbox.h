// Message boxes while the drawing layer is up, and the dialog mode that lets
// a dialog or a box be shown over a full-screen display.
#pragma once
#include <cstdint>

#include "platform/types.h"

// Switches the full-screen display to and from dialog mode (in a window
// nothing changes); 1 on success.
int32_t DDSetDialogMode(int32_t on);
// Shows a message box over the display: drawn over the full-screen picture,
// or the layer's message box in a window. 1 when shown (the OK button), 0
// when the display could not be switched to dialog mode.
int DDMesBox(const char* text, const char* caption, UINT type);
