// The frame drawing of the play scene: background layers, blocks, the
// objects in their drawing layers, effects, the screen effect, the HUD, the
// time left and the screen colour, always the whole frame into the back
// buffer. Every phase draws with it, and so does the pause thread while a
// hold runs (bHeld 1: nothing advances, nothing is decided or removed).
#include <algorithm>
#include <string>

#include "common/checked_at.h"
#include "common/frame_timing.h"
#include "common/main_window.h"
#include "common/numeric.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/draw_queue.h"
#include "media/font.h"
#include "media/pixel_effects.h"
#include "media/screen_effects.h"
#include "media/surface.h"
#include "play/highlight_anim.h"
#include "play/play_rules.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "play/stage_images.h"
#include "play/stage_setup.h"
#include "play/story_progress.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/block_map.h"
#include "runtime/chara_graphic.h"
#include "runtime/cond_eval.h"
#include "runtime/flow_trigger.h"
#include "runtime/play_displays.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kSlotBack = 55;
constexpr int32_t kSlotOverlay = 43;
constexpr int32_t kSlotHudBar = 46;
constexpr int32_t kSlotIcons = 49;
constexpr int32_t kSlotBanner = 51;
constexpr int32_t kTextEditorNotice = 26;
constexpr int32_t kTextFreeNotice = 27;
// Items have no drawing layer in their data: they are drawn in the layer a
// new character definition gets (its Z order 3), so that in a project that
// never changes the Z order they stay in the characters' layer, behind the
// characters as in a single pass. Attack objects take their shooter's layer
// (cShotObj::m_nLayer).
constexpr int32_t kItemLayer = 3;

int32_t LayerCount() { return StageEightLayers(g_Stage) != 0 ? 8 : 1; }
bool InLayer(int32_t layer, int32_t L) { return LayerCount() == 1 || layer == L; }

void DrawBlockCell(DDSURFACEDATA* target, int32_t x, int32_t y, const cBlockCell& cell) {
  GraphicSource src;
  GetGraphicRect(src, 0, cell.b6, cell.b5, cell.b7, nullptr, 0);
  if (DDSURFACEDATA* surf = src.pSurf[g_nIconPair]) DDBltFast(target, x, y, 32, 32, surf, src.x, src.y, DDBLT_COLORKEY);
  if (cell.b10 == 1) {
    const int32_t c = cell.b11;
    DDBltFast(target, x, y, 32, 32, &g_SurfaceTable[kSlotOverlay], c / 15 * 32, c % 15 * 32, DDBLT_COLORKEY);
  }
}

