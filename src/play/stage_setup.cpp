// Stage set-up: the loaded stage record becomes a running stage (SetStage),
// and the objects flows summon while it runs (characters, items, blocks).
#include "play/stage_setup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/checked_at.h"
#include "common/frame_timing.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/numeric.h"
#include "media/draw_core.h"
#include "media/input.h"
#include "media/surface.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "play/play_rules.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/stage_images.h"
#include "play/story_progress.h"
#include "project/system_data.h"
#include "runtime/block_contact.h"
#include "runtime/block_map.h"
#include "runtime/cond_eval.h"
#include "runtime/hold.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

// The settings of the stage as loaded (fields, strings, layers, names,
// erase areas, ranking switches) back into the running stage; its placed and
// palette lists stay.
void RestoreStageSettings(cStage& to, cStage& from) {
  if (&to == &from) return;
  to.CopyFrom(from);
  to.vBackLayer = from.vBackLayer;
  to.vNameRecord = from.vNameRecord;
  for (size_t i = 0; i < kStageIntSetCount; ++i) to.aIntSet[i] = from.aIntSet[i];
  to.vStageFlags = from.vStageFlags;
}

// Whether any of an erase area's eight values (side switches, margins) is set.
int32_t EraseAreaOn(const cStageIntSet& set) {
  for (int32_t v : set.m_nValue)
    if (v != 0) return 1;
  return 0;
}

// The faction list of a character, or null for a faction outside the lists
// (reported as broken data).
std::list<cChara*>* FactionListOf(const cChara& c) { return &FactionCharas(c.m_nFaction); }

void RemoveFromFaction(cChara& c) {
  if (c.m_nFaction < 0 || c.m_nFaction >= kFactionCount) return;
  g_FactionCharas[size_t(c.m_nFaction)].remove(&c);
}

// The placement of a character or item at stage dots (x, y): the cell origin
// it is drawn from, as SetBlockPos places at a cell.
template <class Obj>
void PlaceAtDots(Obj& obj, int32_t x, int32_t y) {
  obj.m_rcJudge.left = double(int64_t(x) + obj.m_nBaseOffsetX) + 0.5;
  obj.m_rcJudge.top = double(int64_t(y) + obj.m_nBaseOffsetY);
}

// A running character finished: its judge rectangle moved by instance i's
// offsets, the stored start position with it (unless m_bRule768).
void ApplyInstanceOffsets(cStageChara& c, const cCharaDef& def, int32_t i) {
  const double ox = def.GetMirroredOffsetX(i, c.m_nFacing);
  const double oy = def.GetMirroredOffsetY(i, c.m_nFacing);
  c.m_dStartX = c.m_rcJudge.left;
  c.m_dStartY = c.m_rcJudge.top;
  const double w = c.m_rcJudge.right - c.m_rcJudge.left;
  const double h = c.m_rcJudge.bottom - c.m_rcJudge.top;
  c.m_rcJudge.left += ox;
  c.m_rcJudge.top += oy;
  c.m_rcJudge.right = c.m_rcJudge.left + w;
  c.m_rcJudge.bottom = c.m_rcJudge.top + h;
  if (!g_SystemData.m_bRule768) {
    c.m_dStartX += ox;
    c.m_dStartY += oy;
  }
  ClampToStageX(c, -1);
  ClampToStageY(c, -1);
  UpdateScreenRect(c);
}

// A map character at the cell (column, row), not held inside the stage as
// SetBlockPos holds it: it is set at a cell in the middle of the left and top
// margins, which nothing holds, and moved from there by whole cells, so that
// a place outside the stage stays outside and the character is dropped.
void PlaceAtCellUnheld(cStageChara& c, int32_t column, int32_t row) {
  const int32_t ref = -kScrollMargin / 2;
  c.SetBlockPos(ref, ref);
  const double dx = (double(column) - ref) * 32, dy = (double(row) - ref) * 32;
  c.m_rcJudge.left += dx;
  c.m_rcJudge.right += dx;
  c.m_rcJudge.top += dy;
  c.m_rcJudge.bottom += dy;
  ClampToStageX(c, -1);
  ClampToStageY(c, -1);
}

}  // namespace

