// The movement types of a running shot: straight, aimed once (at the hero,
// the nearest character of a faction, the target), homing for a stretch of
// its flight, a wave across its direction, and a fall under gravity. Shot
// step (cShotObj::Step) runs the shot's type once per update before it
// moves; a type outside the table flies straight.
//
// Parameters are the definition's movement parameters 0..2: 軌道変更 and
// 誘導開始 / 誘導終了 in half blocks of flight (turned into updates by the
// speed), 対象勢力 a faction 0..7 (any other number finds no character),
// 波の最大 (half blocks), 波の速度 (degrees of phase per frame) and 開始角度.
#pragma once
#include <cstdint>

#include "runtime/chara.h"
#include "runtime/shot_obj.h"

constexpr int32_t kShotMoveCount = 10;

// The ten movement types, by the definition's movement type; each is run
// once per update before the shot moves.
using ShotMoveFn = void (*)(cShotObj& shot);
void MoveStraight(cShotObj& shot);
void MoveAimHero(cShotObj& shot);
void MoveAimNearest(cShotObj& shot);
void MoveAimTarget(cShotObj& shot);
void MoveHomeHero(cShotObj& shot);
void MoveHomeNearest(cShotObj& shot);
void MoveHomeTarget(cShotObj& shot);
void MoveWave(cShotObj& shot);
void MoveFall(cShotObj& shot);
extern const ShotMoveFn g_ShotMoveTable[kShotMoveCount];
// Steers the shot toward a character for one update.
void HomeTowards(cShotObj& shot, const cChara& chara);
