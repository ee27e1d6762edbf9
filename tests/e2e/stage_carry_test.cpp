// What a stage hands on in the real program, headless, on the demo project
// with frame-keyed input (DirectDraw):
//
// The hero's status across the two parts of the first story stage. Both
// parts carry the hero's status over. In the first part a start flow raises
// the hero's maximum HP to 20 and fills its HP; the way to the goal costs
// it 4 (HP 16). The second part's own hero has a maximum of 10; its start
// flows play user sound 1 (sound 17) when its maximum HP is 20 and user
// sound 3 (sound 19) when its HP is 16, and the HUD shows the gauge at 16 of
// 20. The picture is tests/fixtures/stage_carry_second_dd.png
// (Q4_UPDATE_FIXTURES=1 writes it anew).
//
// The stage's tune across a retry: the hero falls into the spikes of the
// first stage ("Dead 4") and the stage starts again; the tune asked for at
// the first start ("Music 4 1 1": music 1, looping) plays on, no second
// request is made.
//
// Lives carried into the second part: a miss there costs a life, and the
// retry keeps what the miss left (see the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "demo_data_test.h"
#include "demo_player.h"
#include "flow_cmd_builders.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/png.h"
#include "project/database.h"
#include "runtime/status_ops.h"
#include "stage/chara_def_fields.h"
#include "stage/cmd_param_table.h"
#include "stage/cond_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/palette_common.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace {

using q4test::FindAfter;
using q4test::Key;
using q4test::SoundWhenStatus;
using q4test::StartFlow;

constexpr int kDecide = 90;
constexpr int16_t kSpikesIndex = 2;  // the demo's stage-palette index of the spikes
// The first playing frames of the two halves in a story started as below.
constexpr int kFirstHalfFrame = 262, kSecondHalfFrame = 1132;

// The HUD's lives (its face icon and the cells of its six digits, at the
// top right, x 518 to 629) in a picture, colour only; empty when it cannot
// be read.
std::vector<uint32_t> HudLives(const std::filesystem::path& png) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (!os::ReadPngFile(png.string(), pixels, &width, &height) || width < 630 || height < 20) return {};
  std::vector<uint32_t> out;
  for (int y = 0; y < 20; ++y)
    for (int x = 518; x < 630; ++x) out.push_back(pixels[size_t(y * width + x)] & 0xFFFFFFu);
  return out;
}

class e2e_StageCarry : public q4test::DemoDataTest {};

}  // namespace

TEST_F(e2e_StageCarry, TheHerosHpAndAChangedStatusReachTheSecondPart) {
  ChangeStage("w01-1", [](cStage& st) {
    StageCarryOver(st) = 1;
    AddHeroFlows(st, {StartFlow({q4test::SetOwnStatus(3, 20), q4test::SetOwnStatus(1, 20)})});
  });
  ChangeStage("w01-2", [](cStage& st) {
    StageCarryOver(st) = 1;
    AddHeroFlows(st, {SoundWhenStatus(3, 20, 1), SoundWhenStatus(1, 16, 3)});
  });

  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  add(Key(40, kDecide));  // "スタート"
  add(Key(60, kDecide));  // slot 1
  add(q4test::Shifted(q4test::kWayThroughFirstStage, kFirstHalfFrame - q4test::kFirstPlayFrame));
  add(Key(950, kDecide));  // the second half
  add("#" + std::to_string(kSecondHalfFrame + 10) + ":snap:second");
  add("#" + std::to_string(kSecondHalfFrame + 20) + ":close");
  const int status = q4test::RunDemoStage(Dir(), script, nullptr, 90);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"In SetStage bLoadStage = 0", "Out SetStage", "Sound 7", "Sound 14",
                           "In SetStage bLoadStage = 1"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  // The second part's start flows, before its set-up ends.
  const size_t out = FindAfter(trace, "Out SetStage", at);
  ASSERT_NE(out, std::string::npos);
  const std::string setUp = trace.substr(at, out - at);
  EXPECT_NE(setUp.find("Sound 17"), std::string::npos) << setUp;
  EXPECT_NE(setUp.find("Sound 19"), std::string::npos) << setUp;
  EXPECT_EQ(trace.find("Dead "), std::string::npos);

  q4test::ExpectFixturePicture(Dir() / "second.png", "stage_carry_second_dd.png");
}

