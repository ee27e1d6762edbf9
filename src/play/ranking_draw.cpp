// Drawing a ranking table and the result panel of a finished stage, and the
// number and time texts they show.
#include <algorithm>

#include "common/checked_at.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/font.h"
#include "platform/ddraw.h"
#include "play/play_settings.h"
#include "play/ranking.h"
#include "play/scene_manager.h"
#include "project/globals.h"
#include "project/options.h"
#include "project/system_data.h"
#include "stage/stage_record.h"

namespace {

// Both the height of a text line and the width of one character in dots; the x of a column is a
// count of characters times this.
constexpr int32_t kLine = 16;
constexpr int32_t kMarkSurface = 49;  // the new-record mark: its 16 x 16 cell at (16, 48)
constexpr int32_t kMarkX = 16, kMarkY = 48;
constexpr int32_t kClearTimeTable = 2;
constexpr int32_t kTimeDigits = 8;  // "mm:ss.hh"
constexpr int32_t kMaxValueDigits = 11;
// The five table labels are system texts 5 to 9, in table order, so table 2's label is text 7.
constexpr int32_t kFirstLabelText = 5;
constexpr int32_t kPageHintText = 25;

// While it lives, font 1 draws the letters a..z as letters: names and
// English texts show as typed even where the system data lets letters stand
// for icons.
class LettersAsTyped {
 public:
  // The flag is saved whatever the style, so the destructor can restore it even when nothing was
  // changed.
  LettersAsTyped() : m_bIcon(g_Font[1].m_bIcon) {
    if (g_SystemData.m_bFontStyle != 0) g_Font[1].m_bIcon = 0;
  }
  ~LettersAsTyped() { g_Font[1].m_bIcon = m_bIcon; }
  // Not copyable, so the saved flag is restored exactly once.
  LettersAsTyped(const LettersAsTyped&) = delete;
  LettersAsTyped& operator=(const LettersAsTyped&) = delete;

 private:
  int32_t m_bIcon;
};

const std::string& LabelText(int32_t table) { return CheckedAt(g_SystemData.m_vTexts, kFirstLabelText + table); }

void DrawMark(DDSURFACEDATA* surface, int32_t x, int32_t y) {
  // The source colour key skips the cell's transparent pixels, so the mark lies over the frame and
  // text beneath it.
  DDBltFast(surface, x, y, 16, 16, &g_SurfaceTable[kMarkSurface], kMarkX, kMarkY, DDBLTFAST_SRCCOLORKEY);
}

// The value of table `table` as it is shown.
std::string ValueText(int32_t table, int32_t value) {
  if (table == kClearTimeTable) return FormatTime(value);
  std::string text;
  Format(text, "%d", value);
  return text;
}

}  // namespace

