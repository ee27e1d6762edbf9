// The message box that the program draws itself where the desktop cannot
// show the system's: as a dialog of the dialog host inside the main window,
// or, before there is one, in a small window of its own.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "box_keys.h"
#include "dialog_input.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/display_msgbox.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// A dot of text: dark in every channel, where the dialog's face is light.
bool Dark(uint32_t rgb) { return (rgb >> 16 & 255) < 128 && (rgb >> 8 & 255) < 128 && (rgb & 255) < 128; }

// What a box's own window shows (0x00RRGGBB, row by row).
std::vector<uint32_t> WindowPicture(SDL_Window* window) {
  std::vector<uint32_t> px;
  SDL_Surface* s = SDL_GetWindowSurface(window);
  EXPECT_NE(s, nullptr);
  if (!s) return px;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + size_t(x)], s->format, &r, &g,
                 &b);
      px.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }
  return px;
}

// The box of its own window: the box cut out of the picture it is laid out
// on, with the button `pressed` held down (-1: none) and the focus on
// `focused`; `buttons` become the buttons' rectangles in the cut-out.
std::vector<uint32_t> CutBox(const char* text, const char* caption, UINT type, int pressed, int focused,
                             std::vector<RECT>* buttons) {
  std::vector<uint32_t> whole;
  const RECT box = os::DrawMessageBoxPicture(whole, 640, 480, text, caption, type, buttons, pressed, focused);
  std::vector<uint32_t> out;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) out.push_back(whole[size_t(y) * 640 + size_t(x)]);
  for (RECT& r : *buttons) r = RECT{r.left - box.left, r.top - box.top, r.right - box.left, r.bottom - box.top};
  return out;
}

// The SDL key of a virtual-key code the box takes.
SDL_Keycode SdlKey(int vk) {
  switch (vk) {
    case 0x09: return SDLK_TAB;
    case 0x0D: return SDLK_RETURN;
    case 0x1B: return SDLK_ESCAPE;
    case 0x20: return SDLK_SPACE;
    case 0x25: return SDLK_LEFT;
    case 0x27: return SDLK_RIGHT;
    default: return SDLK_UNKNOWN;
  }
}

