// Batches of Direct3D draws. The draw queue collects the textured quads of
// D3DBlt between DDBeginQueue and DDFlushQueue and draws them as runs that
// share texture, target and state, sorted by the order in which the caller
// registered the textures when the queue is keyed. The rectangle batch
// collects the solid fills of D3DFillRect between D3DBeginRectQueue and
// D3DFlushRectQueue and draws them one run per target. Under DirectDraw both
// do nothing and every call draws at once.
#pragma once
#include <cstdint>

#include "media/draw_core.h"

// One deferred blit, as clipped and resolved when it was added.
struct DDQUEUEREC {
  int64_t nKey;  // the source's registration weight, then the order added
  DDSURFACEDATA* lpDst;
  DDSURFACEDATA* lpSrc;
  int32_t x, y, w, h;
  int32_t sx, sy, sw, sh;
  uint32_t dwFlags;
  uint32_t dwBltColor;
  int32_t nColorOp;
  int32_t nAlphaOp;
  int32_t nReserved;
};

// One deferred fill.
struct D3DRECTREC {
  DDSURFACEDATA* lpDst;
  int32_t x, y, w, h;
  uint32_t dwColor;  // D3DCOLOR
};

// Opens the draw queue (Direct3D only), dropping anything left in it; keyed
// queues sort by the textures registered with DDQueueAddTexture.
void DDBeginQueue(int32_t keyed);
// Registers a texture of a keyed open queue, once; records of textures
// registered earlier are drawn first.
void DDQueueAddTexture(DDSURFACEDATA* src);
// Draws and empties the queue, and closes it.
void DDFlushQueue();

void D3DBeginRectQueue();
void D3DFlushRectQueue();

// What D3DBlt asks of the draw queue: whether it is open, and adding a
// record to it. While the rectangle batch is open it takes the fills of
// render targets (through the fill's batch hook).
bool DDQueueIsOpen();
void DDQueueAdd(const DDQUEUEREC& rec);
bool D3DRectQueueIsOpen();
