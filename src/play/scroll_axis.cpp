/*
 * Scrolls one axis of the stage in 32-dot cells, with kScrollMargin cells of margin on each side.
 * SetUp sets the view and full range and must come before SetScrollRange, which narrows the range
 * inside it. SetScrollSpeed sets the automatic speed, and ScrollStep then moves by that speed each
 * step and clamps the result into the range.
 */
#include "play/scroll_axis.h"

// Counts the right shifts needed to reach 0, which is the bit length. A value of 0 or less gives
// 0. For 40 the values are 40, 20, 10, 5, 2, 1, so the result is 6.
int32_t HalvingsToZero(int32_t value) {
  int32_t n = 0;
  for (uint32_t v = value > 0 ? uint32_t(value) : 0u; v != 0; v >>= 1) ++n;
  return n;
}

void cScrollAxis::Clear() {
  m_Obj = ObjAxis{};
  m_nAxis = m_nView = m_nMargin = m_nRowStride = m_nWidthShift = 0;
}

void cScrollAxis::SetUp(int32_t axis, int32_t stageCells, int32_t extent) {
  m_nAxis = axis;
  m_nView = axis == 0 ? 640 : 480;
  m_nMargin = kScrollMargin;
  const int32_t cells = stageCells + 2 * kScrollMargin;
  m_Obj.nBlocks = cells;
  if (axis == 0) {
    // The row stride is the power of two just above stageCells + 19: 21 cells give 40, then shift
    // 6, then stride 64.
    m_nWidthShift = HalvingsToZero(stageCells + 19);
    m_nRowStride = 1 << m_nWidthShift;
  } else {
    m_nWidthShift = 0;
    m_nRowStride = cells;
  }
  m_Obj.nRangeMin = kScrollMargin * 32;
  const int32_t end = (cells - kScrollMargin) * 32;
  m_Obj.nRangeMax = end < 0 ? 0 : end;
  m_Obj.nDots = extent + 640;
}

void cScrollAxis::SetScrollSpeed(int32_t on, int32_t tenths) {
  if (on != 0) {
    const int32_t n = StageSubSteps();
    // The speed in tenths is split over the stage's sub-steps: 25 tenths with 5 sub-steps gives
    // 0.5 per step.
    m_Obj.dAutoSpeed = tenths * 0.1 / n;
    m_Obj.bAutoScroll = 1;
  } else {
    m_Obj.dAutoSpeed = 0;
    m_Obj.bAutoScroll = 0;
  }
}

void cScrollAxis::SetScrollRange(int32_t first, int32_t last, int32_t bFirst, int32_t bLast) {
  const int32_t start = m_Obj.nRangeMin;
  m_Obj.nScrollMin = bFirst ? start + first * 32 : start;
  // last + 1 makes the last cell fall inside the range; a maximum below the minimum is raised to
  // the minimum.
  m_Obj.nScrollMax = bLast ? start + (last + 1) * 32 : m_Obj.nRangeMax;
  if (m_Obj.nScrollMax < m_Obj.nScrollMin) m_Obj.nScrollMax = m_Obj.nScrollMin;
}

void cScrollAxis::ClampScroll() {
  double& p = m_Obj.dScroll;
  // The whole view must stay inside the range. When the range is shorter than the view, the
  // minimum wins. Landing exactly on the far edge also sets bAtLimit.
  if (m_Obj.nScrollMin > p) {
    p = m_Obj.nScrollMin;
    m_Obj.bAtLimit = 1;
  } else if (p + m_nView >= m_Obj.nScrollMax) {
    p = double(m_Obj.nScrollMax) - m_nView;
    if (p < m_Obj.nScrollMin) p = m_Obj.nScrollMin;
    m_Obj.bAtLimit = 1;
  } else {
    m_Obj.bAtLimit = 0;
  }
}

void cScrollAxis::ScrollStep() {
  m_Obj.dScroll += m_Obj.dAutoSpeed;
  ClampScroll();
}