// A key's press or release as SDL gives it to a box's window (no window in
// particular), with Shift held or not.
void PushSdlKey(SDL_Keycode key, bool down, bool shift = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// A key of a row of q4test::BoxKeyRows as SDL gives it: pressed and let go,
// or only pressed or let go.
void PushBoxKey(int k) {
  const bool shift = k == q4test::kShiftTab;
  const SDL_Keycode key = shift ? SDLK_TAB : SdlKey(k & 0xFF);
  const bool letGoOnly = !shift && (k & q4test::kLetGo), heldOnly = !shift && (k & q4test::kHold);
  if (!letGoOnly) PushSdlKey(key, true, shift);
  if (!heldOnly) PushSdlKey(key, false, shift);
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
    os::ReleaseAllKeys();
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

// The dialog's buttons as drawn when Enter or Space came: whether each has
// the default's frame (its top-left dot in the highlight colour).
std::vector<bool> g_framedAtAnswer;
LRESULT FramesAtAnswer(int, WPARAM vk, LPARAM lParam) {
  if ((DWORD(lParam) & 0x80000000u) || (vk != 0x0D && vk != 0x20)) return 0;
  HWND dlg = os::ActiveDialog();
  RECT d{};
  os::GetDialogRect(dlg, &d);
  POINT o{0, 0};
  os::ClientToScreen(os::GetMainWindow(), &o);
  const std::vector<uint32_t> px = os::RenderDialogsForTest();
  g_framedAtAnswer.clear();
  for (int id : {IDOK, IDYES, IDNO, IDCANCEL}) {
    RECT r{};
    if (!os::GetDlgItemRect(os::GetDlgItem(dlg, id), &r)) continue;
    const int x = d.left - o.x + 2 + r.left, y = d.top - o.y + 22 + r.top;  // a frame of 2, a caption of 20
    g_framedAtAnswer.push_back((px[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) == 0x3399FF);
  }
  return 0;
}

// Keys, as a person presses them: Left and Right, Tab and Shift+Tab move the
// focus round the buttons, Enter and Space answer as the focused one, Escape
// as the close box. The button Enter answers alone bears the default's frame.
TEST_F(platform_MessageBoxInProgram, InTheMainWindowKeysMoveTheFocusAndEnterAnswersIt) {
  MakeMainWindow();
  os::SetKeyboardHook(&FramesAtAnswer);
  for (const q4test::BoxKeys& row : q4test::BoxKeyRows()) {
    SCOPED_TRACE(row.what);
    g_framedAtAnswer.clear();
    os::SetDialogResponder([&](HWND) {
      for (int k : row.keys) q4test::PressBoxKey(k);
    });
    EXPECT_EQ(os::ShowMessageBoxInProgram("ステージファイルが破損しています！", "エラー", row.type), row.answer);
    os::TakeDialogRecords();
    const int last = row.keys.back();
    if (last != 0x0D && last != 0x20) continue;
    // The buttons in the order of the ids above: OK, Yes, No, Cancel.
    std::vector<int> ids;
    for (int id : {IDOK, IDYES, IDNO, IDCANCEL})
      if ((id == IDOK && (row.type == MB_OK || row.type == MB_OKCANCEL)) ||
          ((id == IDYES || id == IDNO) && (row.type == MB_YESNO || row.type == MB_YESNOCANCEL)) ||
          (id == IDCANCEL && (row.type == MB_OKCANCEL || row.type == MB_YESNOCANCEL)))
        ids.push_back(id);
    std::vector<bool> framed;
    for (int id : ids) framed.push_back(id == row.answer);
    EXPECT_EQ(g_framedAtAnswer, framed);
  }
  os::SetKeyboardHook(nullptr);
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

// Texts as the program shows them: the box is sized by the lines its text
// control draws, wrapped ones too, so that every line is drawn; it stays
// inside the picture, and a text too long for the whole picture keeps its
// first and last lines.
TEST_F(platform_MessageBoxInProgram, EveryLineOfTheTextIsDrawnInsideThePicture) {
  MakeMainWindow();
  const std::string noSound =
      "サウンドの初期化に失敗しました！\n音声の出力先が見つかりません。\n\n"
      "No sound output could be opened. Without a sound device, start the player with "
      "SDL_AUDIODRIVER=dummy to play without sound.";
  std::string path = "data\\stg4";
  while (path.size() < 240) path += "\\a_folder_of_the_game";
  path += "\\x.stg4_833";
  const std::string damaged = "ステージファイル " + path + " が破損しています！";
  std::string many;
  for (int i = 1; i <= 300; ++i) many += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
  struct Case {
    const char* what;
    std::string text;
    std::string first, last;  // the first and last lines shown
    bool whole;               // the text is shown as it is
    std::string unbroken;     // shown whole across the lines' breaks
  } cases[] = {
      {"no sound", noSound, "サウンドの初期化に失敗しました！", "SDL_AUDIODRIVER=dummy to play without sound.", true,
       "SDL_AUDIODRIVER=dummy"},
      {"a long path", damaged, "ステージファイル", "", true, path},
      {"300 lines", many, "line 1", "line 300", false, "line 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT box{}, item{}, button{};
    POINT origin{0, 0};
    std::string shown(8192, '\0');
    std::vector<uint32_t> picture;
    os::SetDialogResponder([&](HWND dlg) {
      os::GetDialogRect(dlg, &box);
      os::ClientToScreen(main_, &origin);
      os::GetDlgItemRect(os::GetDlgItem(dlg, 0xFFFF), &item);
      os::GetDlgItemRect(os::GetDlgItem(dlg, IDOK), &button);
      shown.resize(os::GetDlgItemText(dlg, 0xFFFF, shown.data(), int(shown.size())));
      picture = os::RenderDialogsForTest();
      os::ClickDlgItem(dlg, IDOK);
    });
    ASSERT_EQ(os::ShowMessageBoxInProgram(c.text.c_str(), "エラー", MB_OK), IDOK);
    // Inside the 640 x 480 picture, a few dots off every edge (the dots
    // read below lie inside the box).
    ASSERT_EQ(picture.size(), size_t(640 * 480));
    const RECT inPicture{box.left - origin.x, box.top - origin.y, box.right - origin.x, box.bottom - origin.y};
    ASSERT_GE(inPicture.left, 4);
    ASSERT_GE(inPicture.top, 4);
    ASSERT_LE(inPicture.right, 636);
    ASSERT_LE(inPicture.bottom, 476);
    if (c.whole) {
      EXPECT_EQ(shown, c.text);
    } else {
      EXPECT_NE(shown.find("\n…\n"), std::string::npos) << shown;
    }
    // The lines the text control draws in its width, each in a row of its
    // own: every row lies inside the control and above the button.
    const os::StaticTextLayout layout = os::LayOutStaticText(shown, item.right - item.left);
    ASSERT_FALSE(layout.lines.empty());
    EXPECT_EQ(layout.lines.front().substr(0, c.first.size()), c.first);
    if (!c.last.empty()) {
      EXPECT_EQ(layout.lines.back(), c.last);
    }
    // The rows read below lie inside the control, so inside the box.
    ASSERT_LE(int(layout.lines.size()) * layout.rowHeight, item.bottom - item.top);
    ASSERT_LE(2 + item.right, inPicture.right - inPicture.left);
    ASSERT_LE(22 + item.bottom, inPicture.bottom - inPicture.top);
    EXPECT_LE(item.bottom, button.top);
    // And drawn: each row of a line that is not empty has dark dots of text
    // in the picture, an empty one none (the dialog's frame is 2 dots, its
    // caption 20).
    const int x0 = inPicture.left + 2 + item.left, y0 = inPicture.top + 22 + item.top;
    for (size_t row = 0; row < layout.lines.size(); ++row) {
      bool ink = false;
      for (int y = y0 + int(row) * layout.rowHeight; y < y0 + int(row + 1) * layout.rowHeight; ++y)
        for (int x = x0; x < x0 + item.right - item.left; ++x)
          ink = ink || Dark(picture[size_t(y) * 640 + size_t(x)]);
      EXPECT_EQ(ink, !layout.lines[row].empty()) << row << ": " << layout.lines[row];
    }
    // Nothing of a path is lost where its lines break.
    std::string joined;
    for (const std::string& line : layout.lines) joined += line;
    EXPECT_NE(joined.find(c.unbroken), std::string::npos) << joined;
  }
}

// Before the main window exists: a window of its own, answered by its keys.
TEST_F(platform_MessageBoxInProgram, BeforeTheMainWindowInAWindowOfItsOwn) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  os::ReleaseAllKeys();  // the keys whose release was flushed
  struct Case {
    SDL_Keycode key;
    UINT type;
    int answer;
  } cases[] = {
      {SDLK_ESCAPE, MB_YESNO, IDNO},  {SDLK_RETURN, MB_YESNO, IDYES},        {SDLK_SPACE, MB_OKCANCEL, IDOK},
      {SDLK_ESCAPE, MB_OK, IDOK},     {SDLK_ESCAPE, MB_YESNOCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    PushSdlKey(c.key, true);
    PushSdlKey(c.key, false);
    EXPECT_EQ(os::ShowMessageBoxInProgram("サウンドの初期化に失敗しました！", "エラー", c.type), c.answer) << c.key;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Before the main window exists, the keys as in the main window; the window
// shows the focus where the keys moved it when the answer comes.
TEST_F(platform_MessageBoxInProgram, BeforeTheMainWindowKeysMoveTheFocusAndEnterAnswersIt) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  const char* text = "サウンドの初期化に失敗しました！";
  std::vector<std::vector<uint32_t>> shown;
  os::SetOwnWindowBoxShownHook([&](SDL_Window* window) { shown.push_back(WindowPicture(window)); });
  for (const q4test::BoxKeys& row : q4test::BoxKeyRows()) {
    SCOPED_TRACE(row.what);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    os::ReleaseAllKeys();  // the keys whose release was flushed
    shown.clear();
    for (int k : row.keys) PushBoxKey(k);
    EXPECT_EQ(os::ShowMessageBoxInProgram(text, "エラー", row.type), row.answer);
    // Answered by Enter or Space: the last picture has the focus on the
    // button answered, which Space holds down until it is let go.
    const int last = row.keys.back();
    if (last != 0x0D && last != 0x20) continue;
    std::vector<RECT> buttons;
    const int focus = q4test::ButtonIndex(row.type, row.answer);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back() == CutBox(text, "エラー", row.type, last == 0x20 ? focus : -1, focus, &buttons));
  }
  os::SetOwnWindowBoxShownHook(nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  os::ReleaseAllKeys();  // the keys whose release was flushed
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Before the main window exists, a key is the box's that had the keys when
// it went down, until it is let go: Enter held after it answered a box does
// not answer the next one (whose window SDL gives its next repeat as a new
// press), nor does Enter held since before the box came; a fresh key does.
TEST_F(platform_MessageBoxInProgram, BeforeTheMainWindowAKeyHeldFromBeforeAnswersNothing) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  const char* text = "既に起動しています。";
  struct Case {
    const char* what;
    std::function<void()> before;  // Enter goes down and stays down
  } const cases[] = {
      {"Enter answered a box",
       [&] {
         PushSdlKey(SDLK_RETURN, true);
         EXPECT_EQ(os::ShowMessageBoxInProgram(text, "二重起動", MB_YESNO), IDYES);
       }},
      {"Enter went down before the box", [] { os::SetKeyDown(0x0D, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    os::ReleaseAllKeys();
    c.before();
    PushSdlKey(SDLK_RETURN, true);  // its repeat
    PushSdlKey(SDLK_RETURN, false);
    PushSdlKey(SDLK_ESCAPE, true);
    PushSdlKey(SDLK_ESCAPE, false);
    EXPECT_EQ(os::ShowMessageBoxInProgram(text, "二重起動", MB_YESNO), IDNO);
  }
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Before the main window exists, clicked with the mouse: the window is the
// box cut out of the picture it is laid out on, so a click on a button as
// it is drawn there, less the box's top-left, answers that button, from its
// first dot to its last, and a click one dot beside it nothing. After the
// clicks a click on another button, which answers otherwise, ends the box,
// should they all miss.
TEST_F(platform_MessageBoxInProgram, BeforeTheMainWindowAClickOnAButtonAnswersIt) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  const char* text = "データが存在しません！デフォルトデータを作成しますか？";
  const char* caption = "デフォルトデータ作成の確認";
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
  // The left button pressed at one point and let go at another.
  auto click = [&](POINT press, POINT release) {
    SDL_Event e{};
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = press.x, e.button.y = press.y;
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.state = SDL_PRESSED;
    push(e);
    e.button.x = release.x, e.button.y = release.y;
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    push(e);
  };
  struct Case {
    UINT type;
    size_t button;
    int answer;
    int otherAnswer;  // of the button after it (the first after the last)
  } cases[] = {
      {MB_YESNO, 1, IDNO, IDYES},          {MB_YESNO, 0, IDYES, IDNO},
      {MB_OKCANCEL, 1, IDCANCEL, IDOK},    {MB_OKCANCEL, 0, IDOK, IDCANCEL},
      {MB_YESNOCANCEL, 0, IDYES, IDNO},    {MB_YESNOCANCEL, 1, IDNO, IDCANCEL},
      {MB_YESNOCANCEL, 2, IDCANCEL, IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", button " << c.button);
    std::vector<uint32_t> picture;
    std::vector<RECT> buttons;
    const RECT box = os::DrawMessageBoxPicture(picture, 640, 480, text, caption, c.type, &buttons);
    ASSERT_GT(buttons.size(), c.button);
    ASSERT_GT(box.left, 0);  // the box does not start at the picture's corner
    ASSERT_GT(box.top, 0);
    // The button in the window.
    const RECT& p = buttons[c.button];
    const RECT b{p.left - box.left, p.top - box.top, p.right - box.left, p.bottom - box.top};
    const POINT mid{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, beside{b.left - 1, mid.y};
    // The button after it (the first after the last).
    const RECT& other = buttons[(c.button + 1) % buttons.size()];
    const POINT elsewhere{(other.left + other.right) / 2 - box.left, (other.top + other.bottom) / 2 - box.top};
    struct Clicks {
      const char* what;
      std::vector<std::pair<POINT, POINT>> at;  // press, release
      int answer;
    } const rounds[] = {
        {"beside it",
         {{{b.left - 1, b.top}, {b.left - 1, b.top}},
          {{b.right, b.bottom - 1}, {b.right, b.bottom - 1}},
          {{b.left, b.top - 1}, {b.left, b.top - 1}},
          {{b.right - 1, b.bottom}, {b.right - 1, b.bottom}}},
         c.otherAnswer},
        {"its top-left dot", {{{b.left, b.top}, {b.left, b.top}}}, c.answer},
        {"its bottom-right dot", {{{b.right - 1, b.bottom - 1}, {b.right - 1, b.bottom - 1}}}, c.answer},
        {"pressed on it, let go beside it", {{mid, beside}}, c.otherAnswer},
        {"pressed beside it, let go on it", {{beside, mid}}, c.otherAnswer},
        {"pressed on it, let go on another", {{mid, elsewhere}}, c.otherAnswer},
        {"pressed on another, let go on it", {{elsewhere, mid}}, c.otherAnswer},
    };
    for (const Clicks& r : rounds) {
      SCOPED_TRACE(r.what);
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      os::ReleaseAllKeys();  // the keys whose release was flushed
      for (const auto& [press, release] : r.at) click(press, release);
      click(elsewhere, elsewhere);
      EXPECT_EQ(os::ShowMessageBoxInProgram(text, caption, c.type), r.answer);
    }
  }
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  os::ReleaseAllKeys();  // the keys whose release was flushed
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Before the main window exists, a button held down is drawn pressed while
// the pointer is over it, as the window shows it: off it, plain again; back
// on it, pressed; let go off it, plain and no answer, and the pointer over
// it again with the button up leaves it plain. A press takes the focus.
TEST_F(platform_MessageBoxInProgram, BeforeTheMainWindowAButtonHeldDownIsDrawnPressed) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  os::ReleaseAllKeys();  // the keys whose release was flushed
  const char* text = "データが存在しません！デフォルトデータを作成しますか？";
  const char* caption = "デフォルトデータ作成の確認";
  // The window's pictures: plain, and with each button pressed, the focus on
  // the first or on the second.
  std::vector<RECT> buttons;
  const std::vector<uint32_t> plain = CutBox(text, caption, MB_YESNO, -1, 0, &buttons),
                              yesPressed = CutBox(text, caption, MB_YESNO, 0, 0, &buttons),
                              noPressed = CutBox(text, caption, MB_YESNO, 1, 1, &buttons),
                              noPressedFocusYes = CutBox(text, caption, MB_YESNO, 1, 0, &buttons);
  ASSERT_EQ(buttons.size(), 2u);
  ASSERT_NE(plain, yesPressed);
  ASSERT_NE(yesPressed, noPressed);
  ASSERT_NE(noPressed, noPressedFocusYes);
  // What the window shows each time the box shows its picture (the same
  // picture shown again, as on an expose, counts once).
  std::vector<std::vector<uint32_t>> shown;
  os::SetOwnWindowBoxShownHook([&](SDL_Window* window) {
    std::vector<uint32_t> px = WindowPicture(window);
    if (shown.empty() || shown.back() != px) shown.push_back(std::move(px));
  });
  const POINT yes{(buttons[0].left + buttons[0].right) / 2, (buttons[0].top + buttons[0].bottom) / 2};
  const POINT no{(buttons[1].left + buttons[1].right) / 2, (buttons[1].top + buttons[1].bottom) / 2};
  const POINT beside{buttons[0].left - 1, yes.y};
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
  auto move = [&](POINT p, bool held) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    e.motion.x = p.x, e.motion.y = p.y;
    push(e);
  };
  auto button = [&](POINT p, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = p.x, e.button.y = p.y;
    push(e);
  };
  auto key = [&](SDL_Keycode k) {
    PushSdlKey(k, true);
    PushSdlKey(k, false);
  };
  button(yes, true);
  move(beside, true);
  move(no, true);
  move(yes, true);
  button(beside, false);
  move(yes, false);  // hovered after the release off it: nothing is held
  move(no, false);
  button(no, true);
  key(SDLK_LEFT);    // the focus back on はい, いいえ still held
  key(SDLK_RETURN);  // answers はい, with the focus there
  EXPECT_EQ(os::ShowMessageBoxInProgram(text, caption, MB_YESNO), IDYES);
  os::SetOwnWindowBoxShownHook(nullptr);
  const std::vector<std::vector<uint32_t>> expected = {plain,      yesPressed, plain,
                                                       yesPressed, plain,      noPressed,
                                                       noPressedFocusYes};
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == expected[i]) << "picture " << i;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  os::ReleaseAllKeys();  // the keys whose release was flushed
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
