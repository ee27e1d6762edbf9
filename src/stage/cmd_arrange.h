// Changes queued by "アレンジ" commands and their application to the commands
// that start later. An "アレンジ" command's five parameters name a target
// (effective kind, row of g_CmdParamTable), an operation and a variable; the
// runtime queues a copy of them, and the next command of that kind that
// starts takes the changed value, kept inside the row's range.
#pragma once
#include <cstdint>
#include <vector>

class cFlowCmd;

// A copy of an "アレンジ" parameter vector.
using CmdParamChange = std::vector<int32_t>;
enum eCmdParamChange : int32_t {
  CPC_KIND,       // effective kind of the commands it changes
  CPC_ROW,        // row of that kind in g_CmdParamTable
  CPC_OPERATION,  // 0 set, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder, 6 percent
  CPC_VAR_TYPE,   // 0 common variable, 1 stage variable, 2 character variable
  CPC_VAR_INDEX,
  CPC_SIZE
};
// A pending list: the changes in the order they were queued.
using CmdParamChangeList = std::vector<CmdParamChange>;

// The variables of the running game that a change takes its operand from.
// Common and stage variable 0 is never an operand; character variable 0 is.
class cArrangeVars {
 public:
  virtual ~cArrangeVars() = default;
  virtual const std::vector<int32_t>& GetCommonVars() const = 0;
  // Null while no play scene runs.
  virtual const std::vector<int32_t>* GetStageVars() const = 0;
};
// The runtime installs its variables once they exist; without them common
// and stage variables are out of range and such changes change nothing.
void SetArrangeVars(const cArrangeVars* vars);
const cArrangeVars* GetArrangeVars();

// What a change needs of the character that runs the command: its variables
// and the changes its item commands have queued.
class cArrangeChara {
 public:
  virtual ~cArrangeChara() = default;
  virtual const std::vector<int32_t>& GetCharaVars() const = 0;
  virtual const CmdParamChangeList& GetItemCmdChanges() const = 0;
};

// Applies one change to one command (nothing when the change names another
// kind, a kind that cannot be arranged, a variable out of range, or a field
// the command does not hold). A row the kind does not have is reported as a
// bad index. `chara` may be null: character variables are then out of range.
void ApplyCmdParamChange(cFlowCmd& cmd, const CmdParamChange& change, const cArrangeChara* chara);
// Applies a running flow's pending changes, in queue order; nothing when the
// flow has no list (null).
void ApplyCmdParamChangeToFlow(cFlowCmd& cmd, const cArrangeChara* chara, const CmdParamChangeList* flowChanges);
// Applies the changes the character's item commands queued, in queue order.
void ApplyCmdParamChangeToChara(cFlowCmd& cmd, const cArrangeChara* chara);

// For the runtime's "アレンジ" executor: appends a copy of the command's
// parameters to a pending list (the running flow's, or for an item command
// the character's item-command list).
void QueueCmdParamChange(CmdParamChangeList& list, const cFlowCmd& arrangeCmd);
// For the runtime, as a command instance starts: a command other than
// "アレンジ" takes the flow's pending changes, and the list is emptied; an
// "アレンジ" command leaves the list as it is, to queue its own.
void ApplyPendingCmdParamChanges(cFlowCmd& cmd, const cArrangeChara* chara, CmdParamChangeList* flowChanges);
