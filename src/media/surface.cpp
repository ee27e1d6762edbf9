/*
 * Makes and fills the game's picture surfaces under DirectDraw, and hands each call on to the
 * Direct3D side whenever lpDTCon is set. A surface record gets its DirectDraw part from
 * DDAllocSurfacePart and its pixels from DDCreateSurface. CopyBitmap then fills it from a bitmap
 * file, mirroring cells and converting pixels to the screen depth. The lists keep a descriptor
 * beside each record in the same order. Palette reads, the transparent colour, fills and DDRestore
 * all work through the shared g_Palette, g_dwTransColor, g_PixelFormat and g_DDBpp, so the depth
 * and pixel format must be set before any surface is made.
 */
#include "media/surface.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/log.h"
#include "common/refused_file.h"
#include "common/util.h"
#include "media/blit_d3d.h"
#include "media/draw_d3d.h"
#include "platform/files.h"
#include "platform/gdi.h"

// The palette that palette numbers refer to: PalNumToRGB converts through it, the 8-bit CopyBitmap
// path encodes into it, and DDMakePalIndexImage looks colours up in it.
PALETTEENTRY g_Palette[256];
// The palette DDRestore sets again on the DirectDraw palette at 8 bits, so it must hold the
// colours currently shown.
PALETTEENTRY g_WorkPalette[256];

namespace {

// Called last by a DDRestore that got past the lost primary, after every surface has been
// restored.
DDRestoreHook g_fontRestoreHook = nullptr;

// Null for a null record or one without a DirectDraw part, so callers given a Direct3D-only record
// find no surface and do nothing.
os::DirectDrawSurface* SurfaceOf(const DDSURFACEDATA* sd) {
  return sd && sd->lpDDData ? sd->lpDDData->lpSurface : nullptr;
}

// A blank descriptor: no file, or the "E" that the bitmap table writes.
bool IsBlankName(const char* name) { return !name[0] || std::strcmp(name, "E") == 0; }

// Copies at most MAX_PATH - 1 characters and always ends the name; a null source gives an empty
// name.
void CopyName(char* dst, const char* src) {
  std::strncpy(dst, src ? src : "", MAX_PATH - 1);
  dst[MAX_PATH - 1] = 0;
}

// Where a bitmap pixel lands when its cells are mirrored.
int32_t Mirror(int32_t v, int32_t cell) { return cell > 0 ? (v / cell) * cell + cell - 1 - v % cell : v; }

// `color` is already a pixel value of the surface, not a palette number.
void FillColor(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
  os::DirectDrawSurface* s = SurfaceOf(dst);
  if (!s) return;
  // Clip to the surface on all four sides.
  int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The right and bottom edges are worked out in 64 bits so that x + w cannot overflow. Example: x
  // = -5, w = 20 on a 10-dot surface gives 0..10; a negative w leaves x1 below x0 and nothing is
  // filled.
  int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + w, dst->nWidth));
  int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + h, dst->nHeight));
  if (x0 >= x1 || y0 >= y1) return;
  RECT rc{x0, y0, x1, y1};
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = color;
  s->Blt(&rc, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

}  // namespace

// ---------------------------------------------------------------- making surfaces

void DDAllocSurfacePart(DDSURFACEDATA* sd) {
  if (!sd) return;
  // Under Direct3D the record gets its texture part, otherwise a DirectDraw part; a part the
  // record already has is kept.
  if (bD3D) {
    if (!sd->lpDT) D3DAllocTexturePart(sd);
  } else if (!sd->lpDDData) {
    sd->lpDDData = new DDDRAWDATA;
  }
}

