// One scroll axis of the play scene: where the view stands on the playfield
// (the stage grown by a margin of 10 cells, 320 dots, on every side), the
// limits the view may move within, the playfield and its far bound, and the
// auto-scroll. The values the running objects read (position, limits, the
// playfield, cells, far bound, speed, flags) are kept in the axis's ObjAxis
// (g_ObjAxisX or g_ObjAxisY), so every move of the view, the hero's
// following included, is seen by both at once; the axis keeps the rest.
//
//   cScrollAxis x(g_ObjAxisX);
//   x.SetUp(0, stage.nWidth, StageExtentX(stage));   // axis 0: view 640
//   x.SetScrollSpeed(on, tenths);                     // per frame, over n updates
//   x.SetScrollRange(first, last, bFirst, bLast);
//   x.ScrollStep();                                   // once per update
#pragma once
#include <cstdint>

#include "runtime/game_obj.h"

constexpr int32_t kScrollMargin = 10;  // cells around the stage

class cScrollAxis {
 public:
  explicit cScrollAxis(ObjAxis& obj) : m_Obj(obj) {}
  cScrollAxis(const cScrollAxis&) = delete;
  cScrollAxis& operator=(const cScrollAxis&) = delete;

  // Every value 0 (the axis as the scene is made).
  void Clear();
  // Axis 0 (horizontal, view 640) or 1 (vertical, view 480) over a stage of
  // `cells` blocks: cells with the margin, width shift and row stride, the
  // playfield, the far bound (`extent` + 640).
  void SetUp(int32_t axis, int32_t stageCells, int32_t extent);
  // on: speed = tenths x 0.1 / n per update and auto-scroll on; off: both 0.
  void SetScrollSpeed(int32_t on, int32_t tenths);
  // The limits from the range switches; an upper limit below the lower one
  // is raised to it.
  void SetScrollRange(int32_t first, int32_t last, int32_t bFirst, int32_t bLast);
  // Keeps the view within its limits; at-limit says whether it was moved.
  void ClampScroll();
  // One update of auto-scroll.
  void ScrollStep();

  double Position() const { return m_Obj.dScroll; }
  void SetPosition(double p) { m_Obj.dScroll = p; }
  int32_t AtLimit() const { return m_Obj.bAtLimit; }
  int32_t Lower() const { return m_Obj.nScrollMin; }
  int32_t Upper() const { return m_Obj.nScrollMax; }
  int32_t PlayfieldStart() const { return m_Obj.nRangeMin; }
  int32_t PlayfieldEnd() const { return m_Obj.nRangeMax; }
  int32_t Cells() const { return m_Obj.nBlocks; }
  int32_t FarBound() const { return m_Obj.nDots; }
  double Speed() const { return m_Obj.dAutoSpeed; }
  int32_t AutoScroll() const { return m_Obj.bAutoScroll; }

  ObjAxis& m_Obj;
  int32_t m_nAxis = 0;        // 0 horizontal, 1 vertical
  int32_t m_nView = 0;        // 640 or 480
  int32_t m_nMargin = 0;      // cells
  int32_t m_nRowStride = 0;   // x: 1 << shift; y: cells
  int32_t m_nWidthShift = 0;  // x only: halvings that bring (width + 19) to 0
};

// The number of halvings that bring `value` to 0 (the block map's row shift
// for value = width + 19).
int32_t HalvingsToZero(int32_t value);
