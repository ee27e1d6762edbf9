// Message boxes that a test makes the program show: each is answered by its
// first button (or by the answer given) and kept, caption and text, for the
// test to check. The answering ends with the object.
//
//   q4test::MessageBoxes boxes;
//   ...  // something that reports broken data
//   EXPECT_EQ(boxes.Take(), std::vector<std::string>{"エラー: ..."});
#pragma once
#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace q4test {

class MessageBoxes {
 public:
  explicit MessageBoxes(int answer = 0) {
    os::SetMessageBoxResponder(
        [answer](const os::MessageBoxRecord& box) { return answer ? answer : os::FirstAnswer(box.type); });
  }
  ~MessageBoxes() { os::SetMessageBoxResponder(nullptr); }
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;

  // "caption: text" of each box shown since the last call, in order.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (const os::MessageBoxRecord& box : os::TakeMessageBoxRecords()) out.push_back(box.caption + ": " + box.text);
    return out;
  }
};

}  // namespace q4test
