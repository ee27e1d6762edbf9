// The playing frame: one displayed frame of play. It reads the input (or the
// replay), advances the clocks, runs the stage's updates in a fixed order
// (activation, lifetimes, scrolling, block characters, the hero, the other
// characters, attack objects, erase sweeps, items and hits), judges the
// hero's death and the stage's end, and draws the frame. A frame that ends
// early (a miss, a stage end, a goal or sweep result) is not drawn.
//
// Characters are erased only by the walker of the list, which takes the next
// node first; whatever a flow or a hit removes while a list is walked is only
// marked (removed) and erased when the walker reaches it.
#include <cstdint>

#include "common/log.h"
#include "common/main_window.h"
#include "media/input.h"
#include "play/play_rules.h"
#include "play/play_scene.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/story_progress.h"
#include "project/system_data.h"
#include "runtime/block_chara_contact.h"
#include "runtime/block_contact.h"
#include "runtime/block_effect.h"
#include "runtime/play_displays.h"
#include "stage/stage_record.h"

namespace {

using CharaIt = std::list<cStageChara>::iterator;

// What an update's step leaves the frame with.
enum eFrameFlow { kGoOn, kEndFrame };

EraseArea EraseAreaOf(int32_t k) {
  const int32_t* v = g_Stage.aIntSet[k].m_nValue;
  return EraseArea{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

bool Squeezed(const cChara& c) {
  return (c.m_bContactLeft && c.m_bContactRight) || (c.m_bContactTop && c.m_bContactBottom);
}

}  // namespace

class cPlayFrame {
 public:
  explicit cPlayFrame(cGameScene& scene) : s(scene) {}

  // The update loop; kEndFrame when the frame ended early.
  eFrameFlow Updates(cHero& hero) {
    const int32_t updates = g_Stage.nSubSteps;
    for (int32_t u = 1; u <= updates; ++u) {
      g_PlayState.m_nUpdateIndex = u;
      ++s.m_nUpdateCount;
      ActivationPass(s);
      if (!hero.m_bDefeated) Lifetimes();
      Bookkeeping(hero);
      s.m_ScrollX.ScrollStep();
      s.m_ScrollY.ScrollStep();
      if (!hero.m_bDefeated && Characters(true) == kEndFrame) return kEndFrame;
      if (!hero.m_bDefeated && HeroUpdate(hero) == kEndFrame) return kEndFrame;
      if (!hero.m_bDefeated && Characters(false) == kEndFrame) return kEndFrame;
      s.m_Attack.Step(u);
      if (u == 1 && !hero.m_bDefeated) EraseSweeps();
      if (!hero.m_bDefeated && ItemsAndHits(hero) == kEndFrame) return kEndFrame;
    }
    return kGoOn;
  }

  // A miss: sound 8, the hero's defeat, the stage end when that says so.
  eFrameFlow Miss(cHero& hero) {
    s.PlaySE(kSoundMiss);
    if (hero.Defeat() == 1) return StageEnd();
    return kEndFrame;
  }

  eFrameFlow StageEnd() {
    s.EndStage();
    return kEndFrame;
  }

 private:
  void Lifetimes() {
    for (CharaIt it = g_CharaList.begin(); it != g_CharaList.end();) {
      cStageChara& c = *it;
      if (c.m_nLife != kLifeEndless && !c.m_bDefeated && --c.m_nLife < 0) {
        it = s.UnlinkSceneObject(it);
        continue;
      }
      ++it;
    }
    for (auto it = g_ItemList.begin(); it != g_ItemList.end();) {
      if (it->m_nLife != kLifeEndless && --it->m_nLife < 0) {
        it = g_ItemList.erase(it);
        continue;
      }
      ++it;
    }
  }

  static void Bookkeeping(cHero& hero) {
    for (cStageChara& c : g_CharaList) {
      c.TickInvincible();
      c.ClearSideContacts();
      c.SaveJudgeRects();
    }
    hero.TickInvincible();
    hero.ClearSideContacts();
    hero.SaveJudgeRects();
    hero.SaveFacing();
    hero.SaveJumpWord();
  }

  // The defeat sweep, while a command's mark asks for one, in the updates
  // the stage's judging schedule names (those in which attacks are judged
  // too); kEndFrame when it ended the frame.
  static eFrameFlow Sweep() {
    if (g_PlayState.m_bDefeatSweep && IsJudgedUpdate() && DefeatSweep()) return kEndFrame;
    return kGoOn;
  }

  // A character whose HP ran out through its flows, by m_bRule272: erased
  // and the frame ends on any result (rule clear); erased and ended on a
  // goal, else sound 9 and left in play, ended on a miss (rule set).
  eFrameFlow HpOut(CharaIt& it) {
    cStageChara& c = *it;
    const int32_t r = s.GoalCheck(c);
    if (!g_SystemData.m_bRule272) {
      it = s.UnlinkSceneObject(it);
      return r != 0 ? kEndFrame : kGoOn;
    }
    if (r == 1) {
      it = s.UnlinkSceneObject(it);
      return kEndFrame;
    }
    s.PlaySE(kSoundDefeat);
    ++it;
    return r == 2 ? kEndFrame : kGoOn;
  }

  // A character killed by its motion or squeezed: sound 9 and the goal
  // check; 1 erases it and ends the frame, 2 ends the frame, 0 goes on.
  eFrameFlow Killed(CharaIt& it) {
    s.PlaySE(kSoundDefeat);
    const int32_t r = s.GoalCheck(*it);
    if (r == 1) {
      it = s.UnlinkSceneObject(it);
      return kEndFrame;
    }
    ++it;
    return r == 2 ? kEndFrame : kGoOn;
  }

  // The block characters (blockPass) or the others, each present, awake and
  // not defeated: their flows, then their motion and contacts.
  eFrameFlow Characters(bool blockPass) {
    for (CharaIt it = g_CharaList.begin(); it != g_CharaList.end();) {
      cStageChara& c = *it;
      if (c.m_bRemoved) {
        it = s.UnlinkSceneObject(it);
        continue;
      }
      if ((c.m_bBlockChara != 0) != blockPass || c.m_bDefeated || !c.m_bPresent || !c.m_bAwakeNow) {
        ++it;
        continue;
      }
      c.RunFlowsByTrigger(kTrigAlways);
      if (c.UpdateFlows(0)) {
        if (!blockPass && c.m_bRemoved) {
          it = s.UnlinkSceneObject(it);
          continue;
        }
        if (HpOut(it) == kEndFrame) return kEndFrame;
        continue;
      }
      if (Sweep() == kEndFrame) return kEndFrame;
      if (!blockPass && c.m_bRiding) RideBlockChara(c, g_CharaList);
      bool remove = c.StepMoveX() == 4;
      bool killed = BlockContactX(c) == 2;
      c.ApplyGravity();
      const int32_t y = c.StepMoveY();
      killed = killed || y == 7;
      remove = remove || y == 8;
      killed = BlockContactY(c) == 2 || killed;
      if (!blockPass) {
        killed = DirectHitJudge(c, g_CharaList) == 2 || killed;
        BlockContactSides(c);
        BlockContactFloorCeiling(c);
        killed = killed || Squeezed(c);
      }
      if (killed) {
        if (Killed(it) == kEndFrame) return kEndFrame;
        continue;
      }
      if (remove || c.m_bRemoved) {
        it = s.UnlinkSceneObject(it);
        continue;
      }
      c.DecayImpactX();
      c.DecayImpactY();
      ++it;
    }
    return kGoOn;
  }

  // A death of the hero by its motion: the trace line, sound 8, the defeat.
  eFrameFlow Dead(cHero& hero, const char* text) {
    TraceWrite(text);
    return Miss(hero);
  }

  eFrameFlow HeroUpdate(cHero& hero) {
    hero.RunFlowsByTrigger(kTrigAlways);
    if (hero.UpdateFlows(0)) return Miss(hero);
    if (g_PlayState.m_nEndWord == 1) return StageEnd();
    if (g_PlayState.m_nEndWord == 2) return Miss(hero);
    if (Sweep() == kEndFrame) return kEndFrame;
    switch (ApplyBlockEffect(hero)) {
      case 1: return StageEnd();
      case 2: return Miss(hero);
      default: break;
    }
    if (hero.m_bRiding) RideBlockChara(hero, g_CharaList);
    hero.StepMoveX();
    KeepInViewX(hero);
    if (BlockContactX(hero) == 2) return Dead(hero, "Dead 1");
    KeepInViewX(hero);
    hero.ApplyGravity();
    if (hero.StepMoveY() == 7) return Dead(hero, "Dead 2");
    if (KeepInViewY(hero) == 2) return Dead(hero, "Dead 3");
    if (BlockContactY(hero) == 2) return Dead(hero, "Dead 4");
    if (KeepInViewY(hero) == 2) return Dead(hero, "Dead 5");
    if (Squeezed(hero) && hero.CheckSqueezeGrace() == 0) {
      hero.RestoreJudgeRects();
      return Dead(hero, "Dead SP");
    }
    if (DirectHitJudge(hero, g_CharaList) == 2 && !hero.m_bDefeated && hero.CheckSqueezeGrace() == 0)
      return Dead(hero, "Dead 6");
    if ((hero.m_bContactLeft || hero.m_bContactRight) && BlockContactSides(hero) == 2 && !hero.m_bDefeated) {
      // Protected from the squeeze, the frame still ends here, undrawn.
      if (hero.CheckSqueezeGrace() == 0) return Dead(hero, "Dead 7");
      return kEndFrame;
    }
    if ((hero.m_bContactTop || hero.m_bContactBottom) && BlockContactFloorCeiling(hero) == 2 && !hero.m_bDefeated &&
        hero.CheckSqueezeGrace() == 0)
      return Dead(hero, "Dead 8");
    // Still squeezed after the contacts: dead unless protected, as above.
    if (Squeezed(hero) && hero.CheckSqueezeGrace() == 0) {
      hero.RestoreJudgeRects();
      return Dead(hero, "Dead 9");
    }
    hero.DecayImpactX();
    hero.DecayImpactY();
    return kGoOn;
  }

  void EraseSweeps() {
    if (s.m_bEraseCharas || s.m_bEraseBlockCharas) {
      const EraseArea charas = EraseAreaOf(0), blocks = EraseAreaOf(1);
      for (CharaIt it = g_CharaList.begin(); it != g_CharaList.end();) {
        cStageChara& c = *it;
        const bool block = c.m_bBlockChara != 0;
        const bool on = block ? s.m_bEraseBlockCharas : s.m_bEraseCharas;
        if (on && c.m_bPresent && !c.m_bDefeated && IsBeyondEraseArea(c, block ? blocks : charas)) {
          it = s.UnlinkSceneObject(it);
          continue;
        }
        ++it;
      }
    }
    if (s.m_bEraseItems) {
      const EraseArea items = EraseAreaOf(2);
      for (auto it = g_ItemList.begin(); it != g_ItemList.end();) {
        if (IsBeyondEraseArea(*it, items)) {
          it = g_ItemList.erase(it);
          continue;
        }
        ++it;
      }
    }
  }

  eFrameFlow ItemsAndHits(cHero& hero) {
    auto act = [&](int32_t r) {
      if (r == 1) return StageEnd();
      if (r == 2) return Miss(hero);
      return kGoOn;
    };
    if (act(GiveBlockItem(hero)) == kEndFrame) return kEndFrame;
    if (act(AttackHitJudge(s.m_Attack)) == kEndFrame) return kEndFrame;
    if (!hero.m_bDefeated && act(ItemPickUp(hero)) == kEndFrame) return kEndFrame;
    return kGoOn;
  }

  cGameScene& s;
};

void ApplyLiveInputRules(cInputRec& rec, const cHero& hero, int32_t& pauseEndedByButton) {
  if (hero.m_bNoDirInput) ResetDirection(rec);
  if (hero.m_bNoButtonInput) ClearButtons(rec);
  // The button that ended a pause or a menu is ignored until released.
  if (rec.m_wButton == 0) pauseEndedByButton = 0;
  if (pauseEndedByButton) rec.m_wButton = 0;
}

void cGameScene::PlayPhase() {
  if (m_bQuitRequest.load()) {
    PostMainWindowClose();
    return;
  }
  if (CheckPauseKey(*this)) {
    m_nSubStep = 0;
    m_nPhase = kPhasePause;
    return;
  }
  if (CheckReplaySaveKeys()) return;
  cHero* hero = GetHero();
  if (!hero || g_InputRecs.empty()) return;
  ++m_nFrameCount;
  // The count that refreshed messages read: once per playing frame.
  g_nStageFrames = m_nFrameCount;
  m_bPlayedFrame = 1;

  // The input of this frame.
  cInputRec& rec = g_InputRecs[0];
  if (g_SceneMgr.m_nStartMode == kStartReplay) {
    ResetDirection(rec);
    ClearButtons(rec);
    if (g_Replay1.PlayFrame(&rec.m_wDir, &rec.m_wButton)) {
      // The end of the record: the attempt plays again from its start.
      RestoreStageStartState(g_StoryData, 1);
      SetStage(1, 1);
      m_nPhase = kPhaseIntro;
      return;
    }
    rec.m_nKeypad = GetKeypadDirection(rec);
  } else {
    ApplyLiveInputRules(rec, *hero, m_bPauseEndedByButton);
  }
  PushInputHistory(rec);
  UpdateKeyQueues(rec);
  if (g_SceneMgr.m_nStartMode != kStartReplay && g_SystemData.m_bReplay) g_Replay1.RecordFrame(rec.m_wDir, rec.m_wButton);

  cPlayFrame frame(*this);
  PlayTime(*this);
  if (TimeLimitTick(*this, -1) && !hero->m_bDefeated) {
    frame.Miss(*hero);
    return;
  }

  hero->ClearFlowLatches();
  hero->m_nFrameFlag[0] = hero->m_nFrameFlag[1] = 0;
  for (cStageChara& c : g_CharaList) {
    if (!c.m_bDefeated) c.ClearFlowLatches();
    c.m_nFrameFlag[0] = c.m_nFrameFlag[1] = 0;
  }

  if (frame.Updates(*hero) == kEndFrame) return;
  DrawFrame(1, 0, 1, 1);
}
