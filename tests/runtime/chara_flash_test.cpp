// The invincibility flash: GetShownGraphic gives the flash colour only while
// the character is invincible, the drawing layer tints (Direct3D), the rule
// switch of version 287 is on and the definition names a flash colour; and
// the colour reaches the character's drawing, as the highlight colour laid
// on its graphic with the colour's operation.
#include <gtest/gtest.h>

#include <vector>

#include "media/d3d_fixture.h"
#include "media/highlight_colors.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/chara_effect_draw.h"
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

}  // namespace
