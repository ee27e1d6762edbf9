// What the flows show, through the play scene's own frame drawing on the demo
// stage, on both back-ends: the guide's framed message and logo picture made
// by its real flow, shown for their three seconds and then gone; a refreshed
// message following the coin count on the stage's frame count; held draws
// that advance and remove nothing; and the pause thread drawing a waiting
// message, the extra-life mark and a taken item's message while it holds
// the game; and the screen colour laid over the finished frame, at each
// depth that draws it with pixels. The pixels are read back from the back
// buffer the frame drew.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/thread.h"
#include "demo_project.h"
#include "media/d3d_fixture.h"
#include "media/draw_fixture.h"
#include "media/input.h"
#include "play/play_scene.h"
#include "platform/msgbox.h"
#include "runtime/cmd_present.h"
#include "runtime/hold.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/running_item.h"
#include "stage/chara_def_fields.h"

namespace {

// One pixel of a surface as stored, on either back-end.
uint32_t At(DDSURFACEDATA* sd, int x, int y) {
  return lpDTCon ? q4test::TexPixel(sd, x, y) : q4test::Pixel(sd, x, y);
}

// Whether a source pixel is left out of the comparison: under Direct3D a
// texel that is not opaque (keyed out, or blended at the edge of a letter),
// under DirectDraw the surface's own colour key.
bool Keyed(DDSURFACEDATA* sd, uint32_t v) {
  if (lpDTCon) return (v >> 24) != 0xFF;
  DDCOLORKEY key{};
  if (sd->lpDDData->lpSurface->GetColorKey(DDCKEY_SRCBLT, &key) != 0) return false;
  return v == key.dwColorSpaceLowValue;
}

// Of the pixels that `pic` (from (sx, sy), w x h) shows, how many the back
// buffer has at (x, y); the columns from `stopX` on are left out (the time
// display is drawn over them). -1 when the picture shows none there.
double Shown(DDSURFACEDATA* pic, int sx, int sy, int w, int h, int x, int y, int stopX = 640) {
  int shown = 0, same = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int bx = x + i, by = y + j;
      if (bx < 0 || by < 0 || bx >= stopX || by >= 480) continue;
      const uint32_t v = At(pic, sx + i, sy + j);
      if (Keyed(pic, v)) continue;
      ++shown;
      same += (At(&BackBuffer, bx, by) & 0xFFFFFF) == (v & 0xFFFFFF);
    }
  return shown == 0 ? -1 : double(same) / shown;
}

// The pause thread's frame steps: the decide button pressed on one poll,
// and a look at each frame it presents.
class WatchingSteps : public cFrameSteps {
 public:
  void UpdateInput() override {
    ++polled;
    if (!g_InputRecs.empty()) g_InputRecs[0].m_wButton = polled == decideAt ? 1 : 0;
  }
  void PresentFrame() override {
    ++presented;
    if (onPresent) onPresent();
  }
  void SendToMainWindow(UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_USER + 5) sounds.push_back(int32_t(wParam));
  }
  int32_t decideAt = 0;
  int32_t polled = 0;
  std::vector<int32_t> sounds;  // system sounds asked for
  std::atomic<int32_t> presented{0};
  std::function<void()> onPresent;
};

cFlowCmd Command(int32_t kind, std::vector<std::pair<int, int>> params, const char* text = "") {
  cFlowCmd cmd;
  cmd.m_nKind = uint8_t(kind);
  cmd.m_vParam.assign(20, 0);
  cmd.m_strLabel = text;
  for (auto [i, v] : params) cmd.m_vParam[size_t(i)] = v;
  return cmd;
}

// (back-end: 1 Direct3D, 0 DirectDraw; colour depth)
using Mode = std::pair<int, int>;

