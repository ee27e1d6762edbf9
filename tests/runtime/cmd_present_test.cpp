// The presentation commands on the software drawing layer: messages replaced
// and erased by id, timed messages, pictures, effect displays, the
// background layers, sounds and music. The holds they start run on the play
// scene's pause thread, tested with the play scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/draw_fixture.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/cmd_present.h"
#include "flow_fixture.h"
#include "runtime/hold.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

class runtime_PresentCmd : public q4test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Open(32);
    // A fixed-width message font: a window is 8 dots a character + 2 wide.
    font_.m_nSpacing = g_Font[1].m_nSpacing;
    font_.m_nPitch = g_Font[1].m_nPitch;
    g_Font[1].m_nSpacing = 8;
    g_Font[1].m_nPitch = 16;
  }
  void TearDown() override {
    g_Font[1].m_nSpacing = font_.m_nSpacing;
    g_Font[1].m_nPitch = font_.m_nPitch;
    ClearPlayDisplays();
    DrawTest::TearDown();
  }
  static cFlowCmd Message(const char* text, std::vector<std::pair<int, int>> params = {}) {
    cFlowCmd cmd = Cmd(kCmdMessage);
    cmd.m_strLabel = text;
    for (auto [i, v] : params) cmd.m_vParam[size_t(i)] = v;
    return cmd;
  }
  struct {
    int32_t m_nSpacing = 0, m_nPitch = 0;
  } font_;
};

// Without the play scene nothing holds; the wait still ends its update, and
// the flow's next command starts on the next one. (The hold itself, with
// the real pause thread, is the play scene's test.)
TEST_F(runtime_PresentCmd, AGameWaitEndsItsUpdateAndTheNextCommandStartsOnTheNext) {
  q4test::FlowWorld w;
  cFlowCmd wait = Cmd(kCmdGameWait);
  wait.m_vParam[0] = 5;
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {wait, Cmd(kCmdTurn)})}, 5, 5);
  w.RecordExecutors({kCmdGameWait});
  w.Update(c);
  EXPECT_FALSE(IsGameHeld());
  EXPECT_TRUE(w.log.empty());
  w.Update(c);
  EXPECT_EQ(w.log, (std::vector<q4test::ExecRecord>{{kCmdTurn, 2}}));
  EXPECT_TRUE(g_MessageList.empty());
  EXPECT_TRUE(Off_Msg.empty());
  EXPECT_TRUE(g_MsgDescs.empty());
}

TEST_F(runtime_PresentCmd, TimedMessagesAndParameterSeventeen) {
  q4test::FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  ExecMessage(c, Message("A", {{6, 2}, {7, 50}, {17, 1}}), 0);
  ExecMessage(c, Message("B", {{6, 2}, {7, 50}}), 0);
  ASSERT_EQ(g_MessageList.size(), 2u);
  EXPECT_EQ(g_MessageList.front().m_nTime, 1);
  EXPECT_EQ(g_MessageList.back().m_nTime, 300);
}

// Rows: the message list before (ids with the replace switch), the command's
// switches and id, its text → the texts after, and whether the surface of
// the message in that place was kept.
TEST_F(runtime_PresentCmd, MessagesReplacedAndErasedById) {
  struct Row {
    const char* name;
    int32_t replace, id, erase;
    const char* text;
    std::vector<std::string> after;
    bool sameSurface;  // the second place keeps its surface
  };
  const Row rows[] = {
      {"erase, unknown id: nothing", 1, 9, 1, "x", {"aa", "bb", "cc"}, true},
      {"erase, matching id: removed", 1, 7, 1, "x", {"aa", "cc"}, false},
      {"replace, same size: in place", 1, 7, 0, "zz", {"aa", "zz", "cc"}, true},
      {"replace, other size: same place", 1, 7, 0, "zzzz", {"aa", "zzzz", "cc"}, false},
      {"replace, unknown id: appended", 1, 9, 0, "zz", {"aa", "bb", "cc", "zz"}, true},
      {"erase without the switch: nothing", 0, 7, 1, "x", {"aa", "bb", "cc"}, true},
      {"no switch: appended", 0, 7, 0, "zz", {"aa", "bb", "cc", "zz"}, true},
  };
  q4test::FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearPlayDisplays();
    ExecMessage(c, Message("aa", {{12, 1}, {13, 6}}), 0);
    ExecMessage(c, Message("bb", {{12, 1}, {13, 7}}), 0);
    ExecMessage(c, Message("cc", {{12, 1}, {13, 8}}), 0);
    const DDSURFACEDATA* second = std::next(g_MessageList.begin())->m_pSurface;
    const int32_t secondId = std::next(g_MessageList.begin())->m_nId;
    ExecMessage(c, Message(row.text, {{12, row.replace}, {13, row.id}, {15, row.erase}}), 0);
    std::vector<std::string> texts;
    for (const cMessage& m : g_MessageList) texts.push_back(m.m_strText);
    EXPECT_EQ(texts, row.after);
    EXPECT_EQ(Off_Msg.size(), g_MessageList.size());
    if (g_MessageList.size() >= 2) {
      const cMessage& now = *std::next(g_MessageList.begin());
      EXPECT_EQ(now.m_pSurface == second, row.sameSurface);
      if (row.replace && !row.erase && row.id == 7) {
        EXPECT_NE(now.m_nId, secondId);
      }
    }
    for (const cMessage& m : g_MessageList) EXPECT_NE(m.m_pSurface, nullptr);
  }
}

