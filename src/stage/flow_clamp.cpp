// The checks that keep a command's stored indices inside the loaded project.
// An index out of range is replaced by a fixed value; nothing is reported,
// as the editor's data may name records a project has since dropped.
#include <algorithm>

#include "stage/flow_cmd_kinds.h"
#include "stage/flow_project.h"
#include "stage/flow_records.h"
#include "stage/move_shot_records.h"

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

constexpr int32_t kSwordKind = 12;  // ソード
constexpr int32_t kMaxSwordTime = 9999;

// A sword command lasts as long as its sword type's frames: the time base is
// their sum, held at 9999 once it gets there. The sword type must name a
// record; with no SwordType record at all there is no sword to time, and the
// time base stays as stored.
void ClampSword(cFlowCmd& cmd, const cFlowProject& project) {
  if (!cmd.m_pShot) return;  // nothing stored to check
  cEdShot& shot = *cmd.m_pShot;
  const int32_t swords = project.GetDbCount(DB_SWORDTYPE);
  if (OutOfRange(shot.s28, swords)) shot.s28 = 0;
  if (swords <= 0) return;
  int32_t sum = 0;
  const int32_t frames = project.GetSwordFrameCount(shot.s28);
  for (int32_t i = 0; i < frames; ++i) {
    sum += project.GetSwordFrameTime(shot.s28, i);
    if (sum >= kMaxSwordTime) sum = kMaxSwordTime;
    // Negative frame times are not the editor's; kept inside the field's range.
    sum = std::max(sum, int32_t(INT16_MIN));
  }
  cmd.m_nTimeBase = int16_t(sum);
}

}  // namespace

void ClampCmdParams(cFlowCmd& cmd) {
  const cFlowProject* project = GetFlowProject();
  if (project) {
    if (OutOfRange(cmd.m_nAnime, project->GetDbCount(DB_ANIME))) cmd.m_nAnime = 0;
    if (OutOfRange(cmd.m_nSound, project->GetDbCount(DB_SOUND))) cmd.m_nSound = 0;
  }
  const CmdKindEntry* kind = FindCmdKind(cmd.m_bItemCmd != 0, int8_t(cmd.m_nKind));
  // A kind no table knows (a damaged or newer file) is kept as stored, for
  // the runtime to pass over, rather than sized by a guess.
  if (kind) {
    cmd.m_vParam.resize(size_t(kind->nParams), 0);
    if (project) {
      if (!cmd.m_bItemCmd && int8_t(cmd.m_nKind) == kSwordKind) ClampSword(cmd, *project);
      ClampParamRefs(cmd, *project);
    }
  }
  for (cFlow& flow : cmd.m_vSubFlow) flow.ClampCommands();
}

namespace {

// Palette 0 is the common palette, 1 the stage palette.
bool PaletteRefOutOfRange(int32_t palette, int32_t index, const int32_t (&counts)[2]) {
  return OutOfRange(index, counts[palette]);
}

}  // namespace

void ClampCmdParams2(cFlowCmd& cmd, const PaletteSizes& sizes) {
  const int32_t kind = int8_t(cmd.m_nKind);
  if (!cmd.m_bItemCmd) {
    if ((kind == 11 || kind == 12) && cmd.m_pShot) {  // ショット, ソード: the item they leave
      cEdShot& shot = *cmd.m_pShot;
      const int32_t palette = int8_t(shot.s53);  // 1 common, 2 stage
      if ((palette == 1 || palette == 2) && PaletteRefOutOfRange(palette - 1, shot.s54, sizes.nItems)) {
        shot.s53 = 0;
        shot.s54 = 0;
      }
    } else if (kind >= 13 && kind <= 15 && cmd.m_pShot) {  // the summons
      cEdShot& shot = *cmd.m_pShot;
      const int32_t palette = int8_t(shot.s58);  // 0 common, 1 stage
      const int32_t(&counts)[2] = kind == 13 ? sizes.nBlocks : kind == 14 ? sizes.nCharas : sizes.nItems;
      if ((palette == 0 || palette == 1) && PaletteRefOutOfRange(palette, shot.s59, counts)) shot.s59 = 1;
    }
  }
  // アイテムの取得 (flow kind 25, item kind 10): parameter 0 the palette, 1 the item.
  if ((cmd.m_bItemCmd ? kind == 10 : kind == 25) && cmd.m_vParam.size() >= 2) {
    const int32_t palette = cmd.m_vParam[0];
    if ((palette == 0 || palette == 1) && PaletteRefOutOfRange(palette, cmd.m_vParam[1], sizes.nItems))
      cmd.m_vParam[1] = 1;
  }
  for (cFlow& flow : cmd.m_vSubFlow) flow.ClampCommandRefs(sizes);
}

void cFlow::ClampCommandRefs(const PaletteSizes& sizes) {
  for (cFlowCmd& cmd : m_vCmd) ClampCmdParams2(cmd, sizes);
}