class play_FrameDisplays : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    project_ = std::make_unique<q4demo::DemoProject>(GetParam().first, "data\\stg4\\w02-1.stg4_001",
                                                     GetParam().second);
    ASSERT_TRUE(project_->ok);
    scene_ = std::make_unique<cGameScene>();
    g_pGameScene = scene_.get();
    scene_->Enter();
    ASSERT_EQ(scene_->m_bFailed, 0);
    scene_->m_nPhase = kPhasePlay;
    old_ = SetFrameSteps(&steps_);
    g_bActive = 1;
  }
  void TearDown() override {
    SetFrameSteps(old_);
    g_pGameScene = nullptr;
    scene_.reset();
    project_.reset();
    os::SetMessageBoxResponder(nullptr);
  }
  // One playing frame with no key down.
  void Play() {
    g_InputRecs[0].m_wDir = 0;
    g_InputRecs[0].m_wButton = 0;
    scene_->PlayPhase();
    ASSERT_EQ(scene_->m_nPhase, kPhasePlay);
  }
  // Plays until the guide's message and logo are up and nothing moves the
  // picture: no screen shake this frame or the one before, no explosion.
  void PlayUntilCalm() {
    bool stillBefore = false;
    for (int f = 1; f <= 170; ++f) {
      Play();
      const bool still = g_ScrEffect.m_nNumber == 0;
      if (still && stillBefore && g_EffectList.empty() && GuideMessage() && Logo()) return;
      stillBefore = still;
    }
    FAIL() << "the stage never came to rest with the guide's displays up";
  }
  static cMessage* GuideMessage() {
    for (cMessage& m : g_MessageList)
      if (m.m_strSource.find("#C1_2.") != std::string::npos) return &m;
    return nullptr;
  }
  static cPictureObj* Logo() { return g_PictureList.empty() ? nullptr : &g_PictureList.front(); }
  // How much of a message's window the back buffer shows.
  static double MessageShown(cMessage& m) {
    return Shown(m.m_pSurface, 0, 0, m.m_nWidth, m.m_nHeight, m.m_nShownX, m.m_nShownY);
  }
  // How much of the logo the back buffer shows, left of the time display.
  static double LogoShown(cPictureObj& p) { return Shown(p.m_pSurface, 0, 0, p.m_nWidth, p.m_nHeight, 224, 32, 272); }

  std::unique_ptr<q4demo::DemoProject> project_;
  std::unique_ptr<cGameScene> scene_;
  WatchingSteps steps_;
  cFrameSteps* old_ = nullptr;
};

// The guide's flow shows its framed message above itself and the logo at
// screen block (7, 1), each timed for 30 tenths: both are drawn on every
// frame of their 180 and are gone, from the lists and the screen, on the
// frame after.
TEST_P(play_FrameDisplays, TheGuidesMessageAndLogoShowForThreeSecondsThenGo) {
  int messageFrom = 0, logoFrom = 0;
  for (int f = 1; f <= 60 && !(messageFrom && logoFrom); ++f) {
    Play();
    if (!messageFrom && GuideMessage()) messageFrom = f;
    if (!logoFrom && Logo()) logoFrom = f;
  }
  ASSERT_GT(messageFrom, 0) << "the guide's message never came";
  ASSERT_GT(logoFrom, 0) << "the logo never came";
  const int last = std::max(messageFrom, logoFrom) + 180;
  int looked = 0;
  bool stillBefore = false;  // a shake that ended this frame drew it still
  for (int f = std::max(messageFrom, logoFrom); f <= last; ++f) {
    if (f > std::max(messageFrom, logoFrom)) Play();
    cMessage* message = GuideMessage();
    cPictureObj* logo = Logo();
    // The stage's shaker moves the whole screen now and then, and the
    // guide's explosion is drawn over its message: the pixels are looked at
    // on the frames without them.
    const bool still = g_ScrEffect.m_nNumber == 0;
    const bool plain = still && stillBefore && g_EffectList.empty();
    stillBefore = still;
    looked += plain;
    if (f < messageFrom + 180) {
      ASSERT_NE(message, nullptr) << "frame " << f;
      // The framed window grows in over its first 10 frames.
      if (plain && f >= messageFrom + 9) {
        EXPECT_EQ(MessageShown(*message), 1.0) << "frame " << f;
      }
    } else {
      EXPECT_EQ(message, nullptr) << "frame " << f;
    }
    if (f < logoFrom + 180) {
      ASSERT_NE(logo, nullptr) << "frame " << f;
      if (plain) {
        EXPECT_EQ(LogoShown(*logo), 1.0) << "frame " << f;
      }
    } else {
      EXPECT_EQ(logo, nullptr) << "frame " << f;
    }
  }
  EXPECT_GT(looked, 100);
  EXPECT_TRUE(Off_Msg.empty());
  EXPECT_TRUE(g_PictSurfs.empty());
}

