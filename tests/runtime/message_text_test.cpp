// The "#" codes of message texts, on CP932 byte strings: common variable 3 is
// 25 (or -7), stage variable 12 is 40; the common list holds 1001 entries and
// the stage list 1000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/main_window.h"
#include "global_guard.h"
#include "runtime/message_text.h"
#include "runtime/play_state.h"

namespace {

struct Row {
  const char* text;
  int32_t common3;
  const char* want;
};

TEST(runtime_MessageText, CodesExpandToTheirValues) {
  std::vector<int32_t> common(1001, 0);
  q4test::SavedGlobals keep;
  keep.Keep(g_PlayState);
  g_PlayState.m_pCommonVar = &common;
  g_PlayState.m_vStageVar.assign(1000, 0);
  g_PlayState.m_vStageVar[12] = 40;
  const Row rows[] = {
      {"#C3_4.", 25, "  25"},
      {"#C3_4Z.", 25, "0025"},
      {"#C3_P.", 25, "+25"},
      {"#C3_3.", -7, "-  7"},
      {"#c3_0z", 25, "25"},                       // width 0: the digit count; no "." needed
      {"HP:#C3.!", 25, "HP:25!"},
      {"#s12_p3.#C3", 25, "+ 4025"},             // two codes; the scan goes on after each
      {"#C3_49.", 25, "       25"},            // the last width digit counts
      {"#S0.", 25, "#S0."},                      // number outside 1..1000
      {"#C1001", 25, "#C1001"},
      {"#S1000.", 25, "#S1000."},                // the stage list ends at 999
      {"#3_4.", 25, "#3_4."},                    // no source
      {"#C99999999999999.", 25, "#C99999999999999."},
      {"#C3\x83\x43", 25, "25\x83\x43"},          // "イ" ends the code; its trail byte is no "C"
      {"\x83\x43#C3.", 25, "\x83\x43" "25"},
      {"\x82#C3.", 25, "\x82" "25"},             // a lead byte without its trail is one byte
      {"#", 25, "#"},
  };
  for (const Row& row : rows) {
    common[3] = row.common3;
    std::string text = row.text;
    ExpandMessageText(text);
    EXPECT_EQ(text, row.want) << row.text;
  }
  EXPECT_FALSE(TakeRememberedClose());  // no code asked the game to close
  g_PlayState.Install();
}

TEST(runtime_MessageText, InsertTextRefusesAPlaceBeyondTheText) {
  std::string text = "abc";
  EXPECT_TRUE(InsertText(text, 3, "de", 2));
  EXPECT_EQ(text, "abcde");
  EXPECT_TRUE(InsertText(text, 0, "x", 1));
  EXPECT_FALSE(InsertText(text, 7, "y", 1));
  EXPECT_FALSE(InsertText(text, 0, nullptr, 1));
  EXPECT_EQ(text, "xabcde");
}

}  // namespace
