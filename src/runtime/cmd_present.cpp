/*
 * Executes the presentation commands: waits, messages, effects on the stage, a character or the
 * screen, pictures, background layers, sounds, music and parameter changes. Each Cmd executor
 * checks that its run has a command and passes it to an Exec worker, which reads parameters
 * through Param. Messages and pictures live in g_MessageList and g_PictureList. There a replace
 * switch with an id lets a later command find an earlier display, then swap or erase it. A display
 * that holds the game goes through HoldGame, and afterwards the worker looks for its own message
 * by id and removes it.
 */
#include "runtime/cmd_present.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/checked_at.h"
#include "common/util.h"
#include "media/draw_d3d.h"
#include "media/surface.h"
#include "project/database.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/chara_search.h"
#include "runtime/hold.h"
#include "runtime/message_text.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "stage/stage_record.h"

namespace {

// An index past the end reads 0, so a short parameter vector leaves the later options off.
int32_t Param(const cFlowCmd& cmd, size_t i) { return i < cmd.m_vParam.size() ? cmd.m_vParam[i] : 0; }

int32_t Frames(int32_t tenths) { return TenthsToFrames(tenths); }

// Screen effect kinds 0 to 13 are the ones drawn.
constexpr int32_t kScrEffectKinds = 14;

// --- "メッセージ"

// The message shown in place of a replaced one, or appended.
void PlaceMessage(cMessage& made, MessageList::iterator replaced, bool inPlace) {
  // With no replaced message, the new one is appended. In place, the old entry is overwritten.
  // Otherwise the new message is inserted before the old one, which is then removed, so the new
  // message keeps the same place in the list.
  if (replaced == g_MessageList.end()) {
    g_MessageList.push_back(std::move(made));
  } else if (inPlace) {
    *replaced = std::move(made);
  } else {
    g_MessageList.insert(replaced, std::move(made));
    RemoveMessage(replaced);
  }
}

// The first message shown with the replace switch and this id.
MessageList::iterator FindReplaceable(int32_t id) {
  return std::find_if(g_MessageList.begin(), g_MessageList.end(),
                      [&](const cMessage& m) { return m.m_bReplace && m.m_nReplaceId == id; });
}

// --- "ピクチャーの表示"

// The first display shown with the replace switch and this id.
PictureList::iterator FindPicture(int32_t replaceId) {
  return std::find_if(g_PictureList.begin(), g_PictureList.end(),
                      [&](const cPictureObj& p) { return p.m_bReplace && p.m_nReplaceId == replaceId; });
}

// A new entry of g_PictSurfs loaded from `file`; null (reported) when it
// cannot be read.
DDSURFACEDATA* LoadPictureSurface(const std::string& file) {
  // The surface and its description are appended together, so g_PictDescs.back() pairs with it. On
  // failure DDRemoveSurface is given both lists to take the new entry out again.
  DDSURFACEDATA& sd = g_PictSurfs.emplace_back();
  g_PictDescs.emplace_back();
  if (DDCreateSurfaceFromFile(&sd, file.c_str(), 1, g_DDBpp, 0, 0, 0, 0, 0, 0, 0) != 0) {
    DDRemoveSurface(g_PictSurfs, g_PictDescs, &sd);
    ErrBoxF("%s 読み込み失敗！", file.c_str());
    return nullptr;
  }
  // The file name goes into the description, cut short by snprintf if it is longer than the
  // buffer.
  std::snprintf(g_PictDescs.back().szFile, sizeof g_PictDescs.back().szFile, "%s", file.c_str());
  return &sd;
}

}  // namespace

// ---- Holding the game.

void ExecGameWait(cChara&, const cFlowCmd& cmd) {
  // Without a hold runner, or after a close request, there is no wait.
  if (!GetHoldRunner() || IsCloseRequested()) return;
  const int32_t frames = Frames(Param(cmd, 0));
  // An empty text window, timed for the same frames, is put up beside the hold. Its id is kept
  // because the list may change during the hold.
  cMessage& window = g_MessageList.emplace_back();
  window.SetMessage({.nKind = kMessageText, .pText = "", .nTiming = kMessageTimed, .nTime = frames,
                     .bCountHeld = 1});
  const int32_t id = window.m_nId;
  HoldGame(kWaitCount, 0, frames, 0);
  // The hold's drawing may have ended the window already.
  auto it = FindMessage(id);
  if (it != g_MessageList.end()) RemoveMessage(it);
}