// The guide's message shows the coins taken (common variable 1) and expands
// its text again every six frames of the stage: a new count shows on the
// first frame whose number is a multiple of six.
TEST_P(play_FrameDisplays, ARefreshedMessageFollowsTheStagesFrameCount) {
  for (int f = 1; f <= 60 && !GuideMessage(); ++f) Play();
  ASSERT_NE(GuideMessage(), nullptr);
  const std::string before = GuideMessage()->m_strText;
  int32_t* coins = g_PlayState.CommonVar(1);
  ASSERT_NE(coins, nullptr);
  *coins = 42;
  int changedAt = 0;
  for (int f = 0; f < 12 && !changedAt; ++f) {
    Play();
    if (GuideMessage()->m_strText != before) changedAt = scene_->m_nFrameCount;
  }
  ASSERT_GT(changedAt, 0) << "the text was never expanded again";
  EXPECT_EQ(changedAt % 6, 0);
  EXPECT_NE(GuideMessage()->m_strText.find("42"), std::string::npos) << GuideMessage()->m_strText;
}

// A held draw (the pause thread's) advances no timed display that does not
// count while held, and removes none that ended: a picture that counts
// while held and ran out stays in the list, undrawn, until the next
// advancing draw.
TEST_P(play_FrameDisplays, HeldDrawsAdvanceAndRemoveNothing) {
  ASSERT_NO_FATAL_FAILURE(PlayUntilCalm());
  const int32_t messageTime = GuideMessage()->m_nTime, logoTime = Logo()->m_nTime;
  cFlowCmd show;
  show.m_nKind = 32;
  show.m_vParam.assign(20, 0);
  show.m_vParam[0] = 1;   // the logo again
  show.m_vParam[1] = 3;   // screen blocks
  show.m_vParam[2] = 1;
  show.m_vParam[3] = 10;
  show.m_vParam[6] = 1;
  show.m_vParam[7] = 100;
  show.m_vParam[8] = 2;   // timed,
  show.m_vParam[10] = 1;  // counting while held,
  show.m_vParam[11] = 1;
  show.m_vParam[14] = 1;  // for one frame
  ExecShowPicture(*GetHero(), show);
  ASSERT_EQ(g_PictureList.size(), 2u);
  cPictureObj& brief = g_PictureList.back();
  scene_->DrawFrame(0, 1, 0, 1);
  EXPECT_EQ(Shown(brief.m_pSurface, 0, 0, brief.m_nWidth, brief.m_nHeight, 32, 320), 1.0);
  for (int i = 0; i < 50; ++i) scene_->DrawFrame(0, 1, 0, 1);
  EXPECT_EQ(g_PictureList.size(), 2u);
  EXPECT_LT(Shown(brief.m_pSurface, 0, 0, brief.m_nWidth, brief.m_nHeight, 32, 320), 0.5);
  EXPECT_EQ(GuideMessage()->m_nTime, messageTime);
  EXPECT_EQ(Logo()->m_nTime, logoTime);
  EXPECT_EQ(MessageShown(*GuideMessage()), 1.0);
  EXPECT_EQ(LogoShown(*Logo()), 1.0);
  scene_->DrawFrame(1, 0, 1, 1);
  EXPECT_EQ(g_PictureList.size(), 1u);
  EXPECT_EQ(Logo()->m_nTime, logoTime - 1);
  EXPECT_EQ(GuideMessage()->m_nTime, messageTime - 1);
}

