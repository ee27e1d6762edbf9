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
    for (int32_t slot : made_) DDReleaseSurface(&g_SurfaceTable[slot]);
    made_.clear();
    D3DDrawTest::TearDown();
  }
  void Sheets() {
    for (int32_t slot : {2, 3, 4, 5}) {
      ASSERT_TRUE(DDCreateSurface(&g_SurfaceTable[slot], 64, 64, 1, 1, 0, 0, 0));
      D3DClear(&g_SurfaceTable[slot], 0xFF000000u | kInk);
      made_.push_back(slot);
    }
  }
  std::vector<int32_t> made_;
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
  // The two work surfaces of the character effects under Direct3D.
  DDSURFACEDATA plainWork, targetWork;
  ASSERT_TRUE(DDCreateSurface(&plainWork, 256, 256, 1, 1, DTMEMORYTYPE_VIDEO_NORT, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&targetWork, 640, 480, 1, 1, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  DDSURFACEDATA* const saved[3] = {g_pEffWorkSD[0], g_pEffWorkSD[1], g_pEffWorkSD[2]};
  g_pEffWorkSD[0] = &plainWork;
  g_pEffWorkSD[2] = &targetWork;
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
      cCharaEffectData rec;
      rec.m_nKind = row.kind;
      rec.m_nParam[0] = 20;
      rec.m_nParam[1] = row.v;
      rec.m_nParam[2] = row.v + 8;
      g_Database.m_vCharaEffect.push_back(rec);
      g_Database.MakeEffectWorkCopies();
      BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
      c.m_Effect.Start(int16_t(g_Database.m_vCharaEffect.size() - 1), 0, 0);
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
  for (int32_t i = 0; i < 3; ++i) g_pEffWorkSD[i] = saved[i];
  DDReleaseSurface(&plainWork);
  DDReleaseSurface(&targetWork);
}

}  // namespace