// Without Direct3D a ddMemory of 1 asks for system memory, and a failure there is final. Any other
// value tries video memory first and then system memory, and nMemoryType records where the surface
// ended up (0 video, 1 system). The new surface is filled with palette entry 0.
bool DDCreateSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory,
                     int32_t d3dMemory, int32_t noTexture, int32_t remake) {
  if (lpDTCon) return D3DCreateSurface(sd, width, height, colourKey, ddMemory, d3dMemory, noTexture, remake);
  if (!sd || !lpDD) return false;
  DDAllocSurfacePart(sd);
  if (!sd->lpDDData) return false;
  // A record made again gives up the surface it held, which would otherwise
  // stay alive until the leak check at the end.
  if (sd->lpDDData->lpSurface) {
    sd->lpDDData->lpSurface->Release();
    sd->lpDDData->lpSurface = nullptr;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = 124;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (ddMemory == 1 ? DDSCAPS_SYSTEMMEMORY : 0);
  int32_t memory = ddMemory == 1 ? 1 : 0;
  if (lpDD->CreateSurface(&desc, &sd->lpDDData->lpSurface, nullptr) != DD_OK) {
    if (memory == 1) {
      LogPrintf("CreateSurface System Err");
      return false;
    }
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (lpDD->CreateSurface(&desc, &sd->lpDDData->lpSurface, nullptr) != DD_OK) {
      LogPrintf("CreateSurface Video -> System Err");
      return false;
    }
    memory = 1;
  }
  // The key is the transparent colour current at creation; a later change of g_dwTransColor does
  // not reach surfaces already made.
  if (colourKey == 1) {
    DDCOLORKEY key{g_dwTransColor, g_dwTransColor};
    if (sd->lpDDData->lpSurface->SetColorKey(DDCKEY_SRCBLT, &key) != DD_OK) LogPrintf("SetColorKey Err");
  }
  // Under DirectDraw the texture size is always the surface size.
  sd->nWidth = sd->nTexWidth = width;
  sd->nHeight = sd->nTexHeight = height;
  sd->nMemoryType = memory;
  DDFillRect(sd, 0, 0, width, height, 0);
  return true;
}

// Returns 0, CREATESURFACE_ERR or LOADIMAGE_ERR. The bitmap is loaded once only for its size and
// dropped; CopyBitmap loads it again to copy the pixels.
int32_t DDCreateSurfaceFromFile(DDSURFACEDATA* sd, const char* fileName, int32_t colourKey, int32_t bpp,
                                int32_t ddMemory, int32_t d3dMemory, int32_t noTexture, int32_t indexImage,
                                int32_t mirrorWidth, int32_t mirrorHeight, int32_t remake) {
  if (lpDTCon)
    return D3DCreateSurfaceFromFile(sd, fileName, colourKey, bpp, ddMemory, d3dMemory, noTexture, indexImage,
                                    mirrorWidth, mirrorHeight, remake);
  if (!sd || !fileName) return CREATESURFACE_ERR;
  os::HBITMAP bmp = LoadGameBitmap(fileName);
  if (!bmp) {
    TraceWrite(LogName(fileName).c_str());
    return LOADIMAGE_ERR;
  }
  const int32_t w = bmp->image.width, h = bmp->image.height;
  os::DeleteObject(bmp);
  if (!DDCreateSurface(sd, w, h, colourKey, ddMemory, 0, 0, 0)) return CREATESURFACE_ERR;
  if (!CopyBitmap(sd, fileName, bpp, indexImage, mirrorWidth, mirrorHeight)) return LOADIMAGE_ERR;
  sd->nWidth = sd->nTexWidth = w;
  sd->nHeight = sd->nTexHeight = h;
  sd->nMirrorWidth = mirrorWidth;
  sd->nMirrorHeight = mirrorHeight;
  CopyName(sd->szFileName, fileName);
  // nMemoryType takes the requested ddMemory here, replacing the value DDCreateSurface recorded.
  sd->nMemoryType = ddMemory;
  return 0;
}

// True for every code except the three named errors, 0 included; a named error is traced and gives
// false.
bool DDSurfaceErrCheck(int32_t code) {
  const char* name = code == CREATESURFACE_ERR ? "CREATESURFACE_ERR"
                     : code == LOADIMAGE_ERR   ? "LOADIMAGE_ERR"
                     : code == SETCOLORKEY_ERR ? "SETCOLORKEY_ERR"
                                               : nullptr;
  if (!name) return true;
  TraceWrite(name);
  return false;
}

// Each listed index has its record released and made again from g_DDBmpTable: from the entry's
// file, or blank at nParam8 x nParam9 when there is no file. A failure is fatal unless the entry's
// nParam5 is set. A fatal failure returns false at once, leaves the entries made before it in
// place, and names the file only when the entry had one. Indices outside the table are traced and
// passed over.
bool DDLoadSurfaceTable(DDSURFACEDATA* table, const int32_t* indexList, int32_t count, const char** failedFile) {
  if (failedFile) *failedFile = nullptr;
  if (!table || !indexList || !g_DDBmpTable) return false;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = indexList[n];
    if (i < 0 || i >= g_DDSurfaceCount) {
      TracePrintf("DDLoadSurfaceTable index %d", i);
      continue;
    }
    DDSURFACEDATA* sd = &table[i];
    const BmpTableEntry& e = g_DDBmpTable[i];
    DDReleaseSurface(sd);
    if (!IsBlankName(e.szFile)) {
      int32_t code = DDCreateSurfaceFromFile(sd, e.szFile, e.nParam0, g_DDBpp, e.nParam1, e.nParam2, e.nParam3,
                                             e.nParam4, e.nParam6, e.nParam7, 0);
      if (!DDSurfaceErrCheck(code) && !e.nParam5) {
        ErrBoxF("%s の読み込みに失敗！", e.szFile);
        if (failedFile) *failedFile = e.szFile;
        return false;
      }
    } else if (!DDCreateSurface(sd, e.nParam8, e.nParam9, e.nParam0, e.nParam1, e.nParam2, e.nParam3, 0) &&
               !e.nParam5) {
      MemoryErr();
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- lists

namespace {
// Fills the same fields that DDLoadSurfaceTable reads for a blank entry, so a descriptor made here
// can remake its surface: nParam0 key, 1 and 2 the memories, 3 no texture, 8 and 9 the size.
BmpTableEntry BlankDesc(int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory,
                        int32_t noTexture) {
  BmpTableEntry e;
  e.nParam0 = colourKey;
  e.nParam1 = ddMemory;
  e.nParam2 = d3dMemory;
  e.nParam3 = noTexture;
  e.nParam8 = width;
  e.nParam9 = height;
  return e;
}
}  // namespace

bool DDAddSurface(std::vector<DDSURFACEDATA>& surfaces, std::vector<BmpTableEntry>& descs, int32_t width,
                  int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory, int32_t noTexture) {
  const DDSURFACEDATA* oldBase = surfaces.data();
  const size_t oldCount = surfaces.size();
  surfaces.emplace_back();
  // A vector that grew moved its records: the texture list follows them.
  if (lpDTCon && surfaces.data() != oldBase) D3DMoveTextureList(oldBase, oldCount, surfaces.data());
  // The record and its descriptor are added even when making the surface fails, so the two lists
  // stay the same length.
  descs.push_back(BlankDesc(width, height, colourKey, ddMemory, d3dMemory, noTexture));
  return DDCreateSurface(&surfaces.back(), width, height, colourKey, ddMemory, d3dMemory, noTexture, 0);
}

// A list never moves its elements, so nothing has to be told about new addresses.
bool DDAddSurfaceWithInfo(std::list<DDSURFACEDATA>& surfaces, std::list<BmpTableEntry>& descs, int32_t width,
                          int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory, int32_t noTexture) {
  surfaces.emplace_back();
  descs.push_back(BlankDesc(width, height, colourKey, ddMemory, d3dMemory, noTexture));
  return DDCreateSurface(&surfaces.back(), width, height, colourKey, ddMemory, d3dMemory, noTexture, 0);
}

bool DDInsertSurface(std::list<DDSURFACEDATA>& surfaces, std::list<BmpTableEntry>& descs, int32_t index,
                     int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory,
                     int32_t noTexture) {
  // A negative index inserts at the front and one past the end appends. Example: index 2 in a list
  // of five makes the new record the third.
  if (index < 0) index = 0;
  auto sIt = surfaces.end();
  auto dIt = descs.end();
  if (size_t(index) < surfaces.size()) {
    sIt = std::next(surfaces.begin(), index);
    // When the descriptor list is shorter than the surface list, the descriptor goes at its end.
    dIt = size_t(index) < descs.size() ? std::next(descs.begin(), index) : descs.end();
  }
  sIt = surfaces.emplace(sIt);
  descs.insert(dIt, BlankDesc(width, height, colourKey, ddMemory, d3dMemory, noTexture));
  return DDCreateSurface(&*sIt, width, height, colourKey, ddMemory, d3dMemory, noTexture, 0);
}

// The record is found by address; its position n also picks the descriptor to drop. Returns 0,
// with nothing changed, for a record that is not in the list.
int32_t DDRemoveSurface(std::list<DDSURFACEDATA>& surfaces, std::list<BmpTableEntry>& descs, DDSURFACEDATA* sd) {
  size_t n = 0;
  auto it = surfaces.begin();
  for (; it != surfaces.end(); ++it, ++n)
    if (&*it == sd) break;
  if (it == surfaces.end()) return 0;
  DDReleaseSurface(&*it);
  surfaces.erase(it);
  if (n < descs.size()) descs.erase(std::next(descs.begin(), n));
  return 1;
}

// Releases the Direct3D part, the DirectDraw surface and the palette index image. The DirectDraw
// part is then nulled, so a second call does nothing to it.
void DDReleaseSurface(DDSURFACEDATA* sd) {
  if (!sd) return;
  if (sd->lpDT) D3DReleaseTexturePart(sd);
  if (sd->lpDDData) {
    if (sd->lpDDData->lpSurface) sd->lpDDData->lpSurface->Release();
    delete[] sd->lpDDData->lpIndexImage;
    delete sd->lpDDData;
    sd->lpDDData = nullptr;
  }
}

// The records stay in the vector, emptied; only their parts are freed.
void DDReleaseSurfaceVector(std::vector<DDSURFACEDATA>& surfaces) {
  for (DDSURFACEDATA& sd : surfaces) DDReleaseSurface(&sd);
}

void DDReleaseSurfaceArray(std::list<DDSURFACEDATA>& surfaces) {
  for (DDSURFACEDATA& sd : surfaces) DDReleaseSurface(&sd);
}

// ---------------------------------------------------------------- bitmaps

os::HBITMAP LoadGameBitmap(const char* fileName) {
  // Null for a null name or a file outside the game folder. A load failure is logged against the
  // picture size limit. The caller owns the bitmap and must DeleteObject it.
  if (!fileName || !CheckGameFileInside(fileName)) return nullptr;
  os::HBITMAP bmp =
      os::LoadImage(nullptr, fileName, os::IMAGE_BITMAP, 0, 0, os::LR_LOADFROMFILE | os::LR_CREATEDIBSECTION);
  if (!bmp) LogIfRefused(fileName, os::kMaxPictureFileBytes);
  return bmp;
}

bool CopyBitmap(DDSURFACEDATA* sd, const char* fileName, int32_t bpp, int32_t indexImage, int32_t mirrorWidth,
                int32_t mirrorHeight) {
  // Under Direct3D, or with no file name, this succeeds without copying anything.
  if (lpDTCon || !fileName || !fileName[0]) return true;
  os::DirectDrawSurface* surface = SurfaceOf(sd);
  if (!surface) return false;
  os::HBITMAP bmp = LoadGameBitmap(fileName);
  if (!bmp) return false;
  os::HDC memDC = os::CreateCompatibleDC(nullptr);
  os::SelectObject(memDC, bmp);
  const os::BmpImage& im = bmp->image;
  const int32_t bw = im.width, bh = im.height;
  // Only what both the bitmap and the surface hold is copied.
  const int32_t sw = sd->nWidth, sh = sd->nHeight;
  bool ok = true;

  // Three ways of copying. A 24- or 32-bit bitmap on a 16-bit screen is converted pixel by pixel.
  // An 8-bit screen gets palette indices. Every other case is drawn through GDI, with cells
  // mirrored by negative extents.
  if (bpp == 16 && (im.bitCount == 24 || im.bitCount == 32)) {
    DDSURFACEDESC2 desc{};
    void* pixels = nullptr;
    if (DDLock(sd, &desc, &pixels, bpp)) {
      const PixelFormatWords& pf = g_PixelFormat;
      // Bitmap pixels exactly equal to this configured colour become the transparent colour itself
      // instead of being scaled.
      const RGBTRIPLE key = lpDDCon ? lpDDCon->rgbConfigured : RGBTRIPLE{};
      for (int32_t y = 0; y < bh; ++y) {
        int32_t my = Mirror(y, mirrorHeight);
        if (my >= sh) continue;
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + size_t(my) * desc.lPitch);
        for (int32_t x = 0; x < bw; ++x) {
          int32_t mx = Mirror(x, mirrorWidth);
          if (mx >= sw) continue;
          uint32_t rgb = im.pixels[size_t(y) * bw + x];
          uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
          uint32_t v;
          if (r == key.rgbtRed && g == key.rgbtGreen && b == key.rgbtBlue) {
            v = g_dwTransColor;
          } else {
            // Each channel is scaled to its field. Example: with a 5-bit field (max 31), 255 gives
            // 31 and 128 gives 128 * 31 / 255 = 15. An opaque pixel that packs to the transparent
            // colour is moved by one in the packed word, downward when blue is at its maximum.
            uint32_t bv = b * uint32_t(pf.nBMax) / 255;
            v = (r * uint32_t(pf.nRMax) / 255) << pf.nRShift | (g * uint32_t(pf.nGMax) / 255) << pf.nGShift |
                bv << pf.nBShift;
            // No opaque pixel may turn transparent.
            if (v == g_dwTransColor) v = bv == uint32_t(pf.nBMax) ? v - 1 : v + 1;
          }
          row[mx] = uint16_t(v);
        }
      }
      DDUnlock(sd);
    } else {
      ok = false;
    }
  } else if (bpp == 8) {
    // A size mismatch is only traced; the copy still goes ahead, keeping to the pixels both sides
    // hold.
    if (sw != bw || sh != bh)
      TracePrintf("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", LogName(fileName).c_str(), sw, sh, bw, bh);
    DDSURFACEDESC2 desc{};
    void* pixels = nullptr;
    if (DDLock(sd, &desc, &pixels, bpp)) {
      os::PixelView pal{};
      pal.bpp = 8;
      pal.palette = g_Palette;
      for (int32_t y = 0; y < bh; ++y) {
        int32_t my = Mirror(y, mirrorHeight);
        if (my >= sh) continue;
        uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(my) * desc.lPitch;
        for (int32_t x = 0; x < bw; ++x) {
          int32_t mx = Mirror(x, mirrorWidth);
          if (mx >= sw) continue;
          size_t i = size_t(y) * bw + x;
          // An indexed bitmap keeps its indices; any other has each colour encoded against
          // g_Palette.
          row[mx] = im.Indexed() ? im.index[i] : uint8_t(os::EncodeColor(pal, im.pixels[i]));
        }
      }
      DDUnlock(sd);
    } else {
      ok = false;
    }
  } else {
    os::HDC dc = nullptr;
    if (surface->GetDC(&dc) == DD_OK) {
      // A negative extent with the destination at the cell's last dot draws the cell mirrored.
      // Example: with 32-dot cells, the cell at cx = 0 is drawn at x = 31 with width -32.
      if (mirrorWidth > 0 && mirrorHeight > 0) {
        for (int32_t cy = 0; cy < bh; cy += mirrorHeight)
          for (int32_t cx = 0; cx < bw; cx += mirrorWidth)
            os::StretchBlt(dc, cx + mirrorWidth - 1, cy + mirrorHeight - 1, -mirrorWidth, -mirrorHeight, memDC, cx,
                           cy, mirrorWidth, mirrorHeight, os::SRCCOPY);
      } else if (mirrorWidth > 0) {
        for (int32_t cx = 0; cx < bw; cx += mirrorWidth)
          os::StretchBlt(dc, cx + mirrorWidth - 1, 0, -mirrorWidth, bh, memDC, cx, 0, mirrorWidth, bh, os::SRCCOPY);
      } else if (mirrorHeight > 0) {
        for (int32_t cy = 0; cy < bh; cy += mirrorHeight)
          os::StretchBlt(dc, 0, cy + mirrorHeight - 1, bw, -mirrorHeight, memDC, 0, cy, bw, mirrorHeight,
                         os::SRCCOPY);
      } else {
        os::BitBlt(dc, 0, 0, bw, bh, memDC, 0, 0, os::SRCCOPY);
      }
      surface->ReleaseDC(dc);
    } else {
      ok = false;
    }
  }
  os::DeleteDC(memDC);
  os::DeleteObject(bmp);
  // The index image is built only after a successful copy, and only when it was asked for.
  if (ok && indexImage) DDMakePalIndexImage(&sd->lpDDData->lpIndexImage, sd);
  return ok;
}

// Used by DDRestore for video-memory surfaces. The index image is built again only when the record
// had one.
bool DDReloadBitmap(DDSURFACEDATA* sd, int32_t bpp) {
  if (lpDTCon) return true;
  if (!sd || !sd->lpDDData) return false;
  return CopyBitmap(sd, sd->szFileName, bpp, sd->lpDDData->lpIndexImage != nullptr, sd->nMirrorWidth,
                    sd->nMirrorHeight);
}

// Returns 1 when the bitmap could be read, setting the flag to 1 when either side is larger than
// the maximum. Returns 0, with flag 0, when the bitmap could not be read. Under Direct3D it
// returns 1 and leaves the flag untouched.
int32_t DDCheckBitmapSize(int32_t* outFlag, const char* fileName, int32_t maxWidth, int32_t maxHeight) {
  if (lpDTCon) return 1;
  os::HBITMAP bmp = LoadGameBitmap(fileName);
  if (!bmp) {
    if (outFlag) *outFlag = 0;
    return 0;
  }
  if (outFlag) *outFlag = bmp->image.width <= maxWidth && bmp->image.height <= maxHeight ? 0 : 1;
  os::DeleteObject(bmp);
  return 1;
}

int32_t DDMakePalIndexImage(uint8_t** indexImage, DDSURFACEDATA* sd) {
  if (lpDTCon) return D3DMakePalIndexImage(sd);
  if (!indexImage || !SurfaceOf(sd)) return 0;
  // At 8 bits there is nothing to build and 1 is returned; only 16, 24 and 32 bits are read.
  if (g_DDBpp != 16 && g_DDBpp != 24 && g_DDBpp != 32) return 1;
  DDSURFACEDESC2 desc{};
  void* pixels = nullptr;
  if (!DDLock(sd, &desc, &pixels, g_DDBpp)) {
    MemoryErr();
    return 0;
  }
  // The image has one byte per dot of the pitch (pitch / bytes per pixel), so its rows line up
  // with the surface's.
  const int32_t bytes = g_DDBpp / 8;
  const int32_t pitchPx = desc.lPitch / bytes;
  // Any earlier image is freed first. Dots whose colour no palette entry matches stay 0.
  delete[] *indexImage;
  *indexImage = new uint8_t[size_t(sd->nHeight) * pitchPx]();
  DDCOLORKEY key;
  const bool keyed = sd->lpDDData->lpSurface->GetColorKey(DDCKEY_SRCBLT, &key) == DD_OK;
  const PixelFormatWords& pf = g_PixelFormat;
  for (int32_t y = 0; y < sd->nHeight; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t(y) * desc.lPitch;
    for (int32_t x = 0; x < sd->nWidth; ++x) {
      int r, g, b;
      if (g_DDBpp == 16) {
        uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
        if (v == 0 && keyed) continue;  // stays 0
        // Each field is widened to 0..255. Example: a 5-bit red of 16 gives 16 * 255 / 31 = 131; a
        // field of width 0 gives 0.
        r = pf.nRMax ? int(((v >> pf.nRShift) & pf.nRMax) * 255 / pf.nRMax) : 0;
        g = pf.nGMax ? int(((v >> pf.nGShift) & pf.nGMax) * 255 / pf.nGMax) : 0;
        b = pf.nBMax ? int(((v >> pf.nBShift) & pf.nBMax) * 255 / pf.nBMax) : 0;
      } else {
        const uint8_t* p = row + size_t(x) * bytes;
        // The 24- and 32-bit pixels lie in memory as blue, green, red.
        b = p[0], g = p[1], r = p[2];
      }
      // The first entry with exactly this colour wins, so duplicate palette colours always map to
      // the lower index.
      for (int i = 0; i < 256; ++i) {
        if (g_Palette[i].peRed == r && g_Palette[i].peGreen == g && g_Palette[i].peBlue == b) {
          (*indexImage)[size_t(y) * pitchPx + x] = uint8_t(i);
          break;
        }
      }
    }
  }
  DDUnlock(sd);
  return 1;
}

bool DDMirrorCells(DDSURFACEDATA* dst, DDSURFACEDATA* src, int32_t cellWidth, int32_t cellHeight) {
  if (!lpDTCon) return true;
  return D3DMirrorCells(dst, src, cellWidth, cellHeight);
}

// ---------------------------------------------------------------- palette and transparent colour

bool DDLoadPaletteFromFile(PALETTEENTRY* palette, const char* fileName) {
  os::HBITMAP bmp = LoadGameBitmap(fileName);
  // DeleteObject is also reached with a null bitmap when only the palette pointer was missing.
  if (!bmp || !palette) {
    os::DeleteObject(bmp);
    return false;
  }
  const int32_t bits = bmp->image.bitCount;
  if (lpDTCon) {
    os::DeleteObject(bmp);
    D3DLoadPalette(palette, fileName);
    return true;
  }
  // Only an 8-bit screen with an 8-bit file reads the colour table. At 8 bits with any other file
  // the palette is left as it was, but it is still set on the DirectDraw palette below.
  if (g_DDBpp == 8 && bits == 8) {
    // Entries the file's colour table lacks are black; nothing is read past it.
    const auto& colors = bmp->image.colors;
    for (int i = 0; i < 256; ++i) {
      // Entries 0..9 and 246..255 are marked PC_EXPLICIT, all the others PC_RESERVED.
      BYTE flag = (i < 10 || i >= 246) ? PC_EXPLICIT : PC_RESERVED;
      if (size_t(i) < colors.size())
        palette[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, flag};
      else
        palette[i] = PALETTEENTRY{0, 0, 0, flag};
    }
  }
  os::DeleteObject(bmp);
  // At 16 and 32 bits the colours are read instead from the picture's pixels (see
  // DDSetPalette_UnPal). True is returned even if that read fails.
  if (g_DDBpp == 8) {
    if (lpDDCon && lpDDPal) lpDDPal->SetEntries(0, 0, 256, palette);
  } else {
    DDSURFACEDATA temp;
    if (DDCreateSurfaceFromFile(&temp, fileName, 0, g_DDBpp, 1, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0) == 0)
      DDSetPalette_UnPal(palette, &temp);
    DDReleaseSurface(&temp);
  }
  return true;
}

// The Direct3D side: pixels with alpha 0 leave their entry, 16-bit fields
// are widened to 8 bits.
static int32_t D3DSetPalette_UnPal(PALETTEENTRY* palette, DDSURFACEDATA* sd) {
  if (!palette || !sd || !sd->lpDT || !lpDevice || (g_DDBpp != 16 && g_DDBpp != 32)) return 1;
  os::D3DLOCKED_RECT lock{};
  os::IDirect3DSurface9* locked = nullptr;
  if (!LockForPixels(sd, &lock, &locked)) {
    TraceWrite("DDSetPalette_UnPal Lock Err");
    return 1;
  }
  // Limited to both the record's size and the locked surface's, either of which may be the
  // smaller.
  const int32_t width = std::min(sd->nWidth, int32_t(locked->Width()));
  const int32_t height = std::min(sd->nHeight, int32_t(locked->Height()));
  const PixelFormatWords& pf = g_PixelFormat;
  auto wide = [](uint32_t field, int32_t max) { return BYTE(max > 0 ? field * 255 / uint32_t(max) : 0); };
  for (int i = 0; i < 256; ++i) {
    // Entry i is read from the 16-wide grid that starts at row 8. Example: entry 37 is at (5, 10).
    int32_t x = i % 16, y = 8 + i / 16;
    if (x >= width || y >= height) continue;
    const uint8_t* row = static_cast<const uint8_t*>(lock.pBits) + size_t(y) * size_t(lock.Pitch);
    if (g_DDBpp == 32) {
      const uint8_t* p = row + 4 * x;
      // At 32 bits the fourth byte, which is the alpha, goes into peFlags.
      if (p[3] != 0) palette[i] = PALETTEENTRY{p[2], p[1], p[0], p[3]};
    } else {
      const uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
      if (pf.nAMax > 0 && ((v >> pf.nAShift) & uint32_t(pf.nAMax)) == 0) continue;
      palette[i].peRed = wide((v >> pf.nRShift) & uint32_t(pf.nRMax), pf.nRMax);
      palette[i].peGreen = wide((v >> pf.nGShift) & uint32_t(pf.nGMax), pf.nGMax);
      palette[i].peBlue = wide((v >> pf.nBShift) & uint32_t(pf.nBMax), pf.nBMax);
    }
  }
  DDUnlockSurface(sd);
  return 1;
}

// The DirectDraw side reads the same 16 x 16 grid from row 8. At 32 bits the bytes lie as blue,
// green, red, and the fourth goes into peFlags. At 16 bits each field's value is stored as it
// stands, without widening. Always returns 1.
int32_t DDSetPalette_UnPal(PALETTEENTRY* palette, DDSURFACEDATA* sd) {
  if (lpDTCon) return D3DSetPalette_UnPal(palette, sd);
  if (!palette || !SurfaceOf(sd)) return 1;
  DDSURFACEDESC2 desc{};
  void* pixels = nullptr;
  if (!DDLock(sd, &desc, &pixels, g_DDBpp)) return 1;
  const PixelFormatWords& pf = g_PixelFormat;
  for (int i = 0; i < 256; ++i) {
    int32_t x = i % 16, y = 8 + i / 16;
    if (x >= sd->nWidth || y >= sd->nHeight) continue;
    const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t(y) * desc.lPitch;
    if (g_DDBpp == 32) {
      const uint8_t* p = row + 4 * x;
      palette[i] = PALETTEENTRY{p[2], p[1], p[0], p[3]};
    } else if (g_DDBpp == 16) {
      uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
      palette[i].peRed = BYTE((v >> pf.nRShift) & pf.nRMax);
      palette[i].peGreen = BYTE((v >> pf.nGShift) & pf.nGMax);
      palette[i].peBlue = BYTE((v >> pf.nBShift) & pf.nBMax);
    }
  }
  DDUnlock(sd);
  return 1;
}

// The transparent colour becomes the picture's top-left dot, read at the screen depth from a
// system-memory copy that is dropped afterwards.
bool SetTrans(const char* fileName) {
  if (lpDTCon) return D3DSetTrans(fileName);
  DDSURFACEDATA temp;
  if (DDCreateSurfaceFromFile(&temp, fileName, 0, g_DDBpp, 1, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0) != 0) {
    DDReleaseSurface(&temp);
    TracePrintf("%s 作成失敗！", LogName(fileName).c_str());
    return false;
  }
  DDSURFACEDESC2 desc{};
  void* pixels = nullptr;
  if (!DDLock(&temp, &desc, &pixels, g_DDBpp)) {
    DDReleaseSurface(&temp);
    TraceWrite("Lock 失敗！");
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(pixels);
  if (g_DDBpp == 32) {
    g_dwTransColor = *reinterpret_cast<const uint32_t*>(p);
    // RGBTRIPLE holds blue, green, red, the same byte order as the 32-bit pixel.
    if (lpDDCon) lpDDCon->rgbTransmit = RGBTRIPLE{p[0], p[1], p[2]};
  } else if (g_DDBpp == 16) {
    g_dwTransColor = *reinterpret_cast<const uint16_t*>(p);
    os::HBITMAP bmp = LoadGameBitmap(fileName);
    // Only an 8-bit picture sets rgbConfigured, from colour 0 of its table; this is the colour
    // CopyBitmap turns transparent when it converts 24- and 32-bit bitmaps.
    if (bmp && bmp->image.bitCount == 8 && !bmp->image.colors.empty() && lpDDCon) {
      const os::RGBQUAD& c = bmp->image.colors[0];
      lpDDCon->rgbConfigured = RGBTRIPLE{c.rgbBlue, c.rgbGreen, c.rgbRed};
    }
    os::DeleteObject(bmp);
  } else if (g_DDBpp == 8) {
    // At 8 bits the transparent colour is the top-left dot's palette index.
    g_dwTransColor = p[0];
  }
  DDUnlock(&temp);
  DDReleaseSurface(&temp);
  return true;
}

void DDSetTransmit(BYTE cbRed, BYTE cbGreen, BYTE cbBlue) {
  if (lpDTCon) {
    D3DSetTransmit(cbRed, cbGreen, cbBlue);
    return;
  }
  const PixelFormatWords& pf = g_PixelFormat;
  if (g_DDBpp == 32) {
    // Packed as the surfaces hold their pixels, so that the colour named is
    // the one left out.
    g_dwTransColor = uint32_t(cbRed) << pf.nRShift | uint32_t(cbGreen) << pf.nGShift | uint32_t(cbBlue) << pf.nBShift;
    if (lpDDCon) lpDDCon->rgbTransmit = RGBTRIPLE{cbBlue, cbGreen, cbRed};
  } else if (g_DDBpp == 16) {
    // Scaled the same way as in CopyBitmap. Example: (255, 0, 255) with 5-bit red and blue fields
    // gives (31, 0, 31). At 8 and 24 bits nothing changes.
    uint32_t r = cbRed * uint32_t(pf.nRMax) / 255, g = cbGreen * uint32_t(pf.nGMax) / 255,
             b = cbBlue * uint32_t(pf.nBMax) / 255;
    g_dwTransColor = r << pf.nRShift | g << pf.nGShift | b << pf.nBShift;
    TraceWrite("※16bit色で　DDSetTransmit(BYTE cbRed,BYTE cbGreen,BYTE cbBlue)　は未対応！");
    DebugBoxF("Tr %d RGB32(%d,%d,%d) -> RGB16(%d,%d,%d)", int(g_dwTransColor), cbRed, cbGreen, cbBlue, int(r),
              int(g), int(b));
  }
}

// ---------------------------------------------------------------- colours and fills

uint32_t PalNumToRGB(uint32_t n) {
  // A palette number becomes a pixel value for the current depth: the number itself at 8 bits,
  // DDPalToRGB16 at 16, 0xRRGGBB at 24 and 32. A number above 255 is traced and gives 0.
  if (lpDTCon) return D3DPalNumToRGB(n);
  if (n > 255) {
    TracePrintf("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = %d", int(n));
    return 0;
  }
  const PALETTEENTRY& e = g_Palette[n];
  switch (g_DDBpp) {
    case 8: return n;
    case 16: {
      BYTE rgb[3] = {e.peRed, e.peGreen, e.peBlue};
      return DDPalToRGB16(rgb);
    }
    case 24:
    case 32: return uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
    default: return 0;
  }
}

uint16_t DDPalToRGB16(const BYTE* rgb) {
  if (lpDTCon) {
    TraceWrite("DDPalToRGB16はDirect3Dでは未対応");
    return 0;
  }
  const PixelFormatWords& pf = g_PixelFormat;
  // Each byte is masked by its field's maximum, not scaled. Example: red 200 in a 5-bit field
  // gives 200 & 31 = 8.
  return uint16_t((rgb[0] & pf.nRMax) << pf.nRShift | (rgb[1] & pf.nGMax) << pf.nGShift |
                  (rgb[2] & pf.nBMax) << pf.nBShift);
}

void DDFillRect(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t palNum) {
  // Only the conversion of the palette number differs from D3DFillRect; under Direct3D it goes
  // through D3DPalNumToRGB.
  D3DFillRect(dst, x, y, w, h, PalNumToRGB(palNum));
}

void DDClear(DDSURFACEDATA* dst, uint32_t palNum) {
  if (dst) DDFillRect(dst, 0, 0, dst->nWidth, dst->nHeight, palNum);
}

// Takes a pixel value that is already converted; the DirectDraw fill clips to the surface.
void D3DFillRect(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
  if (lpDTCon) {
    D3DFillRectTexture(dst, x, y, w, h, color);
    return;
  }
  FillColor(dst, x, y, w, h, color);
}

void D3DClear(DDSURFACEDATA* dst, uint32_t color) {
  if (dst) D3DFillRect(dst, 0, 0, dst->nWidth, dst->nHeight, color);
}

// ---------------------------------------------------------------- locks and restore

bool DDLock(DDSURFACEDATA* dst, DDSURFACEDESC2* desc, void** pixels, int32_t bpp) {
  if (lpDTCon) {
    // No lock is taken and no pixels are given: the caller must not write.
    TraceWrite("D3DではDDLockは未対応");
    return false;
  }
  os::DirectDrawSurface* s = SurfaceOf(dst);
  if (!s || !desc) return false;
  desc->dwSize = 124;
  if (s->Lock(nullptr, desc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  // The pixel pointer is given only at depths 8, 16, 24 and 32. The lock is held whenever true is
  // returned, so every true result must be followed by DDUnlock.
  if (pixels && (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) *pixels = desc->lpSurface;
  return true;
}

void DDUnlock(DDSURFACEDATA* dst) {
  if (os::DirectDrawSurface* s = SurfaceOf(dst)) s->Unlock(nullptr);
}

void DDSetFontRestoreHook(DDRestoreHook hook) { g_fontRestoreHook = hook; }

// True without doing anything while the primary surface is not lost, because the others are looked
// at only after it. False when the primary or the back buffer cannot be restored.
bool DDRestore() {
  if (lpDTCon) {
    TraceWrite("D3DではDDRestoreは未対応");
    return true;
  }
  os::DirectDrawSurface* primary = SurfaceOf(&PrimarySD);
  if (!primary || primary->IsLost() != DDERR_SURFACELOST) return true;
  if (primary->Restore() != DD_OK) return false;
  if (os::DirectDrawSurface* back = SurfaceOf(&BackBuffer))
    if (back->IsLost() == DDERR_SURFACELOST && back->Restore() != DD_OK) return false;
  // The fades' copy of the screen is only ever drawn over; it needs no reload.
  if (os::DirectDrawSurface* fade = SurfaceOf(&FadeSD))
    if (fade->IsLost() == DDERR_SURFACELOST) fade->Restore();
  if (g_DDSurfaceTable) {
    for (int32_t i = 0; i < g_DDSurfaceCount; ++i) {
      DDSURFACEDATA* sd = &g_DDSurfaceTable[i];
      os::DirectDrawSurface* s = SurfaceOf(sd);
      if (!s || s->IsLost() != DDERR_SURFACELOST) continue;
      s->Restore();
      // Video-memory surfaces lose their pixels. One made from a file is reloaded from that file;
      // a blank one is flagged bLost for its owner to redraw. System-memory surfaces are only
      // restored.
      if (sd->nMemoryType == 0) {
        if (sd->szFileName[0])
          DDReloadBitmap(sd, g_DDBpp);
        else
          sd->bLost = 1;
      }
    }
  }
  // The palette is set again only after every surface is restored, and the font hook runs last of
  // all.
  if (g_DDBpp == 8 && lpDDPal) lpDDPal->SetEntries(0, 0, 256, g_WorkPalette);
  if (g_fontRestoreHook) g_fontRestoreHook();
  return true;
}
