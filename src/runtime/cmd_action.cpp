/*
 * Runs the action commands of character flows, one executor call per update with the command's run
 * state. Shot, sword and summon executors go through Repeating and fire on frame 0 of every period
 * of nSubSteps6 updates. The others act only on their first update, through FirstUpdate, and pass
 * the command to a worker. Workers read parameters by position through Param and report through
 * g_PlayState: the end word, the defeat sweep, the current character and flow. Target choice
 * builds a CharaFilter for the character searches, and vanishing only marks characters removed or
 * attack objects spent, leaving the erasing to the play rules and the attack objects' walker.
 */
#include "runtime/cmd_action.h"

#include <algorithm>
#include <vector>

#include "common/util.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "runtime/attack_objs.h"
#include "runtime/chara.h"
#include "runtime/chara_search.h"
#include "runtime/cmd_move.h"
#include "runtime/cond_eval.h"
#include "runtime/flow_runner.h"
#include "runtime/flow_trigger.h"
#include "runtime/hero.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/shot_formation.h"
#include "stage/chara_def_fields.h"
#include "stage/move_fields.h"
#include "stage/palette_inherit.h"
#include "stage/stage_record.h"

namespace {

// A missing parameter reads as 0, so a short parameter list behaves as if its tail were zeros.
int32_t Param(const cFlowCmd& cmd, size_t i) { return i < cmd.m_vParam.size() ? cmd.m_vParam[i] : 0; }

// Bounds the recursion of VanishCreations, so a creation chain deeper than this, or one that loops
// back, stops there.
constexpr int32_t kMaxCreationDepth = 1000;

// ---- Launchers: the work at frame 0 of each repeat period.

template <class Launch>
void Repeating(cChara& chara, cCmdRun& run, Launch launch) {
  if (!run.m_pCmd) return;
  cFlowCmd& cmd = *run.m_pCmd;
  // The sound plays at frame 0 even when the command has no shot definition.
  if (run.m_nFrame == 0) {
    g_PlayState.PlayUserSE(cmd.m_nSound, cmd.m_bOnScreenSound, chara);
    if (cmd.m_pShot) launch(cmd, *cmd.m_pShot);
  }
  ++run.m_nFrame;
  // Example: nSubSteps6 of 4 counts 0, 1, 2, 3, 0, so the launch happens every fourth update; a
  // period of 1 or less launches on every update.
  if (run.m_nFrame >= g_Stage.nSubSteps6) run.m_nFrame = 0;
}

// The other action commands act on the first update of the command only,
// however long it lasts: a warp of twelve updates warps once, an animation
// command adds one overlay. True on that first update.
bool FirstUpdate(cCmdRun& run) {
  // m_bStarted stays set, so every later update of the same run returns false.
  if (!run.m_pCmd || run.m_bStarted) return false;
  run.m_bStarted = 1;
  return true;
}

int32_t PressedDir() {
  const cFlowRun* flow = g_PlayState.m_pCurFlow;
  // 0 when no flow is current.
  return flow ? flow->m_nPressedDir : 0;
}

// ---- "フローの操作"

enum eFlowOp : int32_t {
  kOpStart = 0,
  kOpEnd = 1,
  kOpPause = 2,
  kOpResume = 3,
  kOpDelete = 4,
  kOpStop = 5,
};

// The flow's state is changed while `owner`'s flows may be running; the
// flow's own step ends at once.
void OperateFlow(cChara& owner, cFlowRun& flow, int32_t op, bool removeNow) {
  // Every operation but resume sets m_bStopScan, ending the operated flow's current step.
  switch (op) {
    case kOpStart: {
      flow.Reset(owner);
      // The flow's tagged effects go before it restarts, so the restart begins without them.
      owner.RemoveEffectsOfFlow(flow.m_nTag);
      // The flow starts on its own character.
      cChara* const chara = g_PlayState.m_pCurChara;
      cFlowRun* const current = g_PlayState.m_pCurFlow;
      g_PlayState.m_pCurChara = &owner;
      flow.Start();
      g_PlayState.m_pCurChara = chara;
      // Restoring both keeps the caller's character and flow current after Start, whatever Start
      // set them to.
      g_PlayState.m_pCurFlow = current;
      flow.m_bStopScan = kStopScanRestarted;
      break;
    }
    case kOpEnd:
      flow.Reset(owner);
      owner.RemoveEffectsOfFlow(flow.m_nTag);
      flow.m_bStopScan = 1;
      break;
    case kOpPause:
      flow.Pause();
      // Pausing finishes the flow's effects rather than removing them; resuming resumes them.
      owner.FinishEffectsOfFlow(flow.m_nTag);
      flow.m_bStopScan = 1;
      break;
    case kOpResume:
      flow.Resume();
      owner.ResumeEffectsOfFlow(flow.m_nTag);
      break;
    case kOpDelete:
      if (removeNow) break;  // the caller removes the group's flows
      // Deletion is deferred: the flow is flagged and the owner marked, to be removed later.
      flow.m_bDelete = 1;
      owner.m_bDeletePending = 1;
      flow.m_bStopScan = 1;
      break;
    case kOpStop:
      flow.Stop(owner);
      owner.RemoveEffectsOfFlow(flow.m_nTag);
      flow.m_bStopScan = 1;
      break;
    default: break;
  }
}

// ---- "ターゲットの設定"

CharaFilter TargetFilter(const cChara& chara, const cFlowCmd& cmd) {
  CharaFilter f;
  // Parameters 5 to 14 fill the filter; nIdentity is the commanding character's, so bSkipSelf
  // excludes it.
  f.bSkipSelf = Param(cmd, 5);
  f.bSkipHero = Param(cmd, 6);
  f.bSkipBlockChara = Param(cmd, 7);
  f.bSkipHidden = Param(cmd, 8);
  f.bByCharaId = Param(cmd, 9);
  f.nCharaId = Param(cmd, 10);
  f.bByVar = Param(cmd, 11);
  f.nVar = Param(cmd, 12);
  f.nValue = Param(cmd, 13);
  f.nOp = Param(cmd, 14);
  f.nIdentity = chara.m_nIdentity;
  return f;
}

const CharaPtrList* FactionList(int32_t group) {
  if (group < 0 || group >= kFactionCount) return nullptr;
  return &g_FactionCharas[size_t(group)];
}

cChara* ChooseTarget(cChara& chara, const cFlowCmd& cmd) {
  const CharaFilter filter = TargetFilter(chara, cmd);
  // Parameter 1 is the target kind, 2 the faction, 3 whether all factions count, 4 the
  // nearest-mode.
  const int32_t group = Param(cmd, 2), mode = Param(cmd, 4);
  const bool allGroups = Param(cmd, 3) != 0;
  const double x = chara.m_nScreenLeft + chara.m_nWidth / 2;
  const double y = chara.m_nScreenTop + chara.m_nHeight / 2;
  switch (Param(cmd, 1)) {
    case 0: return GetHero();
    case 2: {
      if (!allGroups) {
        const CharaPtrList* list = FactionList(group);
        // A faction outside the table gives no target.
        return list ? FindNearestCharaEx(x, y, *list, mode, filter) : nullptr;
      }
      // All factions: the nearest of each non-empty faction, then the nearest among those winners,
      // with the same mode and filter.
      CharaPtrList winners;
      for (const CharaPtrList& list : g_FactionCharas) {
        if (list.empty()) continue;
        if (cChara* c = FindNearestCharaEx(x, y, list, mode, filter)) winners.push_back(c);
      }
      return FindNearestCharaEx(x, y, winners, mode, filter);
    }
    case 3: {
      if (!allGroups) {
        const CharaPtrList* list = FactionList(group);
        return list ? FindCharacter(*list, filter) : nullptr;
      }
      // The first character that passes in faction order, then list order.
      for (const CharaPtrList& list : g_FactionCharas)
        if (cChara* c = FindCharacter(list, filter)) return c;
      return nullptr;
    }
    case 5: return chara.m_pCreator;
    // The most recently created character that passes the filter.
    case 6: return FindRelatedChara(chara.m_vRelation, kRelationCreated, 1, filter);
    case 7:
    case 8:
    case 9:
    // Kinds 7 to 10 copy the character's target slots 1 to 4.
    case 10: return chara.Target(Param(cmd, 1) - 6);
    default: return nullptr;  // 1 none, 4 nothing chosen
  }
}

// ---- "消滅"

bool Shown(const cGameObj& obj, bool all) { return all || obj.m_bOnScreen; }

// A character leaves play: a stage character is removed, the hero loses its
// HP (the play rules defeat it).
void VanishChara(cChara& victim, const cChara& chara) {
  // The defeat sweep is requested only when the victim is another character than the acting one.
  if (&victim == GetHero()) {
    victim.m_nHP = 0;
  } else {
    victim.m_bRemoved = 1;
  }
  if (&victim != &chara) g_PlayState.m_bDefeatSweep = 1;
}

// The attack objects a character owns are marked; the attack objects' walker
// erases them.
void VanishAttacksOf(const cChara& owner, bool all) {
  for (const AttackRef& ref : owner.m_vAttackRef)
    if (ref.nKind == kRelationCreated && ref.pShot && Shown(*ref.pShot, all)) ref.pShot->m_bSpent = 1;
}

void VanishCreations(const cChara& creator, const cChara& chara, bool all, bool attacks, int32_t depth) {
  if (depth >= kMaxCreationDepth) return;
  for (const CharaRelation& rel : creator.m_vRelation) {
    cChara* made = rel.pChara;
    // Relations of other kinds and creations already gone are skipped, together with their own
    // creations.
    if (rel.nKind != kRelationCreated || !made || made->m_bRemoved || made->m_bDefeated) continue;
    if (Shown(*made, all)) {
      VanishChara(*made, chara);
      if (attacks) VanishAttacksOf(*made, all);
    }
    // The recursion also enters creations left in place off screen, so their shown creations still
    // vanish.
    VanishCreations(*made, chara, all, attacks, depth + 1);
  }
}

}  // namespace

