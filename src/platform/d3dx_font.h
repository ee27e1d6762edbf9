// The D3DX font and sprite: text drawn into the device's current render
// target, glyphs antialiased and blended with their coverage as alpha, as
// the sprite's alpha blending draws them. A sprite only brackets a batch of
// text; the text is in the target when DrawTextA returns.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3d9.h"
#include "platform/internal/font.h"

namespace os {

constexpr DWORD D3DXSPRITE_ALPHABLEND = 0x10;
constexpr DWORD D3DXSPRITE_SORT_TEXTURE = 0x20;

struct D3DXFONT_DESCA {
  int32_t Height;
  UINT Width;
  UINT Weight;
  UINT MipLevels;
  BOOL Italic;
  BYTE CharSet;
  BYTE OutputPrecision;
  BYTE Quality;
  BYTE PitchAndFamily;
  char FaceName[32];
};

class D3DXSprite {
 public:
  HRESULT Begin(DWORD flags);
  HRESULT End();
  // Nothing of the sprite lives in the device's default pool: a loss and a
  // reset change nothing.
  HRESULT OnLostDevice() { return D3D_OK; }
  HRESULT OnResetDevice() { return D3D_OK; }
  ULONG Release();
  bool InBatch() const { return inBatch_; }

 private:
  friend HRESULT D3DXCreateSprite(Direct3DDevice* device, D3DXSprite** sprite);
  explicit D3DXSprite(Direct3DDevice* device) : device_(device) {}
  Direct3DDevice* device_;
  bool inBatch_ = false;
};

class D3DXFont {
 public:
  // The text (count bytes; -1: up to its NUL) from the rectangle's top-left
  // corner into the current render target; "\n" breaks lines. DT_CALCRECT
  // only sets the rectangle's extent. Returns the text's height; 0 when
  // nothing could be drawn (no text, a lost device, a target the font cannot
  // write).
  int32_t DrawTextA(D3DXSprite* sprite, const char* text, int32_t count, RECT* rect, DWORD format, D3DCOLOR colour);
  HRESULT OnLostDevice() { return D3D_OK; }
  HRESULT OnResetDevice() { return D3D_OK; }
  ULONG Release();
  const Font& Face() const { return *font_; }

 private:
  friend HRESULT D3DXCreateFontIndirectA(Direct3DDevice* device, const D3DXFONT_DESCA* desc, D3DXFont** font);
  D3DXFont(Direct3DDevice* device, std::shared_ptr<Font> font) : device_(device), font_(std::move(font)) {}
  Direct3DDevice* device_;
  std::shared_ptr<Font> font_;
};

// D3DERR_INVALIDCALL without a device or when no installed face serves the name.
HRESULT D3DXCreateFontIndirectA(Direct3DDevice* device, const D3DXFONT_DESCA* desc, D3DXFont** font);
HRESULT D3DXCreateSprite(Direct3DDevice* device, D3DXSprite** sprite);

using ID3DXFont = D3DXFont;
using ID3DXSprite = D3DXSprite;

}  // namespace os
