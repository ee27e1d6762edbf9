// Messages, pictures, effect displays, character effects and gauges drawn on
// the software DirectDraw back-end: where they land, how they move from frame
// to frame, and when they end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/blit.h"
#include "media/draw_fixture.h"
#include "platform/random.h"
#include "project/globals.h"
#include "runtime/chara_effect_draw.h"
#include "runtime/chara_graphic.h"
#include "runtime/play_displays.h"
#include "stage/chara_def_fields.h"
#include "world_fixture.h"

namespace {

constexpr uint32_t kInk = 0x00C08040;  // what the test pictures are painted with

class runtime_DisplayDraw : public q4test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Open(32);
    ASSERT_TRUE(DDCreateSurface(&target_, 640, 480, 0, 1, 0, 0, 0));
    spacing_ = g_Font[1].m_nSpacing;
    pitch_ = g_Font[1].m_nPitch;
    g_Font[1].m_nSpacing = 8;  // a window is 8 dots a character + 2 wide, 18 high
    g_Font[1].m_nPitch = 16;
  }
  void TearDown() override {
    g_Font[1].m_nSpacing = spacing_;
    g_Font[1].m_nPitch = pitch_;
    ClearPlayDisplays();
    for (int32_t slot : made_) DDReleaseSurface(&g_SurfaceTable[slot]);
    DDReleaseSurface(&target_);
    DrawTest::TearDown();
  }
  // A surface of the table painted with the ink (colour key 0 elsewhere).
  DDSURFACEDATA* Sheet(int32_t slot, int32_t w, int32_t h) {
    DDSURFACEDATA* s = &g_SurfaceTable[slot];
    EXPECT_TRUE(DDCreateSurface(s, w, h, 1, 1, 0, 0, 0));
    D3DClear(s, kInk);
    made_.push_back(slot);
    return s;
  }
  void Clear() { D3DClear(&target_, 0); }
  // The inked box of the target: left, top, right, bottom (-1 when none).
  std::vector<int32_t> Inked() {
    int32_t l = 640, t = 480, r = -1, b = -1;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x)
        if (q4test::Pixel(&target_, x, y) != 0) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
    return r < 0 ? std::vector<int32_t>{-1} : std::vector<int32_t>{l, t, r, b};
  }

  DDSURFACEDATA target_;
  std::vector<int32_t> made_;
  int32_t spacing_ = 0, pitch_ = 0;
};

// Where a five-letter window (42 x 18) lands by its position mode, around a
// character whose screen rectangle is (100, 200)..(131, 231).
TEST_F(runtime_DisplayDraw, MessagesArePlacedByMode) {
  q4test::WorldFixture w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  c.m_rcJudge.left = g_ObjAxisX.dScroll + 100 + c.m_nOffsetX;
  c.m_rcJudge.top = g_ObjAxisY.dScroll + 200 + c.m_nOffsetY;
  struct Row {
    int32_t mode, bx, by, ox, oy, keep;
    int32_t x, y;
  };
  const Row rows[] = {
      {0, 0, 0, 0, 0, 0, 299, 231},
      {0, 0, 0, 5, -6, 0, 304, 225},
      {1, 0, 0, 0, 0, 0, 95, 182},   // above: centre x 116 - 21, top 200 - 18
      {2, 0, 0, 0, 0, 0, 95, 232},   // below: bottom 231 + 1
      {3, 0, 0, 0, 0, 0, 95, 207},   // on the centre: 216 - 9
      {7, 2, 3, 1, 1, 0, 65, 97},
      {8, 2, 3, 0, 0, 0, 64, 96},    // stage block (2, 3) with the view at the stage's corner
      {7, 0, 0, 0, 0, 1, 0, 20},     // kept on screen: never above y 20
      {7, 20, 15, 0, 0, 1, 598, 462},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " keep " << row.keep);
    cMessage m;
    m.SetMessage({.nKind = kMessageText, .pText = "Hello", .nPosMode = row.mode, .nBlockX = row.bx,
                  .nBlockY = row.by, .nOffsetX = row.ox, .nOffsetY = row.oy, .bKeepOnScreen = row.keep,
                  .nPin = 1, .nCharaId = c.m_nIdentity, .bNoGrow = 1});
    EXPECT_EQ(m.m_nWidth, 42);
    EXPECT_EQ(m.m_nHeight, 18);
    EXPECT_EQ(m.UpdateMessage(&target_, 0), 0);
    EXPECT_EQ(m.m_nShownX, row.x);
    EXPECT_EQ(m.m_nShownY, row.y);
    m.ReleaseSurface();
  }
  // A message on a character that is gone ends, its surface given back.
  cMessage& m = g_MessageList.emplace_back();
  m.SetMessage({.nKind = kMessageText, .pText = "Bye", .nPosMode = 1, .nCharaId = c.m_nIdentity + 100});
  EXPECT_EQ(Off_Msg.size(), 1u);
  EXPECT_EQ(m.UpdateMessage(&target_, 0), 1);
  EXPECT_TRUE(Off_Msg.empty());
}

