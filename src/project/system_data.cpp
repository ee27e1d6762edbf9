/*
 * Defines the system data record and its sub-records: status items, per-mode flags and System.ini
 * entries. It also holds the text-list helpers that measure and draw g_SystemData's texts. Load
 * reads the registered fields through cSaveData, then each list in a fixed order, and stops
 * reading lists once the file is marked damaged. It then runs Upgrade for older files, Validate to
 * bound the values, and CheckListLengths, which marks the file damaged when a list is too short.
 * Save calls Validate and then writes the lists in the order Load reads them. LoadSystemData
 * copies into g_SystemData only after a load succeeds.
 */
#include "project/system_data.h"

#include <algorithm>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "project/globals.h"
#include "project/system_data_lists.h"
#include "stage/flow_project.h"

namespace {

// A body of cModeFlags also holds its flag count.
constexpr size_t kMinModeFlagsBytes = kMinBodyBytes + 4;

// Makes a list `n` long: padded with `pad`, or cut.
template <class T>
void MakeLength(std::vector<T>& list, size_t n, const T& pad = T()) {
  // New entries take `pad` and entries past `n` are dropped: a list of 3 made 5 long gets two pads
  // at the end.
  list.resize(n, pad);
}

// Inserts within a list of fixed length: the entries from `position` on move
// one place towards the end, the last one is lost, and the value is written
// at `position`.
template <class T>
void InsertFixed(std::vector<T>& list, size_t position, const T& value) {
  // A position at or past the end changes nothing, and the length stays the same.
  if (position >= list.size()) return;
  // This walks back from the end so each entry is copied before it is overwritten: {a,b,c,d} with
  // x at 1 becomes {a,x,b,c}.
  for (size_t i = list.size() - 1; i > position; --i) list[i] = list[i - 1];
  list[position] = value;
}

}  // namespace

// ---- the sub-records ----

cStatusItem::cStatusItem(int32_t show, int32_t icon, int32_t digits, std::string label)
    : m_bShow(show), m_bIcon(icon), m_strLabel(std::move(label)), m_nDigits(digits) {
  Register(g_DataVersion);
}

// The push order is the stored layout. A file older than 204 has no item parameter, and one older
// than 587 has no limit or percent flag.
void cStatusItem::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_bShow);
  PushInt32Field(this, &m_bIcon);
  PushStringField(this, &m_strLabel);
  PushInt32Field(this, &m_nDigits);
  if (version >= 204) PushInt32Field(this, &m_nItemParam);
  if (version >= 587) {
    PushInt32Field(this, &m_nLimit);
    PushInt32Field(this, &m_bPercent);
  }
}

void cStatusItem::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Older files store no parameter, so it is set to 1 rather than left at its cleared value.
  if (file->Version() < 204) m_nItemParam = 1;
}

// Only the on switch is a registered field. The flag list follows the fields and is read and
// written by Load and Save.
void cModeFlags::RegisterFields(int32_t version) { PushInt32Field(this, &m_bOn); }

void cModeFlags::Load(cDataFile* file) {
  cSaveData::Load(file);
  // The flag count and flags follow the fields, and they are read only while the file is not
  // damaged.
  if (!file->Damaged()) LoadValueVector(m_vFlags, file, "flag count");
}

void cModeFlags::Save(cDataFile* file) {
  cSaveData::Save(file);
  // Writes in the same order Load reads: the fields, then the flag list.
  SaveValueVector(m_vFlags, file);
}

cIniEntry::cIniEntry(int32_t kind, std::string key, int32_t value, std::string text)
    : m_nValueKind(kind), m_strKey(std::move(key)), m_nDefault(value), m_strDefault(std::move(text)) {
  Register(g_DataVersion);
}

void cIniEntry::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nValueKind);
  PushStringField(this, &m_strKey);
  PushInt32Field(this, &m_nDefault);
  PushStringField(this, &m_strDefault);
}

// ---- cSystemData ----

cSystemData::cSystemData() {
  // Each new record starts with the factory defaults. A later Load overwrites only what the file
  // stores.
  Register(g_DataVersion);
  SetDefault();
}

