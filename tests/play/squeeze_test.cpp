// The squeeze tests of the playing frame, on a demo stage in process: a hero
// walled in by blocks on every side is squeezed in every update. A change
// of form (flying to walking) by its start flow protects it for the updates
// of the form-change grace: the squeeze test before the body contacts and
// the one after them both let it live, and it dies of the squeeze ("Dead
// SP") only once the grace is over.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/log.h"
#include "demo_project.h"
#include "play/play_scene.h"
#include "platform/msgbox.h"
#include "runtime/flow_run.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace {

TEST(play_Squeeze, AProtectedHeroOutlivesBothSqueezeTests) {
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  q4test::TempDir dir;
  const std::string trace = dir / "trace.txt";
  {
    q4demo::DemoProject project(0, "data\\stg4\\w02-1.stg4_001");
    ASSERT_TRUE(project.ok);
    const int32_t heroIndex = g_Stage.FindHero();
    ASSERT_GE(heroIndex, 0);
    const int16_t hx = g_Stage.vPlacedChara[size_t(heroIndex)].m_x;
    const int16_t hy = g_Stage.vPlacedChara[size_t(heroIndex)].m_y;
    // Solid blocks on the hero's cell and all round it.
    cBlock wall;
    wall.Reset();
    wall.b5 = 1;
    wall.b12 = 1;
    for (int16_t dy = -1; dy <= 1; ++dy)
      for (int16_t dx = -1; dx <= 1; ++dx) {
        wall.m_x = int16_t(hx + dx);
        wall.m_y = int16_t(hy + dy);
        g_Stage.vPlacedBlock.push_back(wall);
      }
    // The hero starts flying; its start flow makes it walk ("飛行" 0).
    DefFlying(g_HeroDef) = 1;
    cFlowCmd walk;
    walk.Reset();
    walk.m_nKind = kCmdStatusOp2;
    walk.m_vParam.assign(size_t(FindCmdKind(false, kCmdStatusOp2)->nParams), 0);
    walk.m_vParam[1] = 3;
    walk.m_bNoWait = 1;
    cFlow start = MakeDefaultFlow();
    start.m_nTrigger = uint8_t(kTrigStageStart);
    start.m_vCmd = {walk};
    g_HeroDef.m_vFlow.push_back(start);

    auto scene = std::make_unique<cGameScene>();
    g_pGameScene = scene.get();
    scene->Enter();
    ASSERT_EQ(scene->m_bFailed, 0);
    cHero* hero = GetHero();
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(DefFlying(hero->m_Def), 0);
    ASSERT_EQ(hero->m_nFormGrace, 2);
    scene->m_nPhase = kPhasePlay;
    SetTraceFile(1, trace.c_str());
    for (int frame = 0; frame < 3 && !hero->m_bDefeated; ++frame) scene->PlayPhase();
    SetTraceFile(0, "");
    EXPECT_EQ(hero->m_bDefeated, 1);
    g_pGameScene = nullptr;
    scene.reset();
  }
  os::SetMessageBoxResponder(nullptr);
  const std::string text = q4test::ReadFile(trace);
  const size_t dead = text.find("Dead ");
  ASSERT_NE(dead, std::string::npos) << text;
  EXPECT_EQ(text.compare(dead, 7, "Dead SP"), 0) << text.substr(dead, 20);
}

}  // namespace
