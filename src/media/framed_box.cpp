/*
 * Draws frames as four filled bars in one Direct3D rectangle batch, and framed boxes as a
 * colour-keyed picture with a frame grown outward around it.
 */
#include "media/framed_box.h"

#include "media/blit.h"
#include "media/draw_queue.h"
#include "media/surface.h"

void DDDrawFrame(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t, uint32_t palNum) {
  // One batch under Direct3D, so that the four bars are one run.
  D3DBeginRectQueue();
  DDFillRect(dst, x, y, w, t, palNum);
  DDFillRect(dst, x, y + h - t, w, t, palNum);
  DDFillRect(dst, x, y, t, h, palNum);
  DDFillRect(dst, x + w - t, y, t, h, palNum);
  D3DFlushRectQueue();
}

void DDDrawFramedBox(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t t,
                     uint32_t palNum) {
  DDBltFast(dst, x, y, w, h, src, 0, 0, DDBLT_COLORKEY);
  // With t 2 and x 10, the left bar covers x 8 and 9, just beside the picture.
  DDDrawFrame(dst, x - t, y - t, w + 2 * t, h + 2 * t, t, palNum);
}