// The push order is the file's layout and each gate names the version that added the field. The
// order is not the version order: the font index (205) comes before the font parameter (170), and
// the depths (670) come last.
void cSystemData::RegisterFields(int32_t version) {
  PushStringField(this, &m_strTitle);
  if (version >= 185) PushInt32Field(this, &m_bExtend);
  PushInt32Field(this, &m_nExtendScore);
  PushInt32Field(this, &m_bPauseBackOnly);
  PushInt32Field(this, &m_bFontStyle);
  if (version >= 205) PushInt32Field(this, &m_nFontIndex);
  if (version >= 170) PushInt32Field(this, &m_nFontParam);
  if (version >= 113) PushInt32Field(this, &m_bStageRecordSwitch);
  if (version >= 184) PushInt32Field(this, &m_bReplay);
  if (version >= 157) PushInt32Field(this, &m_bTitlePicture);
  if (version >= 821) PushInt32Field(this, &m_bSaveSlots);
  PushInt32Field(this, &m_bLivesCarryOver);
  if (version >= 191) {
    PushInt32Field(this, &m_bContinueChoice);
    PushInt32Field(this, &m_bShowLives);
  }
  PushInt32Field(this, &m_nSlotCount);
  PushInt32Field(this, &m_bChallengeAllOpen);
  if (version >= 167) {
    PushInt32Field(this, &m_bShowStageValue);
    PushInt32Field(this, &m_bShowTotalScore);
  }
  if (version >= 188) PushInt32Field(this, &m_bRestoreA);
  if (version >= 224) PushInt32Field(this, &m_bStoryRetry);
  if (version >= 167) {
    PushInt32Field(this, &m_bChallengeBestScore);
    PushInt32Field(this, &m_bChallengeTotalScore);
  }
  if (version >= 188) PushInt32Field(this, &m_bRestoreB);
  if (version >= 224) PushInt32Field(this, &m_bChallengeRetry);
  if (version >= 188) PushInt32Field(this, &m_bRestoreC);
  if (version >= 192) PushInt32Field(this, &m_bRestoreD);
  if (version >= 187) {
    PushInt32Field(this, &m_nColorMode);
    PushInt8Field(this, &m_byTransR);
    PushInt8Field(this, &m_byTransG);
    PushInt8Field(this, &m_byTransB);
  }
  if (version >= 214) PushInt32Field(this, &m_bRule214);
  // Versions 221 to 259 stored one more word here, which nothing reads.
  if (version >= 221 && version <= 259) PushInt32Field(this, nullptr);
  if (version >= 261) PushInt32Field(this, &m_bRule261);
  if (version >= 272) PushInt32Field(this, &m_bRule272);
  if (version >= 287) PushInt32Field(this, &m_bRule287);
  if (version >= 515) PushInt32Field(this, &m_nHiliteSpeed);
  if (version >= 289) PushInt32Field(this, &m_bRule289);
  if (version >= 757) PushInt32Field(this, &m_bStoryToMap);
  if (version >= 525) PushInt32Field(this, &m_bRule525);
  if (version >= 555) PushInt32Field(this, &m_bRule555);
  if (version >= 637) PushInt32Field(this, &m_bRule637);
  if (version >= 669) PushInt32Field(this, &m_bRule669);
  if (version >= 677) PushInt32Field(this, &m_bRule677);
  if (version >= 695) PushInt32Field(this, &m_bRule695);
  if (version >= 696) PushInt32Field(this, &m_bRule696);
  if (version >= 697) PushInt32Field(this, &m_bRule697);
  if (version >= 721) PushInt32Field(this, &m_bRule721);
  if (version >= 728) PushInt32Field(this, &m_bRule728);
  if (version >= 733) PushInt32Field(this, &m_bRule733);
  if (version >= 744) PushInt32Field(this, &m_bRule744);
  if (version >= 749) PushInt32Field(this, &m_bRule749);
  if (version >= 752) PushInt32Field(this, &m_bRule752);
  if (version >= 763) {
    PushInt32Field(this, &m_bRule763A);
    PushInt32Field(this, &m_bRule763B);
  }
  if (version >= 768) PushInt32Field(this, &m_bRule768);
  if (version >= 773) PushInt32Field(this, &m_bRule773);
  if (version >= 781) PushInt32Field(this, &m_bRule781);
  if (version >= 782) PushInt32Field(this, &m_bRule782);
  if (version >= 783) PushInt32Field(this, &m_bRule783);
  if (version >= 793) PushInt32Field(this, &m_bRule793);
  if (version >= 805) PushInt32Field(this, &m_bRule805);
  if (version >= 808) PushInt32Field(this, &m_bRule808);
  if (version >= 818) {
    PushInt32Field(this, &m_bRule818A);
    PushInt32Field(this, &m_bRule818B);
  }
  if (version >= 819) PushInt32Field(this, &m_bRule819);
  if (version >= 822) PushInt32Field(this, &m_bRule822);
  if (version >= 827) PushInt32Field(this, &m_bRule827);
  if (version >= 831) PushInt32Field(this, &m_bRule831);
  if (version >= 833) PushInt32Field(this, &m_bRule833);
  if (version >= 670) {
    PushInt32Field(this, &m_nDepthD3D);
    PushInt32Field(this, &m_nDepthDD);
  }
}