// The extra-life mark of the stage end: above the hero, pinned, rising one
// dot every four frames of its 30, then gone.
TEST_F(runtime_DisplayDraw, TheExtraLifeMarkRisesSevenDotsOverThirtyFrames) {
  q4test::WorldFixture w;
  Sheet(49, 64, 64);
  cHero& hero = w.AddHero(w.HeroDef(), 5, 5);
  UpdateScreenRect(hero);
  cMessage m;
  m.SetMessage({.nKind = kMessageLife, .nPosMode = 4, .nPin = 1, .nTiming = kMessageTimed, .nTime = 30,
                .bCountHeld = 1, .nCharaId = hero.m_nIdentity});
  std::vector<int32_t> tops;
  const int32_t y0 = hero.m_nScreenTop - 16;
  for (int32_t frame = 1; frame <= 30; ++frame) {
    Clear();
    ASSERT_EQ(m.UpdateMessage(&target_, frame % 2), 0) << frame;  // counts while held too
    tops.push_back(Inked()[1]);
    if (frame == 1) hero.m_rcJudge.top += 40;  // pinned: the hero moving does not move it
  }
  EXPECT_EQ(m.UpdateMessage(&target_, 0), 1);
  for (int32_t frame = 1; frame <= 30; ++frame) EXPECT_EQ(tops[size_t(frame - 1)], y0 - (frame >> 2)) << frame;
  EXPECT_EQ(tops.front() - tops.back(), 7);
}

