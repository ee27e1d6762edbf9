// The stage end: the goal check of a defeated character, the totals of a
// cleared stage with its extra lives and ranking places, the ranking entry,
// the next part of a numbered stage sequence, and what comes after the
// stage-end screen by the way the game was started.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/thread.h"
#include "common/util.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "play/play_scene.h"
#include "play/play_rules.h"
#include "play/play_settings.h"
#include "play/player_file.h"
#include "play/ranking.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "play/story_slots.h"
#include "project/options.h"
#include "project/paths.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/hold.h"
#include "runtime/item_cmds.h"
#include "runtime/message.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/running_item.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kMaxLives = 99;
constexpr int32_t kExtraLifeFrames = 30;
constexpr int32_t kTakeNever = 2;

int32_t ClampedSum(int32_t a, int64_t b) {
  return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// The game is closing: the play scene's close request, a quit posted to this
// thread (left in the queue for the loop that ends it) or the main window gone.
bool ClosingDown(const cGameScene& scene) {
  if (scene.m_bQuitRequest.load() != 0 || g_hWnd.load() == nullptr) return true;
  os::MSG msg;
  return os::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, os::PM_NOREMOVE);
}

// A stage file is there when the file itself or a numbered file of it is, as
// the loader finds it; a name outside the game folder counts as missing.
bool StageFileExists(const std::string& path) {
  if (!IsInsideGameFolder(path.c_str())) return false;
  if (os::FileExists(path) && !os::DirectoryExists(path)) return true;
  std::string numbered;
  return FindLastNumberedFileStr(numbered, path, g_ExtTable[kExtStage]);
}

// The after-clear kind of the world-map entry the story stage was started
// from (0 when there is none).
int32_t AfterClearKind(const cStoryData& story) {
  cWorldNode* node = g_WorldMapData.FindNode(story.m_nMapX, story.m_nMapY);
  if (!node || story.m_nMapEntry < 0 || size_t(story.m_nMapEntry) >= node->m_vEntry.size()) return 0;
  return node->m_vEntry[size_t(story.m_nMapEntry)].m_nValue6;
}

}  // namespace

int32_t cGameScene::GoalCheck(cChara& chara) {
  const int32_t r = DefeatCharacter(chara);
  if (r == 1) {
    EndStage();
  } else if (r == 2) {
    PlaySE(kSoundMiss);
    if (chara.Defeat() > 0) EndStage();
  }
  return r;
}

void cGameScene::EndStage() {
  StageEnd();
  m_nPhase = kPhaseStageEnd;
}

void cGameScene::StageEnd() {
  PlaySE(kSoundStageClear);
  AddStageTotals();
  m_bRankEntered = 0;
  m_bNewRecord = 0;
  m_vRankSlot.assign(kRankingTableCount, -1);
  if (g_bFreeStage.load() == 0 && (g_SceneMgr.m_bRanking == 0 || IsLastStage(g_nNextStage) == 0)) return;

  const cStoryData& s = g_StoryData;
  m_vOffered = {s.m_nTotalScore, s.m_nTimeLeftTotal, s.m_nPlayTimeTotal, s.m_nHpTotal, s.m_nSpTotal};
  if (g_bFromEditor.load() != 0) return;
  const cModeFlags& mode = CheckedAt(g_SystemData.m_vRanking, g_SceneMgr.m_nPlayMode);
  for (int32_t k = 0; k < kRankingTableCount; ++k) {
    const bool modeOn = size_t(k) < mode.m_vFlags.size() && mode.m_vFlags[size_t(k)] != 0;
    const bool stageOn = size_t(k) < g_Stage.vStageFlags.size() && g_Stage.vStageFlags[size_t(k)] != 0;
    if (!modeOn || !stageOn) continue;
    const int32_t slot = CheckedAt(g_RankingData.m_vTable, k).FindSlot(m_vOffered[size_t(k)]);
    m_vRankSlot[size_t(k)] = slot;
    if (slot != -1) m_bNewRecord = 1;
  }
}