void cSystemData::SetDefault() {
  Clear();
  m_nExtendScore = 100;
  m_bPauseBackOnly = 1;
  m_nFontIndex = kDefaultFontIndex;
  m_bReplay = 1;
  m_bTitlePicture = 1;
  m_bSaveSlots = 1;
  m_bLivesCarryOver = 1;
  m_bContinueChoice = 1;
  m_bShowLives = 1;
  m_nSlotCount = 40;
  m_bChallengeAllOpen = 1;
  m_bShowStageValue = 1;
  m_bShowTotalScore = 1;
  m_bRestoreA = 1;
  m_bStoryRetry = 1;
  m_bChallengeBestScore = 1;
  m_bChallengeTotalScore = 1;
  m_bRestoreB = 1;
  m_bChallengeRetry = 1;
  m_bRestoreC = 1;
  m_nHiliteSpeed = 16;
  m_bStoryToMap = 1;
  m_nDepthDD = 2;

  // Carry-over flags are all on except entries 9 and 18.
  m_vCarryOver.assign(kCarryOverCount, 1);
  m_vCarryOver[9] = 0;
  m_vCarryOver[18] = 0;
  m_vResetAfterMiss.assign(kCarryOverCount, 0);
  m_vStatusItems = {cStatusItem(1, 1, 4, "スコア"), cStatusItem(1, 1, 3, "スコア"), cStatusItem(1, 1, 0, "HP"),
                    cStatusItem(1, 1, 0, "SP"), cStatusItem(1, 1, 2, "人")};
  m_vLives = {5, 5, 5, 99};
  m_vEndlessLives = {1, 1, 1, 1};
  const std::vector<uint8_t> on(kRankingFlagCount, 1), off(kRankingFlagCount, 0);
  // The first three play modes take part in the ranking with every flag on, and the fourth is off.
  m_vRanking = {cModeFlags(1, on), cModeFlags(1, on), cModeFlags(1, on), cModeFlags(0, off)};
  // Texts are addressed by position. Upgrade inserts at indices 8, 9, 12, 22 and 23 of this list,
  // so the order must stay as it is.
  m_vTexts = {"ワールド",
              "ステージ",
              "スコア",
              "ハイスコア",
              "トータルスコア",
              "スコア",
              "残り時間",
              "クリア時間",
              "残りHP",
              "残りSP",
              "ステージに挑む",
              "やっぱりやめる",
              "セーブする",
              "やっぱりやめる",
              "オートセーブＯＮ",
              "オートセーブＯＦＦ",
              "保存先が不明です！一度は「セーブ」して下さい！",
              "タイトルへ戻る",
              "やっぱりやめる",
              "しゅうりょう",
              "つづける",
              "リトライ",
              "",
              "リトライ",
              "マップへ戻る",
              "Vキーでジャンルの切り替え",
              "スペースキーでタイトルへ戻る",
              "スペースキーで終了",
              "F3キーでランキングへ登録"};
  m_vSystemSounds.assign(kSystemSoundCount, std::string());
  m_vSceneBgm.assign(kSceneBgmCount, 0);
  m_vSceneBgmKeep.assign(kSceneBgmCount, 1);
  m_vTitleMenu = {cCmd(1, "はじめから"), cCmd(1, "つづきから"), cCmd(1, "チャレンジ"), cCmd(1, "フリー"),
                  cCmd(1, "リプレイ"),   cCmd(1, "オプション"), cCmd(1, "しゅうりょう")};
  m_vMapMenu = {cCmd(1, "セーブ"), cCmd(1, "オートセーブ"), cCmd(1, "もどる"), cCmd(1, "タイトルへ")};
  m_vOptionMenu = {cCmd(1, ""),           cCmd(1, "BGM"),              cCmd(1, "SE"),
                   cCmd(1, "ランキング登録"), cCmd(1, "ランキング登録名"), cCmd(1, "もどる")};
  m_vRankModeNames = {"手動登録（登録名入力）", "手動登録（登録名固定）", "自動登録（登録名入力）",
                      "自動登録（登録名固定）"};
  // These ten entries are indexed by position too: Upgrade inserts at 0, 4 and 5 and replaces
  // entry 9.
  m_vIniKeys = {cIniEntry(0, "Direct3D", 2),      cIniEntry(0, "WindowMode", 0),
                cIniEntry(0, "Bpp", 0),           cIniEntry(0, "VSync", 2),
                cIniEntry(0, "D3D_FontCache", 0), cIniEntry(0, "DD_FontCache", 1),
                cIniEntry(0, "DD_VideoStretch", 0), cIniEntry(0, "ShowFps", 1),
                cIniEntry(1, "FreeStage", 0, ""), cIniEntry(0, "English", 0)};
}

