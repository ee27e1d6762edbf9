// The invincibility flash: GetShownGraphic gives the flash colour only while
// the character is invincible, the drawing layer tints (Direct3D), the rule
// switch of version 287 is on and the definition names a flash colour; and
// the colour reaches the character's drawing, as the highlight colour laid
// on its graphic with the colour's operation.
#include <gtest/gtest.h>

#include <vector>

#include "media/d3d_fixture.h"
#include "media/highlight_colors.h"
#include "media/surface.h"
#include "project/database.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/chara_effect_draw.h"
#include "runtime/chara_graphic.h"
#include "stage/chara_def_fields.h"
#include "world_fixture.h"

namespace {

constexpr uint32_t kInk = 0x00C08040;

class runtime_CharaFlash : public q4test::D3DDrawTest {
  q4test::KeepGame keepGame_;

 protected:
  void TearDown() override {
    ReleaseWorkSurfaces();
    for (int32_t slot : made_) DDReleaseSurface(&g_SurfaceTable[slot]);
    made_.clear();
    D3DDrawTest::TearDown();
  }
  // The character effects' work surfaces of the back-end: the one a larger
  // character is drawn into, and the screen-sized one that a flashed or
  // filtered character goes through.
  void WorkSurfaces(bool d3d) {
    ASSERT_TRUE(DDCreateSurface(&plainWork_, d3d ? 256 : 640, d3d ? 256 : 480, 1, 1,
                                d3d ? DTMEMORYTYPE_VIDEO_NORT : 0, 0, 0));
    ASSERT_TRUE(DDCreateSurface(&screenWork_, 640, 480, 1, 1, DTMEMORYTYPE_VIDEO_RT, 0, 0));
    for (int32_t i = 0; i < 3; ++i) savedWork_[i] = g_pEffWorkSD[i];
    g_pEffWorkSD[0] = &plainWork_;
    g_pEffWorkSD[2] = &screenWork_;
    working_ = true;
  }
  // A character effect of `kind` with the parameters 20, v and v + 8, added
  // to the database and started on `c`.
  static void StartEffect(cStageChara& c, int32_t kind, int32_t v) {
    cCharaEffectData rec;
    rec.m_nKind = kind;
    rec.m_nParam[0] = 20;
    rec.m_nParam[1] = v;
    rec.m_nParam[2] = v + 8;
    g_Database.m_vCharaEffect.push_back(rec);
    g_Database.MakeEffectWorkCopies();
    BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
    c.m_Effect.Start(int16_t(g_Database.m_vCharaEffect.size() - 1), 0, 0);
  }
  void ReleaseWorkSurfaces() {
    if (!working_) return;
    for (int32_t i = 0; i < 3; ++i) g_pEffWorkSD[i] = savedWork_[i];
    DDReleaseSurface(&plainWork_);
    DDReleaseSurface(&screenWork_);
    working_ = false;
  }
  void Sheets() {
    for (int32_t slot : {2, 3, 4, 5}) {
      ASSERT_TRUE(DDCreateSurface(&g_SurfaceTable[slot], 64, 64, 1, 1, 0, 0, 0));
      D3DClear(&g_SurfaceTable[slot], 0xFF000000u | kInk);
      made_.push_back(slot);
    }
  }
  std::vector<int32_t> made_;
  DDSURFACEDATA plainWork_, screenWork_;
  DDSURFACEDATA* savedWork_[3] = {};
  bool working_ = false;
};

TEST_F(runtime_CharaFlash, TheFlashColourNeedsEveryCondition) {
  struct Row {
    bool d3d;
    int32_t rule, flash, invincible;
    int32_t on;
  };
  const Row rows[] = {
      {true, 1, 3, 5, 1},  {false, 1, 3, 5, 0},  // DirectDraw does not tint
      {true, 0, 3, 5, 0},                        // the old rule: no flash
      {true, 1, 0, 5, 0},                        // no flash colour named
      {true, 1, 3, 0, 0},                        // not invincible
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "d3d " << row.d3d << " rule " << row.rule << " flash " << row.flash
                                    << " invincible " << row.invincible);
    OpenOn(row.d3d, 32);
    {
      q4test::WorldFixture w;
      g_SystemData.m_bRule287 = row.rule;
      cCharaDef def = q4test::WorldFixture::WalkerDef();
      DefFlashColour(def) = int8_t(row.flash);
      cStageChara& c = w.AddChara(def, 2, 2);
      c.m_nInvincible = row.invincible;
      ShownColour colour;
      c.GetShownGraphic(colour);
      EXPECT_EQ(colour.bOn, row.on);
      if (row.on) {
        EXPECT_EQ(colour.nFlash, row.flash);
      }
    }
    DDEnd();
  }
}

