// Copying pictures between surfaces: the shared clipping rule, the plain
// copy (DDBltFast) and its forms with a Direct3D blit state, the general
// scaled blit (D3DBlt), and the Direct3D frame plumbing every drawing call
// goes through: the scene opened once per frame and the render target
// switched for one draw and set back to the resting one after.
//
// Positions and sizes are dots. Under DirectDraw each copy is one Blt or
// BltFast of the software DirectDraw; under Direct3D a textured quad (or, for
// targets that cannot be drawn into, a copy pixel by pixel).
#pragma once
#include <cstdint>

#include "media/draw_core.h"

// The blit state pair the character effects hand to DDBltFastEx and
// DDBltFastState: the vertex colour and the texture-stage colour operation.
struct D3DBLTSTATE {
  uint32_t dwBltColor;  // D3DCOLOR
  uint32_t dwColorOp;   // D3DTEXTUREOP
};

// The colour-effect switch of the drawing layer: whether a blit state pair
// (a vertex colour and colour operation) tints what is drawn. Only the
// Direct3D back-end tints; under DirectDraw the pair has no effect.
bool DDColorEffectOn();

// Flag of the copies: leave out the source's transparent colour.
constexpr uint32_t DDBLT_COLORKEY = 1;

// Clips a destination rectangle on `dst` and a source rectangle on `src`
// together, in place. Equal sizes keep the copy one to one; differing sizes
// scale, and under Direct3D a negative source size reads mirrored. 1 when
// something is left to draw, 0 when not (the values are then unchanged).
int32_t DDClipRect(DDSURFACEDATA* dst, int32_t* x, int32_t* y, int32_t* w, int32_t* h, DDSURFACEDATA* src,
                   int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh);

// Maps a source rectangle of a mirror view onto its parent's texture, each
// mirror cell read from its far edge (Direct3D only; a record without a
// parent is left alone).
void D3DMirrorSrcRect(DDSURFACEDATA* src, int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh);

// Copies the w x h rectangle at (sx, sy) of `src` to (x, y) of `dst`; flags 1
// leaves the source's transparent colour out. Under DirectDraw the BltFast
// result (0 also when clipping leaves nothing); under Direct3D 0.
int32_t DDBltFast(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
                  int32_t sy, uint32_t flags);
// DDBltFast with a blit state under Direct3D; the state is ignored under DirectDraw.
int32_t DDBltFastEx(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                    int32_t sx, int32_t sy, uint32_t flags, const D3DBLTSTATE* state);
// D3DBlt with the blit colour and colour operation of `state` for this one
// blit (Direct3D); under DirectDraw a D3DBlt with the state ignored.
void DDBltFastState(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
                    int32_t sy, int32_t sw, int32_t sh, uint32_t flags, const D3DBLTSTATE* state);

// Draws the sw x sh rectangle at (sx, sy) of `src` into the w x h rectangle at
// (x, y) of `dst`, scaled; flags 1 leaves out transparent pixels. Under
// Direct3D with the blit colour and the colour and alpha operations of the
// moment, deferred to the draw queue while it is open.
void D3DBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
            int32_t sy, int32_t sw, int32_t sh, uint32_t flags);

// The frame's scene: 1 when open (now or already), 0 without a device or when
// it cannot be opened. D3DEndScene closes it, when open.
int32_t D3DBeginScene();
void D3DEndScene();
// Makes `sd` the device's render target; 0 when it is no render target or the
// switch failed. `index` is not used.
int32_t D3DSetRenderTarget(int32_t index, DDSURFACEDATA* sd);
