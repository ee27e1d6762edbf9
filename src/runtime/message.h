// A message: a small window of text (or a 16 x 16 icon or mark) shown over
// the play field. The "メッセージ" command opens one and may hold the game
// while it shows, a taken item shows its message near the character, and the
// game wait and the stage-end totals use one. Each message is a cMessage in
// the play scene's message list (g_MessageList, play_displays.h); a text
// message is rendered once into its own surface of Off_Msg and blitted every
// frame at the place its position mode gives. Timed messages count down and
// end by themselves.
//
//   cMessage& m = g_MessageList.emplace_back();
//   m.SetMessage({.nKind = kMessageText, .pText = "HP #C3.", .bExpand = 1, ...});
//   ... every frame: if (m.UpdateMessage(&BackBuffer, held)) RemoveMessage(it);
//
// Position modes: 0 the screen centre; 1..3 above, below and on the centre of
// the followed character (4..6 the same, for the other character a caller
// names); 7 screen blocks; 8 stage blocks. The offsets move every mode.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "media/draw_core.h"

enum eMessageKind : int32_t {
  kMessageText = 1,
  kMessageIcon = 2,   // an object's icon (DrawObjIcon16 of the three icon values)
  kMessageLife = 3,   // the extra-life mark
};

// Timing: 2 counts down, any other value shows until the owner removes it.
constexpr int32_t kMessageTimed = 2;

// What SetMessage takes (zero where not said).
struct MessageArgs {
  int32_t nKind = 0;
  const char* pText = nullptr;  // null: no text (the text kept as it was)
  int32_t nIcon[3] = {};
  int32_t nPosMode = 0;
  int32_t nBlockX = 0, nBlockY = 0;
  int32_t nOffsetX = 0, nOffsetY = 0;
  int32_t bKeepOnScreen = 0;
  int32_t nPin = 0;
  int32_t nTiming = 0;
  int32_t nTime = 0;           // frames
  int32_t bCountHeld = 0;      // a timed message also counts while the game is held
  int32_t nCharaId = 0;        // the character modes 1..6 follow
  int32_t bNoGrow = 0;         // shown at once, without growing in
  int32_t bExpand = 0;         // "#" codes are expanded
  int32_t bRefresh = 0;        // and expanded again every refresh interval
  int32_t nRefreshInterval = 0;
  int32_t bFramed = 0;         // drawn in the message font's frame
  int32_t bReplace = 0, nReplaceId = 0;
  int32_t bKeepSurface = 0;    // no new surface (the caller gives one)
};

class cMessage {
 public:
  int32_t m_nId = 0;                    // running-object identity
  DDSURFACEDATA* m_pSurface = nullptr;  // its entry of Off_Msg (null for icons and marks)
  BmpTableEntry* m_pDesc = nullptr;     // the paired entry of g_MsgDescs
  int32_t m_nKind = 0;
  std::string m_strText;    // as shown (codes expanded)
  std::string m_strSource;  // as given, kept for re-expansion
  int32_t m_nIcon[3] = {};
  int32_t m_bExpand = 0;
  int32_t m_bRefresh = 0;
  int32_t m_nRefreshInterval = 0;
  int32_t m_bFramed = 0;
  int32_t m_nPosMode = 0;
  int32_t m_nBlockX = 0, m_nBlockY = 0;
  int32_t m_nOffsetX = 0, m_nOffsetY = 0;
  int32_t m_nWidth = 0, m_nHeight = 0;  // text extent + 2; 16 x 16 for icons and marks
  int32_t m_bKeepOnScreen = 0;
  int32_t m_nTiming = 0;
  int32_t m_nPin = 0;
  int32_t m_bPinned = 0;
  int32_t m_nPinnedX = 0, m_nPinnedY = 0;
  int32_t m_bReplace = 0, m_nReplaceId = 0;
  int32_t m_nCharaId = 0;
  int32_t m_nTime = 0;
  int32_t m_bCountHeld = 0;
  int32_t m_bGrowIn = 0;
  double m_dGrow = 0;
  int32_t m_nShownX = 0, m_nShownY = 0;  // where it was drawn last

  // Fills the message (a new identity when it has none) and, for a text,
  // measures it and renders it into its surface (a new one unless
  // bKeepSurface).
  void SetMessage(const MessageArgs& args);
  // (Re)creates the surface at entry `index` of Off_Msg, or appends one when
  // the index is not below the list's count. A failure asks the game to
  // close and keeps the pointers as they were.
  bool AllocMessageSurface(int32_t index);
  bool AppendMessageSurface();
  // Draws the text into the surface (nothing without one).
  void RenderMessageText(DDSURFACEDATA* surface);
  // One frame: counts down, refreshes, places and draws. 1 when the message
  // has ended (its surface already given back) and is to be removed.
  int32_t UpdateMessage(DDSURFACEDATA* target, int32_t held);
  // Gives the surface back to Off_Msg (nothing without one).
  void ReleaseSurface();
  // Where the message is drawn this frame (screen dots), by its mode.
  bool Place(int32_t& x, int32_t& y);
};

// Pinning of messages and pictures: the first place shown is kept (pinned
// set) and every later frame shows it again.
void KeepFirstPlace(int32_t& pinned, int32_t& pinnedX, int32_t& pinnedY, int32_t& x, int32_t& y);

// The text's size in the message font, + 2 on both axes (the text is drawn at
// 1, 1).
void MeasureMessageText(const std::string& text, int32_t& width, int32_t& height);

using MessageList = std::list<cMessage>;
// Removes a message from the play scene's list with its surface; returns the
// next position.
MessageList::iterator RemoveMessage(MessageList::iterator pos);
// The message of identity `id` in the list, or the list's end.
MessageList::iterator FindMessage(int32_t id);