void ExecMessage(cChara& chara, const cFlowCmd& cmd, int32_t held) {
  const int32_t replace = Param(cmd, 12), id = Param(cmd, 13), erase = Param(cmd, 15);
  MessageList::iterator found = replace ? FindReplaceable(id) : g_MessageList.end();
  // Erase removes the matching replaceable message and shows nothing new. Without the replace
  // switch, erase does nothing.
  if (erase) {
    if (found != g_MessageList.end()) RemoveMessage(found);
    return;
  }
  const int32_t mode = Param(cmd, 0);
  // Modes 1..3 follow this character, 4..6 the hero.
  const cChara* followed = (mode >= 4 && mode <= 6) ? GetHero() : &chara;
  // Parameter 17 forces a time of 1 frame in place of parameter 7's tenths. The flow's held flag
  // becomes bNoGrow.
  MessageArgs args{.nKind = kMessageText,
                   .pText = cmd.m_strLabel.c_str(),
                   .nPosMode = mode,
                   .nBlockX = Param(cmd, 1),
                   .nBlockY = Param(cmd, 2),
                   .nOffsetX = Param(cmd, 3),
                   .nOffsetY = Param(cmd, 4),
                   .bKeepOnScreen = Param(cmd, 5),
                   .nPin = Param(cmd, 10),
                   .nTiming = Param(cmd, 6),
                   .nTime = Param(cmd, 17) ? 1 : Frames(Param(cmd, 7)),
                   .bCountHeld = Param(cmd, 8),
                   .nCharaId = followed ? followed->m_nIdentity : 0,
                   .bNoGrow = held,
                   .bExpand = Param(cmd, 9),
                   .bRefresh = Param(cmd, 11),
                   .nRefreshInterval = Param(cmd, 16),
                   .bFramed = Param(cmd, 14),
                   .bReplace = replace,
                   .nReplaceId = id,
                   .bKeepSurface = 1};
  cMessage made;
  bool inPlace = false;
  // When replacing, the new text is expanded and measured first. If it measures the same as the
  // old window, say 200 × 48, and the old window has a surface, the message takes that surface,
  // and no new surface is made or drawn.
  if (found != g_MessageList.end()) {
    std::string text = cmd.m_strLabel;
    if (args.bExpand) ExpandMessageText(text);
    int32_t w = 0, h = 0;
    MeasureMessageText(text, w, h);
    // The same window size: the new message takes the old one's surface.
    inPlace = w == found->m_nWidth && h == found->m_nHeight && found->m_pSurface;
    if (inPlace) {
      made.m_pSurface = found->m_pSurface;
      made.m_pDesc = found->m_pDesc;
      // Cleared so that only the new message refers to the surface.
      found->m_pSurface = nullptr;
      found->m_pDesc = nullptr;
    }
  }
  made.SetMessage(args);
  if (!inPlace) {
    made.AppendMessageSurface();
    made.RenderMessageText(made.m_pSurface);
  }
  // Read before PlaceMessage moves the message out.
  const int32_t madeId = made.m_nId;
  const int32_t time = made.m_nTime;
  // Alone means the list is empty now, or it holds only the message being replaced in place.
  const bool alone = g_MessageList.empty() || (inPlace && g_MessageList.size() == 1);
  PlaceMessage(made, found, inPlace);

  // Parameter 8, the args' bCountHeld, is needed before anything holds. Timing 0 waits for a key,
  // kMessageTimed waits for the time, and any other timing does not hold.
  if (!Param(cmd, 8)) return;
  const int32_t timing = Param(cmd, 6);
  bool hold = false;
  if (timing == 0) {
    // Waits for the decide button; its end sound is the key-wait sound when
    // no other message is up.
    hold = HoldGame(alone ? kWaitMessage : kWaitCount, 1, 0, held);
  } else if (timing == kMessageTimed) {
    hold = HoldGame(kWaitEffect, 0, time, held);
  }
  if (!hold) return;
  // After the hold, the message is looked up by id again, since it may be gone; if found, it is
  // removed.
  auto it = FindMessage(madeId);
  if (it != g_MessageList.end()) RemoveMessage(it);
}

