// The D3DX texture helpers: blank textures and textures from image files.
#include <algorithm>

#include "platform/bitmap.h"
#include "platform/d3d9.h"
#include "platform/internal/d3d9_raster.h"

namespace os {
namespace {

// Returns the smallest power of two not below v, so 300 gives 512 and 0 gives 1. It stops at 2^31
// so the shift cannot overflow.
UINT NextPow2(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

}  // namespace

// Changes the requested size, level count and format to what the device's caps allow and writes
// each result back through its pointer. Null pointers are skipped. A missing or default size
// becomes 256.
HRESULT D3DXCheckTextureRequirements(Direct3DDevice* device, UINT* width, UINT* height, UINT* levels, DWORD usage,
                                     D3DFORMAT* format, D3DPOOL pool) {
  if (!device) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps;
  device->GetDeviceCaps(&caps);
  UINT w = width ? *width : 256, h = height ? *height : 256;
  if (w == D3DX_DEFAULT || w == D3DX_DEFAULT_NONPOW2) w = 256;
  if (h == D3DX_DEFAULT || h == D3DX_DEFAULT_NONPOW2) h = 256;
  w = std::max(w, 1u);
  h = std::max(h, 1u);
  // The order is powers of two first, then square, then the clamp to the maxima. With both caps,
  // 300×100 becomes 512×128 and then 512×512.
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    w = NextPow2(w);
    h = NextPow2(h);
  }
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
  w = std::min<UINT>(w, caps.MaxTextureWidth);
  h = std::min<UINT>(h, caps.MaxTextureHeight);
  if (width) *width = w;
  if (height) *height = h;
  // Only one level is ever reported, whatever was asked.
  if (levels) *levels = 1;
  // A format the device does not know as a colour format becomes A8R8G8B8. A known one is left as
  // it is.
  if (format && D3DFormatBytes(*format) == 0) *format = D3DFMT_A8R8G8B8;
  return D3D_OK;
}

HRESULT D3DXCreateTexture(Direct3DDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, Direct3DTexture** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  // Sizes and format are settled first so that CreateTexture's caps checks pass.
  HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool);
  if (FAILED(hr)) return hr;
  return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileExA(Direct3DDevice* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, void* palette,
                                     Direct3DTexture** texture) {
  if (!device || !file || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  BmpImage image;
  // The decoded pixel count must equal width × height before any pixel is read by index below.
  if (!LoadBmpFile(file, image) || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return D3DXERR_INVALIDDATA;

  // A size of zero or a default value asks for the image's own size. Any other value is taken as
  // given and then adjusted to the caps.
  auto sized = [](UINT asked, int own) {
    return (asked == 0 || asked == D3DX_DEFAULT || asked == D3DX_DEFAULT_NONPOW2) ? static_cast<UINT>(own) : asked;
  };
  UINT w = sized(width, image.width), h = sized(height, image.height);
  UINT levels = mipLevels;
  HRESULT hr = D3DXCheckTextureRequirements(device, &w, &h, &levels, usage, &format, pool);
  if (FAILED(hr)) return hr;
  Direct3DTexture* t = nullptr;
  // Always makes one level, whatever mipLevels asked. The settled w and h may differ from the
  // image's size.
  hr = device->CreateTexture(w, h, 1, usage, format, pool, &t, nullptr);
  if (FAILED(hr)) return hr;

  // Fill the level directly: the texture may be one the processor cannot lock.
  Direct3DSurface* level = t->Level();
  int bpp = D3DFormatBytes(format);
  // With no filter, the image is placed unscaled at the top-left and texels outside it stay 0. Any
  // other filter samples the nearest texel.
  bool place = (filter & 0xFF) == D3DX_FILTER_NONE;
  for (UINT y = 0; y < h; ++y) {
    uint8_t* row = level->Bits() + static_cast<size_t>(y) * level->Pitch();
    for (UINT x = 0; x < w; ++x) {
      uint32_t c = 0;
      if (place) {
        if (x < static_cast<UINT>(image.width) && y < static_cast<UINT>(image.height))
          c = 0xFF000000u | image.pixels[static_cast<size_t>(y) * image.width + x];
      } else {
        // Nearest-texel scaling by an integer ratio. For an image 100 wide drawn into a w of 128,
        // x = 127 reads column 127 * 100 / 128 = 99, the last one.
        size_t sx = static_cast<size_t>(x) * image.width / w, sy = static_cast<size_t>(y) * image.height / h;
        c = 0xFF000000u | image.pixels[sy * image.width + sx];
      }
      // c always has alpha 0xFF here, so only a key with full alpha can match. A key of zero turns
      // keying off, and a matching texel becomes fully transparent black.
      if (colorKey != 0 && c == colorKey) c = 0;
      d3d9raster::Pack(format, row + static_cast<size_t>(x) * bpp, c);
    }
  }
  // Describes the source image as read from the file, not the texture made from it.
  if (sourceInfo) {
    sourceInfo->Width = static_cast<UINT>(image.width);
    sourceInfo->Height = static_cast<UINT>(image.height);
    sourceInfo->Depth = 1;
    sourceInfo->MipLevels = 1;
    sourceInfo->Format = image.Indexed()        ? D3DFMT_P8
                         : image.bitCount == 16 ? D3DFMT_R5G6B5
                         : image.bitCount == 24 ? D3DFMT_R8G8B8
                                                : D3DFMT_X8R8G8B8;
    sourceInfo->ResourceType = D3DRTYPE_TEXTURE;
    sourceInfo->ImageFileFormat = D3DXIFF_BMP;
  }
  *texture = t;
  return D3D_OK;
}

}  // namespace os
