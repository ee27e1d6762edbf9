// The grid that finds the candidate pairs of the judgement loops, and the
// loops themselves judged both ways: a crowded stage played update by update
// with every pair tested (the plain loops) and with the grid must give the
// same outcome in every update, down to the order of triggers and sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "judge_fake.h"
#include "runtime/attack_objs.h"
#include "runtime/block_chara_contact.h"
#include "runtime/block_contact.h"
#include "runtime/hit_judge.h"
#include "runtime/rect_grid.h"
#include "runtime/stage_chara.h"
#include "stage/shot_fields.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// Sets the broad phase for a scope.
struct BroadPhaseScope {
  explicit BroadPhaseScope(int32_t mode) : saved(g_nBroadPhase) { g_nBroadPhase = mode; }
  ~BroadPhaseScope() { g_nBroadPhase = saved; }
  int32_t saved;
};

// A small deterministic generator of the test's own (the game's random
// numbers are left alone).
struct Lcg {
  uint32_t s;
  uint32_t Next() { return (s = s * 1664525u + 1013904223u) >> 8; }
  double Range(double lo, double hi) { return lo + (hi - lo) * (Next() % 10000) / 10000.0; }
  int32_t Pick(int32_t n) { return int32_t(Next() % uint32_t(n)); }
};

std::vector<uint32_t> Overlapping(const std::vector<cRectD>& rects, const cRectD& q) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < rects.size(); ++i)
    if (cRectD::Intersects(rects[i], q)) out.push_back(uint32_t(i));
  return out;
}

// Every overlapping entry is a candidate, candidates ascend without repeats,
// including the awkward rectangles: touching edges, inverted, zero-sized,
// NaN, infinite, giant; and with one entry far away from the others.
TEST(runtime_RectGrid, CandidatesHoldEveryOverlapInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (bool farAway : {false, true}) {
    SCOPED_TRACE(farAway);
    Lcg rng{7};
    std::vector<cRectD> rects;
    for (int32_t i = 0; i < 400; ++i) {
      const double x = rng.Range(-200, 3400), y = rng.Range(-100, 700);
      const double w = rng.Range(0, 70), h = rng.Range(0, 70);
      rects.push_back({x, y, x + w, y + h});
    }
    rects.push_back({100, 100, 40, 60});      // inverted
    rects.push_back({500, 200, 500, 200});    // a point
    rects.push_back({-inf, 50, inf, 60});     // a band across everything
    rects.push_back({nan, 0, 10, 10});        // overlaps nothing
    rects.push_back({-5e8, -5e8, 5e8, 5e8});  // giant
    rects.push_back({64, 64, 64 + 1e-9, 64});  // on a cell edge
    if (farAway) rects.push_back({1e7, 1e7, 1e7 + 32, 1e7 + 32});
    cRectGrid grid;
    grid.Build(rects);

    std::vector<cRectD> queries = {
        {63.9, 0, 64, 64},   // touches entries at x = 64 by its edge
        {100, 100, 40, 60},  // inverted query
        {-inf, -inf, inf, inf},
        {nan, 0, 1, 1},
        {1e7 + 32, 1e7 + 32, 1e7 + 40, 1e7 + 40},  // touches the far one's corner
        {-1e9, -1e9, -9e8, -9e8},                  // beside everything
    };
    for (int32_t i = 0; i < 600; ++i) {
      const double x = rng.Range(-300, 3500), y = rng.Range(-200, 800);
      queries.push_back({x, y, x + rng.Range(0, 120), y + rng.Range(0, 120)});
    }
    // Queries that meet entries exactly at their edges.
    for (size_t i = 0; i < 50; ++i) {
      const cRectD& r = rects[i];
      queries.push_back({r.right, r.bottom, r.right + 10, r.bottom + 10});
      queries.push_back({r.left - 10, r.top - 10, r.left, r.top});
    }
    std::vector<uint32_t> got;
    size_t narrowed = 0;
    for (size_t k = 0; k < queries.size(); ++k) {
      SCOPED_TRACE(k);
      grid.Query(queries[k], got);
      EXPECT_TRUE(std::adjacent_find(got.begin(), got.end(), std::greater_equal<uint32_t>()) ==
                  got.end());
      const std::vector<uint32_t> want = Overlapping(rects, queries[k]);
      EXPECT_TRUE(std::includes(got.begin(), got.end(), want.begin(), want.end()));
      narrowed += got.size() < rects.size() / 4;
    }
    // The awkward ones do not stretch the cells: most queries are narrowed.
    if (!farAway) {
      EXPECT_GT(narrowed, queries.size() / 2);
    }
  }
}

