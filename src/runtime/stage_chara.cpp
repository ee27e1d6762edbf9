#include "runtime/stage_chara.h"

cStageChara::cStageChara(const cStageChara& other) : cChara(other) {}
void cStageChara::ScaleSizes(double) {}
void cStageChara::UpdateJudgeX() {}
void cStageChara::UpdateJudgeY() {}
cChara& cStageChara::CopyChara(const cChara& other) { return cChara::CopyChara(other); }
cItemObj* cStageChara::GetItem() { return nullptr; }
int32_t cStageChara::AfterMoveX() { return 0; }
int32_t cStageChara::AfterMoveY() { return 0; }
int32_t cStageChara::StepMoveX() { return 0; }
int32_t cStageChara::StepMoveY() { return 0; }
