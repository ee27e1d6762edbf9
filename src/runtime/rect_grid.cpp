#include "runtime/rect_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

int32_t g_nBroadPhase = kBroadPhaseAuto;

bool UseBroadPhase(size_t outer, size_t inner) {
  if (g_nBroadPhase == kBroadPhaseOff) return false;
  if (g_nBroadPhase == kBroadPhaseAlways) return true;
  // Below this the plain loop is as quick as building the cells.
  return inner >= 16 && outer * inner >= 1024;
}

namespace {

// Larger spans than this are not split into cells (the arithmetic on the
// cell index would lose its meaning); their entries go beside the cells.
constexpr double kMaxExtent = 1e9;
// A rectangle larger than this on a side is kept beside the cells.
constexpr double kMaxSide = 8192;

bool Finite(const cRectD& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}
bool HasNaN(const cRectD& r) {
  return std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom);
}

}  // namespace

void cRectGrid::Build(const std::vector<cRectD>& rects) {
  m_nCount = rects.size();
  m_vPlace.assign(m_nCount, 0);
  m_vSpan.resize(m_nCount);
  m_vSeen.assign(m_nCount, 0);
  m_nQuery = 0;
  m_vAlways.clear();
  m_vEntries.clear();

  // A rectangle with a NaN overlaps nothing; one with an infinity is kept
  // beside the cells; the others give the bounds. A rectangle is taken as
  // its hull (left and right, top and bottom in order): an inverted one
  // overlaps only what meets its hull.
  bool any = false;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  m_dMinX = m_dMinY = kInf;
  m_dMaxX = m_dMaxY = -kInf;
  for (size_t i = 0; i < m_nCount; ++i) {
    const cRectD& r = rects[i];
    if (HasNaN(r)) continue;
    if (!Finite(r)) {
      m_vPlace[i] = 2;
      continue;
    }
    const double l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const double t = std::min(r.top, r.bottom), b = std::max(r.top, r.bottom);
    if (!(rr - l <= kMaxSide) || !(b - t <= kMaxSide)) {
      // A giant: beside the cells, so that it does not stretch them.
      m_vPlace[i] = 2;
      continue;
    }
    m_vPlace[i] = 1;
    any = true;
    m_dMinX = std::min(m_dMinX, l), m_dMaxX = std::max(m_dMaxX, rr);
    m_dMinY = std::min(m_dMinY, t), m_dMaxY = std::max(m_dMaxY, b);
  }
  const double w = m_dMaxX - m_dMinX, h = m_dMaxY - m_dMinY;
  if (!any || !(w < kMaxExtent) || !(h < kMaxExtent)) {
    // No cells: every entry that may overlap anything is a candidate.
    m_nCellsX = m_nCellsY = 0;
    for (size_t i = 0; i < m_nCount; ++i)
      if (m_vPlace[i] != 0) m_vPlace[i] = 2;
  } else {
    m_dCellW = std::max(kMinCell, w / kMaxCells);
    m_dCellH = std::max(kMinCell, h / kMaxCells);
    m_dInvCellW = 1.0 / m_dCellW;
    m_dInvCellH = 1.0 / m_dCellH;
    m_nCellsX = std::min(kMaxCells, int32_t(w * m_dInvCellW) + 1);
    m_nCellsY = std::min(kMaxCells, int32_t(h * m_dInvCellH) + 1);
  }

  const size_t cells = size_t(m_nCellsX) * size_t(m_nCellsY);
  const size_t words = (m_nCount + 63) / 64;
  m_nWords = m_bAllowBits && cells != 0 && cells * words <= kMaxBitWords ? words : 0;
  if (m_nWords != 0) {
    BuildBits(rects, cells);
    return;
  }
  m_vStart.assign(cells + 1, 0);
  for (size_t i = 0; i < m_nCount; ++i) {
    if (m_vPlace[i] != 1) continue;
    const cRectD& r = rects[i];
    const Span s = Cover(std::min(r.left, r.right), std::min(r.top, r.bottom),
                         std::max(r.left, r.right), std::max(r.top, r.bottom));
    if (int64_t(s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > kMaxCover) {
      m_vPlace[i] = 2;
      continue;
    }
    m_vSpan[i] = s;
    for (int32_t y = s.y0; y <= s.y1; ++y)
      for (int32_t x = s.x0; x <= s.x1; ++x)
        ++m_vStart[size_t(y) * size_t(m_nCellsX) + size_t(x) + 1];
  }
  for (size_t c = 0; c < cells; ++c) m_vStart[c + 1] += m_vStart[c];
  m_vEntries.resize(m_vStart[cells]);
  std::vector<uint32_t>& fill = m_vSeen;  // the next free place of each cell, borrowed
  fill.assign(std::max(cells, m_nCount), 0);
  for (size_t c = 0; c < cells; ++c) fill[c] = m_vStart[c];
  for (size_t i = 0; i < m_nCount; ++i) {
    if (m_vPlace[i] == 2) m_vAlways.push_back(uint32_t(i));
    if (m_vPlace[i] != 1) continue;
    const Span& s = m_vSpan[i];
    for (int32_t y = s.y0; y <= s.y1; ++y)
      for (int32_t x = s.x0; x <= s.x1; ++x)
        m_vEntries[fill[size_t(y) * size_t(m_nCellsX) + size_t(x)]++] = uint32_t(i);
  }
  m_vSeen.assign(m_nCount, 0);
}

// The bit-set form of Build, once the cells are laid out: each entry in cells
// sets its bit in every cell it covers (or is beside the cells as before).
void cRectGrid::BuildBits(const std::vector<cRectD>& rects, size_t cells) {
  m_vBits.assign(cells * m_nWords, 0);
  m_vAlwaysBits.assign(m_nWords, 0);
  m_vAcc.resize(m_nWords);
  for (size_t i = 0; i < m_nCount; ++i) {
    if (m_vPlace[i] == 1) {
      const cRectD& r = rects[i];
      const Span s = Cover(std::min(r.left, r.right), std::min(r.top, r.bottom),
                           std::max(r.left, r.right), std::max(r.top, r.bottom));
      if (int64_t(s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > kMaxCover) {
        m_vPlace[i] = 2;
      } else {
        const uint64_t bit = uint64_t(1) << (i % 64);
        for (int32_t y = s.y0; y <= s.y1; ++y)
          for (int32_t x = s.x0; x <= s.x1; ++x)
            m_vBits[(size_t(y) * size_t(m_nCellsX) + size_t(x)) * m_nWords + i / 64] |= bit;
      }
    }
    if (m_vPlace[i] == 2) {
      m_vAlways.push_back(uint32_t(i));
      m_vAlwaysBits[i / 64] |= uint64_t(1) << (i % 64);
    }
  }
}

void cRectGrid::Query(const cRectD& q, std::vector<uint32_t>& out) {
  out.clear();
  if (!Finite(q)) {
    for (size_t i = 0; i < m_nCount; ++i) out.push_back(uint32_t(i));
    return;
  }
  const double l = std::min(q.left, q.right), r = std::max(q.left, q.right);
  const double t = std::min(q.top, q.bottom), b = std::max(q.top, q.bottom);
  if (m_nCellsX == 0 || r < m_dMinX || l > m_dMaxX || b < m_dMinY || t > m_dMaxY) {
    out.insert(out.end(), m_vAlways.begin(), m_vAlways.end());
    return;
  }
  const Span s = Cover(l, t, r, b);
  if (m_nWords != 0) {
    // The cells' bit sets and the entries beside them, read in index order;
    // one cell with nothing beside the cells is read as it stands.
    const uint64_t* bits = &m_vBits[(size_t(s.y0) * size_t(m_nCellsX) + size_t(s.x0)) * m_nWords];
    if (s.x0 != s.x1 || s.y0 != s.y1 || !m_vAlways.empty()) {
      uint64_t* acc = m_vAcc.data();
      std::copy(m_vAlwaysBits.begin(), m_vAlwaysBits.end(), acc);
      for (int32_t y = s.y0; y <= s.y1; ++y) {
        for (int32_t x = s.x0; x <= s.x1; ++x) {
          const uint64_t* cell = &m_vBits[(size_t(y) * size_t(m_nCellsX) + size_t(x)) * m_nWords];
          for (size_t w = 0; w < m_nWords; ++w) acc[w] |= cell[w];
        }
      }
      bits = acc;
    }
    for (size_t w = 0; w < m_nWords; ++w)
      for (uint64_t b = bits[w]; b != 0; b &= b - 1)
        out.push_back(uint32_t(w * 64 + size_t(std::countr_zero(b))));
    return;
  }
  out.insert(out.end(), m_vAlways.begin(), m_vAlways.end());
  const size_t before = out.size();
  if (s.x0 == s.x1 && s.y0 == s.y1) {
    // One cell: its entries, ascending and each once already.
    const size_t c = size_t(s.y0) * size_t(m_nCellsX) + size_t(s.x0);
    out.insert(out.end(), m_vEntries.begin() + m_vStart[c], m_vEntries.begin() + m_vStart[c + 1]);
    if (before != 0 && out.size() != before) std::sort(out.begin(), out.end());
    return;
  }
  if (++m_nQuery == 0) {
    std::fill(m_vSeen.begin(), m_vSeen.end(), 0);
    m_nQuery = 1;
  }
  for (int32_t y = s.y0; y <= s.y1; ++y) {
    for (int32_t x = s.x0; x <= s.x1; ++x) {
      const size_t c = size_t(y) * size_t(m_nCellsX) + size_t(x);
      for (uint32_t k = m_vStart[c]; k < m_vStart[c + 1]; ++k) {
        const uint32_t i = m_vEntries[k];
        if (m_vSeen[i] == m_nQuery) continue;
        m_vSeen[i] = m_nQuery;
        out.push_back(i);
      }
    }
  }
  std::sort(out.begin(), out.end());
}
