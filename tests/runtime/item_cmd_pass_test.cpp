// One pass over a taken item's commands on the hero: the item-message word
// (an item's second message shows at once, held) and the arrangements,
// which change the item's own commands. On the software drawing layer, for
// the message windows.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "media/draw_fixture.h"
#include "runtime/hero.h"
#include "runtime/message.h"
#include "runtime/play_displays.h"
#include "stage/flow_cmd_kinds.h"
#include "flow_fixture.h"

namespace {

// An item command of item kind `kind` with its parameter count.
cFlowCmd ItemCmd(int32_t kind) {
  cFlowCmd cmd;
  cmd.Reset();
  cmd.m_bItemCmd = 1;
  cmd.m_nKind = uint8_t(kind);
  cmd.m_vParam.assign(size_t(FindCmdKind(true, kind)->nParams), 0);
  return cmd;
}

constexpr int32_t kItemMessage = 4;
constexpr int32_t kItemChangeGraphic = 11;
constexpr int32_t kItemArrange = 23;

class runtime_ItemCmdPass : public q4test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Open(32);
  }
  void TearDown() override {
    ClearPlayDisplays();
    DrawTest::TearDown();
  }
};

// Two messages of one item, neither waiting: the first grows in (the word
// is 0 at the start of the pass), the second shows at once (the word is 1).
// The next pass starts with the word 0 again.
TEST_F(runtime_ItemCmdPass, AnItemsSecondMessageShowsHeld) {
  q4test::FlowWorld w;
  cHero& hero = w.AddHero(w.HeroDef(), 4, 4);
  cFlowCmd first = ItemCmd(kItemMessage), second = ItemCmd(kItemMessage);
  first.m_strLabel = "one";
  second.m_strLabel = "two";
  cItem item;
  item.m_vItemCmd = {first, second};
  EXPECT_EQ(hero.RunItemCmds(item), 0);
  ASSERT_EQ(g_MessageList.size(), 2u);
  EXPECT_EQ(g_MessageList.front().m_strText, "one");
  EXPECT_EQ(g_MessageList.front().m_bGrowIn, 1);
  EXPECT_EQ(g_MessageList.back().m_strText, "two");
  EXPECT_EQ(g_MessageList.back().m_bGrowIn, 0);

  cItem again;
  again.m_vItemCmd = {first};
  EXPECT_EQ(hero.RunItemCmds(again), 0);
  ASSERT_EQ(g_MessageList.size(), 3u);
  EXPECT_EQ(g_MessageList.back().m_bGrowIn, 1);
}

// An arrangement adds stage variable 5 (2) to the graphic of the item's next
// command. The item's own command takes the change: taken twice, the
// graphic is 5 + 2, then 7 + 2; the item keeps 9.
TEST_F(runtime_ItemCmdPass, ArrangementsChangeTheItemsOwnCommand) {
  q4test::FlowWorld w;
  cHero& hero = w.AddHero(w.HeroDef(), 4, 4);
  g_PlayState.m_vStageVar.at(5) = 2;
  cFlowCmd arrange = ItemCmd(kItemArrange);
  arrange.m_vParam = {kCmdChangeGraphic, 0, 1, 1, 5};  // kind, row (graphic), add, stage variable, 5
  cFlowCmd graphic = ItemCmd(kItemChangeGraphic);
  graphic.m_vParam[1] = 5;
  cItem item;
  item.m_vItemCmd = {arrange, graphic};

  EXPECT_EQ(hero.RunItemCmds(item), 0);
  EXPECT_EQ(hero.m_nGraphic, 7);
  EXPECT_EQ(hero.RunItemCmds(item), 0);
  EXPECT_EQ(hero.m_nGraphic, 9);
  EXPECT_EQ(item.m_vItemCmd[1].m_vParam[1], 9);
  EXPECT_EQ(item.m_vItemCmd[0].m_vParam, arrange.m_vParam);  // the arrangement itself is not changed
  EXPECT_TRUE(hero.m_vItemCmdChanges.empty());
}

}  // namespace
