// The meaning of the movement record's numbered fields (cEdMove m1..m33), in
// record order, for the movement commands, their preparation and the warp.
#pragma once
#include <cstdint>

#include "stage/move_shot_records.h"
#include "stage/named_field.h"

Q4_FIELD(MoveType, m1)          // 0 by direction or angle, 1 toward a point (warp: its kind)
Q4_FIELD(MoveDirSel, m2)        // direction selection; a circle's rotation sense
Q4_FIELD(MoveAngleBase, m3)     // degrees
Q4_FIELD(MoveAngleStep, m4)
Q4_FIELD(MoveMirrorAngle, m5)
Q4_FIELD(MoveUseX, m6)
Q4_FIELD(MoveUseY, m7)
Q4_FIELD(MoveBlocksX, m8)
Q4_FIELD(MoveBlocksY, m9)
Q4_FIELD(MoveDotsX, m10)
Q4_FIELD(MoveDotsY, m11)
Q4_FIELD(MovePointMode, m12)    // 0..3
Q4_FIELD(MoveArriveInTime, m13)
Q4_FIELD(MoveLockX, m14)
Q4_FIELD(MoveLockY, m15)
Q4_FIELD(MoveMirrorX, m16)
Q4_FIELD(MoveMirrorY, m17)
Q4_FIELD(MoveTurnWithFacing, m18)
Q4_FIELD(MoveStopAtArrival, m19)
Q4_FIELD(MoveKeepFacing, m20)
Q4_FIELD(MoveTimeMode, m21)     // 0 time and speed, 1 time and distance, 2 speed and distance
Q4_FIELD(MoveSpeedBase, m22)    // tenths of a dot per frame
Q4_FIELD(MoveSpeedStep, m23)
Q4_FIELD(MoveDistBase, m24)
Q4_FIELD(MoveDistStep, m25)
Q4_FIELD(MoveDistUnit, m26)     // 1 dots, otherwise half blocks
Q4_FIELD(MoveValueBase, m27)    // circle radius (half blocks), homing re-aim period (frames)
Q4_FIELD(MoveValueStep, m28)
Q4_FIELD(MoveAccel, m29)        // acceleration switch
Q4_FIELD(MoveMaxSpeed, m30)     // tenths of a dot per frame
Q4_FIELD(MoveBraking, m31)
Q4_FIELD(MoveAnimeSel, m32)     // 0 moving, 1 standing, other: no request
Q4_FIELD(MoveTargetSlot, m33)
