// What the presentation tests add to the flow world: a fake pause thread that
// holds the game for as many frames as the wait request asks (pressing the
// decide button on a chosen frame), and the display lists emptied with their
// surfaces when a test ends.
//
//   q4test::FakeHoldRunner hold;        // installed while it lives
//   hold.decideAt = 15;                 // decide newly pressed on frame 15
//   ExecGameWait(c, cmd);               // hold.presented == {30}
#pragma once
#include <cstdint>
#include <iterator>
#include <vector>

#include "runtime/hold.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"

namespace q4test {

class FakeHoldRunner : public cHoldRunner {
 public:
  FakeHoldRunner() { SetHoldRunner(this); }
  ~FakeHoldRunner() override { SetHoldRunner(nullptr); }
  FakeHoldRunner(const FakeHoldRunner&) = delete;
  FakeHoldRunner& operator=(const FakeHoldRunner&) = delete;

  bool StartHold() override {
    requests.push_back(g_WaitRequest);
    heldDuring.push_back(IsGameHeld());
    return true;
  }
  // The pause thread's loop: the wait request decides each frame; a frame
  // that goes on is drawn frozen (messages and effect displays advance as
  // the held frame drawing advances them) and presented.
  void WaitHold() override {
    int32_t frames = 0;
    for (int32_t frame = 1; frame <= kMaxFrames; ++frame) {
      int32_t sound = 0;
      const int32_t end = StepWaitRequest(g_WaitRequest, frame == decideAt, sound);
      if (sound) g_PlayState.PlaySE(sound);
      if (end) break;
      for (auto it = g_MessageList.begin(); it != g_MessageList.end();)
        it = it->UpdateMessage(target, 1) ? g_MessageList.erase(it) : std::next(it);
      for (auto it = g_EffectList.begin(); it != g_EffectList.end();)
        it = it->Draw(target, 1) ? g_EffectList.erase(it) : std::next(it);
      ++frames;
    }
    presented.push_back(frames);
  }
  bool CloseRequested() override { return close; }

  static constexpr int32_t kMaxFrames = 100000;
  DDSURFACEDATA* target = nullptr;  // where the frozen frames are drawn
  int32_t decideAt = 0;             // the frame on which decide is newly pressed
  bool close = false;
  std::vector<WaitRequest> requests;  // as each hold started
  std::vector<bool> heldDuring;
  std::vector<int32_t> presented;     // frames presented by each hold
};

// Empties the display lists (surfaces included) when it goes.
struct DisplaysCleared {
  DisplaysCleared() { ClearPlayDisplays(); }
  ~DisplaysCleared() { ClearPlayDisplays(); }
};

}  // namespace q4test
