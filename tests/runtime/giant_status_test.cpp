// "巨大化" of "ステータスの操作2": the new size is the character's at once,
// in the update the command runs, whichever position rule m_bRule831
// chooses; nothing waits for a scale animation.
#include <gtest/gtest.h>

#include "runtime/stage_chara.h"
#include "flow_fixture.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

TEST(runtime_GiantStatus, TheNewSizeShowsInTheUpdateOfTheCommand) {
  for (int32_t rule831 : {0, 1}) {
    SCOPED_TRACE(rule831);
    q4test::FlowWorld w;
    g_SystemData.m_bRule831 = rule831;
    cFlowCmd giant = Cmd(kCmdStatusOp2);
    giant.m_vParam[0] = 0;  // itself
    giant.m_vParam[1] = 5;  // 巨大化
    giant.m_vParam[2] = 2;
    cStageChara& c = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {giant})}, 5, 5);
    const int32_t w0 = c.m_nJudgeW, h0 = c.m_nJudgeH, width0 = c.m_nWidth;
    ASSERT_EQ(DefScale(c.m_Def), 1);
    w.Update(c);
    EXPECT_EQ(DefScale(c.m_Def), 2);
    EXPECT_EQ(c.m_nJudgeW, 2 * w0);
    EXPECT_EQ(c.m_nJudgeH, 2 * h0);
    EXPECT_EQ(c.m_nWidth, 2 * width0);
    EXPECT_EQ(c.m_rcJudge.right - c.m_rcJudge.left + 1, 2 * w0);
  }
}

}  // namespace