// The cells keep their entries as bit sets where the grid is small enough,
// else as lists of indices: both must give exactly the same candidates, in
// the same order, whatever the number of entries against the 64-bit words
// (the awkward rectangles included).
TEST(runtime_RectGrid, BitSetsAndListsGiveTheSameCandidates) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t count : {1, 63, 64, 65, 130, 500}) {
    SCOPED_TRACE(count);
    Lcg rng{uint32_t(count)};
    std::vector<cRectD> rects;
    for (int32_t i = 0; i < count; ++i) {
      const double x = rng.Range(-100, 3300), y = rng.Range(0, 300);
      const double w = rng.Range(0, 70), h = rng.Range(0, 70);
      rects.push_back({x, y, x + w, y + h});
    }
    if (count > 64) {
      // Beside the cells and awkward, placed across the words.
      rects[3] = {-inf, 50, inf, 60};
      rects[64] = {-5e8, -5e8, 5e8, 5e8};
      rects[count - 1] = {nan, 0, 10, 10};
      rects[count / 2] = {400, 120, 300, 100};  // inverted
    }
    cRectGrid bits, lists;
    lists.m_bAllowBits = false;
    bits.Build(rects);
    lists.Build(rects);
    std::vector<cRectD> queries = {{-inf, -inf, inf, inf}, {nan, 0, 1, 1}, {-1e9, -1e9, -9e8, -9e8},
                                   {400, 120, 300, 100}};
    for (int32_t i = 0; i < 400; ++i) {
      const double x = rng.Range(-200, 3400), y = rng.Range(-100, 400);
      queries.push_back({x, y, x + rng.Range(0, 200), y + rng.Range(0, 150)});
    }
    std::vector<uint32_t> fromBits, fromLists;
    size_t found = 0;
    for (size_t k = 0; k < queries.size(); ++k) {
      SCOPED_TRACE(k);
      bits.Query(queries[k], fromBits);
      lists.Query(queries[k], fromLists);
      ASSERT_EQ(fromBits, fromLists);
      const std::vector<uint32_t> want = Overlapping(rects, queries[k]);
      EXPECT_TRUE(std::includes(fromBits.begin(), fromBits.end(), want.begin(), want.end()));
      found += want.size();
    }
    EXPECT_GT(found, 0u);
  }
}

// The grid leaves most entries out of a small query over a spread field,
// and a rebuilt grid answers for the new rectangles only.
TEST(runtime_RectGrid, NarrowsAndRebuilds) {
  std::vector<cRectD> rects;
  for (int32_t row = 0; row < 5; ++row)
    for (int32_t col = 0; col < 100; ++col)
      rects.push_back({col * 32.0, row * 32.0, col * 32.0 + 31, row * 32.0 + 31});
  cRectGrid grid;
  grid.Build(rects);
  std::vector<uint32_t> got;
  grid.Query({1000, 40, 1010, 50}, got);
  const std::vector<uint32_t> want = Overlapping(rects, {1000, 40, 1010, 50});
  ASSERT_EQ(want.size(), 1u);
  EXPECT_TRUE(std::includes(got.begin(), got.end(), want.begin(), want.end()));
  EXPECT_LT(got.size(), rects.size() / 20);

  rects.resize(3);
  rects[1] = {1000, 40, 1001, 41};
  grid.Build(rects);
  grid.Query({1000, 40, 1010, 50}, got);
  EXPECT_EQ(got, (std::vector<uint32_t>{1}));
  grid.Query({0, 0, 1, 1}, got);
  EXPECT_EQ(got, (std::vector<uint32_t>{0}));
}

