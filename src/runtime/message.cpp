/*
 * Builds, places and draws the play scene's messages. SetMessage fills a cMessage, measures a text
 * in the message font and renders it into a surface appended to Off_Msg, whose entries stay paired
 * by position with g_MsgDescs; icons and marks get no surface. UpdateMessage runs once per frame:
 * it counts a timed message down, re-expands a refreshing text (re-creating its surface at the
 * same Off_Msg position when the size changes), places the message through Place, pins or clamps
 * that place, then draws it. A message that ends gives its surface back before returning 1, and
 * RemoveMessage then erases it from g_MessageList.
 */
#include "runtime/message.h"

#include <iterator>

#include "common/log.h"
#include "common/main_window.h"
#include "common/numeric.h"
#include "media/blit.h"
#include "media/draw_d3d.h"
#include "media/font.h"
#include "media/surface.h"
#include "platform/gdi.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/chara_search.h"
#include "runtime/message_text.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"

namespace {

constexpr int32_t kMessageFont = 1;
constexpr int32_t kMarkSheet = 49;  // the gauge and mark sheet
// m_dGrow rises by one per frame. Until it reaches 10 only a growing frame is drawn, for framed
// messages: at 5 a 100 x 40 message draws a centred 50 x 20 frame.
constexpr int32_t kGrowFrames = 10;
// rise = (30 - m_nTime) >> 2, applied after the countdown. An icon set with time 30 is drawn 0
// dots up at first, and 5 dots up once m_nTime is 10.
constexpr int32_t kRiseFrames = 30;

Font& MessageFont() { return g_Font[kMessageFont]; }

// The position of a message's entry of Off_Msg, or -1.
int32_t SurfaceIndex(const DDSURFACEDATA* surface) {
  // Compares addresses, so only a pointer to an entry of Off_Msg itself is found. UpdateMessage
  // uses the position to re-create a resized surface in the same place.
  int32_t i = 0;
  for (const DDSURFACEDATA& sd : Off_Msg) {
    if (&sd == surface) return i;
    ++i;
  }
  return -1;
}

// Little video memory left: DirectDraw places the surface in system memory.
int32_t MessageMemory() {
  // With lpDTCon set, no memory query is made.
  if (lpDTCon) return 0;
  int32_t total = 0, free = 0;
  GetVideoMemoryMB(&total, &free);
  // 1 when free video memory is under 20 percent: total 256 and free 40 give 4000 / 256 = 15, so
  // 1. A total of 0 or less gives 0.
  return total > 0 && int64_t(free) * 100 / total < 20 ? 1 : 0;
}

}  // namespace

void KeepFirstPlace(int32_t& pinned, int32_t& pinnedX, int32_t& pinnedY, int32_t& x, int32_t& y) {
  if (!pinned) {
    pinnedX = x;
    pinnedY = y;
    pinned = 1;
  }
  x = pinnedX;
  y = pinnedY;
}

void MeasureMessageText(const std::string& text, int32_t& width, int32_t& height) {
  Font& font = MessageFont();
  int32_t w = 0, h = 0;
  // A fixed-spacing font measures by itself; otherwise the font measures with no device context
  // under lpDTCon, or with a temporary memory DC. If that DC cannot be made, the size stays 0 and
  // the result is 2 x 2.
  if (font.m_nSpacing) {
    font.MeasureTextFixed(text.c_str(), &w, &h);
  } else if (lpDTCon) {
    font.MeasureText(nullptr, text.c_str(), &w, &h);
  } else if (os::HDC dc = os::CreateCompatibleDC(nullptr)) {
    font.MeasureText(dc, text.c_str(), &w, &h);
    os::DeleteDC(dc);
  }
  width = w + 2;
  height = h + 2;
}

void cMessage::SetMessage(const MessageArgs& a) {
  // A message that is set again keeps its identity, so FindMessage still finds it.
  if (m_nId == 0) m_nId = NewObjectId();
  m_nKind = a.nKind;
  // Text and source start equal, so a refresh re-expands from the text as it was given.
  if (a.pText) m_strText = m_strSource = a.pText;
  for (int32_t i = 0; i < 3; ++i) m_nIcon[i] = a.nIcon[i];
  m_nPosMode = a.nPosMode;
  m_nBlockX = a.nBlockX;
  m_nBlockY = a.nBlockY;
  m_nOffsetX = a.nOffsetX;
  m_nOffsetY = a.nOffsetY;
  m_bKeepOnScreen = a.bKeepOnScreen;
  m_nPin = a.nPin;
  // A message that is set again is pinned anew at its next place.
  m_bPinned = 0;
  m_nTiming = a.nTiming;
  m_nTime = a.nTime;
  m_bCountHeld = a.bCountHeld;
  m_nCharaId = a.nCharaId;
  m_bExpand = a.bExpand;
  m_bRefresh = a.bRefresh;
  m_nRefreshInterval = a.nRefreshInterval;
  m_bFramed = a.bFramed;
  m_bReplace = a.bReplace;
  m_nReplaceId = a.nReplaceId;
  // Expansion comes before measuring so that the size fits the shown text.
  if (m_bExpand) ExpandMessageText(m_strText);
  if (m_nKind == kMessageText) {
    MeasureMessageText(m_strText, m_nWidth, m_nHeight);
  } else if (m_nKind == kMessageIcon || m_nKind == kMessageLife) {
    m_nWidth = m_nHeight = 16;
  }
  // Only untimed messages (timing 0) grow in.
  m_bGrowIn = (m_nTiming == 0 && !a.bNoGrow) ? 1 : 0;
  m_dGrow = 0;
  if (m_nKind != kMessageText) {
    m_pSurface = nullptr;
    m_pDesc = nullptr;
    return;
  }
  // With bKeepSurface the current surface is rendered into again. When that surface is null, or
  // appending failed, nothing is drawn.
  if (!a.bKeepSurface) AppendMessageSurface();
  RenderMessageText(m_pSurface);
}