int32_t Mod(int32_t v, int32_t m) {
  const int32_t r = v % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void cGameScene::DrawFrame(int32_t bPlay, int32_t bHeld, int32_t bSound, int32_t bNotice) {
  m_bAdvancingDraw = bHeld ? 0 : 1;
  if (TakeWorkSheetsLost()) RebuildWorkSheets();
  if (g_ScrEffect.m_nNumber != 0) DDSetVirtualBack(1);
  ScrollBackLayers();
  DrawBackLayers(&BackBuffer, 0);
  if (m_nPhase == kPhasePause && !bPlay && g_SystemData.m_bPauseBackOnly) {
    DrawBackLayers(&BackBuffer, 1);
    DrawScreenColor(bHeld);
    return;
  }
  DrawPictures(&BackBuffer, 0, bHeld);
  DrawBlocks(&BackBuffer, 0);

  // The objects, layer by layer: the hero, items, characters, attack objects.
  const int32_t layers = LayerCount();
  for (int32_t L = 0; L < layers; ++L) {
    if (cHero* hero = GetHero(); hero && InLayer(DefZOrder(hero->m_Def), L)) AfterMissStep(bHeld);
    if (InLayer(kItemLayer, L)) {
      DDBeginQueue(0);
      for (cItemObj& item : g_ItemList) {
        if (!item.m_bPresent || ItemHidden(item.m_Def)) continue;
        UpdateScreenRect(item);
        if (IsOnScreen(item)) item.Draw(&BackBuffer, bHeld);
      }
      DDFlushQueue();
    }
    for (auto it = g_CharaList.begin(); it != g_CharaList.end();) {
      if (!InLayer(DefZOrder(it->m_Def), L)) {
        ++it;
        continue;
      }
      // Only an advancing draw removes a character whose death has ended.
      if (DrawCharaStep(*it, bHeld) && !bHeld) {
        it = UnlinkSceneObject(it);
        continue;
      }
      ++it;
    }
    DDBeginQueue(0);
    for (cShotObj& shot : m_Attack.m_lAttack)
      if (InLayer(shot.m_nLayer, L) && IsOnScreen(shot)) shot.Draw(&BackBuffer, bHeld);
    DDFlushQueue();
  }

  DrawBlocks(&BackBuffer, 1);
  DrawBackLayers(&BackBuffer, 1);
  DrawCharaGroupOverlays(&BackBuffer);
  if (cHero* hero = GetHero()) hero->DrawSight(&BackBuffer);
  DrawPictures(&BackBuffer, 1, bHeld);

  // Effect displays; a finished one goes only in an advancing draw.
  for (auto it = g_EffectList.begin(); it != g_EffectList.end();) {
    if (it->Draw(&BackBuffer, bHeld) && !bHeld) {
      it = g_EffectList.erase(it);
      continue;
    }
    ++it;
  }
  DrawMessages(&BackBuffer, bHeld);

  RunScreenEffect(bHeld);
  DrawHudTexts(&BackBuffer);
  DrawTimeLeft(&BackBuffer, bSound);
  if (bNotice) {
    const int32_t text = g_bFreeStage.load() != 0 ? kTextFreeNotice : g_bFromEditor.load() != 0 ? kTextEditorNotice : -1;
    if (text >= 0) {
      const std::string& s = CheckedAt(g_SystemData.m_vTexts, text);
      g_Font[1].DrawText(&BackBuffer, 320 - SjisStrLen(s.c_str()) * 16 / 2, 456, s.c_str());
    }
  }
  AnimateHighlightColors();
  DrawScreenColor(bHeld);

  // A finished death is acted on after the frame is drawn, so that the
  // objects this draw walked are not rebuilt under it.
  if (m_bDeathPending && !bHeld) {
    m_bDeathPending = 0;
    AfterDeath();
  }
}

void cGameScene::AfterMissStep(int32_t bHeld) {
  cHero* hero = GetHero();
  if (!hero) return;
  if (!hero->m_bDefeated) {
    hero->Draw(&BackBuffer, bHeld);
    return;
  }
  UpdateHeroScreenRect(*hero);
  const int32_t finished = hero->StepEffect(&BackBuffer, bHeld);
  // Decided once per death, in an advancing draw on the game thread.
  if (finished && !bHeld && !m_bDeathHandled) {
    m_bDeathHandled = 1;
    m_bDeathPending = 1;
  }
}

void cGameScene::AfterDeath() {
  if (g_SceneMgr.m_nStartMode == kStartReplay) {
    RestoreStageStartState(g_StoryData, 1);
    SetStage(1, 1);
    m_nPhase = kPhaseIntro;
    return;
  }
  if (!UseLife(g_StoryData)) {
    m_nPhase = kPhaseGameOver;
    return;
  }
  if (StageResetFlagged(g_Stage) != 0) ResetFlaggedSlots(g_StoryData);
  RestoreStageStartState(g_StoryData, 0);
  if (g_SceneMgr.m_nPlayMode == kPlayStory && g_SystemData.m_bContinueChoice) {
    m_nSubStep = 0;
    m_nPhase = kPhaseContinue;
    return;
  }
  SetStage(1, 0);
  m_nPhase = kPhaseIntro;
}

int32_t cGameScene::DrawCharaStep(cStageChara& c, int32_t bHeld) {
  if (c.m_bDefeated) {
    UpdateScreenRect(c);
    return c.StepEffect(&BackBuffer, bHeld) ? 1 : 0;
  }
  if (!c.m_bPresent || !IsOnScreen(c)) {
    UpdateScreenRect(c);
    if (!bHeld) c.UpdateEffectAnimes(0);
    return 0;
  }
  c.DrawWithEffect(&BackBuffer, bHeld);
  c.DrawHPGauge(&BackBuffer);
  c.DrawSPGauge(&BackBuffer);
  c.DrawMarkIcon(&BackBuffer);
  return 0;
}

void cGameScene::DrawPictures(DDSURFACEDATA* target, int32_t front, int32_t bHeld) {
  for (auto it = g_PictureList.begin(); it != g_PictureList.end();) {
    if (it->m_nFront != front) {
      ++it;
      continue;
    }
    // A finished display stays while the game is held (Draw no longer draws
    // it) and goes, with its surface, in the next advancing draw.
    if (it->Draw(target, it->m_pSurface, bHeld) && !bHeld) {
      it = RemovePicture(it);
      continue;
    }
    ++it;
  }
}

void cGameScene::DrawMessages(DDSURFACEDATA* target, int32_t bHeld) {
  for (auto it = g_MessageList.begin(); it != g_MessageList.end();) {
    // A message that ended while the game is held stays in the list (its
    // surface already given back, drawn no more) until an advancing draw.
    if (it->UpdateMessage(target, bHeld) && !bHeld) {
      it = RemoveMessage(it);
      continue;
    }
    ++it;
  }
}

void cGameScene::ScrollBackLayers() {
  if (m_nPhase == kPhasePause) return;
  const size_t n = std::min<size_t>(g_Stage.vBackLayer.size(), m_LayerScroll.size());
  for (size_t i = 0; i < n; ++i) {
    const cBackLayer& layer = g_Stage.vBackLayer[i];
    const DDSURFACEDATA& pic = g_SurfaceTable[kSlotBack + int32_t(i)];
    cLayerScroll& off = m_LayerScroll[i];
    if (LayerAutoX(layer) && pic.nWidth > 0) {
      off.dX -= LayerSpeedX(layer);
      if (off.dX < 0) off.dX += pic.nWidth;
      if (off.dX >= pic.nWidth) off.dX -= pic.nWidth;
    }
    if (LayerAutoY(layer) && pic.nHeight > 0) {
      off.dY -= LayerSpeedY(layer);
      if (off.dY < 0) off.dY += pic.nHeight;
      if (off.dY >= pic.nHeight) off.dY -= pic.nHeight;
    }
  }
}

int32_t BackLayerOrigin(double autoOffset, double scroll, double parallax, int32_t autoOn) {
  if (autoOn) return DoubleToInt32(autoOffset + scroll - 320);
  return DoubleToInt32((DoubleToInt32(scroll + 0.5) - 320) * parallax);
}

void cGameScene::DrawBackLayers(DDSURFACEDATA* target, int32_t front) {
  const size_t n = std::min<size_t>(g_Stage.vBackLayer.size(), m_LayerScroll.size());
  bool anyOn = false;
  for (size_t i = 0; i < n; ++i) anyOn = anyOn || LayerOn(g_Stage.vBackLayer[i]) != 0;
  if (front == 0 && !anyOn) {
    DDFillRect(target, 0, 0, 640, 480, 16);
    return;
  }
  bool drawn = false;
  for (size_t i = 0; i < n; ++i) {
    const cBackLayer& layer = g_Stage.vBackLayer[i];
    if (LayerOn(layer) == 0 || (LayerFront(layer) != 0) != (front != 0)) continue;
    if (LayerPlain(layer) != 0) {
      DDFillRect(target, 0, 0, 640, 480, uint32_t(LayerColour(layer)));
      drawn = true;
      continue;
    }
    DDSURFACEDATA* pic = &g_SurfaceTable[kSlotBack + int32_t(i)];
    const int32_t w = pic->nWidth, h = pic->nHeight;
    // A picture of no size (missing or failed) is left out.
    if (w <= 0 || h <= 0) continue;
    const cLayerScroll& off = m_LayerScroll[i];
    const int32_t ox = BackLayerOrigin(off.dX, m_ScrollX.Position(), LayerParallaxX(layer), LayerAutoX(layer));
    const int32_t oy = BackLayerOrigin(off.dY, m_ScrollY.Position(), LayerParallaxY(layer), LayerAutoY(layer));
    const uint32_t flags = (front == 0 && !drawn) ? 0 : DDBLT_COLORKEY;
    int32_t rows = 0;
    for (int32_t y = -Mod(oy, h); y <= 479 && rows < 1000; y += h, ++rows) {
      int32_t cols = 0;
      for (int32_t x = -Mod(ox, w); x <= 639 && cols < 1000; x += w, ++cols)
        DDBltFast(target, x, y, w, h, pic, 0, 0, flags);
    }
    drawn = true;
  }
  if (front == 0 && !drawn) DDFillRect(target, 0, 0, 640, 480, 16);
}

void cGameScene::DrawBlocks(DDSURFACEDATA* target, int32_t front) {
  const int32_t sx = DoubleToInt32(m_ScrollX.Position()), sy = DoubleToInt32(m_ScrollY.Position());
  const int32_t col0 = sx >> 5, row0 = sy >> 5;
  DDBeginQueue(0);
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t c = 0; c < 21; ++c) {
      const int32_t col = col0 + c, row = row0 + r;
      if (col >= m_ScrollX.Cells()) continue;
      cBlockCell* cell = BlockCellAt(row, col);
      if (!cell || cell->b5 == 0 || (BlockFront(*cell) != 0) != (front != 0)) continue;
      if (!CheckBlockConditions(*cell)) continue;
      DrawBlockCell(target, 32 * c - (sx & 31), 32 * r - (sy & 31), *cell);
    }
  }
  DDFlushQueue();
}

