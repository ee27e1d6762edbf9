// Message boxes while the drawing layer is up: drawn over a full-screen
// picture and answered through the responder, the layer's box in a window,
// the dialog mode, and a box raised by another thread.
#include "media/mesbox.h"

#include <gtest/gtest.h>

#include <thread>

#include "draw_fixture.h"
#include "platform/display_msgbox.h"

using namespace q4test;

namespace {

// A picture of stripes, shown before the box comes.
std::vector<uint32_t> ShowStripes() {
  std::vector<uint32_t> pic(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pic[size_t(y) * 640 + x] = (x / 8) % 2 ? 0x204060 : 0x6080A0;
  os::DisplaySubmitFrame(pic.data(), 640 * 4, 640, 480, 32);
  return pic;
}

std::vector<uint32_t> Shown() {
  std::vector<uint32_t> out;
  int w = 0, h = 0;
  EXPECT_TRUE(os::DisplayReadFrame(out, &w, &h));
  return out;
}

}  // namespace

class media_MesBox : public DrawTest {};

TEST_F(media_MesBox, FullScreenBoxIsDrawnOverThePictureAndAnswered) {
  Open(32, false);
  const std::vector<uint32_t> before = ShowStripes();
  const int cursor = os::CursorDisplayCount();
  std::vector<uint32_t> during;
  int cursorDuring = 0;
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) {
    during = Shown();
    cursorDuring = os::CursorDisplayCount();
    return IDOK;
  });
  // The shell's box goes through the layer in full screen.
  EXPECT_EQ(MesBox("読み込みに失敗しました\nもう一度", "エラー", MB_OK), 1);
  const auto records = os::TakeMessageBoxRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "読み込みに失敗しました\nもう一度");
  EXPECT_EQ(records[0].caption, "エラー");
  // While it was up: the box covers the middle of the picture, the edges are
  // the game's picture, and the cursor was asked to show.
  ASSERT_EQ(during.size(), before.size());
  std::vector<uint32_t> boxed = before;
  const RECT box = os::DrawMessageBoxPicture(boxed, 640, 480, "読み込みに失敗しました\nもう一度", "エラー", MB_OK);
  EXPECT_EQ(during, boxed);
  EXPECT_LT(box.left, 320);
  EXPECT_GT(box.right, 320);
  EXPECT_NE(during[size_t(240) * 640 + 320], before[size_t(240) * 640 + 320]);
  EXPECT_EQ(during[0], before[0]);
  EXPECT_EQ(cursorDuring, cursor + 1);
  // After it: the picture as it was, the cursor hidden again.
  EXPECT_EQ(Shown(), before);
  EXPECT_LT(os::CursorDisplayCount(), 0);
  EXPECT_LE(os::CursorDisplayCount(), cursor);
}

TEST_F(media_MesBox, TheBoxTextsAreDrawn) {
  // Two boxes that differ only in their text differ inside the box.
  std::vector<uint32_t> a(640 * 480, 0), b(640 * 480, 0);
  const RECT ra = os::DrawMessageBoxPicture(a, 640, 480, "あ", "題", MB_OK);
  const RECT rb = os::DrawMessageBoxPicture(b, 640, 480, "い", "題", MB_OK);
  EXPECT_EQ(ra.left, rb.left);
  EXPECT_NE(a, b);
  // Yes/No boxes are wider than their text for their two buttons.
  std::vector<uint32_t> c(640 * 480, 0);
  const RECT rc = os::DrawMessageBoxPicture(c, 640, 480, "あ", "題", MB_YESNO);
  EXPECT_GT(rc.right - rc.left, ra.right - ra.left);
  // A caption wider than the text widens the box, so that it is drawn whole:
  // its white dots in the title bar are those it has in a box made wide by
  // its text.
  const char* caption = "ステージファイルの読み込みエラー";
  auto captionDots = [&](const std::string& text) {
    std::vector<uint32_t> pic(640 * 480, 0);
    const RECT r = os::DrawMessageBoxPicture(pic, 640, 480, text.c_str(), caption, MB_OK);
    std::vector<std::pair<int, int>> dots;
    for (int y = r.top + 2; y < r.top + 20; ++y)
      for (int x = r.left + 2; x < r.right - 2; ++x)
        if (pic[size_t(y) * 640 + size_t(x)] == 0xFFFFFF) dots.emplace_back(x - r.left, y - r.top);
    return dots;
  };
  const auto whole = captionDots(std::string(60, 'W'));
  EXPECT_FALSE(whole.empty());
  EXPECT_EQ(captionDots("あ"), whole);
}