// ---- The crowded stage, judged both ways.

// What a hit does beyond the game's own rules, through the trigger watch:
// some victims are thrown aside (their rectangles change in the middle of
// the loops), some hits summon a character (the lists grow while walked),
// and some characters that touch bodies jump aside or summon.
class Meddler : public q4test::TriggerLog {
 public:
  void OnTrigger(cChara& chara, int32_t trigger, cChara* other, int32_t group) override {
    TriggerLog::OnTrigger(chara, trigger, other, group);
    const int32_t id = chara.m_nIdentity;
    if (trigger == 7 && id % 3 == 0) {
      chara.m_rcJudge.left += (id % 2) ? 37.0 : -45.0;
      chara.AfterMoveX();
      ++moves;
    } else if (trigger == 4 && id % 5 == 0) {
      chara.m_rcJudge.left += (id % 2) ? 70.0 : -90.0;
      chara.AfterMoveX();
      chara.m_rcJudge.top -= 20.0;
      chara.AfterMoveY();
      ++moves;
    }
    const bool summon = (trigger == 7 && id % 7 == 0) || (trigger == 4 && id % 11 == 0);
    if (summon && summons < 40 && world) {
      cCharaDef def = WorldFixture::WalkerDef();
      DefFaction(def) = int8_t(1 + summons % 2);
      DefMaxHP(def) = 4;
      DefPower(def) = 1;
      const int32_t col = std::clamp(int32_t(chara.m_rcJudge.left) / 32 - 10, 0, 58);
      cStageChara& c = world->AddChara(def, col, 3);
      c.m_bPresent = 1;
      c.SaveJudgeRects();
      ++summons;
    }
  }
  WorldFixture* world = nullptr;
  int32_t moves = 0, summons = 0;
};

void Bits(std::ostringstream& out, double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  out << std::hex << u << std::dec << ' ';
}

void Rect(std::ostringstream& out, const cRectD& r) {
  Bits(out, r.left);
  Bits(out, r.top);
  Bits(out, r.right);
  Bits(out, r.bottom);
}

// Everything the judgement decides, in a form that compares.
std::string Digest(const cAttackObjs& objs, const Meddler& log, const q4test::JudgeSceneFake& scene,
                   const std::vector<int32_t>& results) {
  std::ostringstream out;
  for (const cStageChara& c : g_CharaList) {
    out << c.m_nIdentity << ':' << c.m_nHP << ' ' << c.m_bDefeated << c.m_bRemoved << ' '
        << c.m_bContactLeft << c.m_bContactRight << c.m_bContactTop << c.m_bContactBottom << ' '
        << c.m_bRiding << ' ' << c.m_nCarrierId << ' ' << c.m_bSidePushed << ' ' << c.m_nInvincible
        << ' ';
    Rect(out, c.m_rcJudge);
    Rect(out, c.m_rcDamage);
    Bits(out, c.m_dVX);
    Bits(out, c.m_dVY);
    out << '\n';
  }
  for (const auto& list : g_FactionCharas) {
    for (const cChara* c : list) out << c->m_nIdentity << ' ';
    out << "|\n";
  }
  for (const cShotObj& a : objs.m_lAttack) {
    out << a.m_nIdentity << ':';
    for (int32_t id : a.m_lHitIds.Ids()) out << id << ',';
    out << ' ';
  }
  out << "\ntriggers ";
  for (const q4test::FiredTrigger& f : log.fired)
    out << f.nChara << '/' << f.nTrigger << '/' << f.nOther << '/' << f.nGroup << ' ';
  out << "\nsounds ";
  for (int32_t s : scene.sounds) out << s << ' ';
  out << "\nchecked ";
  for (int32_t id : scene.checked) out << id << ' ';
  out << "\nresults ";
  for (int32_t r : results) out << r << ' ';
  return out.str();
}

struct CrowdRun {
  std::vector<std::string> digests;  // one per update
  int32_t hits = 0, defeats = 0, moves = 0, summons = 0, rides = 0, squeezed = 0, blockFlips = 0;
};