void cSystemData::Load(cDataFile* file) {
  // The version is taken first because it decides which lists below are present and whether
  // Upgrade runs.
  const int32_t version = file->Version();
  cSaveData::Load(file);
  // Lists that a version does not store keep what they hold.
  if (!file->Damaged()) LoadValueVector(m_vCarryOver, file, "carry-over count");
  if (version >= 501 && !file->Damaged()) LoadValueVector(m_vResetAfterMiss, file, "reset count");
  if (!file->Damaged()) LoadRecordVector(m_vStatusItems, file, kMinBodyBytes, "status item count");
  if (!file->Damaged()) LoadValueVector(m_vLives, file, "lives count");
  if (version >= 191 && !file->Damaged()) LoadValueVector(m_vEndlessLives, file, "endless lives count");
  // Each ranking record must hold at least a body plus its four-byte flag count.
  if (version >= 186 && !file->Damaged()) LoadRecordVector(m_vRanking, file, kMinModeFlagsBytes, "ranking count");
  if (!file->Damaged()) LoadTextVector(m_vTexts, file, "text count");
  if (!file->Damaged()) LoadTextVector(m_vSystemSounds, file, "sound count");
  if (!file->Damaged()) LoadValueVector(m_vSceneBgm, file, "scene music count");
  if (version >= 202 && !file->Damaged()) LoadValueVector(m_vSceneBgmKeep, file, "scene music flag count");
  if (!file->Damaged()) LoadRecordVector(m_vTitleMenu, file, kMinBodyBytes, "title menu count");
  if (!file->Damaged()) LoadRecordVector(m_vMapMenu, file, kMinBodyBytes, "map menu count");
  if (!file->Damaged()) LoadRecordVector(m_vOptionMenu, file, kMinBodyBytes, "option menu count");
  if (version >= 674 && !file->Damaged()) LoadTextVector(m_vRankModeNames, file, "ranking mode count");
  if (!file->Damaged()) LoadRecordVector(m_vIniKeys, file, kMinBodyBytes, "key count");
  // A file of the current version skips Upgrade and goes straight to Validate.
  if (version < g_DataVersion) Upgrade(version);
  Validate();
  // Lengths are checked after Upgrade has padded what older files lack. A list still too short
  // marks the file damaged.
  if (!file->Damaged()) CheckListLengths(file);
}