// Highlight colour 3 is (0x20, 0x40, 0x60) with the add operation (7): the
// invincible character's graphic is drawn as its colour plus that one; not
// invincible, as it is.
TEST_F(runtime_CharaFlash, TheFlashColourReachesTheDrawing) {
  Open3D(32);
  Sheets();
  q4test::WorldFixture w;
  g_SystemData.m_bRule287 = 1;
  g_HiliteColors[3] = HiliteColor{0xFF204060u, 7};
  cCharaDef def = q4test::WorldFixture::WalkerDef();
  DefFlashColour(def) = 3;
  cStageChara& c = w.AddChara(def, 2, 2);
  c.m_Anime.SetSteps({{0, 1, 0}, {kAnimeLoop, 0, 0}});
  DDSURFACEDATA* target = &BackBuffer;
  for (auto [invincible, want] : {std::pair{0, kInk}, std::pair{5, 0x00E0C0A0u}}) {
    SCOPED_TRACE(invincible);
    c.m_nInvincible = invincible;
    D3DClear(target, 0xFF000000u);
    c.DrawWithEffect(target, 1);
    EXPECT_EQ(q4test::TexPixel(target, c.m_nScreenLeft + 5, c.m_nScreenTop + 5) & 0xFFFFFF, want);
  }
}

// The flash through the effects whose drawing sets no blend state of its
// own: 回転（奥） (kind 9, the highlight laid on by the spin blit's scaled copy)
// and 半透明 (kind 14, the graphic drawn with its flash into the render-target
// work surface, then half see-through), at scale 1 and 2; and at scale 2 a
// kind drawn from the work surface (拡大 at 32, unchanged in size), whose
// blit from there lays the flash on. Ink 0xC08040 plus 0x204060 is
// 0xE0C0A0; half of it over black, round(v x 127 / 255) per channel, is
// 0x706050 (of the plain ink 0x604020).
TEST_F(runtime_CharaFlash, TheFlashStaysThroughTheSpinAndTheHalfBlendAtAnyScale) {
  Open3D(32);
  Sheets();
  WorkSurfaces(true);
  {
    q4test::WorldFixture w;
    g_SystemData.m_bRule287 = 1;
    g_HiliteColors[3] = HiliteColor{0xFF204060u, 7};
    cCharaDef def = q4test::WorldFixture::WalkerDef();
    DefFlashColour(def) = 3;
    struct Row {
      int32_t kind, v, scale, invincible;
      uint32_t want;
    };
    const Row rows[] = {
        {9, 4, 1, 0, kInk},         {9, 4, 1, 5, 0x00E0C0A0u},  {9, 4, 2, 5, 0x00E0C0A0u},
        {14, 0, 1, 0, 0x00604020u}, {14, 0, 1, 5, 0x00706050u}, {14, 0, 2, 5, 0x00706050u},
        {11, 32, 2, 0, kInk},       {11, 32, 2, 5, 0x00E0C0A0u},
    };
    int32_t col = 2;
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "kind " << row.kind << " scale " << row.scale << " invincible "
                                      << row.invincible);
      cStageChara& c = w.AddChara(def, col, 8);  // one for each row, well inside the screen
      col += 2;
      c.m_Anime.SetSteps({{0, 1, 0}, {kAnimeLoop, 0, 0}});
      c.SetScale(row.scale, 1, 1);
      c.m_nInvincible = row.invincible;
      StartEffect(c, row.kind, row.v);
      c.m_bEffectVisible = 0;
      D3DClear(&BackBuffer, 0xFF000000u);
      c.DrawWithEffect(&BackBuffer, 1);
      ASSERT_GE(c.m_nScreenTop, 0);
      ASSERT_LE(c.m_nScreenLeft + c.m_nWidth, 640);
      EXPECT_EQ(q4test::TexPixel(&BackBuffer, c.m_nScreenLeft + c.m_nWidth / 2, c.m_nScreenTop + 10) & 0xFFFFFF,
                row.want);
      c.m_Effect.m_nNumber = 0;
    }
  }
  ReleaseWorkSurfaces();
}