TEST_F(runtime_DisplayDraw, PictureSizesAndTiming) {
  q4test::WorldFixture w;
  DDSURFACEDATA picture;
  ASSERT_TRUE(DDCreateSurface(&picture, 100, 60, 1, 1, 0, 0, 0));
  D3DClear(&picture, kInk);
  struct Row {
    int32_t scale, w, h;
  };
  for (const Row& row : {Row{150, 150, 90}, Row{33, 33, 20}, Row{100, 100, 60}}) {
    cPictureObj p(1, 3, 2, 1, 0, 0, 100, 60, 1, 1, row.scale, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(p.m_nWidth, row.w);
    EXPECT_EQ(p.m_nHeight, row.h);
    Clear();
    EXPECT_EQ(p.Draw(&target_, &picture, 0), 0);
    EXPECT_EQ(Inked(), (std::vector<int32_t>{64, 32, 64 + row.w - 1, 32 + row.h - 1}));
  }
  // Scale 0 or less draws nothing.
  cPictureObj none(1, 3, 2, 1, 0, 0, 100, 60, 1, 1, 0, 0, 0, 0, 0, 0, 0);
  Clear();
  none.Draw(&target_, &picture, 0);
  EXPECT_EQ(Inked(), std::vector<int32_t>{-1});
  // Time 0 ends on its first frame; held without counting it stays, and ends
  // on the first frame after the game resumes.
  cPictureObj timed(1, 3, 2, 1, 0, 0, 100, 60, 1, 1, 100, kMessageTimed, 0, 0, 0, 0, 0);
  EXPECT_EQ(timed.Draw(&target_, &picture, 0), 1);
  cPictureObj held(1, 3, 2, 1, 0, 0, 100, 60, 1, 1, 100, kMessageTimed, 0, 0, 0, 0, 0);
  EXPECT_EQ(held.Draw(&target_, &picture, 1), 0);
  EXPECT_EQ(held.Draw(&target_, &picture, 1), 0);
  EXPECT_EQ(held.Draw(&target_, &picture, 0), 1);
  DDReleaseSurface(&picture);
}

// An effect display centred on the overlap of two rectangles (at their
// origin when they do not meet), moved by the seeded generator's offsets.
TEST_F(runtime_DisplayDraw, EffectPlacementAndDrawing) {
  q4test::WorldFixture w;
  struct Row {
    cRectD a, b;
    double cx, cy;  // where the 16 x 16 display's top-left lands before the jitter
  };
  const Row rows[] = {
      {{100, 100, 131, 131}, {120, 110, 151, 141}, 120 + 6 - 8, 110 + 11 - 8},
      {{0, 0, 10, 10}, {50, 50, 60, 60}, 0 - 8, 0 - 8},
  };
  for (const Row& row : rows) {
    os::srand(7);
    const int32_t jx = RandRange(-4, 4), jy = RandRange(-4, 4);
    os::srand(7);
    cEffectObj e;
    e.Create(1, row.a, row.b, 1);
    EXPECT_DOUBLE_EQ(e.m_dX, row.cx + jx);
    EXPECT_DOUBLE_EQ(e.m_dY, row.cy + jy);
  }
  // Drawn from record 1's plain picture (surface 0), cell by cell, until its
  // two frames of a tenth have run: 12 frames.
  g_EffectSurfs.resize(4);
  ASSERT_TRUE(DDCreateSurface(&g_EffectSurfs[0], 32, 16, 1, 1, 0, 0, 0));
  D3DClear(&g_EffectSurfs[0], kInk);
  cEffectObj e;
  e.Create(1, {400, 400, 431, 431}, {400, 400, 431, 431}, 1);
  int32_t frames = 0;
  for (; frames < 20; ++frames) {
    Clear();
    if (e.Draw(&target_, 0)) break;
    const int32_t x = DoubleToInt32(e.m_dX - g_ObjAxisX.dScroll), y = DoubleToInt32(e.m_dY - g_ObjAxisY.dScroll);
    EXPECT_EQ(Inked(), (std::vector<int32_t>{x, y, x + 15, y + 15}));
  }
  EXPECT_EQ(frames, 11);  // the twelfth step reaches the end
  cEffectObj nothing;
  nothing.m_nEffect = 0;
  EXPECT_EQ(nothing.Draw(&target_, 0), 1);
  DDReleaseSurface(&g_EffectSurfs[0]);
  g_EffectSurfs.clear();
}

// A character whose graphic (sheet slot 4, row 1) is drawn by its effect,
// with the screen-sized work surface that モザイク and ぼかし filter into.
class runtime_CharaEffectDraw : public runtime_DisplayDraw {
 protected:
  void SetUp() override {
    runtime_DisplayDraw::SetUp();
    ASSERT_TRUE(DDCreateSurface(&filterWork_, 640, 480, 1, 1, 0, 0, 0));
    savedWork_ = g_pEffWorkSD[2];
    g_pEffWorkSD[2] = &filterWork_;
  }
  void TearDown() override {
    g_pEffWorkSD[2] = savedWork_;
    DDReleaseSurface(&filterWork_);
    runtime_DisplayDraw::TearDown();
  }
  // The character shows cell 0 for ever.
  static void StillPicture(cChara& c) { c.m_Anime.SetSteps({{0, 1, 0}, {kAnimeLoop, 0, 0}}); }
  // Adds CharaEffect record `kind` (parameter 1 to 8 over `tenths`,
  // parameters 3 and 4 = 2) and starts it on the character.
  void StartEffect(cChara& c, int32_t kind, int32_t param1 = 0, int32_t tenths = 2) {
    cCharaEffectData rec;
    rec.m_nKind = kind;
    rec.m_nParam[0] = tenths;
    rec.m_nParam[1] = param1;
    rec.m_nParam[2] = 8;
    rec.m_nParam[3] = 2;
    rec.m_nParam[4] = 2;
    g_Database.m_vCharaEffect.push_back(rec);
    g_Database.MakeEffectWorkCopies();
    BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
    c.m_Effect.Start(int16_t(g_Database.m_vCharaEffect.size() - 1), 0, 0);
  }

  DDSURFACEDATA filterWork_;
  DDSURFACEDATA* savedWork_ = nullptr;
};

TEST_F(runtime_CharaEffectDraw, BlinkShowsFourFramesAndHidesFour) {
  q4test::WorldFixture w;
  for (int32_t slot : {2, 3, 4, 5}) Sheet(slot, 64, 64);
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  StillPicture(c);
  StartEffect(c, kCharaEffectBlink, 4, 20);
  std::vector<int32_t> shown;
  for (int32_t frame = 0; frame < 16; ++frame) {
    Clear();
    c.DrawWithEffect(&target_, 0);
    shown.push_back(Inked()[0] >= 0 ? 1 : 0);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
  // Held, nothing turns.
  const int32_t phase = c.m_nEffectPhase, visible = c.m_bEffectVisible;
  for (int32_t i = 0; i < 5; ++i) c.DrawWithEffect(&target_, 1);
  EXPECT_EQ(c.m_nEffectPhase, phase);
  EXPECT_EQ(c.m_bEffectVisible, visible);
}

// Each renderer on a 32 x 32 character whose graphic is one colour: where
// the first frame's drawing lands (the inked box, relative to the
// character's screen rectangle) and, for the colour kinds, the colour, with
// the start value v of the row. Kinds outside the table draw as kind 0.
TEST_F(runtime_CharaEffectDraw, EachRendererDrawsWhatItsKindSays) {
  q4test::WorldFixture w;
  for (int32_t slot : {2, 3, 4, 5}) Sheet(slot, 64, 64);
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  StillPicture(c);
  struct Row {
    int32_t kind, v;
    int32_t l, t, r, b;  // the inked box less the screen position
    const char* why;
  };
  const Row rows[] = {
      {0, 0, 0, 0, 31, 31, "plain"},
      {1, 4, -4, -4, 35, 35, "破裂: each quarter pushed 4 dots outward"},
      {2, 3, -3, 0, 34, 31, "分割（横）: strips shifted 3 dots either way"},
      {3, 3, 0, -3, 31, 34, "分割（縦）: strips shifted 3 dots up and down"},
      {11, 40, -4, -4, 35, 35, "拡大: grown by trunc(40 - 32) = 8, drawn 4 dots up and left"},
      {11, 32, 0, 0, 31, 31, "拡大 at 32: unchanged"},
      {11, 26, 3, 3, 28, 28, "拡大 at 26: shrunk by 6"},
      {10, 8, 9, 8, 22, 23, "円: the area of radius 8 about the centre, in bands 2 dots high"},
      {4, 3, -3, 0, 34, 31, "波（横）: rows moved by up to the amplitude 3"},
      {7, 90, 1, 0, 32, 31, "回転A by 90 degrees about the dot (16, 16): one dot on"},
      {9, 4, 4, 0, 27, 31, "回転（奥）: inset by 4 at either side"},
      {15, 4, 0, 0, 31, 31, "モザイク: in place"},
      {8, 90, 1, 0, 32, 31, "回転B by 90 degrees about the dot (16, 16): one dot on"},
      {13, 4, 0, 0, 31, 31, "色変化: in place"},
      {16, 2, 0, 0, 31, 31, "ぼかし: in place"},
      {99, 4, 0, 0, 31, 31, "outside the table: plain"},
      {-3, 4, 0, 0, 31, 31, "outside the table: plain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    StartEffect(c, row.kind, row.v);
    Clear();
    c.DrawWithEffect(&target_, 1);
    const std::vector<int32_t> box = Inked();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0] - c.m_nScreenLeft, row.l);
    EXPECT_EQ(box[1] - c.m_nScreenTop, row.t);
    EXPECT_EQ(box[2] - c.m_nScreenLeft, row.r);
    EXPECT_EQ(box[3] - c.m_nScreenTop, row.b);
    c.RunCharaEffect(0);
  }
  // 破裂 leaves the 2 x 4 dots between the pushed quarters empty.
  StartEffect(c, 1, 4);
  Clear();
  c.DrawWithEffect(&target_, 1);
  EXPECT_EQ(q4test::Pixel(&target_, c.m_nScreenLeft + 16, c.m_nScreenTop + 5), 0u);
  EXPECT_EQ(q4test::Pixel(&target_, c.m_nScreenLeft + 5, c.m_nScreenTop + 5), kInk);
  // 半透明: halfway between the colour and what was there while the visible
  // flag is clear; nothing while it is set.
  StartEffect(c, 14, 0, 20);
  c.m_bEffectVisible = 0;
  D3DClear(&target_, 0x00204060);
  c.DrawWithEffect(&target_, 1);
  EXPECT_EQ(q4test::Pixel(&target_, c.m_nScreenLeft + 5, c.m_nScreenTop + 5) & 0xFFFFFF, 0x706050u);
  c.m_bEffectVisible = 1;
  D3DClear(&target_, 0x00204060);
  c.DrawWithEffect(&target_, 1);
  EXPECT_EQ(q4test::Pixel(&target_, c.m_nScreenLeft + 5, c.m_nScreenTop + 5) & 0xFFFFFF, 0x204060u);
  c.RunCharaEffect(0);
  // A run of 2 tenths ends within its 12 frames and some: the effect clears.
  StartEffect(c, 11, 32);
  int32_t frames = 0;
  while (c.m_Effect.m_nNumber != 0 && frames < 100) {
    c.DrawWithEffect(&target_, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 13);
}

// The graphic's dot (i, j) of its 32 x 32 cell: red 8 i, green 8 j, blue
// `blue` (never the colour key 0).
uint32_t Patterned(int32_t i, int32_t j, uint32_t blue = 0x10) {
  return uint32_t(8 * i) << 16 | uint32_t(8 * j) << 8 | blue;
}
// A 32-bit sheet painted with the pattern in each of its 32 x 32 cells.
void Paint(DDSURFACEDATA* sd, uint32_t blue) {
  DDSURFACEDESC2 desc{};
  void* bits = nullptr;
  ASSERT_TRUE(DDLock(sd, &desc, &bits, 32));
  for (int32_t y = 0; y < sd->nHeight; ++y)
    for (int32_t x = 0; x < sd->nWidth; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * desc.lPitch)[x] =
          Patterned(x % 32, y % 32, blue);
  DDUnlock(sd);
}

// The renderers whose pixels a plain drawing would not give, on a graphic
// whose every dot differs (Patterned; its other side, for 回転（奥）, with
// blue 0x20), worked from the blits' rules. Each probe is a dot relative to
// the character's screen rectangle and the value it must hold (0: nothing
// drawn there).
TEST_F(runtime_CharaEffectDraw, TheRenderersPixelsAreTheirBlitsNotThePlainGraphic) {
  q4test::WorldFixture w;
  for (int32_t slot : {2, 3, 4, 5}) Sheet(slot, 64, 64);
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  StillPicture(c);
  CharaDrawSource source;
  GetCharaDrawSource(c, 0, source);
  ASSERT_NE(source.pSurf, source.pMirror);
  Paint(source.pSurf, 0x10);
  Paint(source.pMirror, 0x20);
  // 色変化 blends toward the working palette's colour 2 (the loaded one differs).
  const PALETTEENTRY savedWork = g_WorkPalette[2];
  g_WorkPalette[2] = PALETTEENTRY{0x80, 0x40, 0xF0, 0};
  struct Probe {
    int32_t dx, dy;
    uint32_t want;
  };
  struct Row {
    int32_t kind, v;
    std::vector<Probe> probes;
    const char* why;
  };
  const Row rows[] = {
      // Columns in strips of 2, moved by trunc(3 sin((22.5 k) x 2 degrees)):
      // 2, 3, 2, 0, -2, -3 for the strips k = 1..6.
      {5, 3,
       {{0, 1, 0}, {0, 2, Patterned(0, 0)}, {2, 2, 0}, {2, 3, Patterned(2, 0)}, {6, -1, 0}, {6, 0, Patterned(6, 0)},
        {8, -2, Patterned(8, 0)}, {8, 0, Patterned(8, 2)}, {10, -3, Patterned(10, 0)}},
       "波（縦）: the columns moved up and down"},
      // r 16, level 12: R = trunc(sqrt(256 + 144)) = 20; at (3, 4) from the
      // centre q = sqrt(400 - 25), offsets trunc(36 / q + 0.5) = 2 and
      // trunc(48 / q + 0.5) = 2; at (-10, 0) trunc(-120 / sqrt(300) + 0.5) = -6.
      {12, 12,
       {{19, 20, Patterned(18, 18)}, {6, 16, Patterned(10, 16)}, {0, 0, 0}, {31, 31, 0}},
       "レンズ: magnified about the centre, the corners outside the disc left"},
      // Two halvings toward (0x80, 0x40, 0xF0): from (0x28, 0x30, 0x10) red
      // 0x54 then 0x6A, green 0x38 then 0x3C, blue 0x80 then 0xB8.
      {13, 2, {{5, 6, 0x6A3CB8}, {0, 0, 0x6030B8}}, "色変化: two halvings toward the colour"},
      // Blocks of 4: the block at columns 4..7, rows 0..3 is the mean of red
      // 8 x (4 + 5 + 6 + 7) / 4 = 44 and green 8 x (0 + 1 + 2 + 3) / 4 = 12.
      {15, 4, {{5, 1, 0x2C0C10}, {7, 3, 0x2C0C10}, {0, 0, 0x0C0C10}, {31, 31, 0xECEC10}},
       "モザイク: each block its mean"},
      // Radius 1: the mean of the 2 x 2 window up and left, inside the cell.
      {16, 1, {{5, 6, 0x242C10}, {0, 0, Patterned(0, 0)}, {0, 6, 0x002C10}},
       "ぼかし: the mean of the window"},
      // Inset 4 from either side, picture A squeezed from 32 to 24 columns.
      {9, 4, {{3, 5, 0}, {4, 5, Patterned(0, 5)}, {16, 5, Patterned(16, 5)}, {28, 5, 0}},
       "回転（奥） at 4: the front, narrowed"},
      // Counter 20, half 16: inset 16 - 4 - 1 = 11 and the other side.
      {9, 20, {{10, 5, 0}, {11, 5, Patterned(0, 5, 0x20)}, {21, 5, 0}}, "回転（奥） at 20: the back, narrower"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    c.m_nEffectPhase = 0;
    StartEffect(c, row.kind, row.v);
    Clear();
    c.DrawWithEffect(&target_, 1);
    for (const Probe& p : row.probes)
      EXPECT_EQ(q4test::Pixel(&target_, c.m_nScreenLeft + p.dx, c.m_nScreenTop + p.dy), p.want)
          << "at (" << p.dx << ", " << p.dy << ")";
    c.m_Effect.m_nNumber = 0;
  }
  g_WorkPalette[2] = savedWork;
}

// At a larger scale 拡大 grows by trunc(v - 32) times the scale: at scale 2
// a value of 36 grows the 64-dot character by 8 (not trunc(4 x 2) of a
// fraction), and a value of 32.9 grows it by nothing.
TEST_F(runtime_CharaEffectDraw, GrowingAtScaleTwoMultipliesTheTruncatedValue) {
  q4test::WorldFixture w;
  for (int32_t slot : {2, 3, 4, 5}) Sheet(slot, 64, 64);
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  StillPicture(c);
  c.SetScale(2, 1, 1);
  ASSERT_EQ(c.m_nWidth, 64);
  // The effect work surface a larger character is drawn into first.
  DDSURFACEDATA work;
  ASSERT_TRUE(DDCreateSurface(&work, 256, 256, 1, 1, 0, 0, 0));
  DDSURFACEDATA* const savedWork = g_pEffWorkSD[0];
  g_pEffWorkSD[0] = &work;
  for (auto [v, grow] : {std::pair{36.0, 8}, std::pair{32.9, 0}, std::pair{33.5, 2}}) {
    SCOPED_TRACE(v);
    StartEffect(c, 11, 36);
    c.m_Effect.m_dCurrent = v;
    Clear();
    c.DrawWithEffect(&target_, 1);
    const std::vector<int32_t> box = Inked();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[2] - box[0] + 1, 64 + grow);
    EXPECT_EQ(box[0], c.m_nScreenLeft - grow / 2);
    c.RunCharaEffect(0);
  }
  g_pEffWorkSD[0] = savedWork;
  DDReleaseSurface(&work);
}

// A character bitmap with its own cells of 2 blocks holds each cell ready at
// scale 2: a character at exactly that scale is copied from the whole
// 64-dot cell as it is, not stretched from a 32-dot part of it. Each cell's
// top-left quarter is one colour and the rest another.
TEST_F(runtime_CharaEffectDraw, APrescaledCellAtTheCharactersScaleIsCopiedAsItIs) {
  q4test::WorldFixture w;
  constexpr uint32_t kCorner = 0x00204060;
  const std::vector<cBmpCharaExcData> saved = g_Database.m_vBmpCharaExc;
  g_Database.m_vBmpCharaExc.resize(2);
  g_Database.m_vBmpCharaExc[1].m_bBigCell = 1;
  g_Database.m_vBmpCharaExc[1].m_nCellBlocks = 2;
  g_CharaExcSurfs.resize(4);
  for (DDSURFACEDATA& sd : g_CharaExcSurfs) {
    ASSERT_TRUE(DDCreateSurface(&sd, 128, 64, 1, 1, 0, 0, 0));
    D3DClear(&sd, kInk);
    D3DFillRect(&sd, 0, 0, 32, 32, kCorner);
  }
  cCharaDef def = w.WalkerDef();
  DefGraphicKind(def) = 4;  // the stage's own character bitmaps
  DefGraphic(def) = 1;
  cStageChara& c = w.AddChara(def, 5, 5);
  StillPicture(c);
  c.SetScale(2, 1, 1);
  ASSERT_EQ(c.m_nWidth, 64);
  Clear();
  c.DrawWithEffect(&target_, 1);
  const int32_t x = c.m_nScreenLeft, y = c.m_nScreenTop;
  EXPECT_EQ(q4test::Pixel(&target_, x + 5, y + 5) & 0xFFFFFF, kCorner);
  EXPECT_EQ(q4test::Pixel(&target_, x + 31, y + 31) & 0xFFFFFF, kCorner);
  EXPECT_EQ(q4test::Pixel(&target_, x + 32, y + 5) & 0xFFFFFF, kInk);
  EXPECT_EQ(q4test::Pixel(&target_, x + 40, y + 40) & 0xFFFFFF, kInk);
  EXPECT_EQ(Inked(), (std::vector<int32_t>{x, y, x + 63, y + 63}));
  for (DDSURFACEDATA& sd : g_CharaExcSurfs) DDReleaseSurface(&sd);
  g_CharaExcSurfs.clear();
  g_Database.m_vBmpCharaExc = saved;
}

// HP gauge of a character: the change of 10 dots shrinks by 1/6 a frame for
// 60 frames, then the bar shows without it until its 120 frames are over.
TEST_F(runtime_CharaEffectDraw, TheGaugeChangeShrinksForSixtyFrames) {
  q4test::WorldFixture w;
  Sheet(49, 128, 256);
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  UpdateScreenRect(c);
  c.m_HPGauge = cGauge{120, -10, -10.0 / 60, 30};
  std::vector<double> change;
  std::vector<int32_t> width;
  for (int32_t frame = 1; frame <= 121; ++frame) {
    Clear();
    c.DrawHPGauge(&target_);
    change.push_back(c.m_HPGauge.dChange);
    const std::vector<int32_t> box = Inked();
    width.push_back(box.size() == 4 ? box[2] - box[0] + 1 : 0);
  }
  const int32_t x = c.m_nScreenLeft + c.m_nWidth / 2 - 25;
  EXPECT_EQ(width[0], 50);  // the background bar
  for (int32_t frame = 1; frame <= 60; ++frame) EXPECT_NEAR(change[size_t(frame - 1)], -10 + frame / 6.0, 1e-9) << frame;
  for (int32_t frame = 61; frame <= 120; ++frame) EXPECT_EQ(change[size_t(frame - 1)], 0) << frame;
  EXPECT_EQ(width[120], 0);  // over: nothing drawn
  EXPECT_EQ(c.m_HPGauge.nTimer, 0);
  // The change segment: after the bar's 30 dots, 10 long at first.
  Clear();
  c.m_HPGauge = cGauge{120, -10, -10.0 / 60, 30};
  D3DClear(&g_SurfaceTable[49], 0);
  D3DFillRect(&g_SurfaceTable[49], 0, 208 + 6, 64, 2, kInk);  // the recovery row only
  c.DrawHPGauge(&target_);
  EXPECT_EQ(Inked(), (std::vector<int32_t>{x + 30, c.m_nScreenTop - 3, x + 39, c.m_nScreenTop - 2}));
}

}  // namespace