// The branches run in ascending version order, so inserts for older versions happen before later
// inserts shift them. For a version 150 file, the 1 inserted at 16 moves to 17 after the insert at
// 14, and to 18 after the insert at 9.
void cSystemData::Upgrade(int32_t version) {
  if (version < 113) m_bStageRecordSwitch = 0;
  if (version < 157) m_bTitlePicture = 0;
  if (version < 167) m_bShowStageValue = m_bShowTotalScore = m_bChallengeBestScore = m_bChallengeTotalScore = 1;
  if (version < 168) {
    MakeLength(m_vCarryOver, kCarryOverCount);
    InsertFixed(m_vCarryOver, 16, uint8_t(1));
  }
  if (version < 169) {
    MakeLength(m_vMapMenu, kMapMenuCount);
    InsertFixed(m_vMapMenu, 1, cCmd(1, "オートセーブ"));
    MakeLength(m_vTexts, kSystemTextCount);
    // Inserted at 12 in reverse order, these end as ON, OFF and the message at 12..14. The texts
    // inserted at 8 and 9 for files older than 181 then move them to 14..16, where the defaults
    // have them.
    InsertFixed(m_vTexts, 12, std::string("保存先が不明です！一度は「セーブ」して下さい！"));
    InsertFixed(m_vTexts, 12, std::string("オートセーブＯＦＦ"));
    InsertFixed(m_vTexts, 12, std::string("オートセーブＯＮ"));
  }
  if (version < 170) m_nFontParam = 0;
  if (version < 181) {
    for (cModeFlags& mode : m_vRanking) {
      MakeLength(mode.m_vFlags, kRankingFlagCount);
      // The list is padded first so that indices 3 and 4 exist before they are cleared.
      mode.m_vFlags[3] = mode.m_vFlags[4] = 0;
    }
    MakeLength(m_vTexts, kSystemTextCount);
    // HP goes in at 8 and then SP at 9, which puts SP just after HP.
    InsertFixed(m_vTexts, 8, std::string("残りHP"));
    InsertFixed(m_vTexts, 9, std::string("残りSP"));
  }
  if (version < 184) m_bReplay = 1;
  if (version < 185) m_bExtend = 1;
  if (version < 187) {
    m_nColorMode = 0;
    m_byTransR = 0;
    m_byTransG = 177;
    m_byTransB = 0;
  }
  if (version < 188) m_bRestoreA = m_bRestoreB = m_bRestoreC = 1;
  if (version < 191) {
    m_vEndlessLives = {0, 0, 0, 1};
    m_bContinueChoice = 0;
    m_bShowLives = 0;
  }
  if (version < 192) m_bRestoreD = 1;
  if (version < 193) {
    MakeLength(m_vTexts, kSystemTextCount);
    InsertFixed(m_vTexts, 22, std::string("リトライ"));
    InsertFixed(m_vTexts, 23, std::string("マップへ戻る"));
  }
  if (version < 201) {
    MakeLength(m_vCarryOver, kCarryOverCount);
    InsertFixed(m_vCarryOver, 14, uint8_t(0));
  }
  if (version < 202) m_vSceneBgmKeep.assign(kSceneBgmCount, 1);
  if (version < 205) m_nFontIndex = kDefaultFontIndex;
  if (version < 210) {
    MakeLength(m_vCarryOver, kCarryOverCount);
    InsertFixed(m_vCarryOver, 9, uint8_t(0));
  }
  if (version < 214) m_bRule214 = 1;
  if (version < 224) m_bStoryRetry = m_bChallengeRetry = 0;
  if (version < 261) m_bRule261 = 1;
  if (version < 272) m_bRule272 = 0;
  if (version < 286) {
    MakeLength(m_vIniKeys, kIniKeyCount);
    InsertFixed(m_vIniKeys, 0, cIniEntry(0, "Direct3D", 1));
    // Index 3 is read after the insert at 0, so it is the entry that was at 2. Its value is capped
    // at 2.
    if (m_vIniKeys[3].m_nDefault >= 3) m_vIniKeys[3].m_nDefault = 2;
  }
  if (version < 287) m_bRule287 = 0;
  // For these files rule 289 follows the colour mode: 1 in mode 0, else 0.
  if (version < 289) m_bRule289 = m_nColorMode == 0 ? 1 : 0;
  if (version < 501) m_vResetAfterMiss.assign(kCarryOverCount, 0);
  if (version < 515) m_nHiliteSpeed = 16;
  if (version < 525) m_bRule525 = 1;
  if (version < 555) m_bRule555 = 1;
  if (version < 567) {
    MakeLength(m_vIniKeys, kIniKeyCount);
    InsertFixed(m_vIniKeys, 4, cIniEntry(0, "DD_VideoStretch", 0));
  }
  if (version < 568) {
    MakeLength(m_vIniKeys, kIniKeyCount);
    // For a file older than 567, DD_VideoStretch first goes to 4. These two inserts then push it
    // to 6, where the defaults have it.
    InsertFixed(m_vIniKeys, 4, cIniEntry(0, "D3D_FontCache", 0));
    InsertFixed(m_vIniKeys, 5, cIniEntry(0, "DD_FontCache", 1));
  }
  if (version < 587) {
    MakeLength(m_vStatusItems, kStatusItemCount);
    for (int32_t i : {2, 3}) {
      // Items 2 and 3 get a limit of 33 counted as a percentage.
      m_vStatusItems[size_t(i)].m_nLimit = 33;
      m_vStatusItems[size_t(i)].m_bPercent = 1;
    }
  }
  // Files of 617..636 get 0 and files of 616 and older get 1.
  if (version < 637) m_bRule637 = version <= 616 ? 1 : 0;
  if (version < 669) m_bRule669 = 1;
  if (version < 670) {
    m_nDepthD3D = 0;
    m_nDepthDD = 2;
  }
  if (version < 672) {
    MakeLength(m_vIniKeys, kIniKeyCount);
    // Entry 9 is overwritten, not inserted, so no other key moves.
    m_vIniKeys[9] = cIniEntry(0, "English", 0);
  }
  // Switches that are on for every file older than the version that added them.
  struct OldRule {
    int32_t since;
    int32_t cSystemData::*rule;
  };
  static constexpr OldRule kOldRules[] = {
      {677, &cSystemData::m_bRule677},   {695, &cSystemData::m_bRule695},   {696, &cSystemData::m_bRule696},
      {697, &cSystemData::m_bRule697},   {721, &cSystemData::m_bRule721},   {728, &cSystemData::m_bRule728},
      {733, &cSystemData::m_bRule733},   {744, &cSystemData::m_bRule744},   {749, &cSystemData::m_bRule749},
      {752, &cSystemData::m_bRule752},   {763, &cSystemData::m_bRule763A},  {763, &cSystemData::m_bRule763B},
      {768, &cSystemData::m_bRule768},   {773, &cSystemData::m_bRule773},   {781, &cSystemData::m_bRule781},
      {782, &cSystemData::m_bRule782},   {783, &cSystemData::m_bRule783},   {793, &cSystemData::m_bRule793},
      {805, &cSystemData::m_bRule805},   {808, &cSystemData::m_bRule808},   {818, &cSystemData::m_bRule818A},
      {818, &cSystemData::m_bRule818B},  {819, &cSystemData::m_bRule819},   {822, &cSystemData::m_bRule822},
      {827, &cSystemData::m_bRule827},   {831, &cSystemData::m_bRule831},
  };
  if (version < 756) {
    MakeLength(m_vTexts, kSystemTextCount);
    InsertFixed(m_vTexts, 22, std::string("マップへ戻る"));
  }
  if (version < 757) m_bStoryToMap = 0;
  // A version 750 file gets rules 752 onward set to 1. Rules up to 749 keep what the file stored.
  for (const OldRule& r : kOldRules)
    if (version < r.since) this->*r.rule = 1;
  if (version < 821) m_bSaveSlots = 0;
  // The picture position of 817 to 832; older and newer games place pictures alike.
  if (version < 833) m_bRule833 = (version >= 817) ? 1 : 0;
}