// The graphic's dot (i, j) of its 32 x 32 cell: red 8 i, green 8 j, blue
// 0x10; the 8 x 8 corner from (24, 24) on is the colour key.
uint32_t Patterned(int32_t i, int32_t j) {
  if (i >= 24 && j >= 24) return 0;
  return uint32_t(8 * i) << 16 | uint32_t(8 * j) << 8 | 0x10;
}

// Paints the 32 x 32 cell at (x, y) of a 32-bit sheet with the pattern, on
// either back-end (under Direct3D opaque, the key alpha 0).
void PaintCell(DDSURFACEDATA* sd, int32_t x, int32_t y) {
  uint8_t* bits;
  size_t pitch;
  DDSURFACEDESC2 desc{};
  if (lpDTCon) {
    bits = sd->lpDT->lpSurface->Bits();
    pitch = size_t(sd->lpDT->lpSurface->Pitch());
  } else {
    void* p = nullptr;
    ASSERT_TRUE(DDLock(sd, &desc, &p, 32));
    bits = static_cast<uint8_t*>(p);
    pitch = size_t(desc.lPitch);
  }
  for (int32_t j = 0; j < 32; ++j)
    for (int32_t i = 0; i < 32; ++i) {
      const uint32_t v = Patterned(i, j);
      reinterpret_cast<uint32_t*>(bits + size_t(y + j) * pitch)[x + i] = v && lpDTCon ? 0xFF000000u | v : v;
    }
  if (!lpDTCon) DDUnlock(sd);
}

