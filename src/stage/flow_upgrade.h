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