TEST_F(runtime_PresentCmd, BackgroundLayersShowHideAndToggle) {
  q4test::FlowWorld w;
  g_Stage.vBackLayer.assign(8, cBackLayer{});
  for (cBackLayer& l : g_Stage.vBackLayer) l.Reset();
  cFlowCmd cmd = Cmd(kCmdChangeBack);
  const auto run = [&](int32_t layer, int32_t op) {
    cmd.m_vParam = {layer, op};
    ExecChangeBack(cmd);
    std::vector<int32_t> on;
    for (const cBackLayer& l : g_Stage.vBackLayer) on.push_back(l.l1);
    return on;
  };
  const std::vector<int32_t> all(8, 1);
  EXPECT_EQ(run(0, 1), all);
  EXPECT_EQ(run(9, 1), all);
  std::vector<int32_t> third = all;
  third[2] = 0;
  EXPECT_EQ(run(3, 2), third);
  EXPECT_EQ(run(3, 2), all);
  EXPECT_EQ(run(8, 1)[7], 0);
  EXPECT_EQ(run(8, 0)[7], 1);
}

TEST_F(runtime_PresentCmd, SoundsAndMusicAreCheckedAndAskedOnlyOnScreen) {
  q4test::FlowWorld w;
  g_Database.m_vSound.assign(5, cSoundData{});
  g_Database.m_vBgm.assign(3, cBgmData{});
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  cFlowCmd se = Cmd(kCmdPlaySE);
  se.m_vParam[0] = 3;
  se.m_bOnScreenSound = 1;
  c.m_bOnScreen = 0;
  ExecPlaySE(c, se);
  EXPECT_TRUE(w.requests.sounds.empty());
  c.m_bOnScreen = 1;
  ExecPlaySE(c, se);
  for (int32_t bad : {0, 5, -1}) {
    se.m_vParam[0] = bad;
    ExecPlaySE(c, se);
  }
  EXPECT_EQ(w.requests.sounds, std::vector<int32_t>{19});

  cFlowCmd bgm = Cmd(kCmdPlayBgm);
  for (int32_t music : {2, 0, 3, -4}) {
    bgm.m_vParam = {music, 1};
    ExecPlayBgm(bgm);
  }
  EXPECT_EQ(w.requests.bgm, (std::vector<std::vector<int32_t>>{{2, 1}, {0, 1}}));
  g_Database.m_vSound.clear();
  g_Database.m_vBgm.clear();
}

// Without the wait the display stays; number 0 clears the displays, and
// makes none.
TEST_F(runtime_PresentCmd, EffectNumberZeroClearsTheDisplays) {
  q4test::FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  cFlowCmd cmd = Cmd(kCmdRunEffect);
  cmd.m_vParam = {1, 0, 0, 0, 0, 0, 100, 0};
  ExecRunEffect(c, cmd);
  EXPECT_EQ(g_EffectList.size(), 1u);
  cmd.m_vParam[0] = 0;
  ExecRunEffect(c, cmd);
  EXPECT_TRUE(g_EffectList.empty());
}

