// Measures the processor time that frame pacing costs: runs the frame step
// with empty scenes at a given rate on the real clock, paced by the DirectDraw
// frame gate or by the Direct3D limiter, and prints the process's user and
// system time over the wall time.
//
//   frame_wait_cpu [seconds = 5] [fps = 60]
#include <cstdio>
#include <cstdlib>

#include "common/draw_state.h"
#include "common/frame_timing.h"
#include "play/scene_manager.h"
#include "platform/clock.h"
#include "platform/internal/process_times.h"

namespace {

// Under Direct3D the flip waits for the frame's time.
class cPacedPresent : public cFrameSteps {
 public:
  explicit cPacedPresent(int fps) : fps_(fps) {}
  void PresentFrame() override {
    while (!FrameWait(fps_, 0, 0)) os::Sleep(1);
  }

 private:
  int fps_;
};

void Measure(const char* name, eDrawBackEnd backEnd, int seconds, int fps) {
  ResetFrameTiming();
  g_DrawBackEnd = backEnd;
  cFrameSteps plain;
  cPacedPresent paced(fps);
  SetFrameSteps(backEnd == kBackEndDirect3D ? &paced : &plain);
  g_SceneMgr.m_nFps = fps;

  uint64_t user0 = 0, system0 = 0, user1 = 0, system1 = 0;
  os::GetProcessTimes(&user0, &system0);
  int64_t wall0 = os::QueryPerformanceCounter();
  DWORD start = os::timeGetTime();
  uint32_t frames = 0;
  while (os::timeGetTime() - start < DWORD(seconds) * 1000u) {
    g_SceneMgr.GameFrame();
    ++frames;
  }
  int64_t wall1 = os::QueryPerformanceCounter();
  os::GetProcessTimes(&user1, &system1);

  double wallUs = double(wall1 - wall0) / 1000.0;
  double user = double(user1 - user0), system = double(system1 - system0);
  SetFrameSteps(nullptr);
  std::printf("%-22s %6.2f s  %5u frames  %6.2f fps  user %7.1f ms  system %7.1f ms  cpu %5.2f %%\n", name,
              wallUs / 1e6, frames, frames / (wallUs / 1e6), user / 1000.0, system / 1000.0,
              100.0 * (user + system) / wallUs);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int fps = argc > 2 ? std::atoi(argv[2]) : 60;
  if (seconds <= 0) seconds = 5;
  os::timeBeginPeriod(1);
  Measure("DirectDraw IsFrameDue", kBackEndDirectDraw, seconds, fps);
  Measure("Direct3D FrameWait", kBackEndDirect3D, seconds, fps);
  os::timeEndPeriod(1);
  return 0;
}
