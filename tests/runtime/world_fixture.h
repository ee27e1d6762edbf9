// A headless world for the running objects: a stage with a chosen hit-check
// level (so a chosen number n of updates per frame), both scroll axes, a small
// block map, a few database records and the rule switches, plus recorders for
// what the objects ask of the game above them (triggers, score, item
// hand-over). Every global it touches is put back when it goes (KeepGame).
//
//   q4test::WorldFixture w({.nLevel = 2, .dGravity = 2.0});
//   w.SetBlock(5, 6);                         // a solid block at stage cell (5, 6)
//   cStageChara& c = w.AddChara(w.WalkerDef(), 5, 2);
//   c.ApplyGravity(); c.StepMoveY();
//   if (w.FeetInBlock(c)) c.LandOnBlock();
//   EXPECT_EQ(w.triggers.Of(c), (std::vector<int32_t>{9, 13, 15}));
//
// Coordinates: the playfield is the stage grown by 10 cells on every side;
// stage cell (col, row) is playfield cell (10 + col, 10 + row), at dots
// ((10 + col) x 32, (10 + row) x 32). The view starts at the stage's top-left.
// The objects may occupy the stage (the object range); the view may show the
// whole stage (the scroll limits).
//
// Database: AnimeSet 0 with four slots; Anime 0 "none" and Anime 1 = frames
// {time 1, time 2, locked time 3}; Effect 0 and Effect 1 (16 x 16, scalable,
// two frames); CharaEffect 0 none and 1 (wave, 0 to 10 over 1 tenth);
// ScrEffect 0 none and 1 (rotation, 0 to 90 over 2 tenths).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/numeric.h"
#include "common/util.h"
#include "../global_guard.h"
#include "platform/random.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/system_data.h"
#include "runtime/block_map.h"
#include "runtime/effect_run.h"
#include "runtime/game_obj.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_record.h"

namespace q4test {

struct WorldOptions {
  int32_t nLevel = 1;      // hit-check level (1..10 and 20: n = level)
  double dGravity = 0.4;   // the stage's gravity setting (per frame at n = 1)
  int32_t nWidth = 20;     // stage size in blocks
  int32_t nHeight = 15;
  int32_t nMargin = 10;    // cells around the stage
};

// One fired trigger.
struct FiredTrigger {
  int32_t nChara = 0;  // identity of the character that fired it
  int32_t nTrigger = 0;
  int32_t nOther = 0;  // identity of the other object, 0 for none
  int32_t nGroup = 0;
  bool operator==(const FiredTrigger&) const = default;
};

class TriggerLog : public cTriggerWatch {
 public:
  void OnTrigger(cChara& chara, int32_t trigger, cChara* other, int32_t group) override {
    fired.push_back({chara.m_nIdentity, trigger, other ? other->m_nIdentity : 0, group});
  }
  // The triggers one character fired, in order.
  std::vector<int32_t> Of(const cChara& chara) const {
    std::vector<int32_t> out;
    for (const FiredTrigger& f : fired)
      if (f.nChara == chara.m_nIdentity) out.push_back(f.nTrigger);
    return out;
  }
  void Clear() { fired.clear(); }
  std::vector<FiredTrigger> fired;
};

// The game's score and the item hand-over, with a chosen answer.
class RewardsFake : public cDefeatRewards {
 public:
  int32_t GetScore() override { return score; }
  void SetScore(int32_t s) override { score = s; }
  int32_t ApplyEffectRecord(cItemObj& item, cChara& taker) override {
    taken.push_back({item.m_nIdentity, taker.m_nIdentity});
    return itemResult;
  }
  int32_t score = 0;
  int32_t itemResult = 0;  // what handing an item over answers
  std::vector<std::pair<int32_t, int32_t>> taken;  // {item, taker} identities
};

class WorldFixture {
 public:
  explicit WorldFixture(const WorldOptions& options = {}) : options_(options) {
    ClearPlayObjects();
    ResetObjectIds();
    os::srand(1);

    g_SystemData = cSystemData{};
    g_Stage.Reset();
    g_Stage.nWidth = options.nWidth;
    g_Stage.nHeight = options.nHeight;
    g_Stage.dGravity = options.dGravity;
    SetHitCheckLevel(options.nLevel);

    const int32_t m = options.nMargin;
    const int32_t cellsX = options.nWidth + 2 * m, cellsY = options.nHeight + 2 * m;
    const int32_t stageX0 = m * 32, stageX1 = (options.nWidth + m) * 32;
    const int32_t stageY0 = m * 32, stageY1 = (options.nHeight + m) * 32;
    g_ObjAxisX = ObjAxis{double(stageX0), stageX0, stageX1, stageX0, stageX1, cellsX, cellsX * 32, 0, 0, 0};
    g_ObjAxisY = ObjAxis{double(stageY0), stageY0, stageY1, stageY0, stageY1, cellsY, cellsY * 32, 0, 0, 0};
    g_nBlockOriginX = m;
    g_nBlockOriginY = m;
    g_PlayState.m_nEndWord = 0;
    g_nPlaybackVersion = 833;

    int32_t shift = 0;
    while ((1 << shift) < cellsX) ++shift;
    g_nBlockMapShift = shift;
    g_nBlockMapRows = cellsY;
    cBlockCell empty;
    empty.b12 = 0;
    g_BlockMap.assign(size_t(cellsY) << shift, empty);

    BuildDatabase();
    SetTriggerWatch(&triggers);
    SetDefeatRewards(&rewards);
  }

