// A viewer of the text drawing: opens the display in a window, draws a test
// screen with Japanese text in three fonts (fixed pitch with glyph sheets,
// fixed pitch drawn character by character with centred cells and icons,
// proportional), message windows, a formatted text and the digit strips, and
// presents it for a number of frames. --d3d draws through the Direct3D
// back-end.
//   text_viewer [--d3d] [--bpp 8|16|32] [--frames N]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/blit.h"
#include "media/draw_core.h"
#include "media/draw_d3d.h"
#include "media/font.h"
#include "media/surface.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace {

// Fills a font entry that differs only in size, spacing, pitch, colour index and glyph cache flag;
// the frame is 2 pixels wide in palette colour 3.
FontTableEntry Entry(int height, int spacing, int pitch, int colour, int cache) {
  FontTableEntry e{};
  std::strcpy(e.szFaceName, "ＭＳ ゴシック");
  e.nHeight = height;
  e.nSpacing = spacing;
  e.nPitch = pitch;
  e.nColorNum = colour;
  e.nWindowPic = 0;
  e.nFrameWidth = 2;
  e.nFrameColor = 3;
  e.nIconPic = 1;
  e.nGlyphCache = cache;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  bool d3d = false;
  int bpp = 32, frames = 300;
  // Unknown arguments are skipped, and a trailing --bpp or --frames without a value is ignored;
  // atoi turns a non-number into 0, so --frames x draws no frames.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--d3d")) d3d = true;
    else if (!std::strcmp(argv[i], "--bpp") && i + 1 < argc) bpp = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
  }
  os::DisplayOpen(nullptr);
  os::SetTestDesktopBpp(bpp);
  DDSURFACEDATA table[2];
  BmpTableEntry descs[2];
  // On failure the tool exits with status 1 before any surface is created.
  if (!DDInit(d3d ? 1 : 0, nullptr, 640, 480, bpp, 0, 1, 1, 60, 0, table, descs, 2)) {
    std::fprintf(stderr, "DDInit failed\n");
    return 1;
  }
  for (int i = 0; i < 256; ++i) g_Palette[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
  g_Palette[0] = PALETTEENTRY{255, 0, 255, 0};  // the transparent colour
  g_Palette[1] = PALETTEENTRY{16, 24, 64, 0};
  g_Palette[2] = PALETTEENTRY{32, 48, 112, 0};
  g_Palette[3] = PALETTEENTRY{255, 255, 255, 0};
  g_Palette[4] = PALETTEENTRY{255, 230, 80, 0};
  g_Palette[5] = PALETTEENTRY{120, 255, 160, 0};
  g_Palette[6] = PALETTEENTRY{255, 150, 150, 0};
  g_Palette[7] = PALETTEENTRY{0, 40, 90, 0};
  g_Palette[8] = PALETTEENTRY{220, 60, 60, 0};
  g_Palette[9] = PALETTEENTRY{60, 200, 60, 0};
  // Scales each channel to the 5-6-5 ranges of a 16-bit DirectDraw surface, so 255 becomes 31 for
  // red and blue and 63 for green.
  if (bpp == 16 && !d3d)
    for (PALETTEENTRY& e : g_Palette) e = PALETTEENTRY{BYTE(e.peRed >> 3), BYTE(e.peGreen >> 2), BYTE(e.peBlue >> 3), 0};
  for (int i = 0; i < 256; ++i) g_WorkPalette[i] = g_Palette[i];
  // The palette object is checked because it may be null.
  if (lpDDPal) lpDDPal->SetEntries(0, 0, 256, g_Palette);
  g_dwTransColor = PalNumToRGB(0);
  if (d3d) DDSetTransmit(255, 0, 255);

  // The window picture and 26 icons of 16 x 16 (coloured squares).
  DDCreateSurface(&table[0], 640, 480, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0);
  DDFillRect(&table[0], 0, 0, 640, 480, 7);
  DDCreateSurface(&table[1], 16 * 26, 16, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0);
  DDFillRect(&table[1], 0, 0, 16 * 26, 16, 0);
  for (int k = 0; k < 26; ++k) {
    // Even icons get red (colour 8) and odd icons green (colour 9), each with a white 6 x 6 centre
    // drawn next.
    DDFillRect(&table[1], k * 16 + 2, 2, 12, 12, 8 + (k & 1));
    DDFillRect(&table[1], k * 16 + 5, 5, 6, 6, 3);
  }

  // Only the first font has the glyph cache flag set, and only the third has spacing 0.
  const FontTableEntry entries[3] = {Entry(12, 12, 14, 4, 1), Entry(16, 16, 20, 3, 0), Entry(24, 0, 28, 5, 0)};
  static Font fonts[3];
  FontInitTable(fonts, entries, 3);
  fonts[1].m_bCentre = 1;
  // Clears the icon flag on fonts 0 and 2, so only font 1 is set up for the icon letters in its
  // test line.
  fonts[0].m_bIcon = fonts[2].m_bIcon = 0;
  DDSURFACEDATA digits[3];
  BmpTableEntry digitDescs[3];
  for (BmpTableEntry& d : digitDescs) d.nParam0 = 1;
  InitDigitSurfaces(digits, digitDescs, 3, fonts, entries);

  DDSURFACEDATA back;
  DDCreateSurface(&back, 640, 480, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0);
  // Alternates 16-row bands of colours 1 and 2, repeating every 32 rows.
  for (int y = 0; y < 480; y += 32) DDFillRect(&back, 0, y, 640, 16, 1), DDFillRect(&back, 0, y + 16, 640, 16, 2);

  for (int f = 0; f < frames; ++f) {
    // The background is copied again each frame so that the changing frame counter does not draw
    // over its previous value.
    DDBltFast(&BackBuffer, 0, 0, 640, 480, &back, 0, 0, 0);
    fonts[0].DrawText(&BackBuffer, 16, 12, d3d ? "Direct3D 表示テスト：ソフトウェア描画" : "DirectDraw 表示テスト：ソフトウェア描画");
    fonts[0].DrawText(&BackBuffer, 16, 30, "12ドット 文字表 ｱｲｳｴｵ ABCxyz 0123 ＡＢＣ「」？！");
    fonts[1].DrawText(&BackBuffer, 16, 56, "16ドット 中央寄せ：日本語の表示 ｶﾀｶﾅ");
    fonts[1].DrawText(&BackBuffer, 16, 78, "アイコン：a b c z と ソ表能");
    fonts[2].DrawText(&BackBuffer, 16, 104, "24ドット プロポーショナル 表示");
    fonts[2].DrawText(&BackBuffer, 16, 132, "二行目：ソフト表計算\nThe quick brown fox ｱｲｳ");
    fonts[1].DrawTextRect(&BackBuffer, 10000, 210, 0, 0, "メッセージウィンドウ\n中央に表示されます", 8);
    fonts[0].DrawTextRectF(&BackBuffer, 40, 280, 0, 0, "書式付き：%d 件 / %s", 42, "表示");
    // Stacks the three digit strips 36 pixels apart, at y = 330, 366 and 402.
    for (int k = 0; k < 3; ++k) DDBltFast(&BackBuffer, 40, 330 + k * 36, digits[k].nWidth, digits[k].nHeight, &digits[k], 0, 0, 1);
    fonts[2].DrawTextF(&BackBuffer, 360, 330, "フレーム %d", f);
    // Direct3D presents through DDFlip; otherwise the back buffer is blitted to the window's
    // screen rectangle after the vertical blank begins.
    if (d3d) {
      DDFlip(0, 0, 0);
    } else {
      lpDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
      RECT rc = os::DisplayClientScreenRect();
      PrimarySD.lpDDData->lpSurface->Blt(&rc, BackBuffer.lpDDData->lpSurface, nullptr, DDBLT_WAIT, nullptr);
    }
    os::DisplayPresentLatest();
    // Sleeps about one 60 Hz frame between presents.
    os::Sleep(16);
  }
  // Teardown runs in reverse of setup: fonts first, then surfaces, then the drawing back-end, and
  // the display last.
  for (Font& font : fonts) font.Release();
  for (DDSURFACEDATA* sd : {&back, &digits[0], &digits[1], &digits[2], &table[0], &table[1]}) DDReleaseSurface(sd);
  DDEnd();
  os::DisplayClose();
  return 0;
}
