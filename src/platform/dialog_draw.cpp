#include "platform/internal/dialog_host.h"

#include <algorithm>

#include "platform/internal/font.h"
#include "platform/internal/text_wrap.h"
#include "platform/text.h"
#include "platform/window.h"

namespace os::dialog_host {

namespace {

std::shared_ptr<Font> g_font;
bool g_fontTried = false;

// Drawing.

struct Canvas {
  uint32_t* px;
  int w, h;
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) const {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) px[size_t(y) * w + x] = c;
  }
  void Frame(int x0, int y0, int x1, int y1, uint32_t c) const {
    Fill(x0, y0, x1, y0 + 1, c), Fill(x0, y1 - 1, x1, y1, c);
    Fill(x0, y0, x0 + 1, y1, c), Fill(x1 - 1, y0, x1, y1, c);
  }
  void Text(int x, int y, const std::string& s, uint32_t c, const RECT* clip = nullptr) const {
    EnsureFont();
    if (!g_font || s.empty()) return;
    PixelBuffer b;
    b.pixels = px, b.width = w, b.height = h, b.pitch = w * 4, b.bpp = 32;
    b.rMask = 0xFF0000, b.gMask = 0xFF00, b.bMask = 0xFF;
    g_font->DrawLine(b, x, y, s, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255, clip);
  }
  static void EnsureFont() {
    if (g_fontTried) return;
    g_fontTried = true;
    FontDesc desc;
    desc.height = -12;
    desc.faceName = "ＭＳ Ｐゴシック";
    g_font = Font::Create(desc, GlyphMode::Antialiased);
  }
  int Measure(std::string_view s) const {
    EnsureFont();
    return g_font ? g_font->MeasureText(s).cx : int(s.size()) * 6;
  }
};

}  // namespace

int TextWidth(std::string_view s) { return Canvas{nullptr, 0, 0}.Measure(s); }

std::vector<std::string> WrapLines(const std::string& text, int width) {
  return WrapText(text, width, [](std::string_view s) { return TextWidth(s); });
}

