// The checks that keep a command's stored indices inside the loaded project.
// An index out of range is replaced by a fixed value; nothing is reported,
// as the editor's data may name records a project has since dropped.
#include "app/log.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_project.h"
#include "stage/flow_records.h"

namespace {

// A stored index is compared unsigned, so a negative one is out of range too.
bool OutOfRange(int32_t index, int32_t count) { return uint32_t(index) >= uint32_t(count); }

// The database list that parameter 0 of a flow kind refers to, and the value
// an out-of-range reference becomes.
struct ParamRef {
  int32_t nKind;
  eDbList list;
  int32_t nReplacement;
};
constexpr ParamRef kParamRefs[] = {
    {27, DB_ANIMESET, 0},     // 基本アニメセットの変更
    {28, DB_ANIME, 1},        // アニメの実行
    {29, DB_EFFECT, 1},       // エフェクトの実行
    {30, DB_CHARAEFFECT, 1},  // キャラエフェクトの実行
    {31, DB_SCREFFECT, 1},    // 画面エフェクトの実行
    {32, DB_PICTURE, 1},      // ピクチャーの表示
    {35, DB_SOUND, 1},        // 効果音の再生
    {36, DB_BGM, 1},          // BGMの再生
};

void ClampParamRefs(cFlowCmd& cmd, const cFlowProject& project) {
  const int32_t kind = EffectiveFlowKind(cmd.m_bItemCmd != 0, int8_t(cmd.m_nKind));
  std::vector<int32_t>& p = cmd.m_vParam;
  if (kind == 26) {  // グラフィックの変更: parameter 1 names a Bmp_CharaExc record when parameter 0 is 4
    if (p.size() >= 2 && p[0] == 4 && OutOfRange(p[1], project.GetDbCount(DB_BMP_CHARAEXC))) p[1] = 1;
    return;
  }
  for (const ParamRef& ref : kParamRefs) {
    if (ref.nKind != kind) continue;
    if (!p.empty() && OutOfRange(p[0], project.GetDbCount(ref.list))) p[0] = ref.nReplacement;
    return;
  }
}

}  // namespace

void ClampCmdParams(cFlowCmd& cmd) {
  const cFlowProject* project = GetFlowProject();
  if (project) {
    if (OutOfRange(cmd.m_nAnime, project->GetDbCount(DB_ANIME))) cmd.m_nAnime = 0;
    if (OutOfRange(cmd.m_nSound, project->GetDbCount(DB_SOUND))) cmd.m_nSound = 0;
  }
  const CmdKindEntry* kind = FindCmdKind(cmd.m_bItemCmd != 0, int8_t(cmd.m_nKind));
  if (!kind) {
    // A kind no table knows (a damaged or newer file): the command is kept as
    // stored, for the runtime to pass over, rather than sized by a guess.
    TracePrintf("unknown command kind %d (item %d)", int32_t(int8_t(cmd.m_nKind)), int32_t(cmd.m_bItemCmd));
  } else {
    cmd.m_vParam.resize(size_t(kind->nParams), 0);
    if (project) ClampParamRefs(cmd, *project);
  }
  for (cFlow& flow : cmd.m_vSubFlow) flow.ClampCommands();
}