void cGameScene::AddStageTotals() {
  cStoryData& s = g_StoryData;
  const int32_t old = s.m_nTotalScore;
  s.m_nTotalScore = ClampedSum(old, s.m_nStageScore);
  if (m_bTimeLock == 0) s.m_nTimeLeftTotal = ClampedSum(s.m_nTimeLeftTotal, TimeLeft());
  s.m_nPlayTimeTotal = ClampedSum(s.m_nPlayTimeTotal, PlayCentiseconds());
  cHero* hero = GetHero();
  if (hero) {
    s.m_nHpTotal = ClampedSum(s.m_nHpTotal, hero->m_nHP);
    s.m_nSpTotal = ClampedSum(s.m_nSpTotal, hero->m_nSP);
  }

  const int32_t every = g_SystemData.m_nExtendScore;
  if (s.m_nLives == kEndless || g_SystemData.m_bExtend == 0 || every == 0) return;
  const int32_t lives = s.m_nTotalScore / every - old / every;
  for (int32_t i = 0; i < lives; ++i) {
    s.m_nLives = std::min(s.m_nLives + 1, kMaxLives);
    PlaySE(kSoundExtraLife);
    // The extra-life mark rises above the hero while the pause thread holds
    // the game for 30 frames.
    cMessage& mark = g_MessageList.emplace_back();
    mark.SetMessage({.nKind = kMessageLife,
                     .nPosMode = 4,
                     .nPin = 1,
                     .nTiming = kMessageTimed,
                     .nTime = kExtraLifeFrames,
                     .bCountHeld = 1,
                     .nCharaId = hero ? hero->m_nIdentity : 0});
    const int32_t id = mark.m_nId;
    RunHold(kWaitStageEnd, 0, kExtraLifeFrames, 0);
    const auto it = FindMessage(id);
    if (it != g_MessageList.end()) RemoveMessage(it);
    if (m_bQuitRequest.load() != 0) {
      PostMainWindowClose();
      return;
    }
    while (g_bActive.load() == 0 && !ClosingDown(*this)) os::Sleep(1);
  }
}

int32_t cGameScene::MakeNextStagePath(std::string& out, int32_t n) {
  out.clear();
  if (g_StoryData.m_bSequence == 0 || n == 0) return 0;
  std::string path;
  if (!g_strNextStage.empty()) {
    const std::string base = g_strNextStage.substr(0, g_strNextStage.size() - 1);
    Format(path, "%s.%s", base.c_str(), g_ExtTable[kExtStage]);
  } else {
    const std::string& name = g_StoryData.m_strStage;
    const std::string base = name.empty() ? name : name.substr(0, name.size() - 1);
    Format(path, "%s-%d.%s", base.c_str(), n, g_ExtTable[kExtStage]);
  }
  if (!StageFileExists(path)) return 0;
  out = path;
  return 1;
}

int32_t cGameScene::IsLastStage(int32_t n) {
  std::string path;
  return MakeNextStagePath(path, n) ? 0 : 1;
}

void cGameScene::RankingEntry() {
  if (g_SceneMgr.m_bRanking == 0 || m_bNewRecord == 0 || m_bRankEntered != 0) return;
  // A game closing enters nothing, also when F3 is still held after its
  // close ended the name dialog: no second dialog is asked for.
  if (ClosingDown(*this)) return;
  const int32_t option = g_OptionData.m_nRankMode;
  std::string name;
  if (option == 1 || option == 3) {
    name = g_OptionData.m_strRankName;
  } else {
    m_strRankName = g_StoryData.m_strName;
    g_bRankReply = 0;
    FrameSteps().SendToMainWindow(WM_USER + 1, 0, 0);
    while (g_bRankReply.load() == 0) {
      if (ClosingDown(*this)) return;
      os::Sleep(1);
    }
    // A close that ended the dialog: the window thread makes the close
    // request before it replies.
    if (ClosingDown(*this)) return;
    g_StoryData.m_strName = m_strRankName;
    name = m_strRankName;
  }
  PlaySE(kSoundRanking);
  for (int32_t k = 0; k < kRankingTableCount; ++k)
    if (CheckedAt(m_vRankSlot, k) != -1) CheckedAt(g_RankingData.m_vTable, k).Insert(name, CheckedAt(m_vOffered, k));
  const cStoryData& s = g_StoryData;
  const int32_t mode = g_SceneMgr.m_nPlayMode;
  bool newer = false;
  if (!SaveRanking(g_RankingData, mode, s.m_strStage, s.m_bKeyed, s.m_nKeyA, s.m_nKeyB, &newer)) {
    // The entry is in the table shown next, but not in the file: say so. A
    // mode without a ranking file had nothing to save.
    std::string path;
    if (MakeRankingPath(path, mode, s.m_strStage, s.m_bKeyed, s.m_nKeyA, s.m_nKeyB)) ShowSaveFailed(path, newer);
  }
  m_bRankEntered = 1;
  RunResultThread();
}

