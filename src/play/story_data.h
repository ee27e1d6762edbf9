// The game state of one run: which stage is played and where the player
// stands on the world map, lives and scores, the common variables of the
// flows, the music, the saved hero with the carry-over of its status, the
// best value of each stage, the challenge progress and the time it was saved.
// g_StoryData is the running state; story slots, Challenge.dat and every
// replay file store a copy.
//
// Record body (after the file's int32 data version), little-endian:
//   int32 N, N int32 fields        35 at 833; by version, see RegisterFields
//   int32 S, S strings             stage name, stage key (from 724), player name
//   16 bytes                       the save time (SYSTEMTIME, raw)
//   int32 n, n int32               carry-over flags (from 501; older: 25 flags of 1)
//   int32 n, n cStoryIntRec        saved heroes, one per hero index
//   int32 n, n cStoryTextRec       per-stage entries
//   int32 n, n cIntPair            challenge slots
//   int32 n, n int32               stage flags
//   int32 n, n int32               common variables
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "platform/clock.h"
#include "stage/palette_records.h"

constexpr int32_t kStoryCarryFlagCount = 25;
constexpr int32_t kStoryStageFlagCount = 1000;
constexpr int32_t kCommonVarCount = 1001;  // variables 0..1000, read by number
constexpr int32_t kStorySlotCount = 99;    // story slots 0..98: Story01.dat .. Story99.dat
constexpr int32_t kRankingPageCount = 5;
constexpr int32_t kEndless = 999999;       // lives (and counters) without end

// The saved status of one hero: five current values and its definition as
// last saved.
class cStoryIntRec : public cSaveData {
 public:
  // Carry-over indices 11, 12, 22, 23 and 24: current HP, current SP, time
  // left of the stage, lives, music number.
  int32_t m_nValue[5] = {};
  cCharaDef m_Def;

  cStoryIntRec() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // The five values (record framing), then the definition's own record.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
};

// The best value reached on one stage, with the names that identify it.
class cStoryTextRec : public cSaveData {
 public:
  int32_t m_bKeyed = 0;  // from 759: the numbering of the stage key
  int32_t m_nKeyA = 0;
  int32_t m_nKeyB = 0;
  int32_t m_nBest = 0;
  std::string m_strName;  // the stage name
  std::string m_strKey;   // from 759: the stage key, which identifies the entry

  cStoryTextRec() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // An entry older than 759 takes its name as its key, unnumbered.
  void Load(cDataFile* file) override;
};

// Two integers: per challenge slot, whether it was cleared and its best score.
class cIntPair : public cSaveData {
 public:
  int32_t m_nA = 0;
  int32_t m_nB = 0;

  cIntPair() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
};

class cStoryData : public cSaveData {
 public:
  // Registered fields, in file order (the version that first stores a field
  // in brackets).
  int32_t m_bCarryOver = 0;    // 1: a hero's status was saved for carry-over
  int32_t m_nMapX = 0;         // world-map position
  int32_t m_nMapY = 0;
  int32_t m_nMapEntry = 0;     // the world-map entry of the stage played, as the world map numbers it
  int32_t m_nMapCycle = 0;     // world-map cycles started
  int32_t m_bKeyed = 0;        // (758) the stage key is numbered
  int32_t m_nKeyA = 0;         // (758) its number
  int32_t m_nKeyB = 0;         // (758) its part
  int32_t m_nStage = 0;        // the stage's number in the run: world-map stage id or challenge number
  int32_t m_nStagePart = 0;    // the part within a numbered sequence of stage files
  int32_t m_nInitLives = 0;    // lives at the start of the run
  int32_t m_nLives = 0;
  int32_t m_nStageScore = 0;
  int32_t m_nTotalScore = 0;
  int32_t m_nBestSum = 0;      // sum of the per-stage best values
  int32_t m_nTimeLeftTotal = 0;
  int32_t m_nPlayTimeTotal = 0;  // 1/100 s
  int32_t m_nHpTotal = 0;      // (182)
  int32_t m_nSpTotal = 0;      // (182)
  int32_t m_bSequence = 0;     // the stage is a part of a numbered sequence ("-1")
  int32_t m_nBgm = 0;          // music playing
  int32_t m_nBgmOption = 0;    // (166; older files: 1) the music's play option
  int32_t m_nMapDir = 0;       // (194) the world map's facing when the stage was started
  int32_t m_bQuitRequest = 0;  // (190) the player left the play scene for the world map
  int32_t m_nPrevMapX = 0;     // (191) where the stage was started from
  int32_t m_nPrevMapY = 0;     // (191)
  int32_t m_nOpenChallenges = 0;
  int32_t m_nSaveSlot = 0;     // the story slot written by saves, -1 for none
  int32_t m_bAutoSave = 0;     // (169)
  int32_t m_bRankPanel = 0;    // show the ranking panel
  int32_t m_nRankPage = 0;     // ranked total shown, 0..4
  int32_t m_bNextStart = 0;    // (678) the next stage starts the hero at the cell below
  int32_t m_nNextStartX = 0;   // (678)
  int32_t m_nNextStartY = 0;   // (678)
  int32_t m_nNextStartMode = 0;  // (679)

  std::string m_strStage;      // the stage name, cut by SetStoryStageFile ("stage\boss.")
  std::string m_strStageKey;   // (724) the stage name, numbered when m_bKeyed is set
  std::string m_strName;       // the player's name for rankings

  os::SYSTEMTIME m_SaveTime{};
  std::vector<int32_t> m_vCarryFlags;
  std::vector<cStoryIntRec> m_vHero;
  std::vector<cStoryTextRec> m_vStageEntry;
  std::vector<cIntPair> m_vChallenge;
  std::vector<int32_t> m_vStageFlag;
  std::vector<int32_t> m_vCommonVar;

  // The stage-start state (not stored): what a retry or a miss goes back to.
  std::vector<int32_t> m_vStartCommonVar;
  int32_t m_nStartLives = 0;
  int32_t m_nStartTotalScore = 0;

  cStoryData() {
    Register(g_DataVersion);
    Reset();
  }
  void RegisterFields(int32_t version) override;
  // The body above. Load reads with the file's version, gives fields and
  // lists that an older file lacks the values those versions played with,
  // and ends with Validate. A damaged file marks the file damaged: load into
  // a fresh record and keep it only when the file closes whole.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;

  // The state of a new run: every field 0, 25 carry-over flags of 0, one
  // blank saved hero, no stage entries or challenge slots, 1000 stage flags
  // with flag 0 set, 1001 common variables of 0, one open challenge, no save
  // slot, the player name "aaa".
  void Reset();
  // Makes a record safe for every reader: the list lengths above (at least
  // one saved hero; the challenge slots sized to the system's slot count,
  // open challenges at most that many), the map position on the world map
  // (else its start), the ranking page 0..4 and the save slot -1..98 (any
  // other slot reads as none).
  void Validate();
};

extern cStoryData g_StoryData;   // the running game state
extern cStoryData g_StorySnap1;  // the stage-start state of the current attempt's replay
extern cStoryData g_StorySnap2;  // ... and of the previous attempt's
