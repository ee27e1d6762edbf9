// The stage record: the body of a stage file and the stage the game plays.
// It holds the stage's size, settings and tuning values (stored fields s1 to
// s98, some named below), five small integer sets, the stage palette, the
// blocks, characters and items placed on the map, the background layers and a
// list of one-string records.
//
// Stage file, little-endian (stage_file.cpp reads and writes it):
//   int32 data version
//   the cStage record (fields, strings)
//   int32 n, then n x int32           vStageFlags (5 in current files)
//   five cStageIntSet records         (no count before them)
//   stage palette                     block list, character list, item list
//   placed blocks                     int32 n, then n x (int32 0, cBlock)
//   placed characters                 int32 n, then n x (int32 0, cCharaDef)
//   placed items                      int32 n, then n x (int32 0, cItem)
//   cBackLayer list, cNameRecord list
//   uint32 123456789                  end marker, from version 173 on
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "stage/palette_inherit.h"
#include "stage/palette_records.h"

// The end marker of a stage file: written from version 173 on, and checked
// as the file's last four bytes from version 174 on.
constexpr uint32_t kStageEndMarker = 123456789;
constexpr int32_t kStageMarkerWritten = 173;
constexpr int32_t kStageMarkerChecked = 174;
// Files before 754 kept fewer name records; they are filled up to this count.
constexpr size_t kNameRecordCount = 1000;
constexpr size_t kStageFlagCount = 5;
constexpr size_t kStageIntSetCount = 5;
// The screen in blocks: the scroll ranges keep one screen inside the stage.
constexpr int32_t kScreenBlocksX = 20;
constexpr int32_t kScreenBlocksY = 15;

// Eight integers; a file before 125 stores five of them (fields 1, 5 to 8),
// and fields 2 to 4 then keep the values they had.
class cStageIntSet : public cSaveData {
 public:
  int32_t m_nValue[8] = {};

  cStageIntSet() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Set(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h);
};

// One background layer. Older files store it in other layouts: before 61
// two int32 stand where l5 and l6 are (dropped, l5 and l6 keep their values),
// and a file of exactly 61 holds two int32 in place of l9 and l10.
class cBackLayer : public cSaveData {
 public:
  int32_t l1 = 0;
  int32_t l2 = 0;
  int32_t l3 = 0;
  int32_t l4 = 0;
  double l5 = 0;
  double l6 = 0;
  int32_t l7 = 0;
  int32_t l8 = 0;
  std::string m_str;
  double l9 = 0;
  double l10 = 0;

  cBackLayer() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // Clear, then l1 = 1, l3 = 16, l5 = 0.2, l6 = 0.1: what a new layer of a
  // list starts from.
  void Reset();
};

// One string, nothing else; the stage keeps a list of them.
class cNameRecord : public cSaveData {
 public:
  std::string m_str;

  cNameRecord() {
    Register(g_DataVersion);
    Clear();
  }
  void RegisterFields(int32_t version) override;
};

class cStage : public cSaveData {
 public:
  std::string m_str;

  std::vector<cBlock> vPlacedBlock;
  std::vector<cCharaDef> vPlacedChara;
  std::vector<cItem> vPlacedItem;
  std::vector<cBlock> vPaletteBlock;
  std::vector<cCharaDef> vPaletteChara;
  std::vector<cItem> vPaletteItem;
  std::vector<cBackLayer> vBackLayer;
  std::vector<cNameRecord> vNameRecord;

  int32_t nWidth = 0;  // s1: width in blocks
  int32_t s2 = 0;
  int32_t s3 = 0;
  int32_t nHeight = 0;  // s4: height in blocks
  int32_t s5 = 0;       // the horizontal scroll range starts at block s9
  int32_t s6 = 0;       // ... and ends after block s10
  int32_t s7 = 0;       // the same for the vertical range with s11
  int32_t s8 = 0;       // ... and s12
  int32_t s9 = 0;
  int32_t s10 = 0;
  int32_t s11 = 0;
  int32_t s12 = 0;
  int32_t nFps = 0;  // s13
  int32_t s14 = 0;
  int32_t s15 = 0;
  int32_t s16 = 0;
  int32_t s17 = 0;  // horizontal automatic scrolling
  int32_t s18 = 0;  // vertical automatic scrolling
  int32_t s19 = 0;  // their speeds, in tenths of a dot per second
  int32_t s20 = 0;
  double dGravity = 0;         // s21
  int32_t nHitCheckLevel = 0;  // s22: 1 to 20
  int32_t s23 = 0;
  int32_t nBgm = 0;  // s24: index into the Bgm list
  int32_t s25 = 0;   // stored from 166
  int32_t s26 = 0;   // stored from 199
  int32_t s27 = 0;
  int32_t s28 = 0;
  int32_t s29 = 0;
  int32_t s30 = 0;  // stored from 183
  int32_t s31 = 0;  // stored from 184
  int32_t s32 = 0;
  int32_t s33 = 0;  // stored from 225
  int32_t s34 = 0;
  int32_t s35 = 0;