// ---- Workers.

bool CheckNextStageName(const std::string& text, std::string& name) {
  name = text;
  // Stepping over both bytes of a Shift-JIS pair keeps a second byte equal to '/' from being
  // rewritten.
  for (size_t i = 0; i < name.size(); i += IsSjisPair(name.c_str() + i) ? 2 : 1)
    if (name[i] == '/') name[i] = '\\';
  return !name.empty() && IsInsideGameFolder(name.c_str());
}

// Parameter 0 chooses the next stage: 0 the next part, 1 the number in parameter 1, 2 a stage file
// named by the label (with the current part number), 3 stage 0. Always returns 1.
int32_t ExecStageClear(const cFlowCmd& cmd) {
  cPlayRequests* requests = g_PlayState.m_pRequests;
  const int32_t part = requests ? requests->GetStagePart() : 0;
  switch (Param(cmd, 0)) {
    case 0:
      g_nNextStage = part + 1;
      g_strNextStage.clear();
      break;
    case 1:
      g_nNextStage = Param(cmd, 1);
      g_strNextStage.clear();
      break;
    case 2: {
      std::string name;
      g_nNextStage = part;
      if (CheckNextStageName(cmd.m_strLabel, name)) {
        g_strNextStage = name + ".";
      } else {
        g_strNextStage.clear();
        ErrBoxF("ステージファイル %s が不正です。\nステージファイルとして認識できません。", cmd.m_strLabel.c_str());
      }
      break;
    }
    case 3:
      g_nNextStage = 0;
      g_strNextStage.clear();
      break;
    default: break;
  }
  if (Param(cmd, 2) && requests) {
    // Widths below 1 count as 1, so the clamp range stays valid; a 10-wide map turns a cursor x of
    // 15 into 9.
    const int32_t w = std::max(g_WorldMapData.m_nWidth, 1), h = std::max(g_WorldMapData.m_nHeight, 1);
    requests->SetMapCursor(std::clamp(Param(cmd, 3), 0, w - 1), std::clamp(Param(cmd, 4), 0, h - 1));
  }
  if (requests) {
    // Parameter 5 of 0 clears the next start; otherwise parameters 6 and 7 place it and parameter
    // 8 gives the facing, where 2 copies the hero's (0 without a hero).
    if (Param(cmd, 5) == 0) {
      requests->SetNextStart(0, 0, 0, 0);
    } else {
      const cHero* hero = GetHero();
      const int32_t facing = Param(cmd, 8) == 2 ? (hero ? hero->m_nFacing : 0) : Param(cmd, 8);
      requests->SetNextStart(1, Param(cmd, 6), Param(cmd, 7), facing);
    }
  }
  return 1;
}