cBlockCell EmptyBlockCell() {
  cBlockCell cell;
  if (!g_Stage.vPaletteBlock.empty()) static_cast<cBlock&>(cell) = g_Stage.vPaletteBlock[0];
  // A block without a picture never hits.
  if (cell.b5 == 0) cell.b12 = 0;
  cell.m_nCondLatch = 0;
  return cell;
}

std::vector<int32_t> BuildJudgeSchedule(int32_t updates, int32_t count) {
  const int32_t u = std::max(updates, 0);
  std::vector<int32_t> schedule(size_t(u), 0);
  if (count <= 0) {
    std::fill(schedule.begin(), schedule.end(), 1);
    return schedule;
  }
  int32_t set = 0;
  for (int64_t i = 0;; ++i) {
    const int64_t at = i * u / count;
    if (at >= u) break;
    if (!schedule[size_t(at)]) ++set;
    schedule[size_t(at)] = 1;
  }
  if (set < count && u > 0) schedule[size_t(u - 1)] = 1;
  return schedule;
}

int32_t CreateMapCharacters(std::list<cStageChara>& list, int32_t column, int32_t row, int32_t& serial,
                            const cCharaDef& def, const cItemObj* carried, int32_t copies) {
  int32_t made = 0;
  for (int32_t i = 0; i <= std::max(copies, 0); ++i) {
    cStageChara& c = list.emplace_back();
    c.Init(NewObjectId(), def, carried, 0, 0, 0, 0, 1);
    ++serial;
    PlaceAtCellUnheld(c, column, row);
    ApplyInstanceOffsets(c, def, i);
    if (!IsInsideStage(c, false)) {
      list.pop_back();
      continue;
    }
    ++made;
  }
  return made;
}

int32_t CreateMapItems(std::list<cItemObj>& list, int32_t column, int32_t row, int32_t& serial, const cItem& def) {
  cItemObj& item = list.emplace_back();
  item.Setup(NewObjectId(), def, 0);
  ++serial;
  item.SetBlockPos(column, row, 1);
  if (!IsInsideStage(item, false)) {
    list.pop_back();
    return 0;
  }
  return 1;
}

void ClearRecordTail(cStoryData& story) {
  story.m_nTotalScore = 0;
  story.m_nTimeLeftTotal = 0;
  story.m_nPlayTimeTotal = 0;
  story.m_nHpTotal = 0;
  story.m_nSpTotal = 0;
}

// ---------------------------------------------------------------- SetStage

void cGameScene::SetStage(int32_t bLoadStage, int32_t bNewAttempt) {
  try {
    SetStageSteps(bLoadStage, bNewAttempt);
  } catch (const std::bad_alloc&) {
    ErrBoxAndEnd("メモリ不足により、ステージの初期設定に失敗しました！");
    m_bFailed = 1;
  }
}