// Longer lists pass. The first list shorter than its need marks the file damaged with a reason
// naming it, and the rest are not checked.
bool cSystemData::CheckListLengths(cDataFile* file) {
  struct Need {
    size_t size;
    int32_t need;
    const char* name;
  };
  const Need needs[] = {
      {m_vCarryOver.size(), kCarryOverCount, "carry-over flags"},
      {m_vResetAfterMiss.size(), kCarryOverCount, "reset flags"},
      {m_vStatusItems.size(), kStatusItemCount, "status items"},
      {m_vLives.size(), kPlayModeCount, "lives"},
      {m_vEndlessLives.size(), kPlayModeCount, "endless lives"},
      {m_vRanking.size(), kPlayModeCount, "rankings"},
      {m_vTexts.size(), kSystemTextCount, "texts"},
      {m_vSystemSounds.size(), kSystemSoundCount, "system sounds"},
      {m_vSceneBgm.size(), kSceneBgmCount, "scene music"},
      {m_vSceneBgmKeep.size(), kSceneBgmCount, "scene music flags"},
      {m_vTitleMenu.size(), kTitleMenuCount, "title menu"},
      {m_vMapMenu.size(), kMapMenuCount, "map menu"},
      {m_vOptionMenu.size(), kOptionMenuCount, "option menu"},
      {m_vRankModeNames.size(), kRankModeNameCount, "ranking mode names"},
      {m_vIniKeys.size(), kIniKeyCount, "System.ini keys"},
  };
  std::string reason;
  for (const Need& n : needs) {
    if (n.size >= size_t(n.need)) continue;
    Format(reason, "%s: %d entries, fewer than %d", n.name, int32_t(n.size), n.need);
    file->MarkDamaged(reason.c_str());
    return false;
  }
  // Each ranking's flag list is checked only after every list length has passed.
  for (const cModeFlags& mode : m_vRanking) {
    if (mode.m_vFlags.size() >= size_t(kRankingFlagCount)) continue;
    Format(reason, "ranking flags: %d, fewer than %d", int32_t(mode.m_vFlags.size()), kRankingFlagCount);
    file->MarkDamaged(reason.c_str());
    return false;
  }
  return true;
}

