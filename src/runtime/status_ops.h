// Status values and their operations: the numbers flows read and change.
//
// A character carries fifteen status values (status 0 is its variable n, 1 HP,
// 2 SP, 3 max HP, 4 max SP, 5 character ID, 6 Z, 7 mark, 8 sight, 9 body
// power, 10 body impact, 11 defence, 12 impact defence, 13 ease of stopping,
// 14 score for defeating it), each stored in a width of 1, 2 or 4 bytes and
// held in its range by every change. The stage and the game add five system
// values (0 time left, 1 and 2 the scroll speeds, 3 score, 4 lives). Common
// and stage variables hold -999999..999999.
//
// The command "ステータスの操作" changes one such value by an operation (set,
// add, subtract, multiply, divide, remainder, percent) with an operand taken
// from a source (a constant, a random number, another status, a variable);
// the condition "ステータス条件" compares one with a source's value. The
// script language reads and writes the same values (script.h).
//
// Arithmetic is done in 64 bits and then held in the range: a product or sum
// that would leave int32 gives the range's end instead of a wrapped value,
// and a division by 0 leaves the target as it was.
#pragma once
#include <cstdint>

class cChara;
class cCond;
class cFlowCmd;
class cCmdRun;

enum eStatus : int32_t {
  kStatusVar = 0,
  kStatusHP = 1,
  kStatusSP = 2,
  kStatusMaxHP = 3,
  kStatusMaxSP = 4,
  kStatusCharaId = 5,
  kStatusZ = 6,
  kStatusMark = 7,
  kStatusSight = 8,
  kStatusPower = 9,
  kStatusImpact = 10,
  kStatusDefence = 11,
  kStatusImpactDefence = 12,
  kStatusStopping = 13,
  kStatusScore = 14,
  kStatusCount = 15,
};

enum eSystemValue : int32_t {
  kSysTime = 0,
  kSysScrollX = 1,
  kSysScrollY = 2,
  kSysScore = 3,
  kSysLives = 4,
  kSysCount = 5,
};

// "Whose" values of sources and targets: the character itself (0 and any
// value outside 1..5), its target slot 1..4, or the system values (5).
constexpr int32_t kWhoseSystem = 5;
constexpr int32_t kVarMin = -999999;
constexpr int32_t kVarMax = 999999;
constexpr int32_t kLivesEndless = 999999;

// The width (bytes) and range of a value.
struct ValueRange {
  int32_t nWidth = 4;
  int32_t nMin = kVarMin;
  int32_t nMax = kVarMax;
};

// Operations 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (nothing by 0),
// 5 remainder (nothing by 0), 6 percent (rounded half away from zero); the
// result is then held within [min, max]. Any other operation only holds.
int32_t ApplyVarOp(int32_t target, int32_t operand, int32_t op, int32_t min, int32_t max);
int8_t ApplyOpChar(int8_t target, int32_t operand, int32_t op, int32_t min, int32_t max);
int16_t ApplyOpShort(int16_t target, int32_t operand, int32_t op, int32_t min, int32_t max);
// value % of base, rounded half away from zero (64 bits, held in int32).
int32_t PercentOf(int64_t base, int64_t value);

// The comparison of CompareValue for values stored in 1 and 2 bytes.
int32_t CompareOp(int8_t a, int32_t b, int32_t op);
int32_t CompareByOp(int16_t a, int32_t b, int32_t op);
// Compares with value % of base held in [min, max] (the percent switch of a
// condition).
int32_t CompareOpPercent(int32_t a, int32_t value, int32_t base, int32_t min, int32_t max,
                         int32_t op);

// A character's status value: its range, its value (read in its width; status
// 0 is variable `index`, an index outside the variables reads 0) and a store
// of a value already in range. Reading the ease of stopping refreshes the
// character's deceleration. The store of status 0 writes nothing for an index
// outside the variables.
ValueRange CharaStatusRange(const cChara& chara, int32_t status);
int32_t GetCharaStatus(cChara& chara, int32_t status, int32_t index);
void SetCharaStatus(cChara& chara, int32_t status, int32_t index, int32_t value);

// The system values. The time reads 0 while the stage has no time limit; the
// lives read 0 (m_bRule819 set) or 100 while endless. Stores hand scroll
// speeds on to the scroll and keep endless lives endless.
ValueRange SystemValueRange(int32_t which);
int32_t GetSystemValue(int32_t which);
void SetSystemValue(int32_t which, int32_t value);

// The character a "whose" value names: itself, the one in its target slot
// (null when empty), or null for the system values.
cChara* WhoseChara(cChara& chara, int32_t whose);

// The condition "ステータス条件" (condition kind 4) on a character. The value
// its source gives is kept in the condition as its compare value.
int32_t TestVarCondition(cCond& cond, cChara& chara);

// The workers of "ステータスの操作" and "ステータスの操作2" (also the item
// commands of those kinds) and their flow executors.
void ExecStatusOp(cChara& chara, const cFlowCmd& cmd);
void ExecStatusOp2(cChara& chara, const cFlowCmd& cmd);
void CmdStatusOp(cChara& chara, cCmdRun& run);
void CmdStatusOp2(cChara& chara, cCmdRun& run);