void ExecWarp(cChara& chara, const cFlowCmd& cmd) {
  if (!cmd.m_pMove) return;
  const cEdMove& move = *cmd.m_pMove;
  const int32_t kind = MoveType(move);
  // Types 0 to 4 move relative to the character or one of its targets, 5 to a point; other types
  // do nothing.
  if (kind <= 4) {
    const cChara* base = kind == 0 ? &chara : chara.Target(kind);
    if (!base) return;
    // A character that cannot fly, by rule 721 and the base's floating, loses any vertical offset.
    const bool canFly = g_SystemData.m_bRule721 == 0 || base->m_bFloating;
    const int32_t code = ResolveMoveDir(chara, MoveDirSel(move), canFly);
    // In 16-dot units: base 2, step 1 and multiplier 3 give (2 + 3) * 16 = 80 dots, and each axis
    // of a diagonal is scaled by g_InvSqrt2.
    const double dist = (MoveDistBase(move) + double(MoveDistStep(move)) * chara.m_nParamMul) * 16;
    const double d = dist * g_InvSqrt2;
    double dx = 0, dy = 0;
    // Codes 2 and 3 are left and right, 6 and 7 up and down, 8 to 11 the diagonals; any other code
    // puts the character on the base's position.
    switch (code) {
      case 2: dx = -dist; break;
      case 3: dx = dist; break;
      case 6: dy = -dist; break;
      case 7: dy = dist; break;
      case 8: dx = -d, dy = -d; break;
      case 9: dx = -d, dy = d; break;
      case 10: dx = d, dy = -d; break;
      case 11: dx = d, dy = d; break;
      default: break;
    }
    if (!canFly) dy = 0;
    const double bx = base->m_rcJudge.left, by = base->m_rcJudge.top;
    // X is set and settled before Y, each from the base's judge rectangle taken before the move.
    chara.m_rcJudge.left = bx + dx;
    chara.AfterMoveX();
    chara.m_rcJudge.top = by + dy;
    chara.AfterMoveY();
    return;
  }
  if (kind != 5) return;
  // Block counts at 32 dots plus extra dots.
  int32_t x = MoveBlocksX(move) * 32 + MoveDotsX(move);
  int32_t y = MoveBlocksY(move) * 32 + MoveDotsY(move);
  const double scrollX = g_ObjAxisX.dScroll, scrollY = g_ObjAxisY.dScroll;
  const bool rule822 = g_SystemData.m_bRule822 != 0;
  switch (MovePointMode(move)) {
    case 0:
      // Relative moves mirror each axis whose mirror flag is set when the character's facing is
      // positive.
      if (chara.m_nFacing > 0) {
        if (MoveMirrorX(move)) x = -x;
        if (MoveMirrorY(move)) y = -y;
      }
      chara.m_rcJudge.left += x;
      chara.AfterMoveX();
      chara.m_rcJudge.top += y;
      chara.AfterMoveY();
      break;
    case 1:
      // Without rule 822 a floating character is centred on the point; otherwise it is placed on
      // the block and then moved by the extra dots.
      if (!rule822 && chara.m_bFloating) {
        chara.m_rcJudge.left = g_nBlockOriginX * 32.0 - chara.m_nJudgeW / 2 + x + 0.5;
        chara.AfterMoveX();
        chara.m_rcJudge.top = g_nBlockOriginY * 32.0 - chara.m_nJudgeH / 2 + y + 0.5;
        chara.AfterMoveY();
      } else {
        chara.SetBlockX(MoveBlocksX(move));
        chara.SetBlockY(MoveBlocksY(move), 1);
        chara.m_rcJudge.left += MoveDotsX(move);
        chara.AfterMoveX();
        chara.m_rcJudge.top += MoveDotsY(move);
        chara.AfterMoveY();
      }
      break;
    case 2:
      if (!rule822) {
        // Screen-relative from the scroll: a floating character is centred on the point, one on
        // the ground rests its bottom on the point's 32-dot block.
        chara.m_rcJudge.left = scrollX + x - chara.m_nJudgeW / 2 + 0.5;
        chara.AfterMoveX();
        chara.m_rcJudge.top = chara.m_bFloating ? scrollY + y - chara.m_nJudgeH / 2 + 0.5
                                                : scrollY + y - chara.m_nJudgeH + 32 + 0.5;
        chara.AfterMoveY();
      } else {
        // With rule 822 the character's offsets take the place of the centring.
        chara.m_rcJudge.left = scrollX + x + chara.m_nOffsetX;
        chara.AfterMoveX();
        chara.m_rcJudge.top = scrollY + y + chara.m_nOffsetY;
        chara.AfterMoveY();
      }
      break;
    default: break;
  }
}