void cSystemData::Save(cDataFile* file) {
  // Values are bounded before writing, so Save stores no out-of-range font index, slot count or
  // scene tune.
  Validate();
  cSaveData::Save(file);
  // Every list is written, because the file is saved in the current version, which stores them
  // all.
  SaveValueVector(m_vCarryOver, file);
  SaveValueVector(m_vResetAfterMiss, file);
  SaveRecordVector(m_vStatusItems, file);
  SaveValueVector(m_vLives, file);
  SaveValueVector(m_vEndlessLives, file);
  SaveRecordVector(m_vRanking, file);
  SaveTextVector(m_vTexts, file);
  SaveTextVector(m_vSystemSounds, file);
  SaveValueVector(m_vSceneBgm, file);
  SaveValueVector(m_vSceneBgmKeep, file);
  SaveRecordVector(m_vTitleMenu, file);
  SaveRecordVector(m_vMapMenu, file);
  SaveRecordVector(m_vOptionMenu, file);
  SaveTextVector(m_vRankModeNames, file);
  SaveRecordVector(m_vIniKeys, file);
}

void cSystemData::Validate() {
  // Without a loaded database there is no Bgm list to hold the numbers to.
  if (const cFlowProject* project = GetFlowProject()) {
    // A scene tune outside 0..count-1 of the database's music list becomes 0.
    const int32_t bgmCount = project->GetDbCount(DB_BGM);
    for (int32_t& tune : m_vSceneBgm)
      if (tune < 0 || tune >= bgmCount) tune = 0;
  }
  // The index picks a name of a fixed table.
  if (m_nFontIndex < 0 || m_nFontIndex >= kFontNameCount) {
    LogPrintfTrace("System.dat : font index %d outside the font list, %d used", m_nFontIndex, kDefaultFontIndex);
    m_nFontIndex = kDefaultFontIndex;
  }
  // The count sizes a list; a file's value is kept within the stages there can be.
  if (m_nSlotCount < 0 || m_nSlotCount > kMaxSlotCount) {
    // A stored -3 becomes 0, and a count above kMaxSlotCount becomes kMaxSlotCount.
    const int32_t bounded = std::clamp(m_nSlotCount, int32_t(0), kMaxSlotCount);
    LogPrintfTrace("System.dat : challenge stage count %d outside 0..%d, %d used", m_nSlotCount, kMaxSlotCount,
                   bounded);
    m_nSlotCount = bounded;
  }
}

