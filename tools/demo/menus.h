// What the demo project shows of the menus: every title item, save slots,
// the lives and stage values on the world map, a world map whose second
// stage opens once the first is cleared, one challenge stage, the ranking
// panels; and the icon sheet and node pictures the menu scenes draw from.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "bitmaps.h"
#include "project/system_data.h"
#include "project/world_map.h"

namespace demo {

// Node pictures (bmp\WorldEvent.bmp): one row of 32 dots per picture row,
// the stage as it waits in column 0 and cleared in column 32. Row 0 the
// first stage, row 1 the second, row 2 the closed gate before the second.
inline Canvas MapNodePicture() {
  Canvas c(64, 96);
  const uint8_t colours[] = {kRed, kOrange};
  for (int row = 0; row < 2; ++row) {
    for (int cleared = 0; cleared < 2; ++cleared) {
      const int x = cleared * 32 + 16, y = row * 32 + 16;
      c.Disc(x, y, 11, kInk);
      c.Disc(x, y, 10, cleared ? uint8_t(kYellow) : colours[row]);
      c.Text(x - 2, y - 3, cleared ? "!" : row == 0 ? "1" : "2", kInk);
    }
  }
  for (int x = 0; x < 64; x += 32) {  // the gate, in both columns: it has no stage of its own
    c.Bevel(x + 4, 68, 24, 24, kDarkBrown, kBrown, kInk);
    c.Fill(x + 14, 74, 4, 12, kInk);
  }
  return c;
}

// The title menu's captions, in katakana as the screens they open name
// themselves: the challenge list and the options are headed by captions 2
// and 5, and the list names its stages "チャレンジ1" and on.
inline const std::vector<std::string>& TitleCaptions() {
  static const std::vector<std::string> kCaptions = {"スタート", "コンティニュー", "チャレンジ",  "フリー",
                                                     "リプレイ", "オプション",     "シュウリョウ"};
  return kCaptions;
}

// The picture menu of the title (bmp\GameMode.bmp): item k is the strip of
// 32 dots at y 32 k, its caption drawn in katakana of 16 dots. The widest
// caption, 7 characters, keeps 12 dots of the box on either side.
inline Canvas TitleMenuPicture() {
  Canvas c(136, 32 * 7, kDarkBlue);
  for (size_t k = 0; k < TitleCaptions().size(); ++k)
    c.ShadowText(12, 32 * int(k) + 9, TitleCaptions()[k], kWhite, kInk, 2);
  return c;
}

// The menu cells of the icon sheet (bmp\Accessory.bmp), drawn over what the
// play scene keeps there: the 32 x 32 menu cursor at (0, 0), the 16 x 16 list
// cursor at (64, 0) and the chosen-row mark at (80, 0), the 32 x 32 cleared
// mark at (96, 0), and the map cursor facing down (0, 64),
// up (64, 64), left (64, 96) and right (0, 96), each with its second frame
// 32 dots to the right. The world map's life icon is the cell at (0, 48),
// which the play scene's messages show as their mark.
inline void DrawMenuIcons(Canvas& c) {
  for (int i = 0; i < 10; ++i) {  // the menu cursor: a right arrow
    c.Fill(8, 6 + i, 2 + 2 * i, 1, kYellow);
    c.Fill(8, 25 - i, 2 + 2 * i, 1, kYellow);
  }
  // The list cursor and the chosen-row mark stand in the column left of a
  // list's text, which starts right after their 16 dots: each keeps to the
  // left ten dots of its cell, so that a gap stays before the text.
  c.Fill(64, 0, 32, 16, kClear);
  for (int i = 0; i < 5; ++i) {  // the list cursor: a right arrow
    c.Fill(65, 3 + i, 2 + 2 * i, 1, kYellow);
    c.Fill(65, 12 - i, 2 + 2 * i, 1, kYellow);
  }
  c.Disc(86, 8, 4, kGreen);  // the chosen-row mark
  c.Disc(112, 16, 12, kInk);  // the cleared mark
  c.Disc(112, 16, 11, kYellow);
  c.Text(106, 12, "OK", kInk);
  const int faces[4][2] = {{0, 64}, {64, 64}, {64, 96}, {0, 96}};
  for (int f = 0; f < 4; ++f)
    for (int frame = 0; frame < 2; ++frame) DrawFigure(c, faces[f][0] + 32 * frame, faces[f][1], kBlue, frame);
}

// Over the base project and the play scene's additions: the menus' settings
// in the system data and the world map, and their pictures, appended to
// `pictures` (written after the base ones) or drawn into those there.
inline void FillMenus(cSystemData& sys, cWorldMapData& map, std::vector<std::pair<std::string, Canvas>>& pictures) {
  bool icons = false;
  for (auto& [path, canvas] : pictures)
    if (path == "bmp\\Accessory.bmp" && canvas.Width() >= 128 && canvas.Height() >= 128) {
      DrawMenuIcons(canvas);
      icons = true;
    }
  if (!icons) {
    Canvas sheet(128, 128);
    DrawMenuIcons(sheet);
    pictures.emplace_back("bmp\\Accessory.bmp", sheet);
  }
  pictures.emplace_back("bmp\\WorldEvent.bmp", MapNodePicture());
  pictures.emplace_back("bmp\\GameMode.bmp", TitleMenuPicture());

  for (size_t k = 0; k < sys.m_vTitleMenu.size() && k < TitleCaptions().size(); ++k) {
    sys.m_vTitleMenu[k].m_bEnabled = 1;
    sys.m_vTitleMenu[k].m_strCaption = TitleCaptions()[k];
  }
  sys.m_vOptionMenu.at(0).m_strCaption = "いろ";  // the colour table of the 256-colour mode
  sys.m_bTitlePicture = 1;  // the items from the picture menu
  sys.m_bSaveSlots = 1;
  sys.m_bShowLives = 1;
  sys.m_vEndlessLives.at(0) = 0;  // a story counts its lives (five at the start)
  sys.m_bShowStageValue = 1;
  sys.m_bShowTotalScore = 1;
  sys.m_nSlotCount = 1;  // data\stg4\c01-1.stg4
  // The challenge list names stage n by this text and n, as the stage names
  // itself ("チャレンジ1").
  sys.m_vTexts.at(0) = "チャレンジ";
  // The map menu's box is as wide as the cursor column and its longest
  // caption: a blank after the longest one keeps its last letter off the
  // box's right edge.
  sys.m_vMapMenu.at(1).m_strCaption = "オートセーブ　";
  // The total under the map menu and the best score under a stage's name on
  // the world map each stand in a box exactly as wide as their text, 16 dots
  // a character, the number last: a digit is drawn 2 dots into its 16 and is
  // about half as wide, so the number ends some 5 dots inside the box's
  // right edge. The caption in half-width corner brackets begins about as
  // far inside the left edge (the bracket's 4 dots), so that the line stands
  // in the middle of its box; a blank there would leave 16 dots more on the
  // left, and a full-width letter first would all but touch the edge.
  sys.m_vTexts.at(2) = "｢スコア｣";
  sys.m_vTexts.at(4) = "｢トータルスコア｣";
  for (int mode = 0; mode < 3; ++mode) sys.m_vRanking[size_t(mode)].m_bOn = 1;

  // The nodes of the base map: stage 1 at (9, 7), stage 2 at (19, 7).
  cWorldNodeEntry& first = map.m_vNode.at(0).m_vEntry.at(0);
  first.m_nValue2 = 0;  // picture row
  first.m_nValue3 = 1;  // stage id
  first.m_nValue4 = 0;  // not passable: it must be played
  first.m_nValue5 = 1;  // may be played again
  first.m_nValue6 = 0;  // after its clear: back to the map
  cWorldNodeEntry second = map.m_vNode.at(1).m_vEntry.at(0);
  second.m_nValue2 = 1;
  second.m_nValue3 = 2;
  second.m_nValue4 = 1;  // passable: the cursor on it shows its name, and decide asks for it
  second.m_nValue5 = 1;
  second.m_nValue6 = 0;
  second.m_nSwitch = 1;  // needs stage 1 cleared
  cWorldNodeEntry gate;  // until then a wall
  gate.m_nType = kEntryWall;
  gate.m_nValue2 = 2;
  map.m_vNode.at(1).m_vEntry = {second, gate};
  // The world map shows a stage's name in a box exactly as wide as its text:
  // a blank at either end keeps the name off the box's sides.
  for (cWorldNode& node : map.m_vNode)
    for (cWorldNodeEntry& entry : node.m_vEntry)
      if (entry.m_nType == 0 && !entry.m_strText.empty()) entry.m_strText = "　" + entry.m_strText + "　";
}

}  // namespace demo
