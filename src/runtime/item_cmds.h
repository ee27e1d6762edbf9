// Item commands: the reduced set of flow commands an item carries, run in one
// pass on the character that takes the item (the hero). Item command kind j
// stands for flow command kind j + 15; g_ItemCmdTable sends each kind to the
// worker of that flow command. Each entry answers 0 to go on, or a code that
// ends the pass (a stage clear, the result of a taken item).
#pragma once
#include <cstdint>
#include <vector>

#include "stage/flow_cmd_kinds.h"
#include "stage/flow_records.h"

class cChara;

using ItemCmdFn = int32_t (*)(cChara& chara, const cFlowCmd& cmd);
extern ItemCmdFn g_ItemCmdTable[kItemCmdKindCount];

// The command "フローの変更" (parameter 0 the mode, parameter 1 the flow
// group, the command's sub-flows the new flows): mode 0 adds the sub-flows
// after the character's flows, 1 replaces the flows of the group with them
// (where the first of those stood), 2 only removes the group's flows. While
// the hero's own flows run, a change that is not to be made now waits in the
// hero's queue until they have run.
int32_t ApplyFlowChange(cChara& chara, const cFlowCmd& cmd, bool now);

// Container helpers of command lists: count copies of a command appended, and
// one command assigned to each of a range.
void FillFlowCmds(std::vector<cFlowCmd>& cmds, size_t count, const cFlowCmd& value);
void AssignFlowCmds(std::vector<cFlowCmd>::iterator first, std::vector<cFlowCmd>::iterator last,
                    const cFlowCmd& source);
