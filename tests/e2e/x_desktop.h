// What a test does on a display of its own as a person at the desktop:
// keys sent by the display server (xdotool), the screen's picture, and the
// program's dialogs found on it by their caption bar.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo_player.h"

namespace q4test {

inline void XdotoolOn(const std::string& display, const std::string& what) {
  EXPECT_EQ(std::system(("DISPLAY=" + display + " xdotool " + what + " >/dev/null 2>&1").c_str()), 0) << what;
}

// The display's whole picture now (empty when it cannot be had).
inline Picture Screenshot(const std::string& display, const std::filesystem::path& png) {
  std::filesystem::remove(png);
  const std::string command =
      "xwd -root -silent -display " + display + " | convert xwd:- png:'" + png.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(png)) return {};
  return ReadPicture(png);
}

// A dialog of the program on the screen: the outer top-left of the first
// one found by its caption bar (a run of 200 dots of its colour inside the
// dialog's frame of one dot); false while there is none.
inline bool FindDialogOnScreen(const Picture& p, int* x, int* y) {
  constexpr uint32_t kCaptionBar = 0x2B579A;
  for (int row = 0; row < p.h; ++row)
    for (int col = 0, run = 0; col < p.w; ++col) {
      run = p.At(col, row) == kCaptionBar ? run + 1 : 0;
      if (run == 200) {
        *x = col - run, *y = row - 1;
        return true;
      }
    }
  return false;
}

}  // namespace q4test
