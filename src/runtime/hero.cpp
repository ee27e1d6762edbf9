#include "runtime/hero.h"

cHero::cHero(const cHero& other) : cChara(other) {}
void cHero::ScaleSizes(double) {}
void cHero::UpdateJudgeX() {}
void cHero::UpdateJudgeY() {}
cChara& cHero::CopyChara(const cChara& other) { return cChara::CopyChara(other); }
int32_t cHero::AfterMoveX() { return 0; }
int32_t cHero::AfterMoveY() { return 0; }
int32_t cHero::StepMoveX() { return 0; }
int32_t cHero::StepMoveY() { return 0; }
