// The play scene as hit judgement sees it: the sounds it is asked to play,
// the goal checks with a chosen result (after the defeat they stand for) and
// the stage ends. Installed for its lifetime.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/chara.h"
#include "runtime/hit_judge.h"
#include "runtime/play_state.h"

namespace q4test {

class JudgeSceneFake : public cPlayOutcomes, public cPlayRequests {
 public:
  JudgeSceneFake() {
    SetPlayOutcomes(this);
    g_PlayState.m_pRequests = this;
  }
  ~JudgeSceneFake() override {
    SetPlayOutcomes(nullptr);
    g_PlayState.m_pRequests = nullptr;
  }
  JudgeSceneFake(const JudgeSceneFake&) = delete;
  JudgeSceneFake& operator=(const JudgeSceneFake&) = delete;

  int32_t GoalCheck(cChara& chara) override {
    checked.push_back(chara.m_nIdentity);
    DefeatCharacter(chara);
    return goal;
  }
  void StageEnd() override { ++stageEnds; }
  void PlaySE(int32_t sound) override { sounds.push_back(sound); }
  void SetScrollSpeed(int32_t, int32_t, int32_t) override {}
  int32_t GetLives() override { return 3; }
  void SetLives(int32_t) override {}

  std::vector<int32_t> sounds;
  std::vector<int32_t> checked;  // identities
  int32_t goal = 0;
  int32_t stageEnds = 0;
};

}  // namespace q4test
