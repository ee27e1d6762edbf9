// The demo project's records: the system data, the database, the world map,
// the common palette and the stages, filled in with the system's own record
// classes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "project/database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/palette_common.h"
#include "stage/shot_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

namespace demo {

// The stages, by the name under stg4\ that the files are numbered from
// ("<name>_001" on disk): a story stage of two parts, a story stage of one
// part and a challenge stage.
struct StageName {
  const char* file;   // under default\stg4\ with its number
  const char* title;  // its name in the game
  int variant;        // the layout
  bool lastPart;      // its goal ends the sequence
};
inline const std::vector<StageName>& StageNames() {
  static const std::vector<StageName> kNames = {
      {"w01-1.stg4_001", "はじまりの草原", 0, false},
      {"w01-2.stg4_001", "はじまりの草原 その2", 1, true},
      {"w02-1.stg4_001", "とりの谷", 2, true},
      {"c01-1.stg4_001", "チャレンジ1", 1, true},
  };
  return kNames;
}

// The sound effects the project names, all under wave\.
inline std::string WavePath(const char* file) { return std::string("wave\\") + file; }

// The system sounds: 0 cursor, 1 decide, 2 cancel, 3 refused, 4 pause or map
// menu, 5 story saved, 6 page, 7 hit, 8 miss, 9 defeat, 10 and 11 unused by
// the scenes, 12 end of a pause wait, 13 time warning, 14 stage clear, 15 extra
// life, 16 ranking entry.
inline void FillSystemData(cSystemData& sys) {
  sys.SetDefault();
  sys.m_strTitle = "Quorvel4 デモ";
  // 256 colours with a colour palette, so that the 8-bit mode can be played
  // (full screen under DirectDraw); the transparent colour is the palette
  // picture's top-left pixel, colour 0, black.
  sys.m_nColorMode = 0;
  const char* sounds[kSystemSoundCount] = {"Cursor.wav", "Decide.wav", "Cancel.wav", "Buzzer.wav", "Pause.wav",
                                           "Decide.wav", "Cursor.wav", "Hit.wav",    "Miss.wav",   "Hit.wav",
                                           "Jump.wav",   "Coin.wav",   "Pause.wav",  "Buzzer.wav", "Clear.wav",
                                           "Extend.wav", "Decide.wav"};
  for (int32_t i = 0; i < kSystemSoundCount; ++i) sys.m_vSystemSounds[size_t(i)] = WavePath(sounds[i]);
  // An invincible character flashes in its definition's flash colour (the
  // heroes and the gallery's target have one; the other characters none).
  sys.m_bRule287 = 1;
  // Played in a window with Direct3D, without the start-up dialog.
  sys.m_vIniKeys[0].m_nDefault = 1;
  sys.m_vIniKeys[1].m_nDefault = 1;
}

template <class T>
T& Append(std::vector<T>& list) {
  list.emplace_back();
  return list.back();
}

inline void FillDatabase(cDatabase& db) {
  db.SetDefault();
  db.m_vAnimeSet[0].m_strName = "標準";

  cEffectData& boom = Append(db.m_vEffect);
  boom.m_strName = "爆発";
  boom.m_strFile = "bmp\\effect\\Explosion.bmp";
  boom.m_nCellWidth = 32;
  boom.m_nCellHeight = 32;
  for (int32_t i = 0; i < 4; ++i) {
    cEffectElem& e = Append(boom.m_vElem);
    e.m_nPattern = i;
    e.m_nTime = 1;
  }

  // Three steps of a tenth of a second in front of the one who swings it:
  // raised, level, lowered.
  cSwordTypeData& sword = Append(db.m_vSwordType);
  sword.SetDefaults();
  sword.m_strName = "剣";
  sword.m_strFileA = "bmp\\sword\\Sword_L.bmp";  // facing left
  sword.m_strFileB = "bmp\\sword\\Sword_R.bmp";  // facing right
  sword.m_vElem.assign(3, sword.m_vElem.front());
  for (int32_t i = 0; i < 3; ++i) {
    cSwordTypeElem& e = sword.m_vElem[size_t(i)];
    e.m_nPlace = 0;
    e.m_nSrcX = i * 32;
    e.m_nSrcY = 0;
    e.m_nSizeX = 32;
    e.m_nSizeY = 16;
    e.m_nOffsetY = (i - 1) * 6;
    e.m_nTime = 1;
  }

  cPictureData& logo = Append(db.m_vPicture);
  logo.m_strName = "ロゴ";
  logo.m_strFile = "bmp\\picture\\Logo.bmp";

  const std::pair<const char*, const char*> sounds[] = {
      {"ジャンプ", "Jump.wav"}, {"コイン", "Coin.wav"}, {"ヒット", "Hit.wav"}};
  db.m_vSound.resize(1);
  for (const auto& [name, file] : sounds) {
    cSoundData& s = Append(db.m_vSound);
    s.m_strName = name;
    s.m_strFile = WavePath(file);
  }

  db.m_vBgm.resize(1);
  cBgmData& tune = Append(db.m_vBgm);
  tune.m_strName = "デモ曲";
  tune.m_strFile = "bgm\\Demo.mid";
  tune.m_nVolume = 100;
}

// A map a screen and a half wide: an island of grass with a path between
// the two story stages and woods here and there, rocks along its northern,
// western and eastern shore, and the sea around it. The view keeps the
// cursor's cell in the tenth column and the eighth row, so the island's
// walkable cells stand at least nine columns from the map's left edge, ten
// from its right and seven rows from its top and bottom: wherever the cursor
// goes, the view shows the map's cells only.
inline void FillWorldMap(cWorldMapData& map) {
  map.SetDefaults();
  map.m_vCell.clear();
  map.SetSize(30, 19);
  map.m_strName = "デモワールド";
  struct TileSpec {
    int32_t blocked, chip;
    const char* name;
  };
  const TileSpec tiles[] = {{0, 0, "草原"}, {0, 1, "道"}, {1, 2, "水"}, {0, 3, "森"}, {1, 4, "岩"}};
  for (const TileSpec& t : tiles) {
    cWorldTile& tile = Append(map.m_vTile);
    tile.m_bBlocked = t.blocked;
    tile.m_nChip = t.chip;
    tile.m_strName = t.name;
  }
  auto cell = [&](int32_t x, int32_t y) -> uint32_t& { return map.m_vCell[size_t((y << map.m_nPitch_Shift) + x)]; };
  // The walkable island: columns 9 to 19, rows 7 to 11.
  constexpr int32_t kLeft = 9, kRight = 19, kTop = 7, kBottom = 11;
  for (int32_t y = 0; y < map.m_nHeight; ++y)
    for (int32_t x = 0; x < map.m_nWidth; ++x) {
      const bool island = x >= kLeft && x <= kRight && y >= kTop && y <= kBottom;
      const bool shore = x >= kLeft - 1 && x <= kRight + 1 && y >= kTop - 1 && y <= kBottom;
      if (island) cell(x, y) = (x * 7 + y * 3) % 11 == 0 ? 3 : 0;
      else cell(x, y) = shore ? 4 : 2;
    }
  for (int32_t x = 9; x <= 19; ++x) cell(x, 7) = 1;

  auto node = [&](int32_t x, int32_t y, const char* name, const char* stage, const char* text) {
    cWorldNode& n = Append(map.m_vNode);
    n.m_nX = x;
    n.m_nY = y;
    n.m_strName = name;
    n.m_vEntry[0].m_nType = 0;
    n.m_vEntry[0].m_strStage = stage;
    n.m_vEntry[0].m_strText = text;
  };
  node(9, 7, "ステージ1", "data\\stg4\\w01-1.stg4", "はじまりの草原");
  node(19, 7, "ステージ2", "data\\stg4\\w02-1.stg4", "とりの谷");
  map.m_nCursorX = 9;
  map.m_nCursorY = 7;
}

// ---- palette entries ----

inline cBlock MakeBlock(int16_t graphic, int8_t hit) {
  cBlock b;
  b.Reset();
  b.b5 = graphic;
  b.b6 = SHEET_BLOCK;
  b.b12 = hit;
  return b;
}

inline cFlowCmd MakeCmd(uint8_t kind, bool itemCmd = false) {
  cFlowCmd c;
  c.Reset();
  c.m_bItemCmd = itemCmd ? 1 : 0;
  c.m_nKind = kind;
  c.m_vParam.assign(size_t(FindCmdKind(itemCmd, kind)->nParams), 0);
  return c;
}

// A computer-driven character of the character sheet with the given flows.
// A character the computer drives, on the enemies' side (faction 1): its
// attacks hurt the hero, whose sword hurts it.
inline cCharaDef MakeEnemy(int16_t graphic, const char* name, std::vector<cFlow> flows) {
  cCharaDef c;
  c.Reset();
  c.m_str = name;
  c.c13 = graphic;
  c.c14 = SHEET_CHARA;
  c.c26 = 1;
  DefFaction(c) = 1;
  c.m_vFlow = std::move(flows);
  return c;
}

// An enemy that turns to the left, where the hero comes from, and gives
// `score` points when defeated.
inline cCharaDef FacingLeft(cCharaDef c, int32_t score) {
  DefFacing(c) = 0;
  DefScore(c) = score;
  return c;
}

inline cFlow FlowOf(std::vector<cFlowCmd> cmds) {
  cFlow f = MakeDefaultFlow();
  f.m_vCmd = std::move(cmds);
  return f;
}

inline cCharaDef MakeHero() {
  cCharaDef c;
  c.Reset();
  c.m_str = "主人公";
  c.c13 = 1;  // the first hero cell of the character sheet
  c.c14 = SHEET_CHARA;
  c.c26 = 0;  // driven by the player
  DefFlashColour(c) = 1;  // a white glow while invincible after a hit
  return c;
}

inline cItem MakeItem(int16_t graphic, const char* name, int16_t sound) {
  cItem i;
  i.Reset();
  i.m_str = name;
  i.i7 = graphic;
  i.i8 = SHEET_ITEM;
  i.i17 = sound;
  return i;
}

// Common palette: ground, brick and stone blocks, the crawler, the flower, the
// knight and the coin, shared by every stage.
enum CommonIndex : int16_t {
  kGround = 1, kBrick = 2, kStone = 3, kCrawler = 1, kFlower = 2, kKnight = 3, kCoin = 1
};

inline cCharaDef MakeCrawler() {
  // Walks along the ground and turns at edges and walls; its touch hurts.
  cCharaDef c = MakeEnemy(8, "スライム", {FlowOf({MakeCmd(3)})});
  DefPower(c) = 2;
  DefScore(c) = 100;
  return c;
}

// Waits two seconds, then fires a spread of five balls 20 degrees apart
// forward, each living three seconds.
inline cCharaDef MakeFlower() {
  cFlowCmd wait = MakeCmd(1), shoot = MakeCmd(11);
  wait.m_nTimeBase = 20;
  shoot.m_nTimeBase = 1;  // one volley: the command lasts one repeat period
  CreateEdShot(shoot.m_pShot);
  cEdShot& shot = *shoot.m_pShot;
  ShotFormation(shot) = 2;  // 拡散
  ShotCount(shot) = 5;
  ShotFormParam(shot)[0] = 20;
  ShotSpeed(shot) = 30;
  ShotGraphic(shot) = 2;
  ShotLifeOn(shot) = 1;
  ShotLife(shot) = 30;
  ShotPower(shot) = 1;
  return FacingLeft(MakeEnemy(24, "ハナ", {FlowOf({wait, shoot})}), 200);
}

// Waits one and a half seconds, then swings its sword in front of it.
inline cCharaDef MakeKnight() {
  cFlowCmd wait = MakeCmd(1), swing = MakeCmd(12);
  wait.m_nTimeBase = 15;
  swing.m_nTimeBase = 1;  // one swing
  CreateEdShot(swing.m_pShot);
  cEdShot& sword = *swing.m_pShot;
  ShotSwordType(sword) = 1;
  ShotPower(sword) = 2;
  return FacingLeft(MakeEnemy(32, "ナイト", {FlowOf({wait, swing})}), 300);
}

// A palette's three lists: entry 0 (none) kept, then the given entries.
inline void FillPalette(std::vector<cBlock>& blocks, std::vector<cCharaDef>& charas, std::vector<cItem>& items,
                        std::vector<cBlock> newBlocks, std::vector<cCharaDef> newCharas, std::vector<cItem> newItems) {
  blocks.resize(1);
  charas.resize(1);
  items.resize(1);
  blocks.insert(blocks.end(), newBlocks.begin(), newBlocks.end());
  charas.insert(charas.end(), newCharas.begin(), newCharas.end());
  items.insert(items.end(), newItems.begin(), newItems.end());
}

// The coin counts itself in common variable 1, which the guide's greeting
// shows. It is taken once and goes (pick-up mode 0): an item left in place
// would be taken again at every touch.
inline cItem MakeCoin() {
  cItem coin = MakeItem(0, "コイン", 2);
  ItemTakeKind(coin) = 0;
  cFlowCmd count = MakeCmd(7, true);
  count.m_vParam[0] = 1;  // a variable
  count.m_vParam[1] = 0;  // common
  count.m_vParam[2] = 1;  // number 1
  count.m_vParam[5] = 1;  // add
  count.m_vParam[6] = 0;  // a constant
  count.m_vParam[7] = 1;
  coin.m_vItemCmd.push_back(count);
  return coin;
}

inline void FillCommonPalette(cCommonPalette& pal) {
  FillPalette(pal.vBlock, pal.vChara, pal.vItem, {MakeBlock(1, 1), MakeBlock(2, 1), MakeBlock(3, 1)},
              {MakeCrawler(), MakeFlower(), MakeKnight()}, {MakeCoin()});
}

// ---- stages ----

// Stage palette: 1 prize block, 2 spikes, 3 thin platform; characters 1 the
// hero, 2 the flyer, 3 the guide; items 1 the gem, 2 the goal star.
enum StageIndex : int16_t {
  kPrize = 1, kSpikes = 2, kPlatform = 3, kHero = 1, kFlyer = 2, kGuide = 3, kGem = 1, kGoal = 2
};

// Greets the player every eight seconds: a framed message with the coins
// taken (common variable 1) under the logo picture at the top of the screen,
// both for three seconds, and the explosion effect on itself. The message
// keeps its place on the screen, so that it is seen whole however far the
// hero has gone from the guide. The box is as large as its text: a blank
// at either end and an empty line above and below keep the text off the
// box's frame.
inline cCharaDef MakeGuide() {
  cFlowCmd message = MakeCmd(19), picture = MakeCmd(32), effect = MakeCmd(29), wait = MakeCmd(1);
  message.m_strLabel = "\n ようこそ！ コイン #C1_2. \n";
  message.m_vParam[0] = 7;   // screen blocks
  message.m_vParam[1] = 7;   // at (7, 2), under the logo
  message.m_vParam[2] = 2;
  message.m_vParam[10] = 1;  // at that place of the screen, not of the stage
  message.m_vParam[5] = 1;   // kept on screen
  message.m_vParam[6] = 2;   // timed
  message.m_vParam[7] = 30;  // three seconds
  message.m_vParam[9] = 1;   // codes expanded
  message.m_vParam[11] = 1;  // and refreshed
  message.m_vParam[14] = 1;  // framed
  message.m_vParam[16] = 6;  // every six frames
  picture.m_vParam[0] = 1;   // the logo
  picture.m_vParam[1] = 3;   // screen blocks
  picture.m_vParam[2] = 7;
  picture.m_vParam[3] = 1;
  picture.m_vParam[6] = 1;    // in front
  picture.m_vParam[7] = 100;  // its own size
  picture.m_vParam[8] = 2;    // timed
  picture.m_vParam[9] = 30;
  picture.m_vParam[11] = 1;   // kept on the screen
  effect.m_vParam[0] = 1;     // the explosion
  effect.m_vParam[1] = 1;     // on this character
  effect.m_vParam[6] = 100;
  wait.m_nTimeBase = 80;
  cCharaDef guide = MakeEnemy(32, "あんないにん", {FlowOf({message, picture, effect, wait})});
  DefFaction(guide) = 0;  // on the hero's side
  return guide;
}

// `lastPart`: the goal ends the sequence instead of going to the next part.
inline cItem MakeGoal(bool lastPart) {
  cItem goal = MakeItem(4, "ゴール", 0);
  cFlowCmd clear = MakeCmd(2, true);  // stage clear
  clear.m_vParam[0] = lastPart ? 3 : 0;  // 0 the next part, 3 no next stage
  goal.m_vItemCmd.push_back(clear);
  return goal;
}

template <class T>
T Placed(const T& definition, int8_t kind, int16_t index, int16_t x, int16_t y) {
  T placed = definition;
  placed.m_nParentKind = kind;
  placed.m_nParentIndex = index;
  placed.m_x = x;
  placed.m_y = y;
  return placed;
}

// A stage `width` blocks wide: ground with gaps, platforms, coins, enemies,
// and the goal at the right end. `variant` changes the layout.
inline void FillStage(cStage& st, const cCommonPalette& common, int variant, bool lastPart, const char* title) {
  st.Reset();
  st.m_str = title;
  st.nWidth = 60 + variant * 20;
  st.nHeight = 15;
  st.s9 = 0;
  st.s10 = st.nWidth - 1;
  st.s11 = 0;
  st.s12 = st.nHeight - 1;
  st.nBgm = 1;
  StageBgmOption(st) = 1;  // the tune loops

  // Circles for three seconds, then shoots (the shot as a new one is set up)
  // and waits a second.
  cFlowCmd circle = MakeCmd(4), shoot = MakeCmd(11);
  circle.m_nTimeBase = 30;
  shoot.m_nTimeBase = 10;
  const cFlow fly = FlowOf({circle, shoot});
  FillPalette(st.vPaletteBlock, st.vPaletteChara, st.vPaletteItem,
              {MakeBlock(4, 1), MakeBlock(6, 2), MakeBlock(7, 1)}, {MakeHero(), FacingLeft(MakeEnemy(16, "トリ", {fly}), 200), MakeGuide()},
              {MakeItem(1, "ジェム", 2), MakeGoal(lastPart)});

  auto block = [&](int8_t kind, int16_t index, int16_t x, int16_t y) {
    const cBlock& def = kind == PALETTE_COMMON ? common.vBlock[size_t(index)] : st.vPaletteBlock[size_t(index)];
    st.vPlacedBlock.push_back(Placed(def, kind, index, x, y));
  };
  auto item = [&](int8_t kind, int16_t index, int16_t x, int16_t y) {
    const cItem& def = kind == PALETTE_COMMON ? common.vItem[size_t(index)] : st.vPaletteItem[size_t(index)];
    st.vPlacedItem.push_back(Placed(def, kind, index, x, y));
  };
  auto chara = [&](int8_t kind, int16_t index, int16_t x, int16_t y) {
    const cCharaDef& def = kind == PALETTE_COMMON ? common.vChara[size_t(index)] : st.vPaletteChara[size_t(index)];
    st.vPlacedChara.push_back(Placed(def, kind, index, x, y));
  };

  const int16_t w = int16_t(st.nWidth);
  const int16_t gap = int16_t(18 + variant * 6);
  for (int16_t x = 0; x < w; ++x) {
    if (x >= gap && x < gap + 3) {
      block(PALETTE_STAGE, kSpikes, x, 14);
      continue;
    }
    block(PALETTE_COMMON, kGround, x, 13);
    block(PALETTE_COMMON, x % 5 == 0 ? kStone : kGround, x, 14);
  }
  for (int16_t x = 8; x < 13; ++x) block(PALETTE_COMMON, kBrick, x, 9);
  block(PALETTE_STAGE, kPrize, 10, 5);
  // A platform over the pit, two blocks above the ground: a jump reaches it.
  for (int16_t x = int16_t(gap - 1); x < gap + 4; ++x) block(PALETTE_STAGE, kPlatform, x, 11);
  for (int16_t step = 0; step < 4; ++step)  // a staircase before the goal
    for (int16_t y = int16_t(12 - step); y <= 12; ++y) block(PALETTE_COMMON, kStone, int16_t(w - 12 + step), y);

  for (int16_t x = 8; x < 13; ++x) item(PALETTE_COMMON, kCoin, x, 8);
  item(PALETTE_STAGE, kGem, 10, 4);
  item(PALETTE_STAGE, kGoal, int16_t(w - 4), 12);

  chara(PALETTE_STAGE, kHero, 2, 12);
  chara(PALETTE_COMMON, kCrawler, 15, 12);
  chara(PALETTE_COMMON, kCrawler, int16_t(gap + 8), 12);
  chara(PALETTE_STAGE, kFlyer, int16_t(gap + 2), 6);
  chara(PALETTE_COMMON, kFlower, 14, 12);
  chara(PALETTE_COMMON, kKnight, int16_t(gap + 12), 12);
  chara(PALETTE_STAGE, kGuide, 5, 12);
}

}  // namespace demo
