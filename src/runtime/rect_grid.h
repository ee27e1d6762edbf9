// A broad phase for the judgement loops that test every object of one list
// against every object of another: a uniform grid of cells over a set of
// rectangles, asked for the rectangles that may overlap a query rectangle.
//
//   cRectGrid grid;
//   grid.Build(rects);                      // rects[i] is entry i
//   grid.Query(attack.m_rcHit, candidates); // ascending indices
//   for (uint32_t i : candidates)
//     if (cRectD::Intersects(rects[i], attack.m_rcHit)) ...
//
// The answer is a superset: every entry that cRectD::Intersects would find
// overlapping the query is in it (touching edges, inverted rectangles whose
// left lies right of their right), in ascending index order and each once.
// So a loop that walks the candidates and still tests each pair visits the
// overlapping pairs in the same order as a loop over every entry, and a
// caller keeps its results exactly. An entry or a query with a coordinate
// that is not a finite number, or an entry too large for the cells, is
// handled without the cells (such an entry is a candidate of every query, a
// non-finite query gets every entry), so nothing is ever lost.
//
// The grid holds no pointer to the rectangles: it is rebuilt (or left alone)
// by the caller whenever the rectangles it was built from may have changed.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/game_obj.h"

class cRectGrid {
 public:
  // Indexes rects[0..n): each entry goes into every cell its rectangle
  // covers. Replaces what was built before; the memory is kept.
  void Build(const std::vector<cRectD>& rects);
  // The indices of the entries that may overlap `q`, ascending, each once.
  void Query(const cRectD& q, std::vector<uint32_t>& out);
  size_t Size() const { return m_nCount; }

  // Cells are at least this many dots on a side, and there are at most
  // kMaxCells of them along an axis; a rectangle covering more than
  // kMaxCover cells is kept beside the cells.
  static constexpr double kMinCell = 64.0;
  static constexpr int32_t kMaxCells = 128;
  static constexpr int32_t kMaxCover = 64;
  // Where a bit per entry in every cell takes at most this many 64-bit
  // words, each cell holds its entries as a bit set: a query ORs the sets of
  // its cells and reads the bits in order, with no sorting. Larger grids
  // keep lists of indices per cell. Both give the same candidates; tests
  // turn the bit sets off to compare.
  static constexpr size_t kMaxBitWords = 1 << 14;
  bool m_bAllowBits = true;

 private:
  struct Span {
    int32_t x0, y0, x1, y1;  // cells covered, inclusive
  };
  int32_t CellX(double x) const;
  int32_t CellY(double y) const;
  Span Cover(double l, double t, double r, double b) const;
  void BuildBits(const std::vector<cRectD>& rects, size_t cells);

  size_t m_nCount = 0;
  double m_dMinX = 0, m_dMinY = 0, m_dMaxX = 0, m_dMaxY = 0;  // of the entries in cells
  double m_dCellW = kMinCell, m_dCellH = kMinCell;
  double m_dInvCellW = 1.0 / kMinCell, m_dInvCellH = 1.0 / kMinCell;
  int32_t m_nCellsX = 0, m_nCellsY = 0;
  std::vector<uint32_t> m_vStart;    // per cell: where its entries begin in m_vEntries
  std::vector<uint32_t> m_vEntries;  // entry indices, cell by cell, ascending in a cell
  std::vector<uint32_t> m_vAlways;   // entries kept beside the cells, ascending
  std::vector<uint8_t> m_vPlace;     // per entry: 0 never overlaps, 1 in cells, 2 beside
  std::vector<Span> m_vSpan;         // per entry in cells: its cells
  std::vector<uint32_t> m_vSeen;     // per entry: the query that last took it
  uint32_t m_nQuery = 0;
  size_t m_nWords = 0;               // bit-set words per cell; 0: lists are used
  std::vector<uint64_t> m_vBits;     // per cell: m_nWords words of entry bits
  std::vector<uint64_t> m_vAcc;      // a query's bits, the entries beside the cells first
  std::vector<uint64_t> m_vAlwaysBits;  // the entries beside the cells as bits
};

// A cell index from a position: monotonic in the position (a product with a
// positive constant rounds monotonically, and the clamped offset is never
// negative, so the truncation is the floor), which is all that entries and
// queries need to meet in a cell whenever their spans overlap.
inline int32_t cRectGrid::CellX(double x) const {
  const double c = (std::clamp(x, m_dMinX, m_dMaxX) - m_dMinX) * m_dInvCellW;
  return std::min(int32_t(c), m_nCellsX - 1);
}

inline int32_t cRectGrid::CellY(double y) const {
  const double c = (std::clamp(y, m_dMinY, m_dMaxY) - m_dMinY) * m_dInvCellH;
  return std::min(int32_t(c), m_nCellsY - 1);
}

// The cells under the span l..r, t..b (l <= r, t <= b), which overlaps the
// entries' bounds.
inline cRectGrid::Span cRectGrid::Cover(double l, double t, double r, double b) const {
  return {CellX(l), CellY(t), CellX(r), CellY(b)};
}

// How the judgement loops find the pairs to test. Off: every pair, the plain
// loops (the reference the tests compare with); Auto: the grid where the
// lists are long enough to gain from it; Always: the grid whatever the size.
// The results are the same in every mode.
enum eBroadPhase : int32_t { kBroadPhaseOff = 0, kBroadPhaseAuto = 1, kBroadPhaseAlways = 2 };
extern int32_t g_nBroadPhase;
// Whether a loop over `outer` objects against `inner` ones uses the grid.
bool UseBroadPhase(size_t outer, size_t inner);