// The anchor of an effect display (16 x 16, at scale 1): the screen centre,
// this character's centre, a screen block and a stage block, plus offsets.
TEST_F(runtime_PresentCmd, EffectPlacementByAnchor) {
  q4test::FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 5, 5);
  const double sx = g_ObjAxisX.dScroll, sy = g_ObjAxisY.dScroll;
  const double cx = c.m_rcJudge.left + c.m_nJudgeW / 2.0, cy = c.m_rcJudge.top + c.m_nJudgeH / 2.0;
  struct Row {
    int32_t anchor;
    double x, y;
  };
  const Row rows[] = {
      {0, sx + 320 - 8 + 3, sy + 240 - 8 - 2},
      {1, cx - 8 + 3, cy - 8 - 2},
      {3, sx + 64 + 3, sy + 96 - 2},
      {4, (10 + 2) * 32 + 3, (10 + 3) * 32 - 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.anchor);
    g_EffectList.clear();
    cFlowCmd cmd = Cmd(kCmdRunEffect);
    cmd.m_vParam = {1, row.anchor, 2, 3, 3, -2, 100, 0};
    ExecRunEffect(c, cmd);
    ASSERT_EQ(g_EffectList.size(), 1u);
    EXPECT_DOUBLE_EQ(g_EffectList.front().m_dX, row.x);
    EXPECT_DOUBLE_EQ(g_EffectList.front().m_dY, row.y);
  }
  g_EffectList.clear();
}

// "画面の色を変更" with (red, green, blue, percent, time in tenths, restore).
cFlowCmd ScreenColour(int32_t r, int32_t g, int32_t b, int32_t percent, int32_t tenths, int32_t restore) {
  cFlowCmd cmd = Cmd(kCmdScreenColor);
  EXPECT_EQ(cmd.m_vParam.size(), 8u);
  cmd.m_vParam = {r, g, b, percent, 0, tenths, restore, 0};
  return cmd;
}

struct Shown {
  int32_t r, g, b, alpha;
  bool operator==(const Shown&) const = default;
};
Shown Current() { return {g_ScreenColour.nRed, g_ScreenColour.nGreen, g_ScreenColour.nBlue, g_ScreenColour.nAlpha}; }
void Frames(int32_t n) {
  for (int32_t i = 0; i < n; ++i) StepScreenColour(0);
}

// The command through a flow and its real executor: while the drawing
// layer's alternative-surface switch is on it changes nothing; off, it sets
// the colour going.
TEST_F(runtime_PresentCmd, TheScreenColourIsIgnoredUnderTheAlternativeSurfaceSwitch) {
  for (int32_t alternative : {1, 0}) {
    SCOPED_TRACE(alternative);
    ClearPlayDisplays();
    q4test::FlowWorld w;
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {ScreenColour(255, 0, 0, 100, 0, 0)})}, 5, 5);
    g_nIconPair = alternative;
    w.Update(c);
    g_nIconPair = 0;
    Frames(1);
    EXPECT_EQ(g_ScreenColour.bActive, alternative ? 0 : 1);
    EXPECT_EQ(Current(), alternative ? (Shown{0, 0, 0, 255}) : (Shown{255, 0, 0, 0}));
  }
}

// Red at 100 % over 10 tenths (60 frames); half way through, a command with
// the restore switch (its own colour green at 50 % is not used) goes on to
// the red that was asked for, over its own 5 tenths, from the half-red of
// the moment: (127, 0, 0) with the transparency 255 - 255 x 30 / 60 = 128.
// Then, with the restore switch again, the red asked for last stays.
TEST_F(runtime_PresentCmd, TheRestoreSwitchBringsBackTheColourAskedForEvenMidway) {
  q4test::FlowWorld w;
  cStageChara& first = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {ScreenColour(255, 0, 0, 100, 10, 0)})}, 5, 5);
  cStageChara& second = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {ScreenColour(0, 255, 0, 50, 5, 1)})}, 7, 5);
  w.Update(first);
  Frames(30);
  EXPECT_EQ(Current(), (Shown{127, 0, 0, 128}));
  w.Update(second);
  EXPECT_EQ(g_ScreenColour.nFrames, 30);
  Frames(15);  // half of 30: 127 + 128 x 15 / 30, 128 - 128 x 15 / 30
  EXPECT_EQ(Current(), (Shown{191, 0, 0, 64}));
  Frames(15);
  EXPECT_EQ(Current(), (Shown{255, 0, 0, 0}));
  Frames(10);
  EXPECT_EQ(Current(), (Shown{255, 0, 0, 0}));
  // A restore with nothing under way keeps the red asked for.
  ChangeScreenColor({0, 0, 255, 100, 0, 0, 1, 0});
  Frames(1);
  EXPECT_EQ(Current(), (Shown{255, 0, 0, 0}));
  // Held, a change under way does not move.
  ChangeScreenColor({0, 0, 255, 100, 0, 1, 0, 0});
  StepScreenColour(1);
  StepScreenColour(1);
  EXPECT_EQ(Current(), (Shown{255, 0, 0, 0}));
}

}  // namespace
