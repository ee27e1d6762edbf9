// The runners of character effects and screen effects: a value that moves
// from a start value to an end value over a time given in tenths of a second
// (six frames each), forward, in reverse or there and back, once or looping.
// A character's current effect is a cEffectRun; the play scene's screen effect
// a cScrEffectRun. The renderers (drawing) read the runner's current value.
//
// Start-up prepares one forward and one reverse definition per effect record
// (g_CharaEffFwd / g_CharaEffRev, g_ScrEffFwd / g_ScrEffRev); starting an
// effect copies the prepared definition. A reverse definition swaps the
// record's start and end values (in the database's working copy, so that the
// renderers of a reversed run see them swapped; the loaded lists never change).
//
// The step is |end - start| / (duration x 6) and the runner compares the
// accumulated double with the end value exactly, so the frame on which an
// effect ends follows that arithmetic (0 to 10 over one tenth ends on the 7th
// step; 0 to 7 over one tenth on the 6th). A kind whose start equals its end,
// and the blinking and translucent kinds, count time only: 1/6 per frame
// against the duration. A duration of 0 or less reaches the end at once.
#pragma once
#include <cstdint>
#include <vector>

class cCharaEffectData;
class cScrEffectData;

// Run modes.
enum eEffectRunMode : int32_t {
  kEffectForward = 0,  // 通常
  kEffectReverse = 1,  // 反転
  kEffectBounce = 2,   // 往復: forward, then back
};

// Character effect kinds (the record's kind; the renderer table's index).
constexpr int32_t kCharaEffectKinds = 17;
constexpr int32_t kCharaEffectBlink = 6;
constexpr int32_t kCharaEffectHalfAlpha = 14;

class cEffectRun {
 public:
  int16_t m_nNumber = 0;  // CharaEffect record; 0 = no effect
  const cCharaEffectData* m_pRecord = nullptr;
  int32_t m_nMode = 0;
  int32_t m_bLoop = 0;      // never ends: restarts (or turns, in mode 2) at each end
  int32_t m_bReversed = 0;  // running the reverse definition
  int32_t m_nCounter = 0;   // 0 at the start and at every restart
  int32_t m_nStart = 0;
  int32_t m_nEnd = 0;
  double m_dCurrent = 0;
  double m_dStep = 0;     // change per frame
  double m_dTime = 0;     // time-only kinds: tenths elapsed
  int32_t m_nDuration = 0;  // tenths
  int32_t m_nPhase1 = 0;    // phase values of the wave kinds
  int32_t m_nPhase2 = 0;

  // Prepares one definition from CharaEffect record `number` (forward, or
  // reversed with its start and end exchanged).
  void Init(int32_t number, int32_t reverse);
  // Copies a prepared definition (record, values, step, time, duration,
  // counters).
  void CopyDef(const cEffectRun& def);
  // Starts effect `number`: mode 1 takes its reverse definition, any other
  // mode the forward one. Number 0 (or one outside the tables) is no effect.
  void Start(int32_t number, int32_t mode, int32_t loop);
  // At an end: in mode 2 the direction turns; the definition is copied again.
  void Flip();
  // One frame; 1 when the effect has ended.
  int32_t Step();
  bool TimeOnly() const { return m_nStart == m_nEnd; }
};

class cScrEffectRun {
 public:
  int16_t m_nNumber = 0;  // ScrEffect record; 0 = no effect
  const cScrEffectData* m_pRecord = nullptr;
  int32_t m_nMode = 0;
  int32_t m_bLoop = 0;
  int32_t m_bReversed = 0;
  int32_t m_nCounter = 0;
  int32_t m_nStart = 0;
  int32_t m_nEnd = 0;
  int32_t m_nStart2 = 0;  // second channel (kind 1: the y coordinate)
  int32_t m_nEnd2 = 0;
  double m_dCurrent = 0;
  double m_dStep = 0;
  double m_dTime = 0;
  int32_t m_nDuration = 0;
  int32_t m_bTimeOnly = 0;
  int32_t m_nPhase1 = 0;  // accumulators and phase counters of the renderers
  int32_t m_nPhase2 = 0;

  void Init(int32_t number, int32_t reverse);
  void CopyDef(const cScrEffectRun& def);
  void Start(int32_t number, int32_t mode, int32_t loop);
  void Flip();
  // Advances one value channel from `from` toward `to` by `step` (or the
  // time, for a time-only runner); 1 when the effect has ended.
  int32_t Step(int32_t from, int32_t to, double step);
};

extern std::vector<cEffectRun> g_CharaEffFwd;
extern std::vector<cEffectRun> g_CharaEffRev;
extern std::vector<cScrEffectRun> g_ScrEffFwd;
extern std::vector<cScrEffectRun> g_ScrEffRev;

// Builds the prepared definitions, one per record of the database's
// CharaEffect or ScrEffect list (start-up, after the working copies).
void BuildCharaEffectTables(std::vector<cEffectRun>& fwd, std::vector<cEffectRun>& rev);
void BuildScrEffectTables(std::vector<cScrEffectRun>& fwd, std::vector<cScrEffectRun>& rev);
