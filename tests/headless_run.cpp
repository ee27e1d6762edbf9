// The unit tests give the same answer wherever they are started: from a
// desktop's terminal (DISPLAY set, a sound server there) as in CI. Unless a
// driver is asked for by name, SDL's video and sound are the headless ones
// that ctest and scripts/test ask for; a test that needs a display brings an
// X server of its own, and a person who wants to watch the windows asks for
// one (SDL_VIDEODRIVER=x11).
#include <cstdlib>

namespace q4test {
namespace {

void AskUnlessAsked(const char* name) {
  const char* asked = std::getenv(name);
  if (!asked || !*asked) ::setenv(name, "dummy", 1);
}

// Before any test, and before any thread: the environment is read by SDL
// when a test first opens a window or the sound device.
const bool kHeadless = [] {
  AskUnlessAsked("SDL_VIDEODRIVER");
  AskUnlessAsked("SDL_AUDIODRIVER");
  return true;
}();

}  // namespace
}  // namespace q4test