void ExecSetTarget(cChara& chara, const cFlowCmd& cmd) {
  const int32_t slot = Param(cmd, 0);
  // Parameter 1 of 1 clears the slot; any other kind stores the chosen character, which can be
  // null, with parameter 15 as the last argument.
  if (Param(cmd, 1) == 1) {
    SetTargetSlot(chara, slot, nullptr, 1);
    return;
  }
  SetTargetSlot(chara, slot, ChooseTarget(chara, cmd), Param(cmd, 15));
}

void ExecVanish(cChara& chara, const cFlowCmd& cmd) {
  const int32_t what = Param(cmd, 0), group = Param(cmd, 1);
  const bool all = Param(cmd, 2) != 0;
  switch (what) {
    case 0:
      if (const CharaPtrList* list = FactionList(group))
        for (cChara* c : *list)
          if (c && !c->m_bRemoved && !c->m_bDefeated && Shown(*c, all)) VanishChara(*c, chara);
      break;
    case 1:
      if (g_pAttackObjs && group >= 0 && group < kFactionCount)
        for (cShotObj* shot : g_pAttackObjs->m_aFaction[size_t(group)])
          if (shot && Shown(*shot, all)) shot->m_bSpent = 1;
      break;
    // What 2 vanishes creations, 3 own attacks, 4 own attacks plus creations and their attacks, 5
    // creations and their attacks only.
    case 2: VanishCreations(chara, chara, all, false, 0); break;
    case 3: VanishAttacksOf(chara, all); break;
    case 4:
      VanishAttacksOf(chara, all);
      VanishCreations(chara, chara, all, true, 0);
      break;
    case 5: VanishCreations(chara, chara, all, true, 0); break;
    default: break;
  }
}

