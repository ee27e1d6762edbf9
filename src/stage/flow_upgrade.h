// Conversions of the flow records that files of older data versions stored
// otherwise: triggers, condition kinds and choices, command kinds and
// parameter rows were renumbered when lists gained entries in the middle,
// and parameter vectors grew. Each runs inside its record's Load, after the
// body and its lists are read, with the version of the file being read; a
// file of the current version passes through unchanged.
//
// Every rule applies below its version, in a fixed order, each seeing what
// the earlier ones left, so a very old record goes through all of them.
// Kind and choice numbers in a rule are those in force at its version: the
// command kinds were renumbered at 734, and the rules before that step test
// the older numbers.
#pragma once
#include <cstdint>

class cCond;
class cFlow;
class cFlowCmd;

// The trigger of a flow (and the flag index that very old triggers reset).
void UpgradeFlowTrigger(cFlow& flow, int32_t version);
// The kind and operands of a condition.
void UpgradeCond(cCond& cond, int32_t version);
// The kind, parameters and attached records of a flow or item command. A
// rule that edits the movement or shot record passes over a command stored
// without one; a kind no rule names is left as it is.
void UpgradeFlowCmd(cFlowCmd& cmd, int32_t version);

// Start mode of the scene manager while a replay is played back.
constexpr int32_t kStartModeReplay = 4;

// The direction that the key a player holds stands for, as an index of the
// direction list ("前", "後", "左", "右", "前Y", "後Y", "上", "下", "左上",
// "左下", "右上", "右下", "入力方向"). `keyIndex` is the held direction key:
// 0 none, 1..8 left, right, up, down, up-left, down-left, up-right,
// down-right, and 9; `facing` is non-zero for an object facing right. No key
// gives the side the object faces. Key 9 gives that side as well in replays
// of data versions 778 and 779, and when `bSwitch` is 0 except in replays of
// 777 and older; otherwise it gives "前". Which rule holds depends on the
// data played: `startMode` is the scene manager's start mode and `version`
// the data version of what is played (the replay's during playback), which
// the caller keeps from when it read the data: the reader's own version
// changes with every file opened since. A key outside 0..9 counts as none.
int32_t MapLegacyKind(int32_t keyIndex, int32_t bSwitch, int32_t facing, int32_t startMode, int32_t version);
