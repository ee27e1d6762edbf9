// The test switches: the script of QUORVEL4_INJECT read into items, the
// snapshots of the next frame and of the frame on show, the PNG files of the
// snapshots, and the digest switch. (The frame-keyed keys and text reach the
// window in window_test.cpp.)
#include "platform/test_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/png.h"
#include "test_util.h"

namespace {

}  // namespace

TEST(platform_TestScriptParse, ItemsByTimeAndByFrame) {
  const auto items = os::ParseScript(
      "300:close,#12:keydown:37,#0012:keyup:0x25,40:key:90,#5:focus:0,"
      "#7:text:あ\\,b\\\\c:d,#8:snap:shots/first,9:text:,#810+3000:text:ABC,#810.30:key:90,"
      "#810+dialog:key:13");
  ASSERT_EQ(items.size(), 11u);
  EXPECT_FALSE(items[0].byFrame);
  EXPECT_EQ(items[0].at, 300u);
  EXPECT_EQ(items[0].action, "close");
  EXPECT_TRUE(items[1].byFrame);
  EXPECT_EQ(items[1].at, 12u);
  EXPECT_EQ(items[1].action, "keydown");
  EXPECT_EQ(items[1].arg, 37);
  EXPECT_EQ(items[2].arg, 0x25);
  EXPECT_EQ(items[3].action, "key");
  EXPECT_EQ(items[3].arg, 90);
  EXPECT_EQ(items[4].arg, 0);
  EXPECT_EQ(items[5].text, "あ,b\\c:d");  // escapes, and a colon kept in the text
  EXPECT_EQ(items[6].action, "snap");
  EXPECT_EQ(items[6].text, "shots/first");
  EXPECT_EQ(items[7].text, "");  // empty text is text
  EXPECT_FALSE(items[6].afterFrame);
  EXPECT_TRUE(items[8].byFrame && items[8].afterFrame);  // 3000 ms after frame 810
  EXPECT_EQ(items[8].at, 810u);
  EXPECT_EQ(items[8].later, 3000u);
  EXPECT_EQ(items[8].held, 0u);
  EXPECT_TRUE(items[9].byFrame && !items[9].afterFrame);  // the 30th frame of the hold frame 810 starts
  EXPECT_EQ(items[9].at, 810u);
  EXPECT_EQ(items[9].held, 30u);
  EXPECT_FALSE(items[8].whenDialog);
  EXPECT_TRUE(items[10].byFrame && items[10].afterFrame && items[10].whenDialog);  // once a dialog shows after frame 810
  EXPECT_EQ(items[10].at, 810u);
  EXPECT_EQ(items[10].later, 0u);
}

TEST(platform_TestScriptParse, ItemsThatCannotBeReadAreLeftOut) {
  for (const char* bad : {"close", "#:close", "#x:close", "-5:close", "5:close:1", "5:key", "5:key:0", "5:key:256",
                          "5:key:1x", "5:focus:2", "5:text", "5:snap:", "5:jump", "99999999999:close", "#-1:keyup:3",
                          "5+3:close", "#5+:close", "#+5:close", "#5+x:close", "#5+-1:close", "#5+3+4:close",
                          "5.3:close", "#5.0:close", "#5.:close", "#.3:close", "#5.3+2:close", "#5+2.3:close",
                          "#5.3.1:close", "5+dialog:close", "#5+dialogs:close", "#5.dialog:close",
                          "#5+dialog+2:close", ""}) {
    EXPECT_TRUE(os::ParseScript(bad).empty()) << bad;
  }
  // One bad item leaves its neighbours.
  EXPECT_EQ(os::ParseScript("1:close,2:nonsense,#3:keyup:65").size(), 2u);
}

