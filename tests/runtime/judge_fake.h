// The play scene as hit judgement sees it: the requests of RequestsFake,
// the goal checks with a chosen result (after the defeat they stand for) and
// the stage ends. Installed for its lifetime.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/chara.h"
#include "runtime/hit_judge.h"
#include "runtime/play_state.h"
#include "flow_fixture.h"

namespace q4test {

class JudgeSceneFake : public cPlayOutcomes, public RequestsFake {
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
  void EndStage() override { ++stageEnds; }

  std::vector<int32_t> checked;  // identities
  int32_t goal = 0;
  int32_t stageEnds = 0;
};

}  // namespace q4test