// A message that waits for the decide key holds the game: the real pause
// thread draws the frozen frame with the window, grown in after 10 frames,
// until decide (pressed on its 20th frame) ends the hold; then the executor
// takes the window away.
TEST_P(play_FrameDisplays, ThePauseThreadDrawsAWaitingMessage) {
  ASSERT_NO_FATAL_FAILURE(PlayUntilCalm());
  cFlowCmd cmd;
  cmd.m_nKind = 19;
  cmd.m_vParam.assign(20, 0);
  cmd.m_strLabel = "まって";
  cmd.m_vParam[0] = 1;   // above the character
  cmd.m_vParam[8] = 1;   // holds
  cmd.m_vParam[14] = 1;  // framed
  std::vector<double> shown;
  int32_t id = 0;
  steps_.decideAt = 20;
  steps_.onPresent = [&] {
    cMessage* m = nullptr;
    for (cMessage& each : g_MessageList)
      if (each.m_strSource == cmd.m_strLabel) m = &each;
    shown.push_back(m ? MessageShown(*m) : -2);
    if (m) id = m->m_nId;
  };
  ExecMessage(*GetHero(), cmd, 0);
  ASSERT_EQ(shown.size(), 19u);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i < 9)
      EXPECT_LT(shown[i], 1.0) << "frame " << i + 1;  // only the frame box grows
    else
      EXPECT_EQ(shown[i], 1.0) << "frame " << i + 1;
  }
  EXPECT_NE(id, 0);
  EXPECT_EQ(FindMessage(id), g_MessageList.end());
  EXPECT_FALSE(IsGameHeld());
}

// The stage end's extra life: the pause thread holds 30 frames, drawing the
// mark (cell (0, 48) of sheet 49) above the hero, one dot higher every four
// frames: 7 dots from the first frame to the last. Then it is gone.
TEST_P(play_FrameDisplays, TheExtraLifeMarkRisesDuringTheStageEndHold) {
  ASSERT_NO_FATAL_FAILURE(PlayUntilCalm());
  g_SystemData.m_bExtend = 1;
  g_SystemData.m_nExtendScore = 100;
  g_StoryData.m_nTotalScore = 50;
  g_StoryData.m_nStageScore = 60;
  g_StoryData.m_nLives = 3;
  const int32_t lives = g_StoryData.m_nLives;
  std::vector<int32_t> tops;
  std::vector<double> shown;
  steps_.onPresent = [&] {
    for (cMessage& m : g_MessageList)
      if (m.m_nKind == kMessageLife) {
        const int32_t y = m.m_nShownY - ((30 - m.m_nTime) >> 2);
        tops.push_back(y);
        shown.push_back(Shown(&g_SurfaceTable[49], 0, 48, 16, 16, m.m_nShownX, y));
      }
  };
  scene_->AddStageTotals();
  EXPECT_EQ(g_StoryData.m_nLives, lives + 1);
  ASSERT_EQ(tops.size(), 30u);
  for (double s : shown) EXPECT_EQ(s, 1.0);
  EXPECT_EQ(tops.front() - tops.back(), 7);
  for (const cMessage& m : g_MessageList) EXPECT_NE(m.m_nKind, kMessageLife);
}