namespace {

void DrawArrow(const Canvas& cv, int x0, int y0, int x1, int y1, int direction, uint32_t ink) {
  // direction 0 up, 1 down, 2 left, 3 right: a small filled triangle.
  int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  for (int i = 0; i < 4; ++i) {
    switch (direction) {
      case 0: cv.Fill(mx - i, my - 2 + i, mx + i + 1, my - 1 + i, ink); break;
      case 1: cv.Fill(mx - i, my + 1 - i, mx + i + 1, my + 2 - i, ink); break;
      case 2: cv.Fill(mx - 2 + i, my - i, mx - 1 + i, my + i + 1, ink); break;
      default: cv.Fill(mx + 1 - i, my - i, mx + 2 - i, my + i + 1, ink); break;
    }
  }
}

// A scroll bar over (x0, y0) - (x1, y1): an arrow box at each end and the thumb between.
void DrawScrollBar(const Canvas& cv, int x0, int y0, int x1, int y1, bool vertical, const ScrollGeometry& g,
                   uint32_t ink) {
  cv.Fill(x0, y0, x1, y1, 0xE8E8E8);
  auto span = [&](int from, int len, uint32_t fill) {
    int a0 = vertical ? x0 : x0 + from, b0 = vertical ? y0 + from : y0;
    int a1 = vertical ? x1 : a0 + len, b1 = vertical ? b0 + len : y1;
    cv.Fill(a0, b0, a1, b1, fill);
    cv.Frame(a0, b0, a1, b1, kShadow);
    return RECT{a0, b0, a1, b1};
  };
  RECT first = span(0, g.arrow, kFace), last = span(g.length - g.arrow, g.arrow, kFace);
  DrawArrow(cv, first.left, first.top, first.right, first.bottom, vertical ? 0 : 2, ink);
  DrawArrow(cv, last.left, last.top, last.right, last.bottom, vertical ? 1 : 3, ink);
  if (g.thumbLength > 0) span(g.thumbStart, g.thumbLength, 0xC2C2C2);
}

// The input method's composition at (x, y), `width` pixels wide: on white,
// underlined, with the caret after it; unclipped, so that it is seen whole.
void DrawComposition(const Canvas& cv, int x, int y, int width, const std::string& comp) {
  cv.Fill(x, y, x + width, y + 14, kWhite);
  cv.Text(x, y, comp, kText);
  cv.Fill(x, y + 13, x + width, y + 14, kText);
  cv.Fill(x + width, y, x + width + 1, y + 13, kText);
}

// `enter`: the push button that Enter answers (the one with the focus, or
// else the default one), framed as the default.
void DrawControl(const Canvas& cv, int ox, int oy, const Control* c, bool focused, bool enter) {
  int x0 = ox + c->rc.left, y0 = oy + c->rc.top, x1 = ox + c->rc.right, y1 = oy + c->rc.bottom;
  uint32_t ink = c->enabled ? kText : kGreyText;
  RECT clip{x0, y0, x1, y1};
  switch (c->t.kind) {
    case DlgItemKind::Static: {
      int y = y0;
      for (const std::string& line : WrapLines(c->text, x1 - x0)) {
        cv.Text(x0, y, line, ink, &clip);
        y += RowHeight();
      }
      break;
    }
    case DlgItemKind::ScrollBar:
      DrawScrollBar(cv, x0, y0, x1, y1, c->t.vertical,
                    GeometryOf(c, c->dragging ? c->scroll.nTrackPos : c->scroll.nPos), ink);
      break;
    case DlgItemKind::GroupBox:
      cv.Frame(x0, y0 + 6, x1, y1, kShadow);
      cv.Fill(x0 + 6, y0, x0 + 10 + cv.Measure(c->text), y0 + 13, kFace);
      cv.Text(x0 + 8, y0, c->text, ink);
      break;
    case DlgItemKind::Icon:
      cv.Fill(x0, y0, x0 + 32, y0 + 32, kCaptionBar);
      cv.Fill(x0 + 8, y0 + 8, x0 + 24, y0 + 24, 0xF2C12E);
      break;
    case DlgItemKind::Edit: {
      cv.Fill(x0, y0, x1, y1, c->enabled ? kWhite : kFace);
      cv.Frame(x0, y0, x1, y1, focused ? kHighlight : kShadow);
      const int tx = x0 + kEditTextX, ty = y0 + std::max(0, (y1 - y0 - 13) / 2);
      RECT inner{x0 + 1, y0 + 1, x1 - 1, y1 - 1};
      // The input method's composition, underlined, in place of the
      // selection: the text before it, the composition, the text after it.
      const std::string comp = focused ? GetCompositionString() : std::string();
      if (!comp.empty()) {
        const EditComposition l = LayOutComposition(c, x0, comp);
        cv.Text(tx, ty, c->text.substr(l.first, l.from - l.first), ink, &inner);
        const int cx = x0 + l.x;
        cv.Text(cx + l.width, ty, c->text.substr(l.to), ink, &inner);
        // Whole, also where it runs past the field's edge.
        DrawComposition(cv, cx, ty, l.width, comp);
        break;
      }
      // The text from its first shown character on; what lies before it is
      // scrolled off to the left.
      const size_t first = std::min(c->editFirst, c->text.size());
      const std::string shown = c->text.substr(first);
      auto xOf = [&](size_t i) {
        return tx + (i <= first ? 0 : cv.Measure(std::string_view(shown).substr(0, i - first)));
      };
      const size_t a = std::max(std::min(c->selStart, c->selEnd), first), b = std::max(c->selStart, c->selEnd);
      const bool selection = focused && a < b;
      if (selection) cv.Fill(xOf(a), ty, std::min(xOf(b), x1 - 1), ty + 13, kHighlight);
      cv.Text(tx, ty, shown, ink, &inner);
      if (selection) cv.Text(xOf(a), ty, c->text.substr(a, b - a), kWhite, &inner);
      if (focused) {
        const int cx = xOf(c->selEnd);
        if (cx < x1 - 1) cv.Fill(cx, ty, cx + 1, ty + 13, kText);
      }
      break;
    }
    case DlgItemKind::Button:
    case DlgItemKind::DefButton: {
      // Held down by the mouse: darker, and its text a dot down and right.
      const int sink = c->pushed ? 1 : 0;
      cv.Fill(x0, y0, x1, y1, c->pushed ? 0xCCCCCC : 0xE1E1E1);
      cv.Frame(x0, y0, x1, y1, enter || focused ? kHighlight : kShadow);
      if (focused) cv.Frame(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kHighlight);
      int tw = cv.Measure(c->text);
      cv.Text(x0 + (x1 - x0 - tw) / 2 + sink, y0 + (y1 - y0 - 13) / 2 + sink, c->text, ink, &clip);
      break;
    }
    case DlgItemKind::CheckBox:
    case DlgItemKind::Radio: {
      int by = y0 + (y1 - y0 - 12) / 2;
      if (c->t.kind == DlgItemKind::Radio) {
        // A round button: ring and, when checked, a dot (distances from the middle).
        for (int yy = 0; yy < 12; ++yy)
          for (int xx = 0; xx < 12; ++xx) {
            int d2 = (2 * xx - 11) * (2 * xx - 11) + (2 * yy - 11) * (2 * yy - 11);
            const uint32_t inside = c->check && d2 <= 30 ? kText : c->pushed ? kFace : kWhite;
            const uint32_t ring = focused ? kHighlight : kDark;
            if (d2 <= 144) cv.Fill(x0 + xx, by + yy, x0 + xx + 1, by + yy + 1, d2 > 90 ? ring : inside);
          }
      } else {
        cv.Fill(x0, by, x0 + 12, by + 12, c->pushed ? kFace : kWhite);
        cv.Frame(x0, by, x0 + 12, by + 12, focused ? kHighlight : kDark);
      }
      if (c->check && c->t.kind == DlgItemKind::CheckBox)
        for (int i = 0; i < 6; ++i) {
          int dy = i < 2 ? i : 3 - (i - 2);
          cv.Fill(x0 + 3 + i, by + 5 + dy, x0 + 4 + i, by + 8 + dy, kText);
        }
      cv.Text(x0 + 16, y0 + (y1 - y0 - 13) / 2, c->text, ink, &clip);
      break;
    }
    case DlgItemKind::ListBox: {
      cv.Fill(x0, y0, x1, y1, kWhite);
      cv.Frame(x0, y0, x1, y1, focused ? kHighlight : kShadow);
      const bool bar = ListOverflows(c);
      const RECT barRect = ListBarRect(c);
      const int rowsRight = bar ? x0 + barRect.left : x1 - 1;
      RECT inner{x0 + 1, y0 + 1, rowsRight, y1 - 1};
      const int rows = ListRows(c), top = ListTop(c);
      for (int r = 0; r < rows && top + r < int(c->items.size()); ++r) {
        int row = top + r, ry = y0 + 2 + r * RowHeight();
        bool sel = row == c->cursel;
        if (sel) cv.Fill(x0 + 1, ry, rowsRight, ry + RowHeight(), kHighlight);
        cv.Text(x0 + kListTextX, ry, c->items[size_t(row)], sel ? kWhite : ink, &inner);
      }
      if (bar)
        DrawScrollBar(cv, x0 + barRect.left, y0 + barRect.top, x0 + barRect.right, y0 + barRect.bottom, true,
                      ListBarGeometry(c), ink);
      // The input method's composition, underlined, over the row the typing
      // chooses from; whole, also where it runs past the list's edge.
      if (const std::string comp = focused ? GetCompositionString() : std::string(); !comp.empty()) {
        const ListComposition l = LayOutListComposition(c, x0, comp);
        DrawComposition(cv, x0 + l.x, y0 + l.y, l.width, comp);
      }
      break;
    }
  }
}

void DrawDialog(const Canvas& cv, const Dialog* d) {
  int ow = d->cw + 2 * kFrame, oh = d->ch + 2 * kFrame + kCaption;
  cv.Fill(d->x + 4, d->y + 4, d->x + ow + 4, d->y + oh + 4, 0x000000);  // shadow
  cv.Fill(d->x, d->y, d->x + ow, d->y + oh, kFace);
  cv.Frame(d->x, d->y, d->x + ow, d->y + oh, kDark);
  cv.Fill(d->x + 1, d->y + 1, d->x + ow - 1, d->y + kCaption, kCaptionBar);
  RECT capClip{d->x + 4, d->y, d->x + ow - kCaption, d->y + kCaption};
  cv.Text(d->x + 6, d->y + 4, d->t.caption, kWhite, &capClip);
  // The close box; held down with the pointer over it, on a darker square
  // and its mark a dot down and right, as a button held down is drawn.
  const int sink = d->closePushed ? 1 : 0;
  if (d->closePushed) cv.Fill(d->x + ow - kCaption, d->y + 1, d->x + ow - 1, d->y + kCaption, kCaptionPressed);
  int bx = d->x + ow - kCaption + 4 + sink, by = d->y + 5 + sink;
  for (int i = 0; i < 10; ++i) {
    cv.Fill(bx + i, by + i, bx + i + 2, by + i + 1, kWhite);
    cv.Fill(bx + 9 - i, by + i, bx + 11 - i, by + i + 1, kWhite);
  }
  int ox = d->x + kFrame, oy = d->y + kFrame + kCaption;
  const bool onPushButton =
      d->focus && (d->focus->t.kind == DlgItemKind::Button || d->focus->t.kind == DlgItemKind::DefButton);
  for (const auto& c : d->controls) {
    const bool enter = onPushButton ? c.get() == d->focus : c->t.kind == DlgItemKind::DefButton;
    DrawControl(cv, ox, oy, c.get(), c.get() == d->focus, enter);
  }
}

}  // namespace

void DrawOverlay(uint32_t* px, int w, int h) {
  Canvas cv{px, w, h};
  for (const Dialog* d : g_stack)
    if (d->shown) DrawDialog(cv, d);
}


}  // namespace os::dialog_host