  std::vector<int32_t> vStageFlags;
  cStageIntSet aIntSet[kStageIntSetCount];

  int32_t s36 = 0, s37 = 0, s38 = 0, s39 = 0;  // stored from 200
  int32_t s40 = 0, s41 = 0;
  int32_t s42 = 0, s43 = 0;  // stored from 155
  int32_t s44 = 0, s45 = 0, s46 = 0, s47 = 0;
  int32_t s48 = 0, s49 = 0;  // stored from 200
  int32_t s50 = 0, s51 = 0;  // stored from 155
  int32_t s52 = 0;           // stored from 200
  int32_t s53 = 0, s54 = 0, s55 = 0;
  int32_t s56 = 0;  // stored from 200
  int32_t s57 = 0, s58 = 0, s59 = 0;
  int32_t s60 = 0, s61 = 0, s62 = 0, s63 = 0;  // stored from 200
  int32_t s64 = 0, s65 = 0;
  int32_t s66 = 0, s67 = 0;  // stored from 155
  int32_t s68 = 0, s69 = 0;
  int32_t s70 = 0, s71 = 0;  // stored from 200
  int32_t s72 = 0, s73 = 0;  // stored from 155
  int32_t s74 = 0, s75 = 0;
  int32_t s76 = 0, s77 = 0, s78 = 0, s79 = 0, s80 = 0, s81 = 0, s82 = 0, s83 = 0;
  int32_t s84 = 0;

  // The loader's state, never stored: the file the stage comes from, the
  // caller's newest-file flag and whether the last read succeeded.
  std::string strFile;
  int32_t bNewest = 0;
  int32_t bLoadOk = 0;

  int32_t s85 = 0, s86 = 0;

  int32_t nSubSteps6 = 0;  // six times nSubSteps, never stored

  // s87 to s93 are stored but derived from s21 and s22 (SetHitCheckLevel).
  int32_t nSubSteps = 0;    // s87: updates per frame
  double s88 = 0;           // nSubSteps as a double
  double s89 = 0;           // nSubSteps squared
  double dSpeedLimit = 0;   // s90
  double dGravityStep = 0;  // s91: gravity per update
  double s92 = 0;           // dSpeedLimit / nSubSteps
  int32_t s93 = 0;          // 8 x nSubSteps
  int32_t s94 = 0;
  int32_t s95 = 0, s96 = 0, s97 = 0, s98 = 0;  // invincibility frame counts

  cStage() {
    Register(g_DataVersion);
    Reset();
  }
  void RegisterFields(int32_t version) override;
  // The default state of a stage with nothing placed.
  void Reset();

  // The body of a stage file, after its version (stage_file.cpp). Load reads
  // every part with the file's version, upgrades what older versions stored
  // otherwise and validates; Save validates and writes the current layout.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // The layout of Save, with the integer list, the five integer sets, the
  // back layers and the name records taken from `state`.
  void SaveForReplay(cDataFile* file, cStage& state);
  // Repairs the stage after reading and before writing: scroll ranges, the
  // derived stepping values, the music index, palette lists of at least two
  // entries, every reference inside its palette and the project.
  void Validate();
  // The upgrades of a stage read from a file of an older version.
  void Upgrade(int32_t version);
  // The index of the hero among the placed characters (the first with a
  // graphic and the player as controller), or -1.
  int32_t FindHero() const;
  bool HasHero() const { return FindHero() != -1; }

  // This stage's palette, as references of kind 2 name it.
  PaletteLists Palette() { return PaletteLists{&vPaletteBlock, &vPaletteChara, &vPaletteItem}; }
};

// Stores the hit-check level and derives the stepping values from it. Levels
// 11 to 19 step like 1 to 9 with a fixed speed limit of 60; a level outside
// 1..20 is kept as stored but steps as the nearest of 1 and 20.
void SetHitCheckLevel(cStage& stage, int32_t level);

// Destroy every element of a list and free its storage.
void ClearBlockList(std::vector<cBlock>& list);
void ClearCharaDefList(std::vector<cCharaDef>& list);
void ClearItemList(std::vector<cItem>& list);

// int32 count, then the records; the list is made that long (new elements are
// default records) without being emptied first, and each element is read.
void LoadBackLayerList(std::vector<cBackLayer>& list, cDataFile* file);
void LoadNameRecordList(std::vector<cNameRecord>& list, cDataFile* file);

// The stage being played, and the stored copy of what play may change (so
// that a restart and a replay start from the stored state). Kind 2 palette
// references name g_Stage's palette.
extern cStage g_Stage;
extern cStage g_StageOrg;
// The path of the stage file last loaded, or of the replay being played. A
// string of its own: reading a replay replaces g_Stage whole, and the replay's
// path must outlive that to be read again at the next restart.
extern std::string g_StageFilePath;

// SetHitCheckLevel on g_Stage.
inline void SetHitCheckLevel(int32_t level) { SetHitCheckLevel(g_Stage, level); }