// A taken item with a message number shows the item's icon above the taker
// (a 16 x 16 icon message that rises), drawn by the frame; it is removed by
// the 31st draw, its time of 30 having run out.
TEST_P(play_FrameDisplays, ATakenItemShowsItsMessage) {
  ASSERT_NO_FATAL_FAILURE(PlayUntilCalm());
  ASSERT_FALSE(g_ItemList.empty());
  cItemObj item = g_ItemList.front();
  ItemMessage(item.m_Def) = 1;
  // The small item sheet with icon row 1 painted in one opaque colour (the
  // demo's sheet has a single row).
  DDSURFACEDATA& sheet = g_SurfaceTable[42];
  DDReleaseSurface(&sheet);
  ASSERT_TRUE(DDCreateSurface(&sheet, 64, 240, 1, 1, 0, 0, 0));
  DDFillRect(&sheet, 0, 0, 64, 240, 0);
  DDFillRect(&sheet, 0, 16, 16, 16, 200);
  // The frame as it is, frozen, then with the item taken: what changed is
  // the icon's 16 x 16 box above the taker. (The auto-scrolling background
  // layers move on in every frame; both draws start from the same place.)
  const auto layers = scene_->m_LayerScroll;
  scene_->DrawFrame(0, 1, 0, 1);
  std::vector<uint32_t> before(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) before[size_t(y * 640 + x)] = At(&BackBuffer, x, y);
  const size_t messages = g_MessageList.size();
  scene_->ApplyEffectRecord(item, *GetHero());
  ASSERT_EQ(g_MessageList.size(), messages + 1);
  cMessage& icon = g_MessageList.back();
  EXPECT_EQ(icon.m_nKind, kMessageIcon);
  const int32_t id = icon.m_nId;
  scene_->m_LayerScroll = layers;
  scene_->DrawFrame(0, 1, 0, 1);
  int l = 640, t = 480, r = -1, b = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (At(&BackBuffer, x, y) != before[size_t(y * 640 + x)]) {
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
      }
  ASSERT_GE(r, 0) << "the icon was not drawn";
  const int32_t x = icon.m_nShownX, y = icon.m_nShownY - ((30 - icon.m_nTime) >> 2);
  EXPECT_EQ(l, x);
  EXPECT_EQ(t, y);
  EXPECT_EQ(r, x + 15);
  EXPECT_EQ(b, y + 15);
  const cHero& hero = *GetHero();
  EXPECT_LE(y + 16, hero.m_nScreenTop);  // above the taker
  int frames = 1;  // it counts while held, so that draw counted too
  while (FindMessage(id) != g_MessageList.end() && frames < 100) {
    scene_->DrawFrame(1, 0, 1, 1);
    ++frames;
  }
  EXPECT_EQ(frames, 31);
}

// The two picture passes: a picture in front (1) over the ground blocks
// shows whole; behind (0) the blocks cover it where they are drawn.
TEST_P(play_FrameDisplays, PicturesBehindTheBlocksAndInFront) {
  ASSERT_NO_FATAL_FAILURE(PlayUntilCalm());
  for (int32_t front : {1, 0}) {
    SCOPED_TRACE(front);
    ClearPlayDisplays();
    // The logo at screen block (2, 13): on the ground row.
    ExecShowPicture(*GetHero(), Command(32, {{0, 1}, {1, 3}, {2, 2}, {3, 13}, {6, front}, {7, 100}, {11, 1}}));
    ASSERT_EQ(g_PictureList.size(), 1u);
    scene_->DrawFrame(0, 1, 0, 1);
    const cPictureObj& p = g_PictureList.front();
    const double shown = Shown(p.m_pSurface, 0, 0, p.m_nWidth, p.m_nHeight, 64, 416);
    if (front)
      EXPECT_EQ(shown, 1.0);
    else
      EXPECT_LT(shown, 0.2);
  }
}