void cGameScene::SetStageSteps(int32_t bLoadStage, int32_t bNewAttempt) {
  TracePrintf("In SetStage bLoadStage = %d", bLoadStage);
  m_nFrameCount = 0;
  m_bDeathHandled = m_bDeathPending = 0;

  // 2. Nothing of the last attempt stays: attack objects first (they point at
  // characters), then every character, the hero, the items and effects.
  for (auto& list : m_Attack.m_aFaction) list.clear();
  m_Attack.Clear();
  ClearPlayObjects();
  ResetObjectIds();

  // 3. The replay file again in playback; the stage as it was loaded.
  const bool replaying = g_SceneMgr.m_nStartMode == kStartReplay;
  if (bLoadStage && replaying) {
    const std::string path = g_StageFilePath;
    if (!LoadReplayFile(g_Replay1, path.c_str(), g_Stage, g_StageOrg, g_StoryData)) {
      // Gone or changed since it was chosen: said, and the game ends in order.
      ShowLoadError(path.c_str());
      PostFailureCloseF("リプレイファイル %s の読み込みに失敗", path.c_str());
      m_bFailed = 1;
      return;
    }
  }
  RestoreStageSettings(g_Stage, g_StageOrg);
  // A replay plays back by the rules of the version it was made with.
  g_nPlaybackVersion = replaying ? g_Replay1.m_nFileVersion : g_DataVersion;

  // 4. The hero chosen for the game, in the hero's place. A replay's stage
  // was saved with that hero already in place, and a replay started from the
  // title has no hero chosen: it keeps its own.
  const int32_t heroIndex = g_Stage.FindHero();
  if (!g_SystemData.m_bRule827 && heroIndex >= 0 && !replaying) {
    cCharaDef& placed = g_Stage.vPlacedChara[size_t(heroIndex)];
    const int16_t x = placed.m_x, y = placed.m_y;
    placed = g_HeroDef;
    placed.m_x = x;
    placed.m_y = y;
  }

  // 5. The attempt's random seed, and the replay records.
  if (replaying) {
    m_nSeed = g_Replay1.m_nSeed;
    g_Replay1.ResetPlayback();
  } else {
    m_nSeed = int32_t(os::timeGetTime());
    if (g_SystemData.m_bReplay) {
      g_StorySnap2 = g_StorySnap1;
      g_StorySnap1 = g_StoryData;
      g_Replay2 = g_Replay1;
      g_Replay1.ClearFrames();
      g_Replay1.ResetPlayback();
      g_Replay1.m_nSeed = m_nSeed;
    }
  }
  os::srand(uint32_t(m_nSeed));

  // 6. The carried status.
  // The hero's definition takes the carried status; the placed hero of the
  // running stage is the one the hero is set up from below.
  if (StageCarryOver(g_Stage) != 0 && heroIndex >= 0) {
    const CarriedStageValues carried =
        ApplyCarryOverStatus(g_StoryData, 0, g_Stage.vPlacedChara[size_t(heroIndex)]);
    if (carried.bTimeLeft) StageTimeLimit(g_Stage) = carried.nTimeLeft;
    if (carried.bBgm) g_Stage.nBgm = carried.nBgm;
    // The carried lives are taken when the stage is entered. A restart (after
    // a miss, a retry, the continue choice) keeps the lives the game has:
    // taken again they would give back the life the miss cost, and the game
    // could never end. Playback sets every attempt up as an entered stage,
    // so the snapshot kept for a replay of a restarted attempt carries the
    // lives the attempt starts with.
    if (carried.bLives) {
      if (bNewAttempt)
        g_StoryData.m_nLives = carried.nLives;
      else if (!replaying && g_SystemData.m_bReplay)
        SetCarriedLives(g_StorySnap1, 0, g_StoryData.m_nLives);
    }
  }

  // 7. The tune.
  const int32_t tune = g_Stage.nBgm;
  const int32_t option = StageBgmOption(g_Stage);
  if (bNewAttempt) {
    if (StageKeepBgm(g_Stage) != 0 && g_StoryData.m_nBgm == tune) {
      if (tune == 0) PlayStageBgm(0, option);
    } else {
      PlayStageBgm(tune, option);
    }
  } else if (g_StoryData.m_nBgm != tune) {
    PlayStageBgm(tune, option);
  }

  // 8, 9.
  g_SceneMgr.m_nBgmTune = 0;
  m_nCharaSerial = m_nItemSerial = m_nAttackSerial = 0;
  m_Attack.m_nFormationCount = 0;
  SetHitCheckLevel(g_Stage.nHitCheckLevel);
  const int32_t updates = StageSubSteps();

  // 10. The scroll axes.
  m_ScrollX.SetUp(0, g_Stage.nWidth, StageExtentX(g_Stage));
  m_ScrollY.SetUp(1, g_Stage.nHeight, StageExtentY(g_Stage));
  for (cScrollAxis* axis : {&m_ScrollX, &m_ScrollY}) {
    const int32_t a = axis->m_nAxis;
    axis->SetScrollSpeed(StageAutoScroll(g_Stage, a), StageScrollSpeed(g_Stage, a));
    axis->SetScrollRange(StageRangeFirst(g_Stage, a), StageRangeLast(g_Stage, a), StageRangeFirstOn(g_Stage, a),
                         StageRangeLastOn(g_Stage, a));
  }
  g_nBlockOriginX = kScrollMargin;
  g_nBlockOriginY = kScrollMargin;

  // 11. The block cells. A placed block outside the map (its column or its
  // row, each checked) is left out and logged, never wrapped into the next row.
  g_nBlockMapShift = m_ScrollX.m_nWidthShift;
  g_nBlockMapRows = m_ScrollY.Cells();
  g_BlockMap.assign(size_t(std::max(g_nBlockMapRows, 0)) << g_nBlockMapShift, EmptyBlockCell());
  for (const cBlock& b : g_Stage.vPlacedBlock) {
    const int32_t col = b.m_x + kScrollMargin, row = b.m_y + kScrollMargin;
    cBlockCell* cell = BlockCellAt(row, col);
    if (!cell || col >= m_ScrollX.Cells()) {
      LogPrintfTrace("SetStage block (%d, %d) outside the map", int32_t(b.m_x), int32_t(b.m_y));
      continue;
    }
    static_cast<cBlock&>(*cell) = b;
    cell->m_nCondLatch = 0;
  }
  m_vToggled.clear();

  // 12, 13. The hero.
  m_nHeroCount = 1;
  g_CharaVec.clear();
  g_CharaVec.push_back(std::make_unique<cHero>());
  TraceWrite("A");
  const cCharaDef& heroDef = CheckedAt(g_Stage.vPlacedChara, heroIndex);
  cHero& hero = *g_CharaVec[0];
  hero.Init(NewObjectId(), heroDef, 0, 0, 0, 0);
  hero.SetBlockPos(heroDef.m_x, heroDef.m_y, 1);
  {
    const double ox = heroDef.GetMirroredOffsetX(0, hero.m_nFacing);
    const double oy = heroDef.GetMirroredOffsetY(0, hero.m_nFacing);
    if (ox != 0 || oy != 0) {
      hero.m_rcJudge.left += ox;
      hero.m_rcJudge.right += ox;
      hero.m_rcJudge.top += oy;
      hero.m_rcJudge.bottom += oy;
      hero.AfterMoveX();
      hero.AfterMoveY();
    }
  }
  // The carried HP and SP go with the rest of the carried status: a stage
  // that takes none over starts its hero afresh. Held within the maxima,
  // which need not have been carried with them.
  if (StageCarryOver(g_Stage) != 0) {
    CarryOverHeroValues(g_StoryData, 0, &hero.m_nHP, &hero.m_nSP);
    hero.m_nHP = std::clamp(hero.m_nHP, 0, std::max<int32_t>(DefMaxHP(hero.m_Def), 0));
    hero.m_nSP = std::clamp(hero.m_nSP, 0, std::max<int32_t>(DefMaxSP(hero.m_Def), 0));
  }
  hero.m_Anime.SetAnime(hero.m_nFacing == 1 ? 0 : 2, true);
  TraceWrite("B");

  // 14. The view on the hero.
  m_ScrollX.SetPosition(hero.m_rcJudge.left - 320 + hero.m_nJudgeW / 2);
  m_ScrollX.ClampScroll();
  m_ScrollY.SetPosition(hero.m_rcJudge.top - 240 + hero.m_nJudgeH / 2);
  m_ScrollY.ClampScroll();
  UpdateHeroScreenRect(hero);
  if (DefSightKind(hero.m_Def) != 0) {
    CreateViewSurfaces(hero.m_nSightDist, DefSightKind(hero.m_Def));
    hero.m_nSightBuilt = hero.m_nSightDist;
  }

  // 15. The stage variables.
  g_PlayState.m_pCommonVar = &g_StoryData.m_vCommonVar;
  g_PlayState.ResetStage();

  // 16, 17. The characters and items of the map.
  TraceWrite("10");
  std::vector<uint8_t> itemTaken(g_Stage.vPlacedItem.size(), 0);
  // Each placed definition makes itself and its extra copies (none for a
  // negative count), each copy carrying its own copy of the item.
  for (const cCharaDef& def : g_Stage.vPlacedChara) {
    if (DefController(def) != 1) continue;
    const int32_t copies = DefCopies(def);
    const int32_t k = def.m_nPlaceValue;
    if (k >= 0 && size_t(k) < g_Stage.vPlacedItem.size()) {
      cItemObj carried;
      carried.Setup(NewObjectId(), g_Stage.vPlacedItem[size_t(k)], 1);
      ++m_nItemSerial;
      CreateMapCharacters(g_CharaList, def.m_x, def.m_y, m_nCharaSerial, def, &carried, copies);
      itemTaken[size_t(k)] = 1;
    } else {
      CreateMapCharacters(g_CharaList, def.m_x, def.m_y, m_nCharaSerial, def, nullptr, copies);
    }
  }
  for (size_t k = 0; k < g_Stage.vPlacedItem.size(); ++k) {
    if (itemTaken[k]) continue;
    const cItem& def = g_Stage.vPlacedItem[k];
    CreateMapItems(g_ItemList, def.m_x, def.m_y, m_nItemSerial, def);
  }
  TraceWrite("11");
  TraceWrite("12");
  TraceWrite("C");
  TraceWrite("D");

  // 18. The faction lists: the hero, then every character.
  FactionListOf(hero)->push_back(&hero);
  for (cStageChara& c : g_CharaList) FactionListOf(c)->push_back(&c);

  // 19. The erase sweeps.
  m_bEraseCharas = EraseAreaOn(g_Stage.aIntSet[0]);
  m_bEraseBlockCharas = EraseAreaOn(g_Stage.aIntSet[1]);
  m_bEraseItems = EraseAreaOn(g_Stage.aIntSet[2]);

  // 20. Effects, pictures and messages of the last attempt go; the screen
  // colour and the screen effect start afresh.
  g_EffectList.clear();
  ClearPlayDisplays();
  g_WaitRequest.last = 0;
  DDSetVirtualBack(0);

  // 21. The judging schedule: the updates of a frame, spread by the stage's
  // judging count (s23; 0, or at least as many as the updates, is the most:
  // every update), in which attacks are judged against characters and the
  // defeat sweep that a command's mark asks for may run. A stage that judges
  // less often is cheaper, and a fast attack can pass a character between
  // two judged updates.
  g_vJudgeSchedule = BuildJudgeSchedule(updates, StageJudgeCount(g_Stage));

  // 22, 23, 24.
  g_PlayState.m_nEndWord = 0;
  m_nBannerCounter = m_nBanner2Counter = 0;
  if (StageTimeLimitOn(g_Stage) != 0) {
    SetTimeLeft(StageTimeLimit(g_Stage));
    m_bTimeLock = 0;
  } else {
    SetTimeLeft(kTimeLeftMax);
    m_bTimeLock = 1;
  }
  g_PlayState.m_bTimeLimit = m_bTimeLock ? 0 : 1;
  m_vGroupFlags.assign(60, 0);
  m_nPlayFrames = 0;
  g_nSystemCounter[1] = 0;
  m_nNextStage = 0;
  m_strNextStage.clear();
  g_PlayState.m_nUpdateIndex = 0;
  m_nUpdateCount = 0;
  g_StoryData.m_nStageScore = 0;

  // 25. The stage-start state.
  if (replaying || (g_bFromEditor.load() != 0 && g_bFreeStage.load() != 0)) ClearRecordTail(g_StoryData);
  SaveStageStartState(g_StoryData);

  // 26, 27, 28, 29.
  // Pause-ended-by-a-button stays: a retry chosen with a button ignores that
  // button in play until it is released, as a resume does. A new game clears
  // it (GameStartReset).
  ResetPlayInput();
  ResetMenuCursor(g_MenuCursor);
  CountFrames(0, uint32_t(std::max(g_Stage.nFps, 0)));
  for (cLayerScroll& l : m_LayerScroll) l = cLayerScroll{};
  if (g_DDBpp == 8) {
    std::memcpy(g_WorkPalette, g_Palette, sizeof g_WorkPalette);
    if (lpDDPal) lpDDPal->SetEntries(0, 0, 256, g_WorkPalette);
  }
  g_SceneMgr.m_nFps = g_Stage.nFps;

  // 30. Relations.
  hero.LinkRelations(nullptr);
  for (cStageChara& c : g_CharaList) c.LinkRelations(nullptr);

  // 31. The flows that run before the stage starts.
  const bool everyone = g_SystemData.m_bRule697 != 0;
  if (!everyone) ActivationPass(*this);
  hero.RunFlowsByTrigger(kTrigStageStart);
  for (auto it = g_CharaList.begin(); it != g_CharaList.end();) {
    cStageChara& c = *it;
    if (everyone || c.m_bActive) c.RunFlowsByTrigger(kTrigStageStart);
    if (c.m_bRemoved) {
      it = UnlinkSceneObject(it);
    } else if (c.m_nHP <= 0) {
      GoalCheck(c);
      it = UnlinkSceneObject(it);
    } else {
      ++it;
    }
  }

  // 32.
  ActivationPass(*this);
  m_bHud = StageHud(g_Stage);
  DDSetVirtualBack(0);
  TraceWrite("Out SetStage");
}