TEST_F(e2e_StageCarry, TheTunePlaysOnThroughARetry) {
  // The hero over the pit, with spikes at its bottom.
  ChangeStage("w01-1", [](cStage& st) {
    for (cCharaDef& c : st.vPlacedChara)
      if (c.m_nParentKind == PALETTE_STAGE && c.m_nParentIndex == kHeroIndex) c.m_x = 19, c.m_y = 10;
    for (int16_t x = 18; x <= 20; ++x) {
      cBlock spikes = st.vPaletteBlock.at(kSpikesIndex);
      spikes.m_nParentKind = PALETTE_STAGE;
      spikes.m_nParentIndex = kSpikesIndex;
      spikes.m_x = x;
      spikes.m_y = 14;
      st.vPlacedBlock.push_back(spikes);
    }
  });
  const int status = q4test::RunDemoStage(Dir(), "#400:close", "data\\stg4\\w01-1.stg4");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"Music 4 1 1", "Out SetStage", "Dead 4", "In SetStage bLoadStage = 1", "Out SetStage"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 3000);
  }
  EXPECT_EQ(trace.find("Music 4", trace.find("Music 4 1 1") + 1), std::string::npos);
}

// Carried lives across a miss: both parts of the first story stage carry
// the hero's status over, lives among it. The game starts with 5 lives and
// takes the first (4); the first part's 500 points give one back (5), and
// it hands its 5 on. In the second part the hero's own flow runs its HP out
// at once; after each miss the continue choice's first item retries. The
// second part's start flows tell the lives by a sound: 5 user sound 1
// (sound 17), 4 user sound 2 (sound 18), 3 user sound 3 (sound 19).
// Entered, it has 5; each miss costs one, and the retry keeps what the miss
// left. Under the banners of the part's first and second attempts the HUD
// shows 5 lives and 4 (tests/fixtures/stage_carry_lives_first_dd.png and
// stage_carry_lives_retry_dd.png; their lives are compared exactly).
TEST_F(e2e_StageCarry, AMissInAStageThatCarriesLivesCostsALife) {
  ChangeStage("w01-1", [](cStage& st) { StageCarryOver(st) = 1; });
  ChangeStage("w01-2", [](cStage& st) {
    StageCarryOver(st) = 1;
    cFlow out = MakeDefaultFlow();
    out.m_nTrigger = 0;
    out.m_vCmd = {q4test::SetOwnStatus(1, 0)};
    AddHeroFlows(st, {SoundWhenStatus(kSysLives, 5, 1, kWhoseSystem), SoundWhenStatus(kSysLives, 4, 2, kWhoseSystem),
                      SoundWhenStatus(kSysLives, 3, 3, kWhoseSystem), out});
  });

  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  auto at = [](int frame) { return "#" + std::to_string(kSecondHalfFrame + frame); };
  add(Key(40, kDecide));  // "スタート"
  add(Key(60, kDecide));  // slot 1
  add(q4test::Shifted(q4test::kWayThroughFirstStage, kFirstHalfFrame - q4test::kFirstPlayFrame));
  add(Key(950, kDecide));  // the second half
  add(at(-10) + ":snap:first");  // its banner
  add(Key(kSecondHalfFrame + 150, kDecide));  // retry
  add(at(160) + ":snap:retry");
  add(Key(kSecondHalfFrame + 380, kDecide));  // retry again
  add(at(420) + ":close");
  const int status = q4test::RunDemoStage(Dir(), script, nullptr, 90);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The second part's three set-ups, each with the sound of its lives.
  const std::string trace = Trace();
  size_t from = FindAfter(trace, "Sound 14", 0);
  ASSERT_NE(from, std::string::npos) << trace.substr(0, 4000);
  std::vector<std::string> setUps;
  for (int i = 0; i < 3; ++i) {
    const size_t in = FindAfter(trace, "In SetStage bLoadStage = 1", from);
    const size_t out = FindAfter(trace, "Out SetStage", in);
    ASSERT_NE(out, std::string::npos) << "set-up " << i << "\n" << trace.substr(from, 3000);
    setUps.push_back(trace.substr(in, out - in));
    from = out;
  }
  for (const auto& [i, sound] : {std::pair{0, "Sound 17"}, {1, "Sound 18"}, {2, "Sound 19"}}) {
    EXPECT_NE(setUps[size_t(i)].find(sound), std::string::npos) << i << "\n" << setUps[size_t(i)];
    for (const char* other : {"Sound 17", "Sound 18", "Sound 19"}) {
      if (std::string(other) != sound) {
        EXPECT_EQ(setUps[size_t(i)].find(other), std::string::npos) << i;
      }
    }
  }
  q4test::ExpectFixturePicture(Dir() / "first.png", "stage_carry_lives_first_dd.png");
  q4test::ExpectFixturePicture(Dir() / "retry.png", "stage_carry_lives_retry_dd.png");
  const std::vector<uint32_t> first = HudLives(Dir() / "first.png");
  const std::vector<uint32_t> retry = HudLives(Dir() / "retry.png");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(retry.empty());
  EXPECT_NE(first, retry);
  EXPECT_EQ(first, HudLives(q4test::FixturePath("stage_carry_lives_first_dd.png")));
  EXPECT_EQ(retry, HudLives(q4test::FixturePath("stage_carry_lives_retry_dd.png")));
}
