// The message box that the program draws itself where the desktop cannot
// show the system's: as a dialog of the dialog host inside the main window,
// or, before there is one, in a small window of its own.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

class platform_MessageBoxInProgram : public ::testing::Test {
 protected:
  void TearDown() override {
    os::SetDialogResponder(nullptr);
    if (main_) os::DestroyWindow(main_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    os::TakeDialogRecords();
  }
  void MakeMainWindow() {
    os::RegisterClass(os::WNDCLASS{"Q4MsgBoxTestMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4MsgBoxTestMain", "main", 0, 50, 60, 640, 480);
    ASSERT_NE(main_, nullptr);
    os::TakeDialogRecords();  // those of earlier tests
  }
  HWND main_ = nullptr;
};

// Each kind of box: its buttons in order, what a click on each answers, and
// what its close box (or Escape) answers.
TEST_F(platform_MessageBoxInProgram, InTheMainWindowAsADialogOfTheHost) {
  MakeMainWindow();
  struct Case {
    UINT type;
    std::vector<std::string> labels;
    std::vector<int> ids;
    int closed;
  } cases[] = {
      {MB_OK | MB_ICONERROR, {"OK"}, {IDOK}, IDOK},
      {MB_OKCANCEL, {"OK", "キャンセル"}, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNO, {"はい", "いいえ"}, {IDYES, IDNO}, IDNO},
      {MB_YESNOCANCEL, {"はい", "いいえ", "キャンセル"}, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
  };
  const std::string text = "ステージファイル data\\stg4\\a.stg4_833 が破損しています！\n二行目";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels.size());
    for (size_t i = 0; i <= c.ids.size(); ++i) {
      // i < size: a click on button i; i == size: the close box.
      os::SetDialogResponder([&](HWND dlg) {
        if (i < c.ids.size()) os::ClickDlgItem(dlg, c.ids[i]);
        else os::SendMessage(dlg, WM_CLOSE, 0, 0);
      });
      const int answer = os::ShowMessageBoxInProgram(text.c_str(), "エラー", c.type);
      EXPECT_EQ(answer, i < c.ids.size() ? c.ids[i] : c.closed) << i;
      const std::vector<os::DialogRecord> records = os::TakeDialogRecords();
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].caption, "エラー");
      ASSERT_EQ(records[0].shown.size(), 1 + c.ids.size());
      EXPECT_EQ(records[0].shown[0].text, text);
      for (size_t b = 0; b < c.ids.size(); ++b) {
        EXPECT_EQ(records[0].shown[1 + b].id, c.ids[b]);
        EXPECT_EQ(records[0].shown[1 + b].text, c.labels[b]);
      }
      EXPECT_EQ(records[0].shown[1].kind, os::DlgItemKind::DefButton);
    }
  }
}

// The text's item is as wide as its longest line and as high as its lines,
// so nothing of the message is cut; the buttons sit below it.
TEST_F(platform_MessageBoxInProgram, TheTextFitsItsItem) {
  MakeMainWindow();
  const std::string longLine(60, 'W');
  RECT text{}, button{};
  os::SetDialogResponder([&](HWND dlg) {
    os::GetDlgItemRect(os::GetDlgItem(dlg, 0xFFFF), &text);
    os::GetDlgItemRect(os::GetDlgItem(dlg, IDOK), &button);
    os::ClickDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(os::ShowMessageBoxInProgram((longLine + "\n2\n3").c_str(), "x", MB_OK), IDOK);
  EXPECT_GE(text.right - text.left, 60 * 6);  // W is at least 6 dots wide at 12 dots high
  EXPECT_GE(text.bottom - text.top, 3 * 12);
  EXPECT_GE(button.top, text.bottom);
}

// Before the main window exists: a window of its own, answered by its keys.
TEST_F(platform_MessageBoxInProgram, BeforeTheMainWindowInAWindowOfItsOwn) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  struct Case {
    SDL_Keycode key;
    UINT type;
    int answer;
  } cases[] = {
      {SDLK_ESCAPE, MB_YESNO, IDNO},  {SDLK_RETURN, MB_YESNO, IDYES},        {SDLK_SPACE, MB_OKCANCEL, IDOK},
      {SDLK_ESCAPE, MB_OK, IDOK},     {SDLK_ESCAPE, MB_YESNOCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = c.key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(os::ShowMessageBoxInProgram("サウンドの初期化に失敗しました！", "エラー", c.type), c.answer) << c.key;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
