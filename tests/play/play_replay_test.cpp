// Determinism in process: 600 frames of scripted input on the demo stage
// whose flows throw dice (a random stage variable every half second), then
// the recorded attempt played back from g_Replay1: every playing frame's
// digest is the same, and so is the frame drawn last. The same for a stage
// entered with a hero whose fixed facing was carried over, played back from
// the replay file saved of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/state_digest.h"
#include "demo_project.h"
#include "flow_cmd_builders.h"
#include "media/input.h"
#include "play/play_scene.h"
#include "play/replay.h"
#include "play/story_progress.h"
#include "platform/msgbox.h"
#include "runtime/hero.h"
#include "runtime/play_state.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"

namespace {

constexpr int kFrames = 600;

// The input of frame f (1-based): walks right, jumps now and then, walks
// back left for a while.
void ScriptedInput(int f, cInputRec& rec) {
  rec.m_wDir = (f > 40 && f < 300) ? 2 : (f >= 340 && f < 420) ? 1 : 0;
  rec.m_wButton = (f % 90 > 60 && f % 90 < 75) ? 1 : 0;
}

// The back buffer's pixels (32 bits) as a hash.
uint64_t BackBufferHash() {
  cStateDigest d;
  os::DirectDrawSurface* s = BackBuffer.lpDDData->lpSurface;
  for (int y = 0; y < 480; ++y) d.AddBytes(s->Bits() + size_t(y) * s->Pitch(), 640 * 4);
  return d.Value();
}

struct Played {
  std::vector<uint64_t> digests;
  uint64_t picture = 0;
};

// Plays kFrames playing frames; live input from the script unless the scene
// plays a replay back.
Played Play(cGameScene& scene, bool live) {
  Played run;
  for (int f = 1; f <= kFrames; ++f) {
    if (live) ScriptedInput(f, g_InputRecs[0]);
    scene.m_bPlayedFrame = 0;
    scene.PlayPhase();
    EXPECT_EQ(scene.m_nPhase, kPhasePlay) << "frame " << f;
    if (scene.m_nPhase != kPhasePlay) break;
    cStateDigest d;
    if (scene.DigestPlayState(d)) run.digests.push_back(d.Value());
  }
  run.picture = BackBufferHash();
  return run;
}

TEST(play_ReplayPlayback, RepeatsEveryFrame) {
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  {
    q4demo::DemoProject project(0, "data\\stg4\\w02-1.stg4_001");
    ASSERT_TRUE(project.ok);
    ASSERT_EQ(g_SystemData.m_bReplay, 1);
    auto scene = std::make_unique<cGameScene>();
    g_pGameScene = scene.get();
    scene->Enter();
    ASSERT_EQ(scene->m_bFailed, 0);
    scene->m_nPhase = kPhasePlay;
    const Played recorded = Play(*scene, true);
    ASSERT_EQ(recorded.digests.size(), size_t(kFrames));
    // The dice were thrown, and not always the same.
    EXPECT_NE(g_PlayState.m_vStageVar.at(7), 0);

    // Playback: the attempt again from its start, with the recording's seed.
    g_SceneMgr.m_nStartMode = kStartReplay;
    g_SceneMgr.m_nPlayMode = kPlayReplay;
    scene->SetStage(0, 1);
    scene->m_nPhase = kPhasePlay;
    const Played played = Play(*scene, false);
    EXPECT_EQ(played.digests, recorded.digests);
    EXPECT_EQ(played.picture, recorded.picture);
    g_pGameScene = nullptr;
    scene.reset();
    g_SceneMgr.m_nStartMode = 0;
    g_SceneMgr.m_nPlayMode = 0;
  }
  os::SetMessageBoxResponder(nullptr);
}

// The stage entered with the hero's fixed facing carried over from the
// stage before (carry-over index 20). A flow of the hero counts in stage
// variable 3 the updates it faces left, so that the facing shows in every
// frame's digest. Live, the hero walks right and back left without turning:
// the count stays 0. The attempt is saved to a replay file and played back
// from it, as the replay entry of the title does: the stage and the game
// state come from the file, and every digest and the last frame repeat.
TEST(play_ReplayPlayback, ACarriedFixedFacingPlaysBackTheSame) {
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  {
    q4demo::DemoProject project(0, "data\\stg4\\w02-1.stg4_001");
    ASSERT_TRUE(project.ok);
    ASSERT_EQ(g_SystemData.m_bReplay, 1);
    g_SystemData.m_vCarryOver.assign(kCarryOverCount, 0);
    g_SystemData.m_vCarryOver[20] = 1;
    StageCarryOver(g_StageOrg) = 1;
    g_StoryData.Reset();
    cCharaDef kept = g_HeroDef;
    DefFixedFacing(kept) = 1;
    SaveCarryOverStatus(g_StoryData, 0, kept, CarryOverValues{});
    cCond facingLeft;
    CondKind(facingLeft) = 6;
    CondSubject(facingLeft) = 0;
    CondWhich(facingLeft) = 0;
    cFlow count = MakeDefaultFlow();
    count.m_nTrigger = uint8_t(kTrigAlways);
    count.m_vCond = {facingLeft};
    count.m_vCmd = {q4test::CommandWith(22, {{0, 1}, {1, 1}, {2, 3}, {5, 1}, {6, 0}, {7, 1}})};
    g_HeroDef.m_vFlow.push_back(count);

    auto scene = std::make_unique<cGameScene>();
    g_pGameScene = scene.get();
    scene->Enter();
    ASSERT_EQ(scene->m_bFailed, 0);
    ASSERT_NE(GetHero(), nullptr);
    EXPECT_EQ(DefFixedFacing(GetHero()->m_Def), 1);
    scene->m_nPhase = kPhasePlay;
    const Played recorded = Play(*scene, true);
    ASSERT_EQ(recorded.digests.size(), size_t(kFrames));
    EXPECT_EQ(GetHero()->m_nFacing, 1);
    EXPECT_EQ(g_PlayState.m_vStageVar.at(3), 0);

    const char* path = "carried_facing.rpl4_833";
    ASSERT_EQ(SaveReplayFile(g_Replay1, path, g_Stage, g_StageOrg, g_StorySnap1), 1);
    // Nothing of the attempt is left but the file.
    g_StoryData.Reset();
    g_Replay1.ClearFrames();
    g_StageFilePath = path;
    g_SceneMgr.m_nStartMode = kStartReplay;
    g_SceneMgr.m_nPlayMode = kPlayReplay;
    scene->SetStage(1, 1);
    ASSERT_EQ(scene->m_bFailed, 0);
    EXPECT_EQ(DefFixedFacing(GetHero()->m_Def), 1);
    scene->m_nPhase = kPhasePlay;
    const Played played = Play(*scene, false);
    EXPECT_EQ(played.digests, recorded.digests);
    EXPECT_EQ(played.picture, recorded.picture);
    std::filesystem::remove(path);
    g_pGameScene = nullptr;
    scene.reset();
  }
  os::SetMessageBoxResponder(nullptr);
}

}  // namespace