// ---------------------------------------------------------------- objects

std::list<cStageChara>::iterator cGameScene::UnlinkSceneObject(std::list<cStageChara>::iterator it) {
  cStageChara& c = *it;
  c.UnlinkRelations();
  RemoveFromFaction(c);
  return g_CharaList.erase(it);
}

// A summoned character and its extra copies, as the map's characters make
// theirs: copy i (i = 0..n) stands at the command's position moved by the
// definition's offsets for i, mirrored where the definition asks for a
// summon that faces right. Each is held inside the stage's playfield as a
// summon is, and dropped when it lies outside the stage or where blocks or
// block characters stop it; each one kept is linked to the hero and to its
// creator and filed under its faction.
void cGameScene::CreateCharacter(int32_t x, int32_t y, const cCharaDef& def, int32_t facing, int32_t faction,
                                 cChara& creator) {
  const int32_t copies = std::max<int32_t>(DefCopies(def), 0);
  for (int32_t i = 0; i <= copies; ++i) {
    const double ox = def.GetMirroredOffsetX(i, facing);
    const double oy = def.GetMirroredOffsetY(i, facing);
    cStageChara& c = g_CharaList.emplace_back();
    c.Init(NewObjectId(), def, nullptr, 0, 0, 0, 0, 1);
    ++m_nCharaSerial;
    c.m_nFacing = facing;
    c.m_nFaction = faction;
    PlaceAtDots(c, x, y);
    c.m_rcJudge.left += ox;
    c.m_rcJudge.top += oy;
    c.ApplyScaleChange(DefScale(c.m_Def), 1, 1);
    c.AfterMoveX();
    c.AfterMoveY();
    // The stored start position goes with the copy unless m_bRule768 keeps
    // it at the command's position.
    c.m_dStartX = c.m_rcJudge.left - (g_SystemData.m_bRule768 ? ox : 0);
    c.m_dStartY = c.m_rcJudge.top - (g_SystemData.m_bRule768 ? oy : 0);
    UpdateScreenRect(c);
    if (!IsInsideStage(c, false) || IsPositionBlocked(c)) {
      g_CharaList.pop_back();
      continue;
    }
    c.LinkRelations(&creator);
    FactionListOf(c)->push_back(&c);
  }
}

