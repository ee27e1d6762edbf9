#include "runtime/effect_run.h"

#include <cmath>
#include <utility>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "project/database.h"

std::vector<cEffectRun> g_CharaEffFwd;
std::vector<cEffectRun> g_CharaEffRev;
std::vector<cScrEffectRun> g_ScrEffFwd;
std::vector<cScrEffectRun> g_ScrEffRev;

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;
constexpr double kTimeStep = 1.0 / 6;

// The record a definition is prepared from: the loaded list for a forward
// one; for a reverse one the working copy, given the loaded record's start
// and end values exchanged (parameters `a` and `b`), so that the renderers
// of a reversed run read them exchanged while the loaded list never changes.
// Pairs lists the parameters exchanged (none for the kinds that have no
// start and end values).
template <class R>
const R* DefinitionRecord(const std::vector<R>& loaded, std::vector<R>& work, int32_t number,
                          bool reverse, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  const R& source = CheckedAt(loaded, number);
  if (!reverse || work.size() != loaded.size()) return &source;
  R& copy = CheckedAt(work, number);
  for (const auto& [a, b] : pairs) {
    copy.m_nParam[a] = source.m_nParam[b];
    copy.m_nParam[b] = source.m_nParam[a];
  }
  return &copy;
}

// The end of a run: 1 when it is over, else the runner turns or restarts.
template <class Run>
int32_t AtEnd(Run& run) {
  if (!run.m_bLoop && (run.m_nMode != kEffectBounce || run.m_bReversed)) return 1;
  run.Flip();
  return 0;
}

template <class Run, class Table>
void StartFrom(Run& run, const Table& fwd, const Table& rev, int32_t number, int32_t mode,
               int32_t loop) {
  const Table& table = mode == kEffectReverse ? rev : fwd;
  run.m_bReversed = mode == kEffectReverse ? 1 : 0;
  if (table.empty()) {
    run = Run{};
  } else {
    run.CopyDef(CheckedAt(table, number));
  }
  run.m_nNumber = int16_t(table.empty() ? 0 : number);
  run.m_nMode = mode;
  run.m_nCounter = 0;
  run.m_bLoop = loop;
}

template <class Run, class Table>
void FlipWith(Run& run, const Table& fwd, const Table& rev) {
  if (run.m_nMode == kEffectBounce) run.m_bReversed = !run.m_bReversed;
  const Table& table = run.m_bReversed ? rev : fwd;
  if (!table.empty()) run.CopyDef(CheckedAt(table, run.m_nNumber));
  run.m_nCounter = 0;
}

}  // namespace

void cEffectRun::Init(int32_t number, int32_t reverse) {
  *this = cEffectRun{};
  m_nNumber = int16_t(number);
  const std::vector<cCharaEffectData>& loaded = g_Database.m_vCharaEffect;
  if (loaded.empty()) return;
  const int32_t kind = CheckedAt(loaded, number).m_nKind;
  const bool timeKind = kind == kCharaEffectBlink || kind == kCharaEffectHalfAlpha;
  const bool valued = kind >= 1 && kind < kCharaEffectKinds && !timeKind;
  const cCharaEffectData* rec = DefinitionRecord(
      loaded, g_Database.m_vCharaEffectWork, number, reverse != 0 && valued,
      valued ? Pairs{{1, 2}} : Pairs{});
  m_pRecord = rec;
  if (kind < 1 || kind >= kCharaEffectKinds) return;
  m_nDuration = CheckedAt(loaded, number).m_nParam[0];
  if (timeKind) {
    // Time-driven: the value counts tenths up to the duration.
    m_nStart = 0;
    m_nEnd = m_nDuration;
    m_dCurrent = 0;
    m_dStep = kTimeStep;
    return;
  }
  // The loaded values, exchanged for a reverse run (the working copy the
  // record points to already holds them exchanged).
  const cCharaEffectData& src = CheckedAt(loaded, number);
  m_nStart = src.m_nParam[1];
  m_nEnd = src.m_nParam[2];
  if (reverse) std::swap(m_nStart, m_nEnd);
  m_dCurrent = m_nStart;
  m_dStep = m_nDuration > 0 ? std::fabs(double(m_nEnd) - m_nStart) / (double(m_nDuration) * 6) : 0;
  if (m_nStart == m_nEnd) m_dStep = kTimeStep;
}

void cEffectRun::CopyDef(const cEffectRun& def) {
  m_pRecord = def.m_pRecord;
  m_nStart = def.m_nStart;
  m_nEnd = def.m_nEnd;
  m_dCurrent = def.m_dCurrent;
  m_dStep = def.m_dStep;
  m_dTime = def.m_dTime;
  m_nDuration = def.m_nDuration;
  m_nPhase1 = def.m_nPhase1;
  m_nPhase2 = def.m_nPhase2;
}

void cEffectRun::Start(int32_t number, int32_t mode, int32_t loop) {
  StartFrom(*this, g_CharaEffFwd, g_CharaEffRev, number, mode, loop);
}

void cEffectRun::Flip() { FlipWith(*this, g_CharaEffFwd, g_CharaEffRev); }

