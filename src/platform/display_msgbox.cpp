#include "platform/display_msgbox.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/internal/font.h"
#include "platform/internal/text_wrap.h"
#include "platform/internal/window_internal.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace os {
namespace {

constexpr uint32_t kFace = 0xD4D0C8, kPressedFace = 0xC0BCB4, kShadow = 0x808080, kDark = 0x404040, kLight = 0xFFFFFF;
constexpr uint32_t kTitle = 0x0A246A, kTitleText = 0xFFFFFF, kText = 0x000000;
constexpr int kPad = 12, kTitleHeight = 20, kButtonW = 80, kButtonH = 24, kButtonGap = 8;
constexpr int kMargin = 8;  // between the box and the picture's edges
constexpr int kFocusInset = 3;  // the focus frame inside a button's edges

std::atomic<bool> g_waitHeadless{false};

// The answers of the buttons, first to last.
std::vector<int> ButtonAnswers(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    default: return {IDOK};
  }
}

std::vector<const char*> ButtonLabels(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {"OK", "キャンセル"};
    case MB_YESNO: return {"はい", "いいえ"};
    case MB_YESNOCANCEL: return {"はい", "いいえ", "キャンセル"};
    default: return {"OK"};
  }
}

struct Canvas {
  std::vector<uint32_t>& px;
  int w, h;
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) px[size_t(y) * w + x] = c;
  }
  // A raised frame: light on the top and left, dark on the bottom and right.
  void Raised(int x0, int y0, int x1, int y1) {
    Fill(x0, y0, x1, y1, kFace);
    Fill(x0, y0, x1, y0 + 1, kLight);
    Fill(x0, y0, x0 + 1, y1, kLight);
    Fill(x0, y1 - 1, x1, y1, kDark);
    Fill(x1 - 1, y0, x1, y1, kDark);
    Fill(x0 + 1, y1 - 2, x1 - 1, y1 - 1, kShadow);
    Fill(x1 - 2, y0 + 1, x1 - 1, y1 - 1, kShadow);
  }
  // The focus: a dotted frame, every other dot dark.
  void Dotted(int x0, int y0, int x1, int y1) {
    for (int x = x0; x < x1; x += 2) Fill(x, y0, x + 1, y0 + 1, kText), Fill(x, y1 - 1, x + 1, y1, kText);
    for (int y = y0; y < y1; y += 2) Fill(x0, y, x0 + 1, y + 1, kText), Fill(x1 - 1, y, x1, y + 1, kText);
  }
  // A button held down: a darker face in a sunken frame, dark on the top
  // and left, light on the bottom and right.
  void Sunken(int x0, int y0, int x1, int y1) {
    Fill(x0, y0, x1, y1, kPressedFace);
    Fill(x0, y0, x1, y0 + 1, kDark);
    Fill(x0, y0, x0 + 1, y1, kDark);
    Fill(x0, y1 - 1, x1, y1, kLight);
    Fill(x1 - 1, y0, x1, y1, kLight);
    Fill(x0 + 1, y0 + 1, x1 - 1, y0 + 2, kShadow);
    Fill(x0 + 1, y0 + 1, x0 + 2, y1 - 1, kShadow);
  }
};

// The button of the box under a dot of the 640 x 480 picture that the main
// window's points map to (-1: none). `buttons` are in the picture's dots,
// the picture `picW` x `picH`.
int ButtonAtPicture(const std::vector<RECT>& buttons, int picW, int picH, int px, int py) {
  px = int(int64_t(px) * picW / 640), py = int(int64_t(py) * picH / 480);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (px >= buttons[i].left && px < buttons[i].right && py >= buttons[i].top && py < buttons[i].bottom) return int(i);
  return -1;
}

