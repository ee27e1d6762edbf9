#include "media/mesbox.h"

#include "common/log.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/draw_d3d.h"
#include "platform/display.h"
#include "platform/display_msgbox.h"
#include "platform/msgbox.h"

int32_t DDSetDialogMode(int32_t on) {
  if (g_DDWindowMode.load() != 0) return 1;
  if (lpDTCon) {
    if (!lpDevice) return 0;
    if (on) {
      D3DEndScene();
      if (lpDevice->SetDialogBoxMode(TRUE) != os::D3D_OK) {
        TraceWrite("D3D_OK != lpDevice->SetDialogBoxMode(TRUE)");
        return 0;
      }
      os::ShowCursor(TRUE);
      return 1;
    }
    while (os::ShowCursor(FALSE) >= 0) {
    }
    return lpDevice->SetDialogBoxMode(FALSE) == os::D3D_OK ? 1 : 0;
  }
  if (!lpDD) return 0;
  if (on) {
    if (lpDD->FlipToGDISurface() != DD_OK) return 0;
    os::ShowCursor(TRUE);
    return 1;
  }
  while (os::ShowCursor(FALSE) >= 0) {
  }
  return 1;
}

int DDMesBox(const char* text, const char* caption, UINT type) {
  if (!DDSetDialogMode(1)) {
    // The box's text may name a file: escaped, it stays on its line.
    TracePrintf("DDMesBox 失敗! %s, %s", LogName(text).c_str(), LogName(caption).c_str());
    return 0;
  }
  // Full screen: the box is drawn over the game's picture by the calling
  // thread; in a window it is the layer's own box.
  if (g_DDWindowMode.load() == 0)
    os::ShowMessageBoxOverDisplay(g_DDhWnd, text, caption, type);
  else
    os::MessageBox(g_DDhWnd, text, caption, type);
  DDSetDialogMode(0);
  return 1;
}
