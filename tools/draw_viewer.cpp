// A small viewer of the drawing back-ends: opens the display in a window
// (or full screen with --full), draws a test picture (stripes, colour-keyed
// sprites, stretched and mirrored ones, and a bitmap given on the command
// line) and presents it for a number of frames. --d3d draws it through the
// Direct3D back-end (16 or 32 bits), as textured quads presented by DDFlip.
//   draw_viewer [--d3d] [--full] [--bpp 8|16|32] [--frames N] [file.bmp]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/draw_core.h"
#include "media/draw_d3d.h"
#include "media/surface.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace {

// One textured quad from src into dst, blended as the drawing layer sets it.
void Quad(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh) {
  using namespace os;
  TexturedVertex q[4];
  D3DQuadVertices(q, x, y, w, h, src, sx, sy, sw, sh, 0xFFFFFFFF);
  if (!lpDTCon->bInScene) {
    lpDevice->BeginScene();
    lpDTCon->bInScene = 1;
  }
  lpDevice->SetRenderTarget(0, dst->lpDT->lpSurface);
  lpDevice->SetTexture(0, src->lpDT->lpTexture);
  lpDevice->SetFVF(kTexturedVertexFVF);
  lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexturedVertex));
  lpDevice->SetTexture(0, nullptr);
  lpDevice->SetRenderTarget(0, lpDTCon->lpRestSD->lpDT->lpSurface);
}

}  // namespace

int main(int argc, char** argv) {
  bool full = false, d3d = false;
  int bpp = 32, frames = 300;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--full")) full = true;
    else if (!std::strcmp(argv[i], "--d3d")) d3d = true;
    else if (!std::strcmp(argv[i], "--bpp") && i + 1 < argc) bpp = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
    else file = argv[i];
  }
  os::DisplayOpen(nullptr);  // a window of its own
  if (!full) os::SetTestDesktopBpp(bpp);
  DDSURFACEDATA table[1];
  BmpTableEntry descs[1];
  if (!DDInit(d3d ? 1 : 0, nullptr, 640, 480, bpp, 0, full ? 0 : 1, 1, 60, 0, table, descs, 0)) {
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
  if (bpp == 16 && !d3d)  // at 16 bits under DirectDraw the palette holds the fields of the 5-6-5 pixel
    for (PALETTEENTRY& e : g_Palette) e = PALETTEENTRY{BYTE(e.peRed >> 3), BYTE(e.peGreen >> 2), BYTE(e.peBlue >> 3), 0};
  if (lpDDPal) lpDDPal->SetEntries(0, 0, 256, g_Palette);
  g_dwTransColor = PalNumToRGB(0);
  if (d3d) {
    // Magenta is transparent in the loaded bitmaps too.
    DDSetTransmit(255, 0, 255);
    lpDTCon->rgbConfigured = RGBTRIPLE{255, 0, 255};
  }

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
  // The drawing layer reads pictures from inside the game folder: the
  // picture's own folder is taken as that.
  if (!file.empty()) {
    const std::filesystem::path path = std::filesystem::absolute(file);
    std::filesystem::current_path(path.parent_path());
    file = path.filename().string();
  }
  bool havePic = !file.empty() && DDCreateSurfaceFromFile(&pic, file.c_str(), 0, bpp, 0, 0, 0, 0, 0, 0, 0) == 0;
  bool haveMirror =
      havePic && DDCreateSurfaceFromFile(&mirrored, file.c_str(), 0, bpp, 0, 0, 0, 0, pic.nWidth, 0, 0) == 0;

  std::printf("picture %s: %s\n", file.c_str(), havePic ? "loaded" : "not loaded");
  for (int f = 0; d3d && f < frames; ++f) {
    Quad(&BackBuffer, 0, 0, 640, 480, &back, 0, 0, 640, 480);
    if (havePic) {
      Quad(&BackBuffer, 16, 16, pic.nWidth, pic.nHeight, &pic, 0, 0, pic.nWidth, pic.nHeight);
      if (haveMirror)
        Quad(&BackBuffer, 32 + pic.nWidth, 16, pic.nWidth, pic.nHeight, &mirrored, 0, 0, pic.nWidth, pic.nHeight);
    }
    for (int i = 0; i < 40; ++i) {
      int x = (i * 53 + f * 2) % 680 - 20, y = 200 + (i * 29) % 240;
      Quad(&BackBuffer, x, y, 32, 32, &sheet, (i % 4) * 32, 0, 32, 32);
    }
    Quad(&BackBuffer, 520, 40, 96, 96, &sheet, 0, 0, 32, 32);
    DDFlip(0, 0, 0);
    os::DisplayPresentLatest();
    os::Sleep(16);
  }
  for (int f = 0; !d3d && f < frames; ++f) {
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