bool cMessage::AllocMessageSurface(int32_t index) {
  const int32_t memory = MessageMemory();
  // A negative index, or one past the last entry, appends; any other index inserts at that
  // position.
  const bool append = index < 0 || size_t(index) >= Off_Msg.size();
  const size_t at = append ? Off_Msg.size() : size_t(index);
  const bool made = append ? DDAddSurfaceWithInfo(Off_Msg, g_MsgDescs, m_nWidth, m_nHeight, 1, memory, 0, 0)
                           : DDInsertSurface(Off_Msg, g_MsgDescs, index, m_nWidth, m_nHeight, 1, memory, 0, 0);
  // In both branches the new entry sits at position `at`, since an append lands at the old count.
  DDSURFACEDATA* surface = &*std::next(Off_Msg.begin(), ptrdiff_t(at));
  if (!made) {
    // The entry that could not be made leaves the lists again.
    DDRemoveSurface(Off_Msg, g_MsgDescs, surface);
    PostFailureClose("メッセージのサーフェスの作成に失敗");
    return false;
  }
  m_pSurface = surface;
  // g_MsgDescs grows in step with Off_Msg, so the same position gives the paired descriptor.
  m_pDesc = &*std::next(g_MsgDescs.begin(), ptrdiff_t(at));
  return true;
}

bool cMessage::AppendMessageSurface() { return AllocMessageSurface(int32_t(Off_Msg.size())); }

void cMessage::RenderMessageText(DDSURFACEDATA* surface) {
  if (!surface) return;
  // The surface is cleared to 0 except under 8 bits per pixel without lpDTCon.
  if (lpDTCon || g_DDBpp != 8) DDClear(surface, 0);
  Font& font = MessageFont();
  // A framed text is laid out inside the rectangle inset by one dot on each side; the +2 of
  // measuring leaves that border.
  if (m_bFramed) {
    font.DrawTextRect(surface, 1, 1, m_nWidth - 2, m_nHeight - 2, m_strText.c_str(), 0);
  } else {
    font.DrawText(surface, 1, 1, m_strText.c_str());
  }
}

void cMessage::ReleaseSurface() {
  if (m_pSurface) DDRemoveSurface(Off_Msg, g_MsgDescs, m_pSurface);
  // The pointers are nulled, so a second call leaves Off_Msg alone.
  m_pSurface = nullptr;
  m_pDesc = nullptr;
}

bool cMessage::Place(int32_t& x, int32_t& y) {
  const int32_t w = m_nWidth, h = m_nHeight;
  if (m_nPosMode >= 1 && m_nPosMode <= 6) {
    cChara* chara = FindCharaById(m_nCharaId);
    // This is the only way Place fails: the followed character is no longer found.
    if (!chara) return false;
    UpdateScreenRect(*chara);
    // The message is centred horizontally on the character.
    x = chara->m_nScreenLeft + chara->m_nWidth / 2 - w / 2 + m_nOffsetX;
    switch (m_nPosMode) {
      case 1:
      case 4: y = chara->m_nScreenTop - h + m_nOffsetY; break;
      case 2:
      case 5: y = chara->m_nScreenBottom + 1 + m_nOffsetY; break;
      default: y = chara->m_nScreenTop + chara->m_nHeight / 2 - h / 2 + m_nOffsetY; break;
    }
    return true;
  }
  switch (m_nPosMode) {
    case 0:
      // The screen centre is 320, 240: a 100 x 20 message with no offset is placed at 270, 230.
      x = m_nOffsetX - w / 2 + 320;
      y = m_nOffsetY - h / 2 + 240;
      break;
    case 7:
      x = m_nBlockX * 32 + m_nOffsetX;
      y = m_nBlockY * 32 + m_nOffsetY;
      break;
    case 8:
      // Stage blocks counted from g_nBlockOrigin, minus the scroll: origin 0, block 3 and scroll
      // 40.0 give 96 - 40 = 56.
      x = DoubleToInt32((int64_t(g_nBlockOriginX) + m_nBlockX) * 32.0 + m_nOffsetX - g_ObjAxisX.dScroll);
      y = DoubleToInt32((int64_t(g_nBlockOriginY) + m_nBlockY) * 32.0 + m_nOffsetY - g_ObjAxisY.dScroll);
      break;
    // Other modes keep the x and y passed in, which UpdateMessage sets to the last shown place.
    default: break;
  }
  return true;
}