int32_t ExecTakeItem(const cFlowCmd& cmd, bool& ran) {
  ran = false;
  const int32_t palette = Param(cmd, 0);
  // Only palettes 0 and 1 are accepted, read as palettes 1 and 2.
  if (palette != 0 && palette != 1) return 0;
  cHero* hero = GetHero();
  const cItem* item = GetPaletteItem(palette + 1, Param(cmd, 1));
  if (!hero || !item) return 0;
  // ran is set only once the hero and the item both exist, so CmdTakeItem leaves the end word
  // alone otherwise.
  ran = true;
  // The palette keeps the author's item: arrangements change this taking's
  // copy only, so later summons and stages see the item as it was made.
  cItem taken = *item;
  return hero->RunItemCmds(taken);
}

void ExecChangeGraphic(cChara& chara, const cFlowCmd& cmd) {
  // Parameters are truncated to the definition's byte and short fields; the graphic index goes to
  // both the definition and m_nGraphic.
  DefGraphicKind(chara.m_Def) = uint8_t(Param(cmd, 0));
  DefGraphic(chara.m_Def) = int16_t(Param(cmd, 1));
  chara.m_nGraphic = int16_t(Param(cmd, 1));
  DefMark(chara.m_Def) = int16_t(Param(cmd, 2));
}

void ExecRunAnime(cChara& chara, const cFlowCmd& cmd, int32_t tag) {
  // The tag is the running flow's m_nTag, or -1 when no flow is current.
  AddAnimeOverlay(chara, Param(cmd, 0), 0, 0, tag, 0);
}

// ---- Executors.

void CmdShot(cChara& chara, cCmdRun& run) {
  Repeating(chara, run, [&](cFlowCmd& cmd, cEdShot& def) { FireShotFromActor(chara, cmd, def, PressedDir()); });
}

void CmdSword(cChara& chara, cCmdRun& run) {
  Repeating(chara, run, [&](cFlowCmd&, cEdShot& def) { SwingSwordFromActor(chara, def); });
}

