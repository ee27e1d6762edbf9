// Bringing the drawing layer back after video memory was lost.
//
// Direct3D: DDRestoreSurface resets the lost device on the window thread
// (WM_USER+100) and makes again every texture of g_TextureList that the reset
// threw away: from its bitmap file, or blank (cleared to the key colour and
// marked through bLost for its owner); the fonts draw their glyph sheets
// again and the digit strips are redrawn.
//
// DirectDraw: the frame step calls RestoreLostSurfaces before drawing. It
// restores the fixed surfaces and the surface table (DDRestore), then the
// surface lists of the stage, the effects, the scenes and the messages, and
// the digit strips. The lists belong to the code that owns them; that code
// registers them in g_RestoreSources.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "media/draw_core.h"

class Font;

// The surfaces the DirectDraw restore step walks besides the surface table,
// in the order it walks them. An entry left null is skipped.
struct cRestoreSources {
  std::vector<DDSURFACEDATA>* charaBitmaps = nullptr;  // the stage's dedicated character bitmaps
  std::vector<DDSURFACEDATA>* effects = nullptr;       // the effect images
  std::vector<DDSURFACEDATA>* swords = nullptr;        // the sword images
  std::list<DDSURFACEDATA>* pictures = nullptr;        // the pictures on show
  std::vector<DDSURFACEDATA>* sceneImages = nullptr;   // the menu scenes' images
  std::list<DDSURFACEDATA>* messages = nullptr;        // the message windows (Off_Msg)
  // The digit strips, one per font: strip k is drawn with digitFonts[k].
  DDSURFACEDATA* digits = nullptr;
  Font* digitFonts = nullptr;
  int32_t digitCount = 0;
};
extern cRestoreSources g_RestoreSources;

// Resets a lost Direct3D device and makes its textures again. 1 restored (or
// nothing to do under DirectDraw); 0 when the device cannot be reset yet or
// the reset failed: the restore is asked again after the next failed present
// or the next activation.
int32_t DDRestoreSurface();

// One record: a lost DirectDraw surface is restored; in video memory it is
// marked through bLost and read again from its bitmap file (a blank one keeps
// only the mark). False when the surface or its bitmap cannot be brought back.
bool RestoreSurface(DDSURFACEDATA* sd);
// Every record in order; false at the first that fails.
bool RestoreSurfaceVector(std::vector<DDSURFACEDATA>& surfaces);
bool RestoreSurfaceList(std::list<DDSURFACEDATA>& surfaces);
// Digit strips: each lost surface is restored and, in video memory, its
// strip is drawn again with the font of the same index. Always true.
bool RestoreSurfaceArray(DDSURFACEDATA* surfaces, Font* fonts, int32_t n);
// The frame step's restore (DirectDraw only; true at once under Direct3D and
// while the primary surface is not lost). False when lost surfaces could not
// be brought back: the game then closes.
bool RestoreLostSurfaces();

