// A picture display: one Picture record of the database shown over the play
// field by "ピクチャーの表示", behind the blocks or in front of the
// characters, at the screen centre, on a character, or at a block of the
// screen or the stage. It stays until its command replaces or removes it or,
// when timed, until its time runs out. The play scene keeps the displays in
// g_PictureList (play_displays.h), each with its own surface in g_PictSurfs.
//
// Display modes: 0 the screen centre, 1 the character that showed it, 2 the
// hero (both at the place worked out when it was made, or following the
// character every frame with m_bRule833), 3 screen blocks, 4 stage blocks.
#pragma once
#include <cstdint>
#include <list>

#include "media/draw_core.h"

class cPictureObj {
 public:
  // Width and height = the picture's size x scale percent / 100, each rounded
  // half away from zero.
  cPictureObj(int32_t picture, int32_t mode, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
              int32_t pictureWidth, int32_t pictureHeight, int32_t pin, int32_t front, int32_t scale,
              int32_t timing, int32_t time, int32_t countHeld, int32_t charaId, int32_t replace,
              int32_t replaceId);

  // One frame: counts a timed picture down and draws it. 1 when its time has
  // run out (it is then to be removed).
  int32_t Draw(DDSURFACEDATA* target, DDSURFACEDATA* surface, int32_t held);
  // The stage position of a following picture (modes 1 and 2): centred on
  // its character, or on the last centre seen when the character is gone.
  void FollowChara(int32_t& x, int32_t& y);

  int32_t m_nId = 0;                    // running-object identity
  DDSURFACEDATA* m_pSurface = nullptr;  // its entry of g_PictSurfs
  BmpTableEntry* m_pDesc = nullptr;     // the paired entry of g_PictDescs
  uint16_t m_nPicture = 0;
  int32_t m_nMode = 0;
  int32_t m_nX = 0, m_nY = 0;  // blocks (modes 3, 4) or the stage position (modes 1, 2)
  int32_t m_nOffsetX = 0, m_nOffsetY = 0;
  int32_t m_nWidth = 0, m_nHeight = 0;  // drawn size
  int32_t m_bScaled = 0;
  int32_t m_nFront = 0;  // 0 behind the blocks, 1 in front of the characters
  int32_t m_nTiming = 0;
  int32_t m_nCharaId = 0;
  int32_t m_nTime = 0;
  int32_t m_bCountHeld = 0;
  int32_t m_nPin = 0;
  int32_t m_bPinned = 0;
  int32_t m_nPinnedX = 0, m_nPinnedY = 0;
  int32_t m_bReplace = 0, m_nReplaceId = 0;
  double m_dCentreX = 0, m_dCentreY = 0;  // the followed character's last centre
};

using PictureList = std::list<cPictureObj>;
// Removes a display with its surface; returns the next position.
PictureList::iterator RemovePicture(PictureList::iterator pos);