bool cGameScene::LoadNextStage() {
  cStoryData& s = g_StoryData;
  const int32_t n = g_nNextStage;
  if (s.m_bSequence == 0 || n == 0) return false;
  s.m_nStagePart = n;
  std::string path;
  if (!MakeNextStagePath(path, n)) return false;
  // The numbered files are the newest saves of the stage; a stage saved only
  // under its own name is read as it stands.
  std::string numbered;
  const int32_t newest = FindLastNumberedFileStr(numbered, path, g_ExtTable[kExtStage]) ? 1 : 0;
  if (!LoadStageFile(path.c_str(), newest, &g_StageOrg, &g_HeroDef)) return false;
  g_Replay1.ClearFrames();
  g_Replay2.ClearFrames();
  return true;
}

int32_t cGameScene::NextStage() {
  cStoryData& s = g_StoryData;
  if (StageCarryOver(g_Stage) != 0) {
    for (int32_t i = 0; i < m_nHeroCount && size_t(i) < g_CharaVec.size(); ++i) {
      const cHero& hero = *g_CharaVec[size_t(i)];
      CarryOverValues values{hero.m_nHP, hero.m_nSP, TimeLeft(), s.m_nLives, s.m_nBgm};
      values.form = {DefFlying(hero.m_Def), DefGiant(hero.m_Def), DefTransparent(hero.m_Def)};
      SaveCarryOverStatus(s, i, hero.m_Def, values);
    }
  }
  const int32_t part = s.m_nStagePart;
  switch (g_SceneMgr.m_nStartMode) {
    case 0:
    case 1: {
      if (LoadNextStage()) return kScenePlay;
      CheckedAt(s.m_vStageFlag, s.m_nStage) = 1;
      RecordStageBest(s, s.m_strStage, s.m_strStageKey, s.m_bKeyed, s.m_nKeyA, s.m_nKeyB, s.m_nTotalScore);
      switch (AfterClearKind(s)) {
        case 1:
          StartNewMapCycle(s);
          s.m_nStagePart = part;
          return kSceneWorldMap;
        case 2:
          ResetMenuCursor(g_MenuCursor);
          g_MenuCursor.m_pCur->nRow = g_SceneMgr.m_nStartMode;
          return kSceneTitle;
        default:
          s.m_nStagePart = part;
          return kSceneWorldMap;
      }
    }
    case 2: {
      if (LoadNextStage()) return kScenePlay;
      const int32_t index = s.m_nStage - 1;
      if (index >= 0 && size_t(index) < s.m_vChallenge.size()) {
        cIntPair& slot = s.m_vChallenge[size_t(index)];
        slot.m_nA = 1;
        if (slot.m_nB < s.m_nTotalScore) {
          s.m_nBestSum = ClampedSum(s.m_nBestSum, int64_t(s.m_nTotalScore) - slot.m_nB);
          slot.m_nB = s.m_nTotalScore;
        }
        if (s.m_nOpenChallenges <= s.m_nStage)
          s.m_nOpenChallenges = std::min(s.m_nStage + 1, g_SystemData.m_nSlotCount);
        // A failed write keeps the old file; the player is told.
        if (!SaveChallengeData(s))
          ErrBoxF("%s の書き込みに失敗しました！", g_DataPath[kPathChallengeData]);
      } else if (!s.m_vChallenge.empty()) {
        CheckedAt(s.m_vChallenge, index);  // reported, and the game closes
      }
      s.m_nStagePart = part;
      return kSceneChallenge;
    }
    case kStartFree:
      if (s.m_bSequence != 0 && g_bFreeStage.load() == 0) {
        if (LoadNextStage()) return kScenePlay;
        s.m_nStagePart = part;
        return kSceneTitle;
      }
      s.m_bNextStart = 0;
      return kScenePlay;
    case kStartReplay:
      RestoreStageStartState(s, 1);
      return kScenePlay;
    default:
      return kSceneTitle;
  }
}

int32_t cGameScene::ApplyEffectRecord(cItemObj& item, cChara& taker) {
  cItem& def = item.m_Def;
  if (ItemTakeKind(def) == kTakeNever) return 0;
  const int32_t message = ItemMessage(def);
  if (def.m_vItemCmd.empty() && ItemSound(def) == 0 && message == 0) return 0;
  // A taken item shows its message above the taker, then sounds and runs.
  if (message != 0) taker.ShowItemMessage(message);
  PlayUserSE(ItemSound(def));
  return taker.RunItemCmds(def);
}
