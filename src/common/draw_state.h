// The drawing layer's state that the shell reads before and without the rest
// of the drawing layer: whether it is up, which back-end is in use, and
// whether the display is full screen. The drawing layer writes it.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/types.h"

extern std::atomic<int> g_bDDInit;       // the drawing layer is up
extern std::atomic<int> g_DDWindowMode;  // 1 window, 0 full screen

// Which drawing back-end is in use.
enum eDrawBackEnd : int32_t {
  kBackEndNone = 0,        // no drawing layer yet (or no more)
  kBackEndDirectDraw = 1,  // the DirectDraw back-end is up
  kBackEndDirect3D = 2,    // the Direct3D back-end is up
};
// Written when the drawing layer's set-up succeeds and when it closes.
extern std::atomic<eDrawBackEnd> g_DrawBackEnd;
inline eDrawBackEnd DrawBackEnd() { return g_DrawBackEnd.load(); }

// Under DirectDraw, the game objects drawn larger are stretched from their
// plain pictures as they are drawn (System.ini's DD_VideoStretch, 0 at 8
// bits per pixel); off, and always under Direct3D, from the copies loaded
// for stretching. Written by start-up with the screen mode.
extern std::atomic<int> g_bDDVideoStretch;
inline bool StretchFromPlainPictures() { return DrawBackEnd() == kBackEndDirectDraw && g_bDDVideoStretch.load() != 0; }

// The message box drawn over a full-screen display by the drawing layer.
class cFullScreenMesBox {
 public:
  virtual ~cFullScreenMesBox() = default;
  // The pressed button's id, as the system message box answers.
  virtual int Show(const char* text, const char* caption, UINT type) = 0;
};
// Installed by the drawing layer while it can draw one. Null: the system
// message box is used.
extern std::atomic<cFullScreenMesBox*> g_pFullScreenMesBox;