namespace {

// Where an "エフェクトの実行" shows an effect of w x h dots, in stage
// coordinates: by the anchor (parameter 1) the screen's centre, this
// character's or the hero's centre, a block of the screen or of the stage
// (parameters 2 and 3), then moved by the offsets (parameters 4 and 5).
void CalcEffectPos(const cChara& chara, const cFlowCmd& cmd, double w, double h, double& outX, double& outY) {
  const double scrollX = g_ObjAxisX.dScroll, scrollY = g_ObjAxisY.dScroll;
  double x = 0, y = 0;
  const auto centre = [&](const cChara* c) {
    if (!c) return;
    x = c->m_rcJudge.left + c->m_nJudgeW / 2.0 - w / 2;
    y = c->m_rcJudge.top + c->m_nJudgeH / 2.0 - h / 2;
  };
  switch (Param(cmd, 1)) {
    case 0:
      // 320 and 240 from the scroll give the screen's centre, so a 64 × 64 effect at scroll 0 is
      // placed at 288, 208.
      x = scrollX + 320 - w / 2;
      y = scrollY + 240 - h / 2;
      break;
    case 1: centre(&chara); break;
    // With no hero, x and y stay 0, so the effect goes to the stage origin plus the offsets.
    // Unknown anchors also use 0, 0.
    case 2: centre(GetHero()); break;
    case 3:
      x = scrollX + Param(cmd, 2) * 32.0;
      y = scrollY + Param(cmd, 3) * 32.0;
      break;
    case 4:
      // Summed in 64 bits, then × 32.0 in double, so the origin plus the parameter cannot
      // overflow.
      x = (int64_t(g_nBlockOriginX) + Param(cmd, 2)) * 32.0;
      y = (int64_t(g_nBlockOriginY) + Param(cmd, 3)) * 32.0;
      break;
    default: break;
  }
  outX = x + Param(cmd, 4);
  outY = y + Param(cmd, 5);
}

}  // namespace

void ExecRunEffect(cChara& chara, const cFlowCmd& cmd) {
  if (IsCloseRequested()) return;
  const int32_t effect = Param(cmd, 0);
  // Effect 0 clears every stage effect. A number outside the database is reported and ignored.
  if (effect == 0) {
    g_EffectList.clear();
    return;
  }
  const std::vector<cEffectData>& records = g_Database.m_vEffect;
  if (effect < 0 || size_t(effect) >= records.size()) {
    ReportBadIndex('V', effect, int32_t(records.size()), 100);
    return;
  }
  cEffectObj obj;
  obj.m_nId = NewObjectId();
  obj.m_nEffect = int16_t(effect);
  // Parameter 6 is a percentage: 150 gives a scale of 1.5.
  obj.SetSize(effect, Param(cmd, 6) / 100.0);
  CalcEffectPos(chara, cmd, obj.m_nWidth, obj.m_nHeight, obj.m_dX, obj.m_dY);
  obj.m_bHoldAnime = Param(cmd, 7) ? 1 : 0;
  obj.Setup(effect);
  g_EffectList.push_back(std::move(obj));
  // Without parameter 7 the game carries on while the effect plays.
  if (!Param(cmd, 7)) return;
  int64_t frames = 0;
  // The hold lasts the record's element times × 6 frames, summed. Elements of 10 and 5 give 90
  // frames. The total is clamped to the int32 range.
  for (const cEffectElem& e : records[size_t(effect)].m_vElem) frames += int64_t(e.m_nTime) * 6;
  HoldGame(kWaitEffect, 0, int32_t(std::clamp<int64_t>(frames, 0, INT32_MAX)), 0);
}

