// An effect display: one Effect record's animation played where two objects
// meet (a hit, a defeat). It takes no part in the game's rules; the play
// scene keeps it in its effect list (g_EffectList) and the frame drawing draws
// it until its animation ends.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/anime_player.h"
#include "runtime/game_obj.h"

struct DDSURFACEDATA;

// The stage's effect pictures, four surfaces per Effect record after the
// first (record k at 4 x (k - 1): the plain picture first, the one prepared
// for stretching third). The play scene loads them.
extern std::vector<DDSURFACEDATA> g_EffectSurfs;

class cEffectObj {
 public:
  int32_t m_nId = 0;      // running-object identity
  int16_t m_nEffect = 0;  // Effect record
  double m_dX = 0;        // top-left, stage dots
  double m_dY = 0;
  int32_t m_nWidth = 0;   // drawn size
  int32_t m_nHeight = 0;
  int32_t m_bScaled = 0;  // drawn stretched
  int32_t m_bHoldAnime = 0;  // 0: a held frame does not advance the animation
  cAnimePlayer m_Anime;

  // Builds the display of Effect record `effect` centred on the overlap of two
  // judge rectangles (at their origin when they do not overlap), moved by a
  // random offset of up to 4 x scale dots on each axis.
  void Create(int32_t effect, const cRectD& a, const cRectD& b, double scale);
  // The drawn size of Effect record `effect` at `scale` (stretched when the
  // record allows it and the scale is above 1); returns the scale used.
  double SetSize(int32_t effect, double scale);
  // Restarts the animation from the record's step list.
  void Setup(int32_t effect);
  // Draws one frame at its stage position less the scroll; 1 when the
  // animation has ended (or has no frames: effect 0 shows nothing). While
  // held the animation stands unless m_bHoldAnime.
  int32_t Draw(DDSURFACEDATA* target, int32_t held);
};