// モザイク and ぼかし filter the character into the work surface and copy it
// to the screen; the copy lays the flash on (Direct3D), so an invincible
// character flashes under them as under its plain drawing. Worked by hand
// on the patterned graphic, at scale 1 and at scale 2 (the graphic
// stretched into the work surface first, every dot doubled, the amount
// doubled). Under Direct3D a mosaic block shows its top-left dot, under
// DirectDraw its mean; the blur is the mean of the window up and left of a
// dot, inside the picture. The flash adds (0x20, 0x40, 0x60); DirectDraw
// draws no colour effect. Where the filter leaves the keyed corner, the
// screen (0x102030) shows through, flash or not.
TEST_F(runtime_CharaFlash, TheFlashLiesOnTheMosaicAndTheBlur) {
  struct Probe {
    int32_t dx, dy;
    uint32_t d3d, d3dFlashed, dd;
  };
  struct Row {
    int32_t kind, v, scale;
    std::vector<Probe> probes;
    const char* why;
  };
  constexpr uint32_t kScreen = 0x102030;
  const Row rows[] = {
      // Level 4: the block of columns 4..7, rows 0..3 shows the dot (4, 0)
      // = 0x200010, or the mean of red 8 x (4 + 5 + 6 + 7) / 4 = 0x2C and
      // green 8 x (0 + 1 + 2 + 3) / 4 = 0x0C.
      {15, 4, 1, {{5, 1, 0x200010, 0x404070, 0x2C0C10}, {26, 26, kScreen, kScreen, kScreen}}, "モザイク"},
      // Level 8 over doubled dots: the block of columns 8..15, rows 0..7
      // holds the same dots of the graphic.
      {15, 4, 2, {{10, 3, 0x200010, 0x404070, 0x2C0C10}, {52, 52, kScreen, kScreen, kScreen}}, "モザイク at scale 2"},
      // Radius 1: at (5, 6) the dots (4..5, 5..6): red 8 x 18 / 4 = 0x24,
      // green 8 x 22 / 4 = 0x2C.
      {16, 1, 1, {{5, 6, 0x242C10, 0x446C70, 0x242C10}, {26, 26, kScreen, kScreen, kScreen}}, "ぼかし"},
      // Radius 2 over doubled dots: at (1, 1) the window's columns and rows
      // -1..2 lie inside from 0 on, the graphic's 0, 0, 1: red and green
      // 8 / 3 = 2 (radius 1 would give 0); at (10, 12) the columns 8..11 and
      // rows 10..13 are again the graphic's 4, 4, 5, 5 and 5, 5, 6, 6.
      {16, 1, 2,
       {{1, 1, 0x020210, 0x224270, 0x020210}, {10, 12, 0x242C10, 0x446C70, 0x242C10}, {52, 52, kScreen, kScreen, kScreen}},
       "ぼかし at scale 2"},
  };
  for (bool d3d : {true, false}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    OpenOn(d3d, 32);
    Sheets();
    WorkSurfaces(d3d);
    {
      q4test::WorldFixture w;
      g_SystemData.m_bRule287 = 1;
      g_HiliteColors[3] = HiliteColor{0xFF204060u, 7};
      cCharaDef def = q4test::WorldFixture::WalkerDef();
      DefFlashColour(def) = 3;
      int32_t n = 0;  // one character for each drawing, in two rows
      for (const Row& row : rows) {
        for (int32_t invincible : {0, 5}) {
          SCOPED_TRACE(testing::Message() << row.why << ", invincible " << invincible);
          cStageChara& c = w.AddChara(def, 2 + n % 6 * 3, 3 + n / 6 * 4);
          ++n;
          c.m_Anime.SetSteps({{0, 1, 0}, {kAnimeLoop, 0, 0}});
          c.SetScale(row.scale, 1, 1);
          c.m_nInvincible = invincible;
          CharaDrawSource source;
          GetCharaDrawSource(c, 0, source);
          ASSERT_NE(source.pSurf, nullptr);
          ASSERT_EQ(source.bPrescaled, 0);
          PaintCell(source.pSurf, source.x, source.y);
          StartEffect(c, row.kind, row.v);
          D3DClear(&BackBuffer, 0xFF000000u | kScreen);
          c.DrawWithEffect(&BackBuffer, 1);
          ASSERT_GE(c.m_nScreenTop, 0);
          ASSERT_LE(c.m_nScreenLeft + c.m_nWidth, 640);
          for (const Probe& p : row.probes) {
            const uint32_t got = (d3d ? q4test::TexPixel(&BackBuffer, c.m_nScreenLeft + p.dx, c.m_nScreenTop + p.dy)
                                      : q4test::Pixel(&BackBuffer, c.m_nScreenLeft + p.dx, c.m_nScreenTop + p.dy)) &
                                 0xFFFFFF;
            EXPECT_EQ(got, !d3d ? p.dd : invincible ? p.d3dFlashed : p.d3d) << "at (" << p.dx << ", " << p.dy << ")";
          }
          c.m_Effect.m_nNumber = 0;
        }
      }
    }
    ReleaseWorkSurfaces();
    for (int32_t slot : made_) DDReleaseSurface(&g_SurfaceTable[slot]);
    made_.clear();
    DDEnd();
  }
}

}  // namespace
