// A small viewer of the DirectDraw back-end: opens the display in a window
// (or full screen with --full), draws a test picture (stripes, colour-keyed
// sprites, stretched and mirrored ones, and a bitmap given on the command
// line) and presents it for a number of frames.
//   draw_viewer [--full] [--bpp 8|16|32] [--frames N] [--stretch] [file.bmp]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/draw_core.h"
#include "media/surface.h"
#include "platform/clock.h"
#include "platform/display.h"

int main(int argc, char** argv) {
  bool full = false, stretch = false;
  int bpp = 32, frames = 300;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--full")) full = true;
    else if (!std::strcmp(argv[i], "--stretch")) stretch = true;
    else if (!std::strcmp(argv[i], "--bpp") && i + 1 < argc) bpp = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
    else file = argv[i];
  }
  os::DisplayOpen(nullptr);  // a window of its own
  os::DisplaySetStretch(stretch);
  if (!full) os::SetTestDesktopBpp(bpp);
  DDSURFACEDATA table[1];
  BmpTableEntry descs[1];
  if (!DDInit(0, nullptr, 640, 480, bpp, 0, full ? 0 : 1, 1, 60, 0, table, descs, 0)) {
    std::fprintf(stderr, "DDInit failed\n");
    return 1;
  }
  for (int i = 0; i < 256; ++i)
    g_Palette[i] = PALETTEENTRY{BYTE((i * 37) & 255), BYTE((i * 91) & 255), BYTE((i * 13 + 60) & 255), 0};
  g_Palette[0] = PALETTEENTRY{255, 0, 255, 0};  // the transparent colour
  g_Palette[1] = PALETTEENTRY{16, 24, 64, 0};
  g_Palette[2] = PALETTEENTRY{32, 48, 112, 0};
  g_Palette[3] = PALETTEENTRY{255, 255, 255, 0};
  g_Palette[4] = PALETTEENTRY{240, 200, 40, 0};
  g_Palette[5] = PALETTEENTRY{220, 40, 40, 0};
  if (bpp == 16)  // at 16 bits the palette holds the fields of the 5-6-5 pixel
    for (PALETTEENTRY& e : g_Palette) e = PALETTEENTRY{BYTE(e.peRed >> 3), BYTE(e.peGreen >> 2), BYTE(e.peBlue >> 3), 0};
  if (lpDDPal) lpDDPal->SetEntries(0, 0, 256, g_Palette);
  g_dwTransColor = PalNumToRGB(0);

  DDSURFACEDATA back, sheet, pic, mirrored;
  DDCreateSurface(&back, 640, 480, 0, 0, 0, 0, 0);
  for (int y = 0; y < 480; y += 32) DDFillRect(&back, 0, y, 640, 16, 1), DDFillRect(&back, 0, y + 16, 640, 16, 2);
  // A sheet of four 32 x 32 sprites: a framed block with a transparent hole
  // in its lower right corner, so that mirroring shows.
  DDCreateSurface(&sheet, 128, 32, 1, 0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    DDFillRect(&sheet, i * 32, 0, 32, 32, 3);
    DDFillRect(&sheet, i * 32 + 2, 2, 28, 28, 4 + (i & 1));
    DDFillRect(&sheet, i * 32 + 18, 18, 12, 12, 0);
  }
  bool havePic = !file.empty() && DDCreateSurfaceFromFile(&pic, file.c_str(), 0, bpp, 0, 0, 0, 0, 0, 0, 0) == 0;
  bool haveMirror =
      havePic && DDCreateSurfaceFromFile(&mirrored, file.c_str(), 0, bpp, 0, 0, 0, 0, pic.nWidth, 0, 0) == 0;

  std::printf("picture %s: %s\n", file.c_str(), havePic ? "loaded" : "not loaded");
  for (int f = 0; f < frames; ++f) {
    os::DirectDrawSurface* dst = BackBuffer.lpDDData->lpSurface;
    dst->BltFast(0, 0, back.lpDDData->lpSurface, nullptr, DDBLTFAST_WAIT);
    if (havePic) {
      dst->BltFast(16, 16, pic.lpDDData->lpSurface, nullptr, DDBLTFAST_WAIT);
      if (haveMirror) dst->BltFast(DWORD(32 + pic.nWidth), 16, mirrored.lpDDData->lpSurface, nullptr, DDBLTFAST_WAIT);
    }
    for (int i = 0; i < 40; ++i) {
      RECT src{(i % 4) * 32, 0, (i % 4) * 32 + 32, 32};
      int x = (i * 53 + f * 2) % 680 - 20, y = 200 + (i * 29) % 240;
      dst->BltFast(DWORD(x), DWORD(y), sheet.lpDDData->lpSurface, &src, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    }
    RECT src{0, 0, 32, 32};
    RECT big{520, 40, 616, 136};
    dst->Blt(&big, sheet.lpDDData->lpSurface, &src, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
    if (full) {
      PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT);
    } else {
      lpDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
      RECT rc = os::DisplayClientScreenRect();
      PrimarySD.lpDDData->lpSurface->Blt(&rc, BackBuffer.lpDDData->lpSurface, nullptr, DDBLT_WAIT, nullptr);
    }
    os::DisplayPresentLatest();
    if (full) os::Sleep(16);
  }
  for (DDSURFACEDATA* sd : {&back, &sheet, &pic, &mirrored}) DDReleaseSurface(sd);
  DDEnd();
  os::DisplayClose();
  return 0;
}
