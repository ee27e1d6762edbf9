/*
 * Works out where a picture display goes each frame and draws it. Draw first counts down a timed
 * picture and reports expiry before any drawing. It then finds the screen position for the display
 * mode, applies the pin rule, and blits unscaled pictures directly or scaled ones with the whole
 * surface as the source. FollowChara stores the followed character's centre in the object, so the
 * picture stays put once the character is gone. RemovePicture frees the surface from the shared
 * lists before erasing the node.
 */
#include "runtime/picture_obj.h"

#include "common/numeric.h"
#include "media/blit.h"
#include "media/surface.h"
#include "project/system_data.h"
#include "runtime/chara_search.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"

namespace {

// size x percent / 100, rounded half away from zero.
int32_t ScaledSize(int32_t size, int32_t percent) {
  // Half is added away from zero before conversion: size 33 at 150 percent is 49.5, which becomes
  // 50.0; -33 gives -50.0.
  const double v = double(size) * percent * 0.01;
  return DoubleToInt32(v >= 0 ? v + 0.5 : v - 0.5);
}

int32_t Trunc(double v) { return DoubleToInt32(v); }

}  // namespace

cPictureObj::cPictureObj(int32_t picture, int32_t mode, int32_t x, int32_t y, int32_t offsetX,
                         int32_t offsetY, int32_t pictureWidth, int32_t pictureHeight, int32_t pin,
                         int32_t front, int32_t scale, int32_t timing, int32_t time, int32_t countHeld,
                         int32_t charaId, int32_t replace, int32_t replaceId)
    : m_nId(NewObjectId()),
      m_nPicture(uint16_t(picture)),
      m_nMode(mode),
      m_nX(x),
      m_nY(y),
      m_nOffsetX(offsetX),
      m_nOffsetY(offsetY),
      m_nWidth(ScaledSize(pictureWidth, scale)),
      m_nHeight(ScaledSize(pictureHeight, scale)),
      m_bScaled(scale != 100 ? 1 : 0),
      m_nFront(front),
      m_nTiming(timing),
      m_nCharaId(charaId),
      m_nTime(time),
      m_bCountHeld(countHeld),
      m_nPin(pin),
      m_bReplace(replace),
      m_nReplaceId(replaceId) {}

void cPictureObj::FollowChara(int32_t& x, int32_t& y) {
  if (const cChara* chara = FindCharaById(m_nCharaId)) {
    m_dCentreX = chara->m_rcJudge.left + chara->m_nJudgeW / 2.0;
    m_dCentreY = chara->m_rcJudge.top + chara->m_nJudgeH / 2.0;
  }
  x = Trunc(m_dCentreX - m_nWidth / 2.0) + m_nOffsetX;
  y = Trunc(m_dCentreY - m_nHeight / 2.0) + m_nOffsetY;
}

int32_t cPictureObj::Draw(DDSURFACEDATA* target, DDSURFACEDATA* surface, int32_t held) {
  if (m_nTiming == kMessageTimed) {
    // A held frame counts only with m_bCountHeld set. The frame on which the time reaches 0 is
    // still drawn; 1 comes only once it drops below.
    if (!held || m_bCountHeld) --m_nTime;
    if (m_nTime < 0) return 1;
  }
  const double scrollX = g_ObjAxisX.dScroll, scrollY = g_ObjAxisY.dScroll;
  int32_t x = 0, y = 0;
  switch (m_nMode) {
    case 0:
      x = m_nOffsetX - m_nWidth / 2 + 320;
      y = m_nOffsetY - m_nHeight / 2 + 240;
      break;
    case 1:
    case 2:
      if (g_SystemData.m_bRule833) {
        FollowChara(x, y);
      } else {
        x = m_nX;
        y = m_nY;
      }
      // Modes 1 and 2 hold stage positions, so the current scroll is taken off to reach the
      // screen.
      x -= Trunc(scrollX);
      y -= Trunc(scrollY);
      break;
    case 3:
      x = m_nX * 32 + m_nOffsetX;
      y = m_nY * 32 + m_nOffsetY;
      break;
    case 4:
      // The 64-bit sum keeps origin plus block from overflowing before it is scaled by 32.
      x = Trunc((int64_t(g_nBlockOriginX) + m_nX) * 32.0 + m_nOffsetX - scrollX);
      y = Trunc((int64_t(g_nBlockOriginY) + m_nY) * 32.0 + m_nOffsetY - scrollY);
      break;
    default: break;
  }
  if (m_nMode == 0 || m_nMode == 3) {
    // Unpinned, a picture of the screen stays at its place of the stage.
    if (m_nPin == 0) {
      if (!m_bPinned) {
        // The first frame stores the stage position (the screen position plus the scroll, plus
        // 0.5). Later frames take the current scroll off again, so the picture moves with the
        // stage. With scroll 100.3 and x 40 it stores 140; at scroll 110.0 it is drawn at 140 -
        // 109.5 = 30.5, so at 30.
        m_nPinnedX = Trunc(scrollX + 0.5 + x);
        m_nPinnedY = Trunc(scrollY + 0.5 + y);
        m_bPinned = 1;
      }
      x = Trunc(m_nPinnedX - (scrollX - 0.5));
      y = Trunc(m_nPinnedY - (scrollY - 0.5));
    }
  } else if (m_nPin != 0) {
    KeepFirstPlace(m_bPinned, m_nPinnedX, m_nPinnedY, x, y);
  }
  // The countdown and the pin state above still advance for a picture without a surface or with an
  // empty size.
  if (!surface || m_nWidth <= 0 || m_nHeight <= 0) return 0;
  if (!m_bScaled) {
    DDBltFast(target, x, y, m_nWidth, m_nHeight, surface, 0, 0, DDBLT_COLORKEY);
  } else {
    D3DBlt(target, x, y, m_nWidth, m_nHeight, surface, 0, 0, surface->nWidth, surface->nHeight,
           DDBLT_COLORKEY);
  }
  return 0;
}

PictureList::iterator RemovePicture(PictureList::iterator pos) {
  if (pos->m_pSurface) DDRemoveSurface(g_PictSurfs, g_PictDescs, pos->m_pSurface);
  return g_PictureList.erase(pos);
}