// "ピクチャーの表示" replacing by id: the display shown with the replace
// switch and that id goes before the new picture loads, so that a picture
// that cannot be loaded leaves none behind; the same file keeps its
// surface; a display shown without the replace switch is never the one
// replaced.
TEST_P(play_FrameDisplays, APictureReplacedByIdGoesBeforeTheNewOneLoads) {
  ClearPlayDisplays();
  cPictureData& missing = g_Database.m_vPicture.emplace_back();
  missing.m_strFile = "bmp\\picture\\None.bmp";
  const int32_t none = int32_t(g_Database.m_vPicture.size() - 1);
  auto show = [&](int32_t picture, int32_t replace, int32_t id) {
    ExecShowPicture(*GetHero(), Command(32, {{0, picture}, {1, 3}, {6, 1}, {7, 100}, {11, 1}, {12, replace},
                                             {13, id}}));
  };
  show(1, 0, 5);  // shown without the replace switch
  show(1, 1, 5);
  ASSERT_EQ(g_PictureList.size(), 2u);
  DDSURFACEDATA* const surface = g_PictureList.back().m_pSurface;
  show(1, 1, 5);  // the same file: the same surface, in the same place
  ASSERT_EQ(g_PictureList.size(), 2u);
  EXPECT_EQ(g_PictureList.back().m_pSurface, surface);
  EXPECT_EQ(g_PictSurfs.size(), 2u);
  show(none, 1, 5);  // cannot be loaded: the replaced display is gone too
  ASSERT_EQ(g_PictureList.size(), 1u);
  EXPECT_EQ(g_PictureList.front().m_bReplace, 0);
  EXPECT_EQ(g_PictSurfs.size(), 1u);
  EXPECT_EQ(g_PictDescs.size(), 1u);
  show(0, 1, 5);  // nothing with the switch and id 5 is left: nothing goes
  EXPECT_EQ(g_PictureList.size(), 1u);
  show(0, 0, 0);  // every display goes
  EXPECT_TRUE(g_PictureList.empty());
  EXPECT_TRUE(g_PictSurfs.empty());
  g_Database.m_vPicture.pop_back();
}

// The attempt started again: the guide's message window and logo of the last
// attempt are gone with their surfaces before anything of the new one runs.
TEST_P(play_FrameDisplays, AStageStartedAgainKeepsNoPictureOrMessage) {
  PlayUntilCalm();
  ASSERT_FALSE(g_MessageList.empty());
  ASSERT_FALSE(g_PictureList.empty());
  scene_->SetStage(1, 0);
  ASSERT_EQ(scene_->m_bFailed, 0);
  EXPECT_TRUE(g_MessageList.empty());
  EXPECT_TRUE(Off_Msg.empty());
  EXPECT_TRUE(g_MsgDescs.empty());
  EXPECT_TRUE(g_PictureList.empty());
  EXPECT_TRUE(g_PictSurfs.empty());
  EXPECT_TRUE(g_PictDescs.empty());
}

// ---- The holding commands, through the real pause thread.


// "ゲームウエイト" of 5 tenths: 30 frames presented, each with its empty
// window in the list; the window goes with the hold, surface and all.
TEST_P(play_FrameDisplays, AGameWaitHoldsThirtyFramesWithItsWindow) {
  const size_t surfaces = Off_Msg.size(), messages = g_MessageList.size();
  int withWindow = 0;
  steps_.onPresent = [&] {
    withWindow += g_MessageList.size() == messages + 1 && IsGameHeld();
  };
  ExecGameWait(*GetHero(), Command(18, {{0, 5}}));
  EXPECT_EQ(steps_.presented.load(), 30);
  EXPECT_EQ(withWindow, 30);
  EXPECT_EQ(g_WaitRequest.mode, kWaitCount);
  EXPECT_FALSE(IsGameHeld());
  EXPECT_EQ(g_MessageList.size(), messages);
  EXPECT_EQ(Off_Msg.size(), surfaces);
  EXPECT_TRUE(steps_.sounds.empty());
}

// A message waiting for decide: alone it ends with the key-wait sound (12)
// after its 10 frames of growing in; shown while another message is up, it
// ends with the decide sound (1), and a flow's held message shows at once.
TEST_P(play_FrameDisplays, AKeyWaitMessageEndsOnDecideWithItsSound) {
  ClearPlayDisplays();
  steps_.decideAt = 15;
  ExecMessage(*GetHero(), Command(19, {{8, 1}}, "Hello"), 0);
  EXPECT_EQ(steps_.presented.load(), 14);
  EXPECT_EQ(steps_.sounds, std::vector<int32_t>{12});
  EXPECT_TRUE(g_MessageList.empty());
  EXPECT_TRUE(Off_Msg.empty());

  ExecMessage(*GetHero(), Command(19, {}, "Up"), 0);
  steps_.presented = 0;
  steps_.polled = 0;
  ExecMessage(*GetHero(), Command(19, {{8, 1}}, "Next"), 1);
  EXPECT_EQ(steps_.presented.load(), 14);
  EXPECT_EQ(steps_.sounds, (std::vector<int32_t>{12, 1}));
  ASSERT_EQ(g_MessageList.size(), 1u);
  EXPECT_EQ(g_MessageList.front().m_strText, "Up");
}