// The same for a window point of the main window.
int ButtonAt(const std::vector<RECT>& buttons, int picW, int picH, int x, int y) {
  SDL_Window* window = DisplayWindow();
  int w = 0, h = 0, px = 0, py = 0;
  if (window) SDL_GetWindowSize(window, &w, &h);
  if (!window || !internal::WindowToPicture(w, h, x, y, &px, &py)) return -1;
  return ButtonAtPicture(buttons, picW, picH, px, py);
}

// The button under the pointer now (-1: none).
int ButtonUnderPointer(const std::vector<RECT>& buttons, int picW, int picH) {
  HWND main = GetMainWindow();
  POINT p{};
  if (!main || !GetCursorPos(&p) || !ScreenToClient(main, &p)) return -1;
  return ButtonAtPicture(buttons, picW, picH, p.x, p.y);
}

// Whether the main window is asked to close while the box waits: its close
// box, Alt+F4 or the window manager's close became WM_CLOSE, which waits in
// the window thread's queue while the box is up there; on another thread the
// close that runs ends that thread with WM_QUIT. Both stay where they are,
// for the loop that takes them once the box is answered.
bool CloseWaits(bool windowThread) {
  MSG m;
  if (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return true;
  HWND main = GetMainWindow();
  return windowThread && main && PeekMessage(&m, main, WM_CLOSE, WM_CLOSE, PM_NOREMOVE);
}

// Waits for a key pressed while the box has the keys (`keys`): Enter answers
// as the button with the focus (the first at the start), Space as it when let
// go (it holds the button down meanwhile), Escape as the close box; Left and
// Right, Tab and Shift+Tab move the focus round the buttons.
// Or for a click on a button: the left button let go over the button it went
// down on (let go elsewhere, nothing); the press takes the focus, and while
// it is held with the pointer over that button, the button is drawn pressed
// (`show` draws the box with the button of the first index pressed, -1:
// none, and the focus on the second). A program asked to end (SIGINT,
// SIGTERM, SIGHUP) and a close of the main window answer as Escape does. On
// the window thread, the events are taken and the picture shown here, since
// nobody else can while it waits; on another thread the window thread takes
// them.
// `seen`, `keysSeen`: the last mouse edge and key event before the box was
// shown; those are not its.
int WaitForAnswer(UINT type, const std::vector<RECT>& buttons, int picW, int picH, uint64_t seen, uint64_t keys,
                  uint64_t keysSeen, const std::function<void(int, int)>& show) {
  const bool pump = DisplayIsWindowThread();
  const bool windowThread = GetCurrentThreadId() == GetWindowThreadId();
  const std::vector<int> answers = ButtonAnswers(type);
  const int count = int(answers.size());
  internal::MouseButtonEdge down, up;
  int pressed = -1;  // the button the left button went down on
  int drawn = -1;    // the button drawn pressed
  int focus = 0, drawnFocus = 0;
  bool spaceHeld = false;  // Space holds the focused button down
  for (;;) {
    if (CloseSignalled()) return CloseAnswer(type);
    if (windowThread) {
      // The window thread's own pump: the events become the layer's input
      // (the mouse's edges among it), and the picture is shown.
      MSG m;
      PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    } else if (pump) {
      SDL_PumpEvents();
      DisplayPresentLatest();
    }
    if (CloseWaits(windowThread)) return CloseAnswer(type);
    internal::LeftButtonEdges(&down, &up);
    // The edges not seen yet, in the order they came.
    const internal::MouseButtonEdge* edges[2] = {&down, &up};
    if (up.seq < down.seq) std::swap(edges[0], edges[1]);
    for (const internal::MouseButtonEdge* e : edges) {
      if (e->seq <= seen) continue;
      seen = e->seq;
      const int at = ButtonAt(buttons, picW, picH, e->x, e->y);
      if (e == &down) {
        pressed = at;
        if (at >= 0) focus = at;
      } else {
        if (pressed >= 0 && at == pressed && size_t(at) < answers.size()) return answers[size_t(at)];
        pressed = -1;
      }
    }
    for (const internal::KeyPress& k : internal::KeyEventsAfter(keysSeen)) {
      keysSeen = k.seq;
      if (k.taker != keys) continue;  // pressed for another
      if (!k.down) {
        if (k.vk == VK_SPACE && spaceHeld) return answers[size_t(focus)];
        continue;
      }
      const int was = focus;
      switch (k.vk) {
        case VK_RETURN: return answers[size_t(focus)];
        case VK_SPACE: spaceHeld = true; break;
        case 0x1B: return CloseAnswer(type);  // Escape
        case VK_LEFT: focus = (focus + count - 1) % count; break;
        case VK_RIGHT: focus = (focus + 1) % count; break;
        case VK_TAB: focus = (focus + (k.shift ? count - 1 : 1)) % count; break;
        default: break;
      }
      if (focus != was) spaceHeld = false;  // the held button comes up as the focus leaves it
    }
    // Held down, the button looks pressed while the pointer is over it, or
    // while Space holds it.
    const int look = spaceHeld ? focus
                     : pressed >= 0 && ButtonUnderPointer(buttons, picW, picH) == pressed ? pressed
                                                                                            : -1;
    if (look != drawn || focus != drawnFocus) {
      drawn = look, drawnFocus = focus;
      show(drawn, drawnFocus);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

RECT DrawMessageBoxPicture(std::vector<uint32_t>& picture, int width, int height, const char* text,
                           const char* caption, UINT type, std::vector<RECT>* buttonRects, int pressed, int focused) {
  if (width <= 0 || height <= 0) return RECT{0, 0, 0, 0};
  picture.resize(size_t(width) * height);
  FontDesc desc;
  desc.height = 16;
  desc.faceName = "ＭＳ ゴシック";
  std::shared_ptr<Font> font = Font::Create(desc, GlyphMode::Mono);
  const std::string_view title = caption ? caption : "";
  const std::vector<const char*> buttons = ButtonLabels(type);
  const int lineH = font ? std::max(font->Metrics().tmHeight, 1) : 16;
  auto measure = [&](std::string_view s) { return font ? int(font->MeasureText(s).cx) : int(s.size()) * 8; };
  // The text wraps within the picture, and a text too long even for the
  // whole picture keeps its first and last lines, so that no word runs off
  // the box and its end is always shown.
  const int maxTextW = std::max(width - 2 * kMargin - 2 * kPad, 1);
  const int maxRows = (height - 2 * kMargin - kTitleHeight - 3 * kPad - kButtonH) / lineH;
  const std::vector<std::string> lines =
      KeepEnds(WrapText(text ? text : "", maxTextW, measure), size_t(std::max(maxRows, 1)));
  int textW = measure(title);
  for (const std::string& l : lines) textW = std::max(textW, measure(l));
  const int buttonsW = int(buttons.size()) * kButtonW + int(buttons.size() - 1) * kButtonGap;
  const int boxW = std::min(width, std::max(std::min(textW, maxTextW), buttonsW) + 2 * kPad);
  const int boxH = std::min(height, kTitleHeight + kPad + int(lines.size()) * lineH + kPad + kButtonH + kPad);
  const int x0 = (width - boxW) / 2, y0 = (height - boxH) / 2;
  Canvas c{picture, width, height};
  c.Raised(x0, y0, x0 + boxW, y0 + boxH);
  c.Fill(x0 + 2, y0 + 2, x0 + boxW - 2, y0 + kTitleHeight, kTitle);
  const int bx0 = x0 + (boxW - buttonsW) / 2, by = y0 + boxH - kPad - kButtonH;
  if (buttonRects) buttonRects->clear();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int bx = bx0 + int(i) * (kButtonW + kButtonGap);
    if (int(i) == pressed) c.Sunken(bx, by, bx + kButtonW, by + kButtonH);
    else c.Raised(bx, by, bx + kButtonW, by + kButtonH);
    if (int(i) == focused)
      c.Dotted(bx + kFocusInset, by + kFocusInset, bx + kButtonW - kFocusInset, by + kButtonH - kFocusInset);
    if (buttonRects) buttonRects->push_back(RECT{bx, by, bx + kButtonW, by + kButtonH});
  }
  if (font) {
    PixelBuffer buf;
    buf.pixels = picture.data();
    buf.width = width, buf.height = height, buf.pitch = width * 4, buf.bpp = 32;
    buf.rMask = 0xFF0000, buf.gMask = 0xFF00, buf.bMask = 0xFF;
    const RECT clip{x0, y0, x0 + boxW, y0 + boxH};
    auto draw = [&](int x, int y, std::string_view s, uint32_t rgb) {
      font->DrawLine(buf, x, y, s, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255, &clip);
    };
    draw(x0 + 6, y0 + 2 + (kTitleHeight - 2 - lineH) / 2, title, kTitleText);
    for (size_t i = 0; i < lines.size(); ++i) draw(x0 + kPad, y0 + kTitleHeight + kPad + int(i) * lineH, lines[i], kText);
    for (size_t i = 0; i < buttons.size(); ++i) {
      const int bx = bx0 + int(i) * (kButtonW + kButtonGap);
      const int lw = int(font->MeasureText(buttons[i]).cx);
      // Pressed, the label sits a dot down and right.
      const int sink = int(i) == pressed ? 1 : 0;
      draw(bx + (kButtonW - lw) / 2 + sink, by + (kButtonH - lineH) / 2 + sink, buttons[i], kText);
    }
  }
  // The drawn pixels keep the picture's form: no alpha byte.
  for (uint32_t& p : picture) p &= 0xFFFFFF;
  return RECT{x0, y0, x0 + boxW, y0 + boxH};
}

int ShowMessageBoxOverDisplay(HWND owner, const char* text, const char* caption, UINT type) {
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  const bool hadFrame = DisplayReadFrame(shown, &w, &h);
  if (!hadFrame) {
    w = 640, h = 480;
    shown.assign(size_t(w) * h, 0);
  }
  std::vector<uint32_t> boxed;
  std::vector<RECT> buttons;
  auto show = [&](int pressed, int focused) {
    boxed = shown;
    DrawMessageBoxPicture(boxed, w, h, text, caption, type, &buttons, pressed, focused);
    DisplaySubmitFrame(boxed.data(), w * 4, w, h, 32);
  };
  internal::MouseButtonEdge down, up;
  internal::LeftButtonEdges(&down, &up);
  // Without a window to take keys and clicks (headless, or no display host
  // yet) the box is answered as the layer's own boxes are.
  const bool input =
      (!IsHeadless() || g_waitHeadless.load()) && !HasMessageBoxResponder() && DisplayWindow() != nullptr;
  // From the moment it shows, the keys pressed are the box's until they are
  // let go: the main window hears none meanwhile (its Escape would close the
  // game under the box), and none of them acts behind the box once it is gone.
  const uint64_t keysSeen = internal::LastKeyPress();
  struct Keys {
    const uint64_t taker;
    ~Keys() {
      if (taker) internal::GiveBackKeys(taker);
    }
  } keys{input ? internal::TakeKeys(false) : 0};
  show(-1, 0);
  int answer = 0;
  if (input) {
    // Said on the error stream, as every box the program shows.
    const std::string c8 = Cp932ToUtf8(caption ? caption : ""), t8 = Cp932ToUtf8(text ? text : "");
    std::fprintf(stderr, "[message box] %s: %s\n", c8.c_str(), t8.c_str());
    answer = WaitForAnswer(type, buttons, w, h, std::max(down.seq, up.seq), keys.taker, keysSeen, show);
  } else {
    answer = ShowMessageBoxHere(owner, text, caption, type);
  }
  DisplaySubmitFrame(shown.data(), w * 4, w, h, 32);
  return answer;
}

void SetOverDisplayBoxWaitsHeadless(bool wait) { g_waitHeadless.store(wait); }

}  // namespace os