int32_t cEffectRun::Step() {
  if (m_nDuration > 0) {
    if (TimeOnly()) {
      m_dTime += m_dStep;
      if (m_dTime <= m_nDuration) return 0;
    } else if (m_nEnd < m_nStart) {
      m_dCurrent -= m_dStep;
      if (m_dCurrent >= m_nEnd) return 0;
    } else {
      m_dCurrent += m_dStep;
      if (m_dCurrent <= m_nEnd) return 0;
    }
  } else {
    // No time: the end at once.
    m_dCurrent = m_nEnd;
  }
  return AtEnd(*this);
}

void cScrEffectRun::Init(int32_t number, int32_t reverse) {
  *this = cScrEffectRun{};
  m_nNumber = int16_t(number);
  const std::vector<cScrEffectData>& loaded = g_Database.m_vScrEffect;
  if (loaded.empty()) return;
  const int32_t kind = CheckedAt(loaded, number).m_nKind;
  // Kind 1 moves from (p1, p2) to (p3, p4): a reverse run exchanges the
  // pairs. The shaking and blinking kinds have no start and end.
  const bool valued = (kind >= 4 && kind <= 13 && kind != 8);
  const Pairs pairs = kind == 1 ? Pairs{{1, 3}, {2, 4}} : valued ? Pairs{{1, 2}} : Pairs{};
  m_pRecord = DefinitionRecord(loaded, g_Database.m_vScrEffectWork, number, reverse != 0, pairs);
  if (kind < 1 || kind > 13) return;
  const cScrEffectData& src = CheckedAt(loaded, number);
  m_nDuration = src.m_nParam[0];
  switch (kind) {
    case 1:  // moves over the time: two coordinate channels
      m_nStart = src.m_nParam[reverse ? 3 : 1];
      m_nStart2 = src.m_nParam[reverse ? 4 : 2];
      m_nEnd = src.m_nParam[reverse ? 1 : 3];
      m_nEnd2 = src.m_nParam[reverse ? 2 : 4];
      m_bTimeOnly = 1;
      m_dStep = kTimeStep;
      return;
    case 2:
    case 3:  // shakes over the time
      m_bTimeOnly = 1;
      m_dStep = kTimeStep;
      return;
    case 8:  // blinks: a value counting tenths up to the time
      m_nStart = 0;
      m_nEnd = m_nDuration;
      m_dStep = kTimeStep;
      return;
    default: break;
  }
  m_nStart = src.m_nParam[1];
  m_nEnd = src.m_nParam[2];
  if (reverse) std::swap(m_nStart, m_nEnd);
  m_dCurrent = m_nStart;
  if (m_nStart == m_nEnd) {
    m_bTimeOnly = 1;
    m_dStep = kTimeStep;
  } else {
    m_dStep = m_nDuration > 0 ? std::fabs(double(m_nEnd) - m_nStart) / (double(m_nDuration) * 6) : 0;
  }
}

void cScrEffectRun::CopyDef(const cScrEffectRun& def) {
  m_pRecord = def.m_pRecord;
  m_nStart = def.m_nStart;
  m_nEnd = def.m_nEnd;
  m_nStart2 = def.m_nStart2;
  m_nEnd2 = def.m_nEnd2;
  m_dCurrent = def.m_dCurrent;
  m_dStep = def.m_dStep;
  m_dTime = def.m_dTime;
  m_nDuration = def.m_nDuration;
  m_bTimeOnly = def.m_bTimeOnly;
  m_nPhase1 = def.m_nPhase1;
  m_nPhase2 = def.m_nPhase2;
}

void cScrEffectRun::Start(int32_t number, int32_t mode, int32_t loop) {
  StartFrom(*this, g_ScrEffFwd, g_ScrEffRev, number, mode, loop);
}

void cScrEffectRun::Flip() { FlipWith(*this, g_ScrEffFwd, g_ScrEffRev); }

int32_t cScrEffectRun::Step(int32_t from, int32_t to, double step) {
  if (m_nDuration > 0) {
    if (m_bTimeOnly) {
      m_dTime += step;
      if (m_dTime <= m_nDuration) return 0;
    } else if (to < from) {
      m_dCurrent -= step;
      if (DoubleToInt32(m_dCurrent) >= to) return 0;
    } else {
      m_dCurrent += step;
      if (DoubleToInt32(m_dCurrent) <= to) return 0;
    }
  } else {
    m_dCurrent = to;
  }
  return AtEnd(*this);
}

void BuildCharaEffectTables(std::vector<cEffectRun>& fwd, std::vector<cEffectRun>& rev) {
  const size_t n = g_Database.m_vCharaEffect.size();
  fwd.assign(n, cEffectRun{});
  rev.assign(n, cEffectRun{});
  for (size_t i = 0; i < n; ++i) {
    fwd[i].Init(int32_t(i), 0);
    rev[i].Init(int32_t(i), 1);
  }
}

void BuildScrEffectTables(std::vector<cScrEffectRun>& fwd, std::vector<cScrEffectRun>& rev) {
  const size_t n = g_Database.m_vScrEffect.size();
  fwd.assign(n, cScrEffectRun{});
  rev.assign(n, cScrEffectRun{});
  for (size_t i = 0; i < n; ++i) {
    fwd[i].Init(int32_t(i), 0);
    rev[i].Init(int32_t(i), 1);
  }
}
