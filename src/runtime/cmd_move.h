// The movement commands (kinds 2 to 10): each update while it runs, a command
// works out a velocity for its character from its movement record and hands
// it on (ApplyMove): added to the character's velocity for this update, or,
// with the record's acceleration switch, to its move velocity (braking against
// the other way, held within the maximum speed). The character's step slots
// then move it. A command may also ask for the walking or standing animation.
//
// Speeds are dots per update, prepared from tenths of a dot per frame (÷ n);
// direction codes are 2 left, 3 right, 6 up, 7 down, 8 up-left, 9 down-left,
// 10 up-right, 11 down-right; a direction selection maps onto a code by the
// character's facing (0 the way it faces, 1 the other way, 4 and 5 up or
// down by facing) or the pressed direction key (12). Angles are degrees with
// the velocity (-cos a, -sin a) x speed: 0 leftward, 90 upward. Only a
// floating character gets a vertical part.
#pragma once
#include <cstdint>

class cChara;
class cCmdRun;
class cEdMove;
class cGameObj;

// The direction code of a selection for a character (12: the key of the
// running flow, or the key pressed now; a character that cannot fly takes
// the diagonals as left or right).
int32_t ResolveMoveDir(const cChara& chara, int32_t selection);
// The same for a character that can fly or not whatever it does now (the
// warp asks on behalf of another character).
int32_t ResolveMoveDir(const cChara& chara, int32_t selection, bool canFly);
// base + step x multiplier, mirrored for a character placed facing right when
// the record says so, less whole turns.
int32_t CalcMoveAngle(const cChara& chara, const cEdMove& move);
// The record's offsets (blocks x 32 + dots), mirrored for a character placed
// facing right when the record says so.
void CalcMoveOffset(const cChara& chara, const cEdMove& move, int32_t& x, int32_t& y);
// The run's velocity and direction word for a direction code or an angle.
void DirVelocity(const cChara& chara, cCmdRun& run, double speed, int32_t selection);
void AngleVelocity(const cChara& chara, cCmdRun& run, double speed, int32_t selection, int32_t angle);
// Toward a point given by the record's offsets (movement type 1).
void PointVelocity(const cChara& chara, cCmdRun& run, double speed, int32_t offsetX,
                   int32_t offsetY, const cEdMove& move);
// Aims the run at a point, on the axes the record's locks leave free.
void MoveTowardLocked(cChara& chara, cCmdRun& run, const cEdMove& move, cGameObj* other,
                      double x, double y);
// The velocity that keeps a character from leaving the screen.
void AvoidOffscreenVelocity(const cChara& chara, cCmdRun& run);
// Hands this update's velocity to the character (see above); `setFacing`
// turns even a character whose facing is fixed.
void ApplyMove(cChara& chara, double vx, double vy, int32_t dir, cCmdRun& run,
               const cEdMove& move, bool setFacing);

// The executors of kinds 2..10.
void CmdLineMove(cChara& chara, cCmdRun& run);
void CmdGroundTurnMove(cChara& chara, cCmdRun& run);
void CmdCircleMove(cChara& chara, cCmdRun& run);
void CmdChargeMove(cChara& chara, cCmdRun& run);
void CmdHomingMove(cChara& chara, cCmdRun& run);
void CmdAvoidOffscreenMove(cChara& chara, cCmdRun& run);
void CmdStopMove(cChara& chara, cCmdRun& run);
void CmdTurn(cChara& chara, cCmdRun& run);
void CmdJump(cChara& chara, cCmdRun& run);
