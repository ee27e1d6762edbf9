// The numberings that the flow records store as small integers: the flow and
// item command kinds with their parameter counts, the triggers, the condition
// kinds, and the parameter descriptions of the character and screen effects
// and of the shot formations and trajectories. Labels are code page 932.
#pragma once
#include <cstdint>

// One command kind: its label and the exact length of its parameter vector.
struct CmdKindEntry {
  const char* label;
  int32_t nParams;
};

// One parameter: its label and its range with the value a new one takes.
struct ParamDesc {
  const char* label;
  int16_t nMin;
  int16_t nMax;
  int16_t nDefault;
};
// One entry of a description table: label, minimum, maximum, default.
constexpr ParamDesc MakeParamSpecEntry(const char* label, int16_t minimum, int16_t maximum, int16_t value) {
  return ParamDesc{label, minimum, maximum, value};
}

constexpr int32_t kFlowCmdKindCount = 40;
constexpr int32_t kItemCmdKindCount = 25;
// Item command kind k is executed as flow command kind k + this (item kind 1
// excepted, which is an item-only command).
constexpr int32_t kItemCmdKindOffset = 15;

constexpr int32_t kTriggerLabelCount = 24;
constexpr int32_t kCondKindLabelCount = 8;

constexpr int32_t kEffectParamsPerKind = 5;
constexpr int32_t kCharaEffectKindCount = 17;  // kind 0 (none) and 16 effects
constexpr int32_t kScrEffectKindCount = 14;    // kind 0 (none) and 13 effects
constexpr int32_t kCharaEffectParamCount = kCharaEffectKindCount * kEffectParamsPerKind;  // 85
constexpr int32_t kScrEffectParamCount = kScrEffectKindCount * kEffectParamsPerKind;      // 70

constexpr int32_t kShotParamsPerChoice = 3;
constexpr int32_t kShotFormationCount = 6;
constexpr int32_t kShotTrajectoryCount = 10;

extern const CmdKindEntry g_FlowCmdKinds[kFlowCmdKindCount];
extern const CmdKindEntry g_ItemCmdKinds[kItemCmdKindCount];

extern const char* const g_TriggerLabels[kTriggerLabelCount];
extern const char* const g_CondKindLabels[kCondKindLabelCount];

// Row = kind * 5 + parameter number. Kind 0 is five empty descriptions.
extern const ParamDesc g_CharaEffectParams[kCharaEffectParamCount];
extern const ParamDesc g_ScrEffectParams[kScrEffectParamCount];
// Entry k - 1 names effect kind k; the last entry is empty.
extern const char* const g_CharaEffectNames[kCharaEffectKindCount];
extern const char* const g_ScrEffectNames[kScrEffectKindCount];

// The shot formations and trajectories of the shot record, each with an empty
// end entry, and their parameter descriptions: three per choice,
// row = choice * 3 + parameter number.
extern const char* const g_ShotFormationLabels[kShotFormationCount + 1];
extern const ParamDesc g_ShotFormationParams[kShotFormationCount * kShotParamsPerChoice];
extern const char* const g_ShotTrajectoryLabels[kShotTrajectoryCount + 1];
extern const ParamDesc g_ShotTrajectoryParams[kShotTrajectoryCount * kShotParamsPerChoice];

// The kind entry of a command, or null when the kind byte names no kind
// (a damaged or newer file): callers leave such a command as it stands.
const CmdKindEntry* FindCmdKind(bool bItemCmd, int32_t kind);
// The flow command kind an item command kind is executed as (item kind 1,
// which has no flow kind, gives -1); a flow command kind gives itself.
int32_t EffectiveFlowKind(bool bItemCmd, int32_t kind);