void cGameScene::CreateItem(int32_t x, int32_t y, const cItem& def) {
  cItemObj& item = g_ItemList.emplace_back();
  item.Setup(NewObjectId(), def, 0);
  ++m_nItemSerial;
  PlaceAtDots(item, x, y);
  item.ApplyScaleChange(ItemScale(item.m_Def), 1, 1);
  ClampToStageX(item, -1);
  ClampToStageY(item, -1);
  if (!IsInsideStage(item, false)) g_ItemList.pop_back();
}

void cGameScene::BeginBlockToggle() {
  // Each toggling summon toggles a cell once, however many of its objects
  // land there.
  m_vToggled.clear();
  ++m_nToggleMark;
}

namespace {

// The overlap test of a block just placed in the cell at (col, row): every
// living object the block is solid for and whose judge rectangle overlaps
// the cell (its right and bottom edges taken 0.1 dot inside), the hero first;
// true at the first such object of a kind that `refuse` (cSummonHost bits)
// keeps the block off.
bool PlacedBlockRefused(cBlockCell& cell, int32_t col, int32_t row, int32_t refuse) {
  if (refuse == 0) return false;
  const double left = double(col) * 32, top = double(row) * 32;
  const cRectD box{left, top, left + 32 - 0.1, top + 32 - 0.1};
  auto overlaps = [&](const cChara& c) {
    return GetHitKind(cell, c.m_nBlockKind) != 0 && cRectD::Intersects(c.m_rcJudge, box);
  };
  if (cHero* hero = GetHero(); hero && !hero->m_bDefeated && overlaps(*hero) &&
                               (refuse & cSummonHost::kRefuseOnHero))
    return true;
  if (refuse & cSummonHost::kRefuseOnCharas)
    for (const cStageChara& c : g_CharaList)
      if (c.m_bPresent && !c.m_bDefeated && overlaps(c)) return true;
  return false;
}

}  // namespace