  ~WorldFixture() {
    ClearPlayObjects();
    SetTriggerWatch(nullptr);
    SetDefeatRewards(nullptr);
  }

  WorldFixture(const WorldFixture&) = delete;
  WorldFixture& operator=(const WorldFixture&) = delete;

  int32_t N() const { return StageSubSteps(); }
  // The dots of a stage cell's top-left in the playfield.
  int32_t CellX(int32_t col) const { return (options_.nMargin + col) * 32; }
  int32_t CellY(int32_t row) const { return (options_.nMargin + row) * 32; }

  // A block at stage cell (col, row) with a hit kind (1 solid, 2 kills the
  // hero, 0 none).
  cBlockCell& SetBlock(int32_t col, int32_t row, int8_t hitKind = 1) {
    cBlockCell* cell = BlockCellAt(options_.nMargin + row, options_.nMargin + col);
    cell->b5 = 1;
    cell->b12 = hitKind;
    cell->b13 = -1;
    return *cell;
  }
  void FillRow(int32_t row, int32_t col0, int32_t col1, int8_t hitKind = 1) {
    for (int32_t c = col0; c <= col1; ++c) SetBlock(c, row, hitKind);
  }

  // Whether the object's feet (the row under its judge bottom) are in a
  // block that hits it, across its cell columns: the test for a landing.
  static bool FeetInBlock(const cGameObj& obj) {
    const int32_t row = DoubleToInt32(obj.m_rcJudge.bottom) >> 5;
    return SolidInRow(obj, row);
  }
  // Whether its head is in such a block: the test for a ceiling.
  static bool HeadInBlock(const cGameObj& obj) {
    const int32_t row = DoubleToInt32(obj.m_rcJudge.top) >> 5;
    return SolidInRow(obj, row);
  }

  // Definitions: a walking and a flying computer character, and the hero.
  static cCharaDef WalkerDef() {
    cCharaDef d;
    DefGraphic(d) = 1;
    DefController(d) = 1;
    DefMaxHP(d) = 10;
    DefMaxSP(d) = 5;
    DefFacing(d) = 0;
    return d;
  }
  static cCharaDef FlyerDef() {
    cCharaDef d = WalkerDef();
    DefFlying(d) = 1;
    return d;
  }
  static cCharaDef HeroDef() {
    cCharaDef d = WalkerDef();
    DefController(d) = 0;
    DefFacing(d) = 1;
    return d;
  }