int32_t CountDigits(int32_t value) {
  // The negation is done in unsigned arithmetic so that the lowest int32 keeps its magnitude; -305
  // becomes 305 and gives 3.
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  int32_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

std::string IntToStr(int32_t value, int32_t width, int32_t keepZeros, int32_t plus) {
  const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  std::string digits = std::to_string(magnitude);
  // Zeros pad to `width` (7 at width 3 gives "007"); the sign is added afterwards and is not
  // counted in the width.
  if (int32_t(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
  if (keepZeros == 0)
    for (size_t i = 0; i + 1 < digits.size() && digits[i] == '0'; ++i) digits[i] = ' ';
  if (value < 0) return "-" + digits;
  if (plus != 0) return "+" + digits;
  return digits;
}

std::string FormatTime(int32_t value) {
  std::string text;
  // Minutes are not wrapped at 60: 360000 gives 6000 / 6000 = 60 minutes and 3600 % 60 = 0
  // seconds, so "60:00.00".
  Format(text, "%s:%s.%s", IntToStr(value / 6000, 2, 1, 0).c_str(), IntToStr(value / 100 % 60, 2, 1, 0).c_str(),
         IntToStr(value % 100, 2, 1, 0).c_str());
  return text;
}

int32_t GetCenteredListX(int32_t centre, const std::vector<cCmd>& menu) {
  int32_t longest = 0;
  for (const cCmd& item : menu)
    if (item.m_bEnabled != 0) longest = std::max(longest, SjisStrLen(item.m_strCaption.c_str()));
  // No enabled item, or only empty captions: the list starts at the centre itself.
  if (longest == 0) return centre;
  // Centre 320 and a longest caption of 9 give 320 - 16 * 10 / 2 = 240.
  return centre - kLine * (longest + 1) / 2;
}

void DrawRanking(const cRankingTable& table, DDSURFACEDATA* surface, int32_t x, int32_t y, int32_t k,
                 int32_t highlight) {
  Font& font = g_Font[1];
  font.DrawFrame(surface, x + 1, y + 1, 270, 350);
  if (g_bEnglish.load() == 0) {
    font.DrawTextF(surface, x, y, "ランキング    %s", LabelText(k).c_str());
  } else {
    LettersAsTyped letters;
    font.DrawTextF(surface, x, y, "Ranking     %s", LabelText(k).c_str());
  }

  const int32_t rows = int32_t(table.m_vEntry.size());
  int32_t width = kTimeDigits;
  if (k != kClearTimeTable)
    width = rows > 0 ? std::min(CountDigits(table.m_vEntry[0].m_nScore), kMaxValueDigits) : 1;
  for (int32_t i = 0; i < rows; ++i) {
    const cRankingEntry& row = table.m_vEntry[size_t(i)];
    // A skipped row keeps its line: row i is always on line i + 1 below the title.
    if (row.m_bUsed == 0) continue;
    const int32_t rowY = y + kLine * (i + 1);
    font.DrawTextF(surface, x + 16, rowY, "%d", i + 1);
    {
      LettersAsTyped letters;
      font.DrawTextF(surface, x + 64, rowY, "%s", row.m_strName.c_str());
    }
    if (k == kClearTimeTable) {
      font.DrawTextF(surface, x + 144, rowY, "%s", FormatTime(row.m_nScore).c_str());
    } else {
      const int32_t e = CountDigits(row.m_nScore) - 1;
      // Right-aligns within `width` digits: with width 5, 12345 starts at x + 144 and 7 at x +
      // 208, so both end in the same column.
      font.DrawTextF(surface, x + kLine * (width - e + 8), rowY, "%d", row.m_nScore);
    }
  }

  // The page hint is drawn only when the system data counts two or more flags on for the current
  // play mode; it sits centred on x + 136, one line below the last row.
  if (g_SystemData.CountFlagsOn(g_SceneMgr.m_nPlayMode) >= 2) {
    const std::string& hint = CheckedAt(g_SystemData.m_vTexts, kPageHintText);
    font.DrawTextF(surface, x + 136 - kLine * SjisStrLen(hint.c_str()) / 2, y + kLine * (rows + 1), "%s",
                   hint.c_str());
  }
  // The mark is drawn at the left edge, over the frame, on the highlighted row's line.
  if (highlight >= 0) DrawMark(surface, x, y + kLine * (highlight + 1));
}

void DrawRankingTable(const cRankingData& data, DDSURFACEDATA* surface, int32_t x, int32_t y, int32_t k,
                      int32_t highlight) {
  DrawRanking(CheckedAt(data.m_vTable, k), surface, x, y, k, highlight);
}

void DrawResultPanel(DDSURFACEDATA* surface, int32_t x, int32_t y, const int32_t totals[kRankingTableCount],
                     const int32_t rows[kRankingTableCount]) {
  const cModeFlags& mode = CheckedAt(g_SystemData.m_vRanking, g_SceneMgr.m_nPlayMode);
  bool shown[kRankingTableCount] = {};
  int32_t count = 0, labelWidth = 1, valueWidth = 1;
  for (int32_t i = 0; i < kRankingTableCount; ++i) {
    // A flag missing from either list counts as off.
    const bool stageOn = size_t(i) < g_Stage.vStageFlags.size() && g_Stage.vStageFlags[size_t(i)] != 0;
    const bool modeOn = size_t(i) < mode.m_vFlags.size() && mode.m_vFlags[size_t(i)] != 0;
    // In a free stage the play mode's flags are ignored and the stage's flags alone decide.
    shown[i] = stageOn && (g_bFreeStage.load() != 0 || modeOn);
    if (!shown[i]) continue;
    ++count;
    labelWidth = std::max(labelWidth, SjisStrLen(LabelText(i).c_str()));
    valueWidth = std::max(valueWidth, i == kClearTimeTable ? kTimeDigits : CountDigits(totals[i]));
  }
  // With no total shown, not even the frame is drawn.
  if (count == 0) return;

  Font& font = g_Font[1];
  // Labels 4 characters wide and a time value give 16 * (8 + 4 + 3) = 240 dots wide, with one line
  // per shown total.
  font.DrawFrame(surface, x, y, kLine * (valueWidth + labelWidth + 3), kLine * count);
  int32_t line = 0;
  for (int32_t i = 0; i < kRankingTableCount; ++i) {
    if (!shown[i]) continue;
    // Lines are packed: unlike the ranking table, hidden totals leave no gap.
    const int32_t lineY = y + kLine * line;
    font.DrawTextF(surface, x + 16, lineY, "%s", LabelText(i).c_str());
    // Values are left-aligned, starting one blank character after the widest label.
    font.DrawTextF(surface, x + kLine * (labelWidth + 2), lineY, "%s", ValueText(i, totals[i]).c_str());
    // A total that took a row has its mark on its own line.
    if (rows[i] >= 0) DrawMark(surface, x, lineY);
    ++line;
  }
}