// A stage 60 blocks wide with a floor, 260 characters of three factions
// (one in ten a block character, some of them sliding), 600 shots of the
// three factions flying across, played for `updates` updates of the playing
// frame's contact and hit steps, in the given broad-phase mode. Meddling:
// the trigger watch logs and meddles (every trigger may have changed
// anything); without it no trigger runs anything, and a touch between
// bodies without power changes nothing.
CrowdRun PlayCrowd(int32_t mode, int32_t updates, bool meddle) {
  BroadPhaseScope phase(mode);
  WorldFixture w({.nLevel = 2, .nWidth = 60, .nHeight = 12});
  g_vJudgeSchedule.clear();
  g_Stage.s94 = 0;   // judge objects off screen too
  g_Stage.s98 = 2;   // others' invincibility after a hit, in frames
  Meddler meddler;
  meddler.world = &w;
  SetTriggerWatch(meddle ? &meddler : nullptr);
  q4test::JudgeSceneFake scene;
  w.FillRow(11, 0, 59);
  w.FillRow(7, 20, 26);

  Lcg rng{12345};
  for (int32_t i = 0; i < 260; ++i) {
    const bool block = i % 10 == 0;
    cCharaDef def = (i % 4 == 1) ? WorldFixture::FlyerDef() : WorldFixture::WalkerDef();
    DefFaction(def) = int8_t(i % 3);
    DefMaxHP(def) = 2 + rng.Pick(8);
    DefPower(def) = rng.Pick(3) == 0 ? 1 : 0;
    if (block) DefBlockChara(def) = (i % 20 == 0) ? 1 : 2;
    cStageChara& c = w.AddChara(def, rng.Pick(60), block ? 9 - rng.Pick(3) : rng.Pick(10));
    c.m_bPresent = 1;
    c.m_rcJudge.left += rng.Range(0, 31);
    c.AfterMoveX();
    c.m_dMoveVX = rng.Range(-1.5, 1.5);
    c.SaveJudgeRects();
  }
  cAttackObjs objs;
  std::vector<double> shotVX;
  for (int32_t i = 0; i < 600; ++i) {
    cShotObj a;
    const int32_t faction = i % 3;
    ShotFaction(a.m_Def) = uint8_t(faction);
    ShotVanishOnHit(a.m_Def) = (i % 5 == 0) ? 1 : 0;
    ShotPassCharas(a.m_Def) = (i % 10 == 0) ? 1 : 0;
    ShotClash(a.m_Def) = (i % 9 == 0) ? 1 : 0;
    ShotVanish(a.m_Def) = uint8_t(i % 4);
    a.m_nFaction = faction;
    a.m_bIsShot = 1;
    a.m_nIdentity = NewObjectId();
    const double x = w.CellX(0) + rng.Range(0, 60 * 32), y = w.CellY(0) + rng.Range(0, 11 * 32);
    const double size = rng.Range(4, 24);
    a.m_rcHit = {x, y, x + size, y + size};
    a.m_rcJudge = {x - 6, y - 6, x + size + 6, y + size + 6};  // clashes use the larger one
    a.m_nPower = (i % 7 == 0) ? 0 : 1;
    objs.AddAttackObj(a);
    shotVX.push_back(rng.Range(-6, 6));
  }

  CrowdRun run;
  for (int32_t u = 0; u < updates; ++u) {
    std::vector<int32_t> results;
    meddler.Clear();
    scene.sounds.clear();
    scene.checked.clear();
    for (cStageChara& c : g_CharaList) {
      c.TickInvincible();
      c.ClearSideContacts();
      c.SaveJudgeRects();
    }
    // An update of the turn-over of the roster: at times a character turns
    // into a block character, a block character leaves and one is summoned
    // in its place (the list keeps its size).
    if (u % 7 == 3) {
      for (cStageChara& c : g_CharaList) {
        if (!c.m_bBlockChara && !c.m_bDefeated && c.m_nIdentity % 11 == u % 11) {
          c.m_bBlockChara = 1;
          ++run.blockFlips;
          break;
        }
      }
    }
    if (u % 9 == 4) {
      for (auto it = g_CharaList.begin(); it != g_CharaList.end(); ++it) {
        if (!it->m_bBlockChara) continue;
        TakeOutOfPlay(*it);
        g_CharaList.erase(it);
        cCharaDef def = WorldFixture::WalkerDef();
        DefFaction(def) = 1;
        DefBlockChara(def) = 1;
        cStageChara& c = w.AddChara(def, (u * 7) % 60, 8);
        c.m_bPresent = 1;
        c.SaveJudgeRects();
        ++run.blockFlips;
        break;
      }
    }
    for (auto it = g_CharaList.begin(); it != g_CharaList.end();) {
      cStageChara& c = *it;
      if (c.m_bRemoved) {
        TakeOutOfPlay(c);
        it = g_CharaList.erase(it);
        continue;
      }
      ++it;
      if (c.m_bDefeated) continue;
      if (c.m_bBlockChara) {
        // Block characters slide to and fro.
        c.m_rcJudge.left += ((u / 10) % 2) ? 1.0 : -1.0;
        c.AfterMoveX();
        continue;
      }
      if (c.m_bRiding) RideBlockChara(c, g_CharaList);
      c.StepMoveX();
      results.push_back(BlockContactX(c));
      c.ApplyGravity();
      c.StepMoveY();
      results.push_back(BlockContactY(c));
      const int32_t squeezed = DirectHitJudge(c, g_CharaList);
      run.squeezed += squeezed == 2;
      results.push_back(squeezed);
      BlockContactSides(c);
      BlockContactFloorCeiling(c);
      run.rides += c.m_bRiding;
    }
    for (cShotObj& a : objs.m_lAttack) {
      const double dx = shotVX[a.m_nIdentity % shotVX.size()];
      a.m_rcHit.left += dx, a.m_rcHit.right += dx;
      a.m_rcJudge.left += dx, a.m_rcJudge.right += dx;
      if (a.m_rcHit.left < w.CellX(0) || a.m_rcHit.right > w.CellX(60))
        shotVX[a.m_nIdentity % shotVX.size()] *= -1;
    }
    results.push_back(AttackHitJudge(objs));
    run.hits += int32_t(std::count(scene.sounds.begin(), scene.sounds.end(), 7));
    run.defeats += int32_t(std::count(scene.sounds.begin(), scene.sounds.end(), 9));
    run.digests.push_back(Digest(objs, meddler, scene, results));
  }
  run.moves = meddler.moves;
  run.summons = meddler.summons;
  objs.Clear();
  g_vJudgeSchedule.clear();
  SetTriggerWatch(nullptr);
  return run;
}