void cGameScene::DrawHudTexts(DDSURFACEDATA* target) {
  if (m_bHud == 0) return;
  DDSURFACEDATA* icons = &g_SurfaceTable[kSlotIcons];
  DDBltFast(target, 0, 0, 640, 20, &g_SurfaceTable[kSlotHudBar], 0, 0, 0);
  const std::vector<cStatusItem>& items = g_SystemData.m_vStatusItems;
  const size_t count = std::min<size_t>(items.size(), 5);
  auto widthOf = [&](size_t k) {
    const cStatusItem& it = items[k];
    const int32_t digits = std::max(it.m_nDigits, 0) * 16;
    if (k == 2 || k == 3) return 16 + 52 + digits;
    const int32_t head = it.m_bIcon ? 16 : SjisStrLen(it.m_strLabel.c_str()) * 16;
    return head + digits;
  };
  int32_t sum = 0, shown = 0;
  for (size_t k = 0; k < count; ++k) {
    if (!items[k].m_bShow) continue;
    sum += widthOf(k);
    ++shown;
  }
  if (shown == 0) return;
  const int32_t gap = (638 - sum) / (shown + 1);
  cHero* hero = GetHero();
  int32_t x = 0;
  for (size_t k = 0; k < count; ++k) {
    const cStatusItem& it = items[k];
    if (!it.m_bShow) continue;
    x += gap;
    if (k == 2 || k == 3) {
      const bool hp = k == 2;
      const int32_t value = hero ? (hp ? hero->m_nHP : hero->m_nSP) : 0;
      const int32_t max = hero ? (hp ? DefMaxHP(hero->m_Def) : DefMaxSP(hero->m_Def)) : 0;
      const int32_t gx = hp ? 0 : 64;
      DDBltFast(target, x, 2, 16, 16, icons, hp ? 32 : 48, 32, DDBLT_COLORKEY);
      DDBltFast(target, x + 16, 2, 50, 16, icons, gx, 128, DDBLT_COLORKEY);
      const int32_t fill = max > 0 ? int32_t(std::clamp<int64_t>(int64_t(value) * 50 / max, 0, 50)) : 0;
      const int32_t row = g_SystemData.IsWithinLimit(int32_t(k), value, max) ? 144 : 160;
      if (fill > 0) DDBltFast(target, x + 16, 2, fill, 16, icons, gx, row, DDBLT_COLORKEY);
      g_Font[0].DrawTextF(target, x + 68, 6, "%d", value);
    } else {
      // The total of the stages cleared so far (the stage end adds this
      // stage's score), the stage's own score, the lives.
      const int32_t value = k == 0   ? g_StoryData.m_nTotalScore
                            : k == 1 ? g_StoryData.m_nStageScore
                                     : g_StoryData.m_nLives;
      if (it.m_bIcon) {
        DDBltFast(target, x, 2, 16, 16, icons, 16 * int32_t(k), 32, DDBLT_COLORKEY);
        g_Font[1].DrawTextF(target, x + 16, 3, "%d", value);
      } else if (!it.m_strLabel.empty()) {
        g_Font[1].DrawTextF(target, x, 3, "%s%d", it.m_strLabel.c_str(), value);
      } else {
        g_Font[1].DrawTextF(target, x, 3, "%d", value);
      }
    }
    x += widthOf(k);
  }
}

void cGameScene::DrawTimeLeft(DDSURFACEDATA* target, int32_t bSound) {
  if (m_bTimeLock) return;
  const int32_t t = TimeLeft();
  DDBltNumber(target, 272, 24, 32, 32, &g_SurfaceTable[kSlotBanner], 0, 160, DDBLT_COLORKEY, t, 3, 0);
  if (bSound && t >= 1 && t <= StageWarnTime(g_Stage) && CountFrames(2, 0)) PlaySE(kSoundTimeWarning);
}

void cGameScene::DrawScreenColor(int32_t bHeld) {
  StepScreenColour(bHeld);
  const cScreenColour& c = g_ScreenColour;
  if (!c.bActive) return;
  // No tint left to lay over, except in 256 colours, where the palette must
  // come back to the loaded one.
  if (c.nAlpha >= 255 && !(lpDDCon && g_DDBpp == 8)) return;
  // DirectDraw lays the colour over the frame from a screen-sized work
  // surface; the screen effects are done with theirs by now.
  DDTintScreen(&BackBuffer, ScreenWorkSurface(0), c.nAlpha, c.nRed, c.nGreen, c.nBlue);
}