void ExecRunCharaEffect(cChara& chara, const cFlowCmd& cmd) {
  chara.m_Effect.Start(int16_t(Param(cmd, 0)), Param(cmd, 1), Param(cmd, 2));
}

void ExecRunScrEffect(const cFlowCmd& cmd) {
  // Cut to 16 bits, like the character effect's number, so 65537 becomes 1.
  const int32_t number = int16_t(Param(cmd, 0));
  const std::vector<cScrEffectData>& records = g_Database.m_vScrEffect;
  // A record whose kind no renderer draws starts nothing.
  if (number > 0 && size_t(number) < records.size()) {
    const int32_t kind = records[size_t(number)].m_nKind;
    if (kind < 0 || kind >= kScrEffectKinds) return;
  }
  g_ScrEffect.Start(number, Param(cmd, 1), Param(cmd, 2));
  // When g_ScrEffect's number is 0 after Start and lpDTCon has bVirtualBack set, the virtual back
  // is switched off.
  if (g_ScrEffect.m_nNumber == 0 && lpDTCon && lpDTCon->bVirtualBack) DDSetVirtualBack(0);
}

void ExecShowPicture(cChara& chara, const cFlowCmd& cmd) {
  const int32_t picture = Param(cmd, 0), replace = Param(cmd, 12), replaceId = Param(cmd, 13);
  // Picture 0 without replace removes every picture display.
  if (picture == 0 && replace == 0) {
    while (!g_PictureList.empty()) RemovePicture(g_PictureList.begin());
    return;
  }
  const std::vector<cPictureData>& records = g_Database.m_vPicture;
  const bool known = picture >= 0 && size_t(picture) < records.size();
  // Replacing: the old display goes first, so that a new picture that cannot
  // be loaded leaves none behind. The same file keeps its surface.
  DDSURFACEDATA* surface = nullptr;
  BmpTableEntry* desc = nullptr;
  PictureList::iterator place = g_PictureList.end();
  if (replace) {
    PictureList::iterator old = FindPicture(replaceId);
    if (old != g_PictureList.end()) {
      // The surface is taken over only when the old surface's file name equals the new record's
      // file. Otherwise it leaves with the old display.
      if (picture != 0 && known && old->m_pSurface &&
          std::strcmp(old->m_pSurface->szFileName, records[size_t(picture)].m_strFile.c_str()) == 0) {
        surface = old->m_pSurface;
        desc = old->m_pDesc;
        old->m_pSurface = nullptr;
        old->m_pDesc = nullptr;
      }
      // The iterator RemovePicture returns is where the new display goes.
      place = RemovePicture(old);
    }
    // Picture 0 with replace only erases the matching display.
    if (picture == 0) return;
  }
  if (!known) {
    ReportBadIndex('V', picture, int32_t(records.size()), int32_t(sizeof(cPictureData)));
    return;
  }
  if (!surface) {
    surface = LoadPictureSurface(records[size_t(picture)].m_strFile);
    if (!surface) return;
    // The new surface's description is the entry LoadPictureSurface appended last.
    desc = &g_PictDescs.back();
  }
  const int32_t mode = Param(cmd, 1);
  // Mode 1 follows this character, mode 2 the hero, and any other mode follows no one. Parameter
  // 14 forces a time of 1 frame.
  const cChara* followed = mode == 1 ? &chara : mode == 2 ? GetHero() : nullptr;
  cPictureObj made(picture, mode, Param(cmd, 2), Param(cmd, 3), Param(cmd, 4), Param(cmd, 5),
                   surface->nWidth, surface->nHeight, Param(cmd, 11), Param(cmd, 6), Param(cmd, 7),
                   Param(cmd, 8), Param(cmd, 14) ? 1 : Frames(Param(cmd, 9)), Param(cmd, 10),
                   followed ? followed->m_nIdentity : 0, replace, replaceId);
  made.m_pSurface = surface;
  made.m_pDesc = desc;
  if (followed) {
    // The followed character's judge centre is recorded. Unless rule 833 is set, FollowChara is
    // called at once with the display's position.
    made.m_dCentreX = followed->m_rcJudge.left + followed->m_nJudgeW / 2.0;
    made.m_dCentreY = followed->m_rcJudge.top + followed->m_nJudgeH / 2.0;
    if (!g_SystemData.m_bRule833) made.FollowChara(made.m_nX, made.m_nY);
  }
  // In the replaced display's place, or after the others.
  g_PictureList.insert(place, std::move(made));
}