  // A stage character set up at stage cell (col, row) and linked (target 1
  // the hero, when there is one).
  cStageChara& AddChara(const cCharaDef& def, int32_t col, int32_t row, cChara* creator = nullptr,
                        const cItemObj* carried = nullptr) {
    cStageChara& c = g_CharaList.emplace_back();
    c.Init(NewObjectId(), def, carried, 0, 0, 0, 0, 1);
    c.SetBlockPos(col, row);
    c.LinkRelations(creator);
    UpdateScreenRect(c);
    if (c.m_nFaction >= 0 && c.m_nFaction < kFactionCount) g_FactionCharas[size_t(c.m_nFaction)].push_back(&c);
    return c;
  }

  // The hero at stage cell (col, row).
  cHero& AddHero(const cCharaDef& def, int32_t col, int32_t row) {
    g_CharaVec.clear();
    auto hero = std::make_unique<cHero>();
    cHero& h = *hero;
    g_CharaVec.push_back(std::move(hero));
    h.Init(NewObjectId(), def, 0, 0, 0, 0);
    h.SetBlockPos(col, row, 1);
    UpdateScreenRect(h);
    return h;
  }

  // A running item at stage cell (col, row); a carried one is not placed in
  // the item list.
  cItemObj& AddItem(const cItem& def, int32_t col, int32_t row) {
    cItemObj& item = g_ItemList.emplace_back();
    item.Setup(NewObjectId(), def, 0);
    item.SetBlockPos(col, row, 1);
    return item;
  }
  static cItemObj CarriedItem(const cItem& def) {
    cItemObj item;
    item.Setup(NewObjectId(), def, 1);
    return item;
  }

  TriggerLog triggers;
  RewardsFake rewards;

 private:
  static bool SolidInRow(const cGameObj& obj, int32_t row) {
    for (int32_t col = obj.m_nCellLeft; col <= obj.m_nCellRight; ++col) {
      cBlockCell* cell = BlockCellAt(row, col);
      if (cell && GetHitKind(*cell, obj.m_nBlockKind) != 0) return true;
    }
    return false;
  }

  void BuildDatabase() {
    cDatabase& db = g_Database;
    db.m_vAnimeSet.assign(1, cAnimeSetData{});
    db.m_vAnimeSet[0].SetDefaults();
    db.m_vAnime.assign(2, cAnimeData{});
    db.m_vAnime[1].m_vFrame.assign(3, cAnimeFrame{});
    for (int32_t i = 0; i < 3; ++i) {
      db.m_vAnime[1].m_vFrame[size_t(i)].m_nPattern = i;
      db.m_vAnime[1].m_vFrame[size_t(i)].m_nTime = i + 1;
    }
    db.m_vAnime[1].m_vFrame[2].m_nLock = 1;
    db.m_vEffect.assign(2, cEffectData{});
    for (cEffectData& e : db.m_vEffect) {
      e.m_nCellWidth = e.m_nCellHeight = 16;
      e.m_bScale = 1;
      e.m_vElem.assign(2, cEffectElem{});
      e.m_vElem[0].m_nTime = e.m_vElem[1].m_nTime = 1;
    }
    db.m_vCharaEffect.assign(2, cCharaEffectData{});
    db.m_vCharaEffect[0].m_nKind = 0;
    db.m_vCharaEffect[1].m_nKind = 4;
    db.m_vCharaEffect[1].m_nParam[0] = 1;
    db.m_vCharaEffect[1].m_nParam[1] = 0;
    db.m_vCharaEffect[1].m_nParam[2] = 10;
    db.m_vScrEffect.assign(2, cScrEffectData{});
    db.m_vScrEffect[0].m_nKind = 0;
    db.m_vScrEffect[1].m_nKind = 9;
    db.m_vScrEffect[1].m_nParam[0] = 2;
    db.m_vScrEffect[1].m_nParam[1] = 0;
    db.m_vScrEffect[1].m_nParam[2] = 90;
    db.MakeEffectWorkCopies();
    ResizeAnimeTables(g_AnimeRun);
    ResizeEffectTables(g_EffectRun);
    BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
    BuildScrEffectTables(g_ScrEffFwd, g_ScrEffRev);
  }

  KeepGame keep_;
  WorldOptions options_;
};

}  // namespace q4test