// A timed message that holds: its tenth is 6 frames presented, the window
// counting them too; then it is gone.
TEST_P(play_FrameDisplays, ATimedMessageHoldsForItsTime) {
  ClearPlayDisplays();
  ExecMessage(*GetHero(), Command(19, {{6, 2}, {7, 1}, {8, 1}}, "C"), 0);
  EXPECT_EQ(steps_.presented.load(), 6);
  EXPECT_EQ(g_WaitRequest.mode, kWaitEffect);
  EXPECT_TRUE(g_MessageList.empty());
  EXPECT_TRUE(Off_Msg.empty());
}

// While the game closes nothing holds: the wait returns at once, the
// message shows without holding and the waiting effect does nothing at all.
TEST_P(play_FrameDisplays, WhileTheGameClosesNothingHolds) {
  ClearPlayDisplays();
  scene_->m_bQuitRequest.store(1);
  ExecGameWait(*GetHero(), Command(18, {{0, 5}}));
  ExecMessage(*GetHero(), Command(19, {{8, 1}}, "M"), 0);
  ExecRunEffect(*GetHero(), Command(29, {{0, 1}, {6, 100}, {7, 1}}));
  scene_->m_bQuitRequest.store(0);
  EXPECT_EQ(steps_.presented.load(), 0);
  EXPECT_TRUE(g_EffectList.empty());
  EXPECT_EQ(g_MessageList.size(), 1u);
}

// An effect that holds: the game waits the sum of its animation's frames
// (each time x 6) while the display animates in the held frames; it ends in
// the first advancing frame after, where it is removed.
TEST_P(play_FrameDisplays, AnEffectThatHoldsAnimatesThroughTheHold) {
  ClearPlayDisplays();
  int32_t frames = 0;
  for (const cEffectElem& e : g_Database.m_vEffect.at(1).m_vElem) frames += e.m_nTime * 6;
  ASSERT_GT(frames, 0);
  std::vector<int32_t> shown;
  steps_.onPresent = [&] {
    if (!g_EffectList.empty()) shown.push_back(g_EffectList.front().m_Anime.GetFrame());
  };
  ExecRunEffect(*GetHero(), Command(29, {{0, 1}, {1, 2}, {6, 100}, {7, 1}}));
  EXPECT_EQ(steps_.presented.load(), frames);
  ASSERT_EQ(shown.size(), size_t(frames));
  EXPECT_NE(shown.front(), shown.back());  // it animated
  ASSERT_EQ(g_EffectList.size(), 1u);
  scene_->DrawFrame(1, 0, 1, 1);
  EXPECT_TRUE(g_EffectList.empty());
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, play_FrameDisplays, ::testing::Values(Mode{0, 32}, Mode{1, 32}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return info.param.first ? std::string("Direct3D") : std::string("DirectDraw");
                         });

// ---- The screen colour on the finished frame, at each depth that draws it
// with pixels: Direct3D at 32 bits, DirectDraw at 32 and 16.

