// No message box of the test program waits for a person. A test that makes
// the program show a box answers it with a responder of its own and checks
// its text. A box that no test answers is answered here, by its first button
// as a run without a display answers it, said on the error stream, and
// fails the test that showed it: with a display (DISPLAY set, no SDL
// variables) the layer would otherwise show the desktop's own box, and the
// run would stop there until someone clicked it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/msgbox.h"
#include "platform/text.h"

namespace q4test {
namespace {

int Unanswered(const os::MessageBoxRecord& box) {
  const int answer = os::FirstAnswer(box.type);
  const std::string caption = os::Cp932ToUtf8(box.caption), text = os::Cp932ToUtf8(box.text);
  std::fprintf(stderr, "[message box] %s: %s -> %d\n", caption.c_str(), text.c_str(), answer);
  ADD_FAILURE() << "a message box that the test did not answer itself: \"" << caption << "\": \"" << text
                << "\"";
  return answer;
}

// Installed before each test, unless a responder is set already. A test that
// sets its own and removes it leaves the boxes after that unguarded, so a
// test keeps its responder (q4test::MessageBoxes) until its last box.
class MessageBoxGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (!os::HasMessageBoxResponder()) os::SetMessageBoxResponder(&Unanswered);
  }
};

const bool kGuarding = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new MessageBoxGuard);
  return true;
}();

}  // namespace
}  // namespace q4test