// A snapshot by frame is the picture that frame presents, as shown (the
// palette applied); a time-keyed one is the picture on show, dialogs and all.
TEST(platform_TestScript, SnapshotsAreThePresentedFrame) {
  q4test::TempDir dir(true);
  ASSERT_TRUE(os::DisplayOpen(nullptr));
  std::vector<uint8_t> indexed(64 * 32, 7);
  indexed[5 + 3 * 64] = 9;
  PALETTEENTRY pal[10] = {};
  pal[7] = PALETTEENTRY{10, 20, 30, 0};
  pal[9] = PALETTEENTRY{250, 128, 1, 0};
  os::DisplaySetPalette(0, 10, pal);
  os::SetFrameScript("#4:snap:first");
  os::RunFrameScript(4);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "first.png"));  // not before the frame is presented
  os::DisplaySubmitFrame(indexed.data(), 64, 64, 32, 8);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(os::ReadPngFile("first.png", px, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 32);
  EXPECT_EQ(px[0], 0x0A141Eu);
  EXPECT_EQ(px[5 + 3 * 64], 0xFA8001u);
  // Only that frame: the next one writes nothing more.
  std::filesystem::remove(dir.path() / "first.png");
  os::DisplaySubmitFrame(indexed.data(), 64, 64, 32, 8);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "first.png"));

  pal[7] = PALETTEENTRY{1, 2, 3, 0};
  os::DisplaySetPalette(7, 1, &pal[7]);
  ASSERT_TRUE(os::SnapshotPresentedFrame("now"));
  ASSERT_TRUE(os::ReadPngFile("now.png", px, &w, &h));
  EXPECT_EQ(px[0], 0x010203u);
  // A dialog on show is in the picture, over the frame.
  os::DisplaySetOverlay([](uint32_t* picture, int, int) { picture[1] = 0x123456; });
  ASSERT_TRUE(os::SnapshotPresentedFrame("dialog"));
  ASSERT_TRUE(os::ReadPngFile("dialog.png", px, &w, &h));
  EXPECT_EQ(px[0], 0x010203u);
  EXPECT_EQ(px[1], 0x123456u);
  os::DisplaySetOverlay(nullptr);
  os::DisplayClose();
}

TEST(platform_Png, WrittenPicturesReadBackAndDamagedFilesAreRefused) {
  q4test::TempDir dir(true);
  std::vector<uint32_t> pic(7 * 5);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint32_t(i * 0x030507u) & 0xFFFFFFu;
  ASSERT_TRUE(os::WritePngFile("pic.png", pic.data(), 7, 5));
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(os::ReadPngFile("pic.png", back, &w, &h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(back, pic);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pic.png.part"));

  const std::string bytes = q4test::ReadFile(dir.path() / "pic.png");
  q4test::WriteFile(dir.path() / "cut.png", bytes.substr(0, bytes.size() / 2));
  std::string error;
  EXPECT_FALSE(os::ReadPngFile("cut.png", back, &w, &h, &error));
  EXPECT_FALSE(error.empty());
  q4test::WriteFile(dir.path() / "text.png", "not a picture at all");
  EXPECT_FALSE(os::ReadPngFile("text.png", back, &w, &h));
  EXPECT_FALSE(os::ReadPngFile("missing.png", back, &w, &h));
  // A side above the limit is refused before anything is made for it.
  std::vector<uint32_t> wide(5000);
  ASSERT_TRUE(os::WritePngFile("wide.png", wide.data(), 5000, 1));
  EXPECT_FALSE(os::ReadPngFile("wide.png", back, &w, &h, &error));
  // Other forms read as RGB: grey, 16 bits with alpha.
  for (const char* seed : {"grey_4x1.png", "rgba16_1x1.png", "rgb_3x2.png"}) {
    const std::string bytes = q4test::ReadFile(std::filesystem::path(Q4_SOURCE_DIR) / "fuzz/corpus/fuzz_png" / seed);
    EXPECT_TRUE(os::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back, &w, &h)) << seed;
  }
  EXPECT_EQ(back[1], 0x030405u);  // rgb_3x2: the second dot of the first row
  EXPECT_FALSE(os::WritePngFile("nofolder/x.png", pic.data(), 7, 5));
  EXPECT_FALSE(os::WritePngFile("empty.png", pic.data(), 0, 5));
}

TEST(platform_TestScriptParse, DigestSwitch) {
  const char* old = std::getenv("QUORVEL4_DIGEST");
  const std::string saved = old ? old : "";
  ::setenv("QUORVEL4_DIGEST", "1", 1);
  EXPECT_TRUE(os::StateDigestRequested());
  ::setenv("QUORVEL4_DIGEST", "0", 1);
  EXPECT_FALSE(os::StateDigestRequested());
  ::unsetenv("QUORVEL4_DIGEST");
  EXPECT_FALSE(os::StateDigestRequested());
  if (old) ::setenv("QUORVEL4_DIGEST", saved.c_str(), 1);
}