int32_t cSystemData::CountFlagsOn(int32_t playMode) {
  cModeFlags& mode = CheckedAt(m_vRanking, playMode);
  // A mode that is off counts 0 whatever its flags hold. Otherwise every nonzero flag is counted.
  if (!mode.m_bOn) return 0;
  return int32_t(std::count_if(mode.m_vFlags.begin(), mode.m_vFlags.end(), [](uint8_t f) { return f != 0; }));
}

bool cSystemData::IsWithinLimit(int32_t index, int32_t value, int32_t total) {
  const cStatusItem& item = CheckedAt(m_vStatusItems, index);
  // For a percentage, limit 33 with 30 of 100 passes (30 ≤ 33) and 40 of 100 fails.
  if (item.m_bPercent) return double(item.m_nLimit) >= double(value) * 100.0 / double(total);
  return value <= item.m_nLimit;
}

int32_t cSystemData::GetFullScreenDepth(bool bDirect3D) const {
  // Direct3D gives 16 only for setting 1 and 32 otherwise. Otherwise 1 gives 16, 2 gives 8 in
  // colour mode 0 and 32 in other modes, and anything else gives 32.
  if (bDirect3D) return m_nDepthD3D == 1 ? 16 : 32;
  switch (m_nDepthDD) {
    case 1:
      return 16;
    case 2:
      return m_nColorMode == 0 ? 8 : 32;
    default:
      return 32;
  }
}

// ---- texts ----

namespace {
// The widest of the texts in characters.
int32_t WidestText(int32_t first, int32_t count) {
  int32_t widest = 0;
  for (int32_t i = 0; i < count; ++i)
    widest = std::max(widest, SjisStrLen(CheckedAt(g_SystemData.m_vTexts, first + i).c_str()));
  return widest;
}
}  // namespace

int32_t GetCenteredTextX(int32_t x, int32_t first, int32_t count, int32_t cursor) {
  if (count < 1) return x;
  // The block is centred on x at 16 per character, with one extra character for a cursor. Widest
  // 10 with a cursor at x=320 gives 320-11*16/2 = 232.
  return x - (WidestText(first, count) + (cursor ? 1 : 0)) * 16 / 2;
}

TextListBlock ComposeTextList(int32_t first, int32_t count, int32_t cursor) {
  TextListBlock block;
  if (count < 1) return block;
  for (int32_t i = 0; i < count; ++i) {
    // The leading space leaves room for the cursor, and the width below counts that column.
    if (cursor) block.text += ' ';
    block.text += CheckedAt(g_SystemData.m_vTexts, first + i);
    block.text += '\n';
  }
  // Three texts, widest 6, with a cursor give a block of 112 by 48.
  block.width = (WidestText(first, count) + (cursor ? 1 : 0)) * 16;
  block.height = count * 16;
  return block;
}

void DrawTextList(DDSURFACEDATA* surface, int32_t x, int32_t y, int32_t first, int32_t count, int32_t cursor) {
  if (count < 1) return;
  const TextListBlock block = ComposeTextList(first, count, cursor);
  // Always drawn with the second font, the one the sizes above assume.
  g_Font[1].DrawTextRect(surface, x, y, block.width, block.height, block.text.c_str(), 0);
}

// Marked flows are kept when the player was started from the editor or the stage record switch is
// on.
bool KeepMarkedFlowsOnLoad() { return g_bFromEditor != 0 || g_SystemData.m_bStageRecordSwitch != 0; }

bool LoadSystemData(const char* path) {
  cSystemData loaded;
  // The load goes into a fresh record, so a failure leaves g_SystemData as it was.
  if (!loaded.LoadFile(path)) return false;
  g_SystemData = loaded;
  return true;
}
