// The Direct3D pieces that the blit and the draw queue share.
#pragma once
#include <cstdint>

#include "media/draw_d3d.h"

// The Direct3D body of D3DBlt, after the mirror mapping.
void D3DBltTexture(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh, uint32_t flags);

// Locks a Direct3D record's pixels for reading and writing: the back buffer
// and textures that are not render targets directly, render targets through
// their system-memory copy, which DDUnlockSurface writes back. False, with
// the failing call traced, when the lock cannot be taken.
bool LockForPixels(DDSURFACEDATA* sd, os::D3DLOCKED_RECT* lock, os::IDirect3DSurface9** locked);
// Ends a lock of either back-end: under Direct3D the one LockForPixels took,
// under DirectDraw the one DDLock took. Nothing for a null record.
void DDUnlockSurface(DDSURFACEDATA* sd);
// A 16-bit texture pixel in the layout of the 16-bit full-screen back
// buffer: red and blue kept, green one bit wider, alpha dropped.
uint16_t RepackForBack(uint32_t v);

// Texture stage 0 for a blit: the operations given, argument 1 the texture,
// argument 2 the vertex colour, for colour and alpha alike.
void D3DSetBltStage(int32_t colorOp, int32_t alphaOp);
// A copy without colour key of a keyed source first clears its rectangle on
// the current render target, so that transparent texels land as the
// transparent value (the key colour on the back buffer).
void D3DClearForKeyedCopy(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h);