void CmdSummonBlock(cChara& chara, cCmdRun& run) {
  Repeating(chara, run, [&](cFlowCmd& cmd, cEdShot& def) { SummonBlockFromActor(chara, cmd, def, PressedDir()); });
}

void CmdSummonChara(cChara& chara, cCmdRun& run) {
  Repeating(chara, run, [&](cFlowCmd& cmd, cEdShot& def) { SummonCharaFromActor(chara, cmd, def, PressedDir()); });
}

void CmdSummonItem(cChara& chara, cCmdRun& run) {
  Repeating(chara, run, [&](cFlowCmd& cmd, cEdShot& def) { SummonItemFromActor(chara, cmd, def, PressedDir()); });
}

void CmdFlowOp(cChara& chara, cCmdRun& run) {
  if (!FirstUpdate(run)) return;
  cFlowCmd& cmd = *run.m_pCmd;
  // The condition list is evaluated only when m_l1 is set; a failed check skips the command for
  // the whole run, since it is already started.
  if (cmd.m_pCondList && cmd.m_pCondList->m_l1 &&
      !EvalConditionList(cmd.m_pCondList->m_vCond, cmd.m_pCondList->m_l2, &chara))
    return;
  const int32_t op = Param(cmd, 0), scope = Param(cmd, 1), group = Param(cmd, 2), whose = Param(cmd, 3);
  // Whose 0 is the character itself, 1 to 4 its target slots; any other value or an empty slot
  // does nothing.
  cChara* owner = whose == 0 ? &chara : (whose >= 1 && whose <= 4 ? chara.Target(whose) : nullptr);
  if (!owner) return;
  cFlowRun* running = g_PlayState.m_pCurFlow;
  switch (scope) {
    case 0:
      // Scope 0 acts on the running flow only, and only when the owner is the character itself.
      if (owner == &chara && running) OperateFlow(chara, *running, op, false);
      break;
    case 1:
      for (cFlowRun& flow : owner->m_vFlow)
        if (&flow != running) OperateFlow(*owner, flow, op, false);
      break;
    case 2: {
      if (group == 0) break;
      // Deleting the group of another character removes its flows at once.
      const bool removeNow = op == kOpDelete && owner != &chara;
      for (cFlowRun& flow : owner->m_vFlow)
        if (flow.m_pFlow && int8_t(flow.m_pFlow->m_nGroup) == group) OperateFlow(*owner, flow, op, removeNow);
      if (removeNow) owner->RemoveFlowsOfGroup(group);
      break;
    }
    default: break;
  }
}

void CmdStageClear(cChara&, cCmdRun& run) {
  if (FirstUpdate(run)) g_PlayState.m_nEndWord = ExecStageClear(*run.m_pCmd);
}

void CmdWarp(cChara& chara, cCmdRun& run) {
  if (FirstUpdate(run)) ExecWarp(chara, *run.m_pCmd);
}

void CmdSetTarget(cChara& chara, cCmdRun& run) {
  if (FirstUpdate(run)) ExecSetTarget(chara, *run.m_pCmd);
}

void CmdVanish(cChara& chara, cCmdRun& run) {
  if (FirstUpdate(run)) ExecVanish(chara, *run.m_pCmd);
}

void CmdTakeItem(cChara&, cCmdRun& run) {
  if (!FirstUpdate(run)) return;
  bool ran = false;
  const int32_t result = ExecTakeItem(*run.m_pCmd, ran);
  // A taking that did not run leaves the end word as it was.
  if (ran) g_PlayState.m_nEndWord = result;
}

void CmdChangeGraphic(cChara& chara, cCmdRun& run) {
  if (FirstUpdate(run)) ExecChangeGraphic(chara, *run.m_pCmd);
}

void CmdChangeAnimeSet(cChara& chara, cCmdRun& run) {
  if (FirstUpdate(run)) chara.SetAnimeSet(int16_t(Param(*run.m_pCmd, 0)), false);
}

void CmdRunAnime(cChara& chara, cCmdRun& run) {
  const cFlowRun* flow = g_PlayState.m_pCurFlow;
  if (FirstUpdate(run)) ExecRunAnime(chara, *run.m_pCmd, flow ? flow->m_nTag : -1);
}