TEST(runtime_BroadPhase, CrowdedStageJudgedAlikeEitherWay) {
  constexpr int32_t kUpdates = 60;
  for (bool meddle : {true, false}) {
    SCOPED_TRACE(meddle);
    const CrowdRun plain = PlayCrowd(kBroadPhaseOff, kUpdates, meddle);
    // The stage must really show what the grid has to keep: hits, defeats,
    // rectangles moved and characters summoned in the middle of the loops,
    // rides and squeezes on block characters, and the roster turning over.
    EXPECT_GT(plain.hits, 100);
    EXPECT_GT(plain.defeats, 10);
    if (meddle) {
      EXPECT_GT(plain.moves, 20);
      EXPECT_GT(plain.summons, 5);
    }
    EXPECT_GT(plain.rides, 0);
    EXPECT_GT(plain.blockFlips, 5);
    for (int32_t mode : {kBroadPhaseAlways, kBroadPhaseAuto}) {
      SCOPED_TRACE(mode);
      const CrowdRun grid = PlayCrowd(mode, kUpdates, meddle);
      ASSERT_EQ(grid.digests.size(), plain.digests.size());
      for (size_t u = 0; u < plain.digests.size(); ++u) {
        SCOPED_TRACE(u);
        ASSERT_EQ(grid.digests[u], plain.digests[u]);  // the first update that differs
      }
    }
  }
}

}  // namespace