void cGameScene::SummonBlock(int32_t x, int32_t y, const cBlock& block, int32_t mode, int32_t refuse) {
  const int32_t col = DoubleToInt32(x + 16.5) >> 5;
  const int32_t row = DoubleToInt32(y + 16.5) >> 5;
  // The column and the row are checked apart: a column past the row's end
  // would otherwise change a cell of the next row.
  cBlockCell* cell = col < m_ScrollX.Cells() ? BlockCellAt(row, col) : nullptr;
  if (!cell) {
    LogPrintfTrace("SummonBlock (%d, %d) outside the map", col, row);
    return;
  }
  const bool filled = cell->b5 != 0;
  const bool fixedByte = BlockFixed(*cell) != 0;
  const bool fixed = g_SystemData.m_bRule637 ? fixedByte : (filled && CheckBlockConditions(*cell) && fixedByte);
  if (fixed) return;
  const int32_t index = int32_t((int64_t(row) << g_nBlockMapShift) + col);
  // A refused placing puts the cell's block back as it was.
  auto place = [&] {
    const cBlockCell before = *cell;
    static_cast<cBlock&>(*cell) = block;
    cell->m_nCondLatch = 0;
    if (PlacedBlockRefused(*cell, col, row, refuse)) *cell = before;
  };
  auto remove = [&] { *cell = EmptyBlockCell(); };
  switch (mode) {
    case 0: place(); break;
    case 1: remove(); break;
    case 2:
      if (std::find(m_vToggled.begin(), m_vToggled.end(), index) != m_vToggled.end()) return;
      if (filled)
        remove();
      else
        place();
      m_vToggled.push_back(index);
      break;
    default: break;
  }
}
