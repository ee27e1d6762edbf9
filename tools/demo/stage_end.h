// What the stage end needs of the demo project: coins that add to the score
// and an extra life every 500 points, and a first stage whose way to the goal
// shows how objects meet: a spike pit to jump, an enemy of another faction
// whose body hurts the hero (who survives one hit), coins, a block that moves
// to and fro to ride on, a block that pushes to the right and a jump pad over
// the staircase before the goal. Rankings stay on (the system's defaults).
#pragma once
#include <algorithm>
#include <vector>

#include "play_scene.h"
#include "project.h"
#include "stage/chara_def_fields.h"
#include "stage/move_fields.h"

namespace demo {

// Five coins of 100 points make an extra life.
constexpr int32_t kExtendScore = 500;

// "ステータスの操作": the system's score (value 3) plus `points`.
inline cFlowCmd AddScore(int32_t points) {
  cFlowCmd add = MakeCmd(7, true);
  add.m_vParam[3] = 5;  // the system values
  add.m_vParam[4] = 3;  // score
  add.m_vParam[5] = 1;  // add
  add.m_vParam[6] = 0;  // a constant
  add.m_vParam[7] = points;
  return add;
}

// Moves 2 dots a frame for 1.6 s in direction `dirSel` (2 left, 3 right).
inline cFlowCmd Slide(uint8_t dirSel) {
  cFlowCmd move = MakeCmd(2);
  CreateEdMove(move.m_pMove);
  MoveDirSel(*move.m_pMove) = dirSel;
  MoveSpeedBase(*move.m_pMove) = 20;
  move.m_nTimeBase = 16;
  return move;
}

// An invincible character of `faction`, on the character rows.
inline cCharaDef Invincible(cCharaDef c, int8_t faction) {
  DefFaction(c) = faction;
  DefInvincible(c) = 1;
  UseCharacterRows(c);
  return c;
}

// A floating block that others stand on, gliding right and back; drawn from
// its own row of the character sheet (see CharacterRows).
inline cCharaDef MakeLift() {
  cCharaDef lift = MakeEnemy(7, "リフト", {FlowOf({Slide(3), Slide(2)})});
  DefBlockChara(lift) = 1;
  DefFlying(lift) = 1;
  return Invincible(lift, 2);
}

// Stands still; touching it costs the hero 4 HP of its 10.
inline cCharaDef MakeThorn() {
  cCharaDef thorn = MakeEnemy(8, "トゲトゲ", {});
  DefPower(thorn) = 4;
  return Invincible(thorn, 1);
}

inline void AddStageEnd(cSystemData& sys, std::vector<cStage>& stages) {
  sys.m_bExtend = 1;
  sys.m_nExtendScore = kExtendScore;
  if (stages.empty()) return;

  cStage& st = stages[0];
  // The way is made plain: only the hero and the guide stay of the
  // characters, and the thin platform over the pit goes.
  std::erase_if(st.vPlacedChara, [](const cCharaDef& c) {
    return !(c.m_nParentKind == PALETTE_STAGE && (c.m_nParentIndex == kHero || c.m_nParentIndex == kGuide));
  });
  std::erase_if(st.vPlacedBlock,
                [](const cBlock& b) { return b.m_nParentKind == PALETTE_STAGE && b.m_nParentIndex == kPlatform; });

  const int16_t lift = int16_t(st.vPaletteChara.size());
  st.vPaletteChara.push_back(MakeLift());
  const int16_t thorn = int16_t(st.vPaletteChara.size());
  st.vPaletteChara.push_back(MakeThorn());
  // A coin like the common one (taken once, counted in the guide's
  // greeting), worth 100 points.
  cItem coin = MakeCoin();
  coin.m_str = "100てんコイン";
  coin.m_vItemCmd.push_back(AddScore(100));
  const int16_t coinIndex = int16_t(st.vPaletteItem.size());
  st.vPaletteItem.push_back(coin);
  cBlock push = MakeBlock(2, 1);
  push.b14 = 5;   // pushes right
  push.b15 = 20;  // 2 dots a frame
  const int16_t pushIndex = int16_t(st.vPaletteBlock.size());
  st.vPaletteBlock.push_back(push);
  cBlock pad = MakeBlock(3, 1);
  pad.b14 = 1;   // a jump
  pad.b15 = 14;  // of seven blocks
  const int16_t padIndex = int16_t(st.vPaletteBlock.size());
  st.vPaletteBlock.push_back(pad);

  auto placeChara = [&](int16_t index, int16_t x, int16_t y) {
    st.vPlacedChara.push_back(Placed(st.vPaletteChara[size_t(index)], PALETTE_STAGE, index, x, y));
    st.vPlacedChara.back().m_nPlaceValue = -1;  // carries no item (0 would take the first coin off the map)
  };
  placeChara(thorn, 24, 12);
  placeChara(lift, 32, 11);
  for (int16_t x = 27; x <= 31; ++x)
    st.vPlacedItem.push_back(Placed(st.vPaletteItem[size_t(coinIndex)], PALETTE_STAGE, coinIndex, x, 12));
  // The ground blocks of row 13 become the pushing blocks and the pad.
  for (cBlock& b : st.vPlacedBlock) {
    if (b.m_y != 13) continue;
    if (b.m_x >= 41 && b.m_x <= 43) b = Placed(st.vPaletteBlock[size_t(pushIndex)], PALETTE_STAGE, pushIndex, b.m_x, 13);
    if (b.m_x == 46) b = Placed(st.vPaletteBlock[size_t(padIndex)], PALETTE_STAGE, padIndex, b.m_x, 13);
  }
}

}  // namespace demo
