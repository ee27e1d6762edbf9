// The highlight colours, advanced one frame by every scene that draws
// highlighted menu items (and by the play frame's drawing). Under Direct3D
// nine values bounce between 0 and 255 at the system data's highlight speed
// and give g_HiliteColors its colours; in the 8-bit DirectDraw mode of an
// older project (the palette-animation switch) the eight four-colour groups
// 208 .. 239 of the palette turn by one place every sixth frame instead.
#pragma once
#include <cstdint>

void AnimateHighlightColors();
// Every value back to 0 going up, phase and frame count 0 (a fresh program; tests).
void ResetHighlightColors();