int32_t cMessage::UpdateMessage(DDSURFACEDATA* target, int32_t held) {
  if (m_nTiming == kMessageTimed) {
    // While held, only a bCountHeld message counts. Time 30 is drawn for 30 frames and ends on the
    // 31st update.
    if (!held || m_bCountHeld) --m_nTime;
    if (m_nTime < 0) {
      ReleaseSurface();
      return 1;
    }
  }
  // The refresh runs when the stage frame count is a multiple of the interval.
  if (m_bRefresh && m_nRefreshInterval > 0 && g_nStageFrames % m_nRefreshInterval == 0 &&
      m_nKind == kMessageText && m_bExpand) {
    std::string copy = m_strSource;
    ExpandMessageText(copy);
    if (copy != m_strText) {
      m_strText = copy;
      int32_t w = 0, h = 0;
      MeasureMessageText(m_strText, w, h);
      if (w == m_nWidth && h == m_nHeight) {
        RenderMessageText(m_pSurface);
      } else {
        m_nWidth = w;
        m_nHeight = h;
        const int32_t index = SurfaceIndex(m_pSurface);
        // The surface is re-created only when it is found in Off_Msg, and then at the same
        // position.
        if (index >= 0) {
          ReleaseSurface();
          if (AllocMessageSurface(index)) RenderMessageText(m_pSurface);
        }
      }
    }
  }
  int32_t x = m_nShownX, y = m_nShownY;
  if (!Place(x, y)) {
    // A text whose character is gone ends; an icon or mark stays where it was last shown.
    if (m_nKind == kMessageText) {
      ReleaseSurface();
      return 1;
    }
    x = m_nShownX;
    y = m_nShownY;
  } else {
    const int32_t scrollX = DoubleToInt32(g_ObjAxisX.dScroll), scrollY = DoubleToInt32(g_ObjAxisY.dScroll);
    // With pin 0, modes 0 and 7 turn their first place into a stage place. A first x of 270 at
    // scroll 100 is kept as 370, so at scroll 150 it is shown at 220.
    if (m_nPosMode == 0 || m_nPosMode == 7) {
      if (m_nPin == 0) {
        // Unpinned, a message of the screen stays at its place of the stage.
        if (!m_bPinned) {
          m_nPinnedX = x + scrollX;
          m_nPinnedY = y + scrollY;
          m_bPinned = 1;
        }
        x = m_nPinnedX - scrollX;
        y = m_nPinnedY - scrollY;
      }
    } else if (m_nPin == 1) {
      // The following modes with pin 1 stay at their first place.
      KeepFirstPlace(m_bPinned, m_nPinnedX, m_nPinnedY, x, y);
    }
  }
  // The place is pulled back inside a 640 x 480 screen whose top 20 rows are kept free.
  if (m_bKeepOnScreen) {
    if (x < 0) x = 0;
    if (x + m_nWidth > 638) x = 640 - m_nWidth;
    if (y < 20) y = 20;
    if (y + m_nHeight > 478) y = 480 - m_nHeight;
  }
  m_nShownX = x;
  m_nShownY = y;

  const int32_t rise = (kRiseFrames - m_nTime) >> 2;
  switch (m_nKind) {
    case kMessageText: {
      if (!m_pSurface) break;
      // A lost surface is rendered again before the blit.
      if (m_pSurface->bLost) {
        RenderMessageText(m_pSurface);
        m_pSurface->bLost = 0;
      }
      if (m_strText.empty()) break;
      if (m_bGrowIn) {
        m_dGrow += 1;
        if (m_dGrow < kGrowFrames) {
          if (m_bFramed) {
            const double t = m_dGrow * 0.1;
            const int32_t w = DoubleToInt32(m_nWidth * t), h = DoubleToInt32(m_nHeight * t);
            MessageFont().DrawFrame(target, x + m_nWidth / 2 - w / 2, y + m_nHeight / 2 - h / 2, w, h);
          }
          break;
        }
      }
      DDBltFast(target, x, y, m_nWidth, m_nHeight, m_pSurface, 0, 0, DDBLT_COLORKEY);
      break;
    }
    case kMessageIcon: DrawObjIcon16(target, x, y - rise, m_nIcon[0], m_nIcon[1], m_nIcon[2]); break;
    case kMessageLife:
      // The extra-life mark is the 16 x 16 cell at 0, 48 of the mark sheet.
      DDBltFast(target, x, y - rise, 16, 16, &g_SurfaceTable[kMarkSheet], 0, 48, DDBLT_COLORKEY);
      break;
    default: break;
  }
  return 0;
}

MessageList::iterator RemoveMessage(MessageList::iterator pos) {
  // The surface is given back first, so no entry of Off_Msg outlives its message.
  pos->ReleaseSurface();
  return g_MessageList.erase(pos);
}

MessageList::iterator FindMessage(int32_t id) {
  // A linear walk; the first message with the identity is returned.
  for (auto it = g_MessageList.begin(); it != g_MessageList.end(); ++it)
    if (it->m_nId == id) return it;
  return g_MessageList.end();
}
