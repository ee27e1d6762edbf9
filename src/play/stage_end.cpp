// The stage end: the goal check of a defeated character, the end of a
// cleared stage with its totals and rankings, and the choice of what comes
// next. These are the play frame's hooks; in this form they defeat a
// character whose HP ran out and otherwise answer 0: no goal, no totals, no
// ranking entry, the title scene next, no item effect.
#include "play/play_scene.h"
#include "runtime/hit_judge.h"

int32_t cGameScene::GoalCheck(cChara& chara) {
  DefeatCharacter(chara);
  return 0;
}

void cGameScene::StageEnd() {}

void cGameScene::AddStageTotals() {}

void cGameScene::RankingEntry() {}

int32_t cGameScene::NextStage() { return 0; }

int32_t cGameScene::ApplyEffectRecord(cItemObj&, cChara&) { return 0; }
