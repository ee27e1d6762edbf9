// Stopping a stage read from outside: while the scope lives, a stage read on
// this thread checks the flag between records and, once it is set, stops
// (cDataFile::Stop: the read fails, and the file is not called damaged)
// instead of reading on.
#pragma once
#include <atomic>

class StageLoadCancelScope {
 public:
  explicit StageLoadCancelScope(const std::atomic<bool>* cancel);
  ~StageLoadCancelScope();
  StageLoadCancelScope(const StageLoadCancelScope&) = delete;
  StageLoadCancelScope& operator=(const StageLoadCancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};
