/*
 * Draws text into a device's current render target for a font made by D3DXCreateFontIndirectA.
 * DrawTextA fetches the target surface, wraps its pixels in a PixelBuffer through BufferOf, and
 * hands that buffer to DrawTextD3DX with the font's face. A sprite only records whether a
 * Begin/End batch is open and takes no part in drawing. Both objects delete themselves on their
 * first Release.
 */
#include "platform/d3dx_font.h"

#include <cstring>
#include <string>

namespace os {
namespace {

// The pixels of a surface as the font service takes them; false for formats
// it cannot write.
bool BufferOf(Direct3DSurface* s, PixelBuffer* out) {
  out->pixels = s->Bits();
  out->width = s->Width();
  out->height = s->Height();
  out->pitch = s->Pitch();
  switch (s->Format()) {
    // Each case keeps the pointer and sizes set above and adds the bits per pixel and the red,
    // green, blue and alpha masks; the X formats get an alpha mask of 0.
    case D3DFMT_A8R8G8B8: *out = {out->pixels, out->width, out->height, out->pitch, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; return true;
    case D3DFMT_X8R8G8B8: *out = {out->pixels, out->width, out->height, out->pitch, 32, 0xFF0000, 0xFF00, 0xFF, 0}; return true;
    case D3DFMT_A1R5G5B5: *out = {out->pixels, out->width, out->height, out->pitch, 16, 0x7C00, 0x03E0, 0x1F, 0x8000}; return true;
    case D3DFMT_X1R5G5B5: *out = {out->pixels, out->width, out->height, out->pitch, 16, 0x7C00, 0x03E0, 0x1F, 0}; return true;
    case D3DFMT_R5G6B5: *out = {out->pixels, out->width, out->height, out->pitch, 16, 0xF800, 0x07E0, 0x1F, 0}; return true;
    default: return false;
  }
}

}  // namespace

HRESULT D3DXSprite::Begin(DWORD) {
  // A second Begin without an End is refused; the flags are ignored.
  if (inBatch_) return D3DERR_INVALIDCALL;
  inBatch_ = true;
  return D3D_OK;
}

HRESULT D3DXSprite::End() {
  if (!inBatch_) return D3DERR_INVALIDCALL;
  inBatch_ = false;
  return D3D_OK;
}

ULONG D3DXSprite::Release() {
  delete this;
  return 0;
}

ULONG D3DXFont::Release() {
  delete this;
  return 0;
}

int32_t D3DXFont::DrawTextA(D3DXSprite*, const char* text, int32_t count, RECT* rect, DWORD format, D3DCOLOR colour) {
  if (!text || !rect || !device_) return 0;
  // Measuring needs no pixels: an empty buffer goes to DrawTextD3DX and no target is fetched, so
  // this path runs before the device-state check and still works on a lost device.
  if (format & DT_CALCRECT) {
    PixelBuffer none;
    return DrawTextD3DX(none, *font_, text, count, rect, format, colour);
  }
  // A device not in the D3D_OK state draws nothing and returns 0.
  if (device_->TestCooperativeLevel() != D3D_OK) return 0;
  Direct3DSurface* target = nullptr;
  if (FAILED(device_->GetRenderTarget(0, &target)) || !target) return 0;
  PixelBuffer buffer;
  int32_t height = 0;
  if (BufferOf(target, &buffer)) height = DrawTextD3DX(buffer, *font_, text, count, rect, format, colour);
  // The target reference from GetRenderTarget is dropped whether or not its format could be
  // written.
  target->Release();
  return height;
}

HRESULT D3DXCreateFontIndirectA(Direct3DDevice* device, const D3DXFONT_DESCA* desc, D3DXFont** font) {
  if (!font) return D3DERR_INVALIDCALL;
  *font = nullptr;
  if (!device || !desc) return D3DERR_INVALIDCALL;
  FontDesc d;
  d.height = desc->Height;
  // A weight of 0 becomes FW_NORMAL.
  d.weight = desc->Weight > 0 ? int32_t(desc->Weight) : FW_NORMAL;
  d.charSet = desc->CharSet;
  // strnlen is bounded by the array, so a name filling all 32 bytes without a NUL is still read
  // only within it.
  d.faceName.assign(desc->FaceName, strnlen(desc->FaceName, sizeof desc->FaceName));
  std::shared_ptr<Font> f = Font::Create(d, GlyphMode::Antialiased);
  if (!f) return D3DERR_INVALIDCALL;
  *font = new D3DXFont(device, std::move(f));
  return D3D_OK;
}

HRESULT D3DXCreateSprite(Direct3DDevice* device, D3DXSprite** sprite) {
  if (!sprite) return D3DERR_INVALIDCALL;
  *sprite = device ? new D3DXSprite(device) : nullptr;
  return device ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // namespace os
