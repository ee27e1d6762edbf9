// The parameters of flow commands that an "アレンジ" command may change while
// the game runs: per command kind a list of rows (label and range), and one
// getter and one setter per kind that reach the field of each row in the
// command, in its movement record, its shot record or its parameter vector.
// All three are indexed by the effective kind of a command (its kind, or for
// an item command the flow kind it is executed as).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stage/flow_cmd_kinds.h"

class cFlowCmd;

// One changeable parameter: its label (code page 932) and its range.
struct cParamInfo {
  std::string strLabel;
  int32_t nMin = 0;
  int32_t nMax = 0;
};

// Writes the current value of the row's field into `value`, widened from the
// field's width as its type is. Returns false, leaving `value` unwritten,
// when the row is not one of the kind's or the command lacks the record or
// the parameter that holds the field.
using CmdParamGetter = bool (*)(int32_t& value, int32_t row, const cFlowCmd& cmd);
// Stores `value` into the row's field, cut to the field's width; a row that
// reaches no field changes nothing.
using CmdParamSetter = void (*)(int32_t value, int32_t row, cFlowCmd& cmd);

// kFlowCmdKindCount row lists once built; kinds without changeable
// parameters have empty lists.
extern std::vector<std::vector<cParamInfo>> g_CmdParamTable;
// Null where a kind cannot be arranged. Kinds 3, 4 and 7 have entries that
// reach nothing.
extern const CmdParamGetter g_CmdParamGet[kFlowCmdKindCount];
extern const CmdParamSetter g_CmdParamSet[kFlowCmdKindCount];

// Fills g_CmdParamTable: exactly kFlowCmdKindCount lists, each as long as
// its kind's rows. Start-up calls it once, before any stage is loaded; a
// second call gives the same table.
void BuildCmdParamTable();

// The widths and signedness of the fields the rows reach.
enum eCmdParamField : uint8_t { CPF_U8, CPF_I8, CPF_I16, CPF_I32 };
// The field type of a row (CPF_I32 for a row the kind does not have).
eCmdParamField GetCmdParamFieldType(int32_t kind, int32_t row);