// Long texts over a full screen: a line longer than the picture wraps, so
// that no word runs past the box's edge, and a text longer than the whole
// picture keeps its first and last lines; the box stays inside the picture.
TEST_F(media_MesBox, AFullScreenBoxWrapsItsTextInsideThePicture) {
  Open(32, false);
  const std::vector<uint32_t> stripes = ShowStripes();
  std::string path = "data\\stg4";
  while (path.size() < 240) path += "\\a_folder_of_the_game";
  std::string many;
  for (int i = 1; i <= 300; ++i) many += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
  struct Case {
    const char* what;
    std::string text;
    int lines;  // the lines of text drawn, one band of black dots each
  } cases[] = {
      {"no sound",
       "サウンドの初期化に失敗しました！\n音声の出力先が見つかりません。\n\n"
       "No sound output could be opened. Without a sound device, start the player with "
       "SDL_AUDIODRIVER=dummy to play without sound.",
       4},
      {"a long path", "ステージファイル " + path + " が破損しています！", 5},
      // The picture's 480 dots less the box's margins (8 + 8), its caption
      // (20), padding (3 x 12) and button (24) leave 384: 24 lines of 16 dots,
      // the first 11, "…" and the last 12.
      {"300 lines", many, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> during;
    os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) {
      during = Shown();
      return IDOK;
    });
    EXPECT_EQ(ErrBox(c.text.c_str()), 1);
    std::vector<uint32_t> boxed = stripes;
    std::vector<RECT> buttons;
    const RECT box = os::DrawMessageBoxPicture(boxed, 640, 480, c.text.c_str(), "エラー", MB_OK, &buttons);
    ASSERT_EQ(during, boxed);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_GE(box.left, 4);
    EXPECT_GE(box.top, 4);
    EXPECT_LE(box.right, 636);
    EXPECT_LE(box.bottom, 476);
    // Between the caption (20 dots) and the button: the text's black dots, in
    // bands of one line each, none in the box's inner margin on the right.
    int bands = 0, rightmost = 0;
    bool inBand = false;
    for (int y = box.top + 20; y < buttons[0].top; ++y) {
      bool ink = false;
      for (int x = box.left + 2; x < box.right - 2; ++x) {
        if ((during[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) != 0) continue;
        ink = true;
        rightmost = std::max(rightmost, x);
      }
      bands += ink && !inBand;
      inBand = ink;
    }
    EXPECT_EQ(bands, c.lines);
    EXPECT_LT(rightmost, box.right - 6);
  }
}

TEST_F(media_MesBox, WindowUsesTheLayersBox) {
  Open(32, true);
  const std::vector<uint32_t> before = ShowStripes();
  const int cursor = os::CursorDisplayCount();
  std::vector<uint32_t> during;
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) {
    during = Shown();
    return IDNO;
  });
  // In a window the shell's box is the layer's, and its answer comes back.
  EXPECT_EQ(MesBox("終了しますか", "確認", MB_YESNO), IDNO);
  EXPECT_EQ(during, before);
  // Asked directly, the window's dialog mode changes nothing.
  EXPECT_EQ(DDSetDialogMode(1), 1);
  EXPECT_EQ(DDMesBox("本文", "題", MB_OK), 1);
  EXPECT_EQ(DDSetDialogMode(0), 1);
  EXPECT_EQ(os::CursorDisplayCount(), cursor);
  EXPECT_EQ(os::TakeMessageBoxRecords().size(), 2u);
}

TEST_F(media_MesBox, BoxWithoutDialogModeIsTracedAndNotShown) {
  Open(32, false);
  DDEnd();
  // Full screen without a DirectDraw object: no dialog mode, no box.
  g_DDWindowMode.store(0);
  EXPECT_EQ(DDSetDialogMode(1), 0);
  EXPECT_EQ(DDMesBox("本文\nx.dat", "題", MB_OK), 0);
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
  EXPECT_NE(Trace().find("DDMesBox 失敗! 本文\\nx.dat, 題\r\n"), std::string::npos);
  // A closed layer no longer routes the shell's boxes.
  EXPECT_EQ(g_pFullScreenMesBox.load(), nullptr);
  g_DDWindowMode.store(1);
}

TEST_F(media_MesBox, BoxFromTheGameThreadIsDrawnOnThatThread) {
  Open(32, false);
  ShowStripes();
  std::thread::id answeredOn;
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) {
    answeredOn = std::this_thread::get_id();
    return IDOK;
  });
  int result = 0;
  std::thread::id gameThread;
  std::thread game([&] {
    gameThread = std::this_thread::get_id();
    result = ErrBox("ゲームスレッドから");
  });
  game.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(answeredOn, gameThread);
  const auto records = os::TakeMessageBoxRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].caption, "エラー");
}