void ExecChangeBack(const cFlowCmd& cmd) {
  const int32_t layer = Param(cmd, 0);
  // Layers count from 1. A layer of 0, or one beyond the stage's layer list, does nothing.
  if (layer < 1 || size_t(layer) > g_Stage.vBackLayer.size()) return;
  int32_t& on = g_Stage.vBackLayer[size_t(layer - 1)].l1;
  // Parameter 1: 0 turns the layer on, 1 turns it off, 2 toggles it, and any other value does
  // nothing.
  switch (Param(cmd, 1)) {
    case 0: on = 1; break;
    case 1: on = 0; break;
    case 2: on = on ? 0 : 1; break;
    default: break;
  }
}

void ExecPlaySE(cChara& chara, const cFlowCmd& cmd) {
  const int32_t sound = Param(cmd, 0);
  // User sound k is the Sound record k; 0 is none.
  if (sound < 1 || size_t(sound) >= g_Database.m_vSound.size()) return;
  g_PlayState.PlayUserSE(sound, cmd.m_bOnScreenSound, chara);
}

void ExecPlayBgm(const cFlowCmd& cmd) {
  const int32_t music = Param(cmd, 0);
  // Music 0 stops the music; another number must name a Bgm record.
  if (music < 0 || (music > 0 && size_t(music) >= g_Database.m_vBgm.size())) return;
  // Parameter 1 goes with the number to PlayStageBgm. Nothing plays when the play state has no
  // requests object.
  if (cPlayRequests* requests = g_PlayState.m_pRequests) requests->PlayStageBgm(music, Param(cmd, 1));
}

void ExecArrange(cChara& chara, const cFlowCmd& cmd, bool itemCmd) {
  // An item command queues the change on the character's item-command list. Any other command
  // queues it on the running flow's pending list, or nowhere when no flow runs.
  if (itemCmd) {
    QueueCmdParamChange(chara.m_vItemCmdChanges, cmd);
  } else if (cFlowRun* flow = g_PlayState.m_pCurFlow) {
    QueueCmdParamChange(flow->m_vPendingChanges, cmd);
  }
}

// ---- The executors.

void CmdGameWait(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecGameWait(chara, *run.m_pCmd);
}

void CmdMessage(cChara& chara, cCmdRun& run) {
  const cFlowRun* flow = g_PlayState.m_pCurFlow;
  // The running flow's message-held flag becomes ExecMessage's held argument, or 0 when no flow
  // runs.
  if (run.m_pCmd) ExecMessage(chara, *run.m_pCmd, flow ? flow->m_bMessageHeld : 0);
}

void CmdRunEffect(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecRunEffect(chara, *run.m_pCmd);
}

void CmdRunCharaEffect(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecRunCharaEffect(chara, *run.m_pCmd);
}

void CmdRunScrEffect(cChara&, cCmdRun& run) {
  if (run.m_pCmd) ExecRunScrEffect(*run.m_pCmd);
}

void CmdShowPicture(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecShowPicture(chara, *run.m_pCmd);
}

void CmdScreenColor(cChara&, cCmdRun& run) {
  if (run.m_pCmd) ChangeScreenColor(run.m_pCmd->m_vParam);
}

void CmdChangeBack(cChara&, cCmdRun& run) {
  if (run.m_pCmd) ExecChangeBack(*run.m_pCmd);
}

void CmdPlaySE(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecPlaySE(chara, *run.m_pCmd);
}

void CmdPlayBgm(cChara&, cCmdRun& run) {
  if (run.m_pCmd) ExecPlayBgm(*run.m_pCmd);
}

void CmdArrange(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecArrange(chara, *run.m_pCmd, false);
}

// Changes nothing in the character or the run.
void CmdLoop(cChara&, cCmdRun&) {}