class play_ScreenColourFrame : public play_FrameDisplays {
 protected:
  // The frame drawn again, held (nothing moves), and a grid of its pixels.
  std::vector<uint32_t> Frame() {
    const auto layers = scene_->m_LayerScroll;
    scene_->DrawFrame(0, 1, 0, 1);
    scene_->m_LayerScroll = layers;
    std::vector<uint32_t> px;
    for (int y = 20; y < 480; y += 7)
      for (int x = 0; x < 640; x += 7) px.push_back(At(&BackBuffer, x, y) & (lpDTCon ? 0xFFFFFF : ~0u));
    return px;
  }
  // Direct3D's tint of one 32-bit pixel: each channel times the colour's
  // (/ 255), laid over the old value with the opacity a (/ 255), truncating.
  static uint32_t Product(uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    auto channel = [&](int shift, uint32_t c) {
      const uint32_t old = (d >> shift) & 255;
      return (old * c / 255 * a + old * (255 - a)) / 255 << shift;
    };
    return channel(16, r) | channel(8, g) | channel(0, b);
  }
  // DDBltAlpha's DirectDraw blend of the colour (r, g, b) over one pixel: a
  // pixel of the transparent colour takes the colour; otherwise each channel
  // is the half of the two, at 16 bits through 8-bit values (field x 255 /
  // max, then v x max / 255); the fourth byte of a 32-bit pixel stays.
  static uint32_t HalfMix(uint32_t d, uint32_t r, uint32_t g, uint32_t b) {
    if (g_DDBpp == 32) {
      if (d == g_dwTransColor) return (d & 0xFF000000u) | r << 16 | g << 8 | b;
      auto half = [&](int shift, uint32_t c) { return (((d >> shift) & 255) + c) >> 1 << shift; };
      return (d & 0xFF000000u) | half(16, r) | half(8, g) | half(0, b);
    }
    const uint32_t fr = r * 31 / 255, fg = g * 63 / 255, fb = b * 31 / 255;  // the colour in R5G6B5
    if (d == g_dwTransColor) return fr << 11 | fg << 5 | fb;
    auto half = [](uint32_t field, uint32_t max, uint32_t colourField) {
      return ((field * 255 / max + colourField * 255 / max) >> 1) * max / 255;
    };
    return half(d >> 11, 31, fr) << 11 | half((d >> 5) & 63, 63, fg) << 5 | half(d & 31, 31, fb);
  }
};

// "画面の色を変更" in no time: under Direct3D the next frame is the frame
// times the colour, laid over it with the strength (at 100 % red keeps red
// and drops green and blue); under DirectDraw the frame moves halfway to the
// colour, at 40 % as at 100 %; back at 0 % it is as before.
TEST_P(play_ScreenColourFrame, TheScreenColourOnTheFinishedFrame) {
  ASSERT_NO_FATAL_FAILURE(PlayUntilCalm());
  ASSERT_EQ(g_DDBpp, GetParam().second);
  const std::vector<uint32_t> plain = Frame();
  struct Row {
    uint8_t r, g, b;
    int32_t percent;
    bool sameUnderDirect3D;  // the product with white is the frame itself
  };
  const Row rows[] = {{255, 0, 0, 100, false}, {255, 255, 255, 100, true}, {0x20, 0x40, 0x60, 40, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.r) << "," << int(row.g) << "," << int(row.b) << " at "
                                    << row.percent << " %");
    ChangeScreenColor({row.r, row.g, row.b, row.percent, 0, 0, 0, 0});
    const std::vector<uint32_t> tinted = Frame();
    ASSERT_EQ(tinted.size(), plain.size());
    const uint32_t opacity = uint32_t(row.percent) * 255 / 100;
    size_t moved = 0;
    for (size_t i = 0; i < tinted.size(); ++i) {
      const uint32_t want = lpDTCon ? Product(plain[i], row.r, row.g, row.b, opacity)
                                    : HalfMix(plain[i], row.r, row.g, row.b);
      ASSERT_EQ(tinted[i], want) << i;
      moved += tinted[i] != plain[i];
    }
    if (lpDTCon && row.sameUnderDirect3D)
      EXPECT_EQ(moved, 0u);
    else
      EXPECT_GT(moved, tinted.size() / 2);
  }
  ChangeScreenColor({255, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Frame(), plain);
}

INSTANTIATE_TEST_SUITE_P(EachDepth, play_ScreenColourFrame,
                         ::testing::Values(Mode{1, 32}, Mode{0, 32}, Mode{0, 16}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return (info.param.first ? std::string("Direct3D") : std::string("DirectDraw")) +
                                  std::to_string(info.param.second);
                         });

}  // namespace
