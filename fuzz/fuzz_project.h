// A small project database for the fuzz targets of the stage records: the
// same number of records in every list, two frames per sword type (frame f
// of sword s lasts s * swordStep + f), marked flows dropped.
#pragma once
#include <cstdint>

#include "stage/flow_project.h"

class FuzzProject : public cFlowProject {
 public:
  FuzzProject(int32_t count, int32_t swordStep) : count_(count), swordStep_(swordStep) {}
  int32_t GetDbCount(eDbList) const override { return count_; }
  int32_t GetSwordFrameCount(int32_t) const override { return 2; }
  int16_t GetSwordFrameTime(int32_t sword, int32_t frame) const override {
    return int16_t(sword * swordStep_ + frame);
  }
  bool KeepMarkedFlows() const override { return false; }

 private:
  int32_t count_;
  int32_t swordStep_;
};
