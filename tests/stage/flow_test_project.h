// A stand-in for the project database as the flow records see it: list
// counts, sword-type frame times and the keep switch, installed for the
// lifetime of the object.
#pragma once
#include <cstdint>
#include <vector>

#include "stage/flow_project.h"

namespace q4test {

class FakeFlowProject : public cFlowProject {
 public:
  // Every list `count` records long, no sword frames, marked flows dropped.
  explicit FakeFlowProject(int32_t count = 10) {
    for (int32_t& c : counts) c = count;
    swords.assign(size_t(count), {});
    previous_ = GetFlowProject();
    SetFlowProject(this);
  }
  ~FakeFlowProject() override { SetFlowProject(previous_); }
  FakeFlowProject(const FakeFlowProject&) = delete;
  FakeFlowProject& operator=(const FakeFlowProject&) = delete;

  int32_t GetDbCount(eDbList list) const override { return counts[list]; }
  int32_t GetSwordFrameCount(int32_t sword) const override { return int32_t(swords.at(size_t(sword)).size()); }
  int16_t GetSwordFrameTime(int32_t sword, int32_t frame) const override {
    return swords.at(size_t(sword)).at(size_t(frame));
  }
  bool KeepMarkedFlows() const override { return keep; }

  int32_t counts[DB_LIST_COUNT];
  // One frame-time list per SwordType record; its size is not tied to
  // counts[DB_SWORDTYPE], so a test can set both.
  std::vector<std::vector<int16_t>> swords;
  bool keep = false;

 private:
  const cFlowProject* previous_;
};

}  // namespace q4test
