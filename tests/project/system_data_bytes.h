// System.dat written by hand from the file's tables: which fields each data
// version stores, in which order and width, and which lists follow.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record_bytes.h"

namespace q4test {

// One stored field: its name, the first and last versions that store it, its
// width, its default, and the value a file older than `from` gives it
// (kRule289: 1 when the colour mode is 0; kRule637: 1 up to 616, else 0;
// kRule833: 1 for 817 to 832, else 0).
struct SysFieldRow {
  // Names a key of the map that SystemDatFile reads values from, so it must match the key used by
  // callers and by DefaultSysValues.
  const char* name;
  int32_t from;
  int32_t until;
  int32_t width;
  int32_t def;
  int32_t old;
};
// These codes sit in `old` in place of a plain value; they are negative, so they cannot be
// mistaken for any value the rows store.
constexpr int32_t kRule289 = -1001, kRule637 = -1002, kRule833 = -1003;
// kAlways as `from` and kNow as `until` make Stores true for any version from 0 to 99999, meaning
// every file stores the field.
constexpr int32_t kAlways = 0, kNow = 99999;

// Built once on first call; the row order is the order SystemDatFile writes the fields, so moving
// a row changes the bytes of every file.
inline const std::vector<SysFieldRow>& SysFields() {
  static const std::vector<SysFieldRow> f = {
      {"m_bExtend", 185, kNow, 4, 0, 1},
      {"m_nExtendScore", kAlways, kNow, 4, 100, 100},
      {"m_bPauseBackOnly", kAlways, kNow, 4, 1, 1},
      {"m_bFontStyle", kAlways, kNow, 4, 0, 0},
      {"m_nFontIndex", 205, kNow, 4, 60, 60},
      {"m_nFontParam", 170, kNow, 4, 0, 0},
      {"m_bStageRecordSwitch", 113, kNow, 4, 0, 0},
      {"m_bReplay", 184, kNow, 4, 1, 1},
      {"m_bTitlePicture", 157, kNow, 4, 1, 0},
      {"m_bSaveSlots", 821, kNow, 4, 1, 0},
      {"m_bLivesCarryOver", kAlways, kNow, 4, 1, 1},
      {"m_bContinueChoice", 191, kNow, 4, 1, 0},
      {"m_bShowLives", 191, kNow, 4, 1, 0},
      {"m_nSlotCount", kAlways, kNow, 4, 40, 40},
      {"m_bChallengeAllOpen", kAlways, kNow, 4, 1, 1},
      {"m_bShowStageValue", 167, kNow, 4, 1, 1},
      {"m_bShowTotalScore", 167, kNow, 4, 1, 1},
      {"m_bRestoreA", 188, kNow, 4, 1, 1},
      {"m_bStoryRetry", 224, kNow, 4, 1, 0},
      {"m_bChallengeBestScore", 167, kNow, 4, 1, 1},
      {"m_bChallengeTotalScore", 167, kNow, 4, 1, 1},
      {"m_bRestoreB", 188, kNow, 4, 1, 1},
      {"m_bChallengeRetry", 224, kNow, 4, 1, 0},
      {"m_bRestoreC", 188, kNow, 4, 1, 1},
      {"m_bRestoreD", 192, kNow, 4, 0, 1},
      {"m_nColorMode", 187, kNow, 4, 0, 0},
      {"m_byTransR", 187, kNow, 1, 0, 0},
      {"m_byTransG", 187, kNow, 1, 0, 177},
      {"m_byTransB", 187, kNow, 1, 0, 0},
      {"m_bRule214", 214, kNow, 4, 0, 1},
      {"scratch", 221, 259, 4, 0, 0},
      {"m_bRule261", 261, kNow, 4, 0, 1},
      {"m_bRule272", 272, kNow, 4, 0, 0},
      {"m_bRule287", 287, kNow, 4, 0, 0},
      {"m_nHiliteSpeed", 515, kNow, 4, 16, 16},
      {"m_bRule289", 289, kNow, 4, 0, kRule289},
      {"m_bStoryToMap", 757, kNow, 4, 1, 0},
      {"m_bRule525", 525, kNow, 4, 0, 1},
      {"m_bRule555", 555, kNow, 4, 0, 1},
      {"m_bRule637", 637, kNow, 4, 0, kRule637},
      {"m_bRule669", 669, kNow, 4, 0, 1},
      {"m_bRule677", 677, kNow, 4, 0, 1},
      {"m_bRule695", 695, kNow, 4, 0, 1},
      {"m_bRule696", 696, kNow, 4, 0, 1},
      {"m_bRule697", 697, kNow, 4, 0, 1},
      {"m_bRule721", 721, kNow, 4, 0, 1},
      {"m_bRule728", 728, kNow, 4, 0, 1},
      {"m_bRule733", 733, kNow, 4, 0, 1},
      {"m_bRule744", 744, kNow, 4, 0, 1},
      {"m_bRule749", 749, kNow, 4, 0, 1},
      {"m_bRule752", 752, kNow, 4, 0, 1},
      {"m_bRule763A", 763, kNow, 4, 0, 1},
      {"m_bRule763B", 763, kNow, 4, 0, 1},
      {"m_bRule768", 768, kNow, 4, 0, 1},
      {"m_bRule773", 773, kNow, 4, 0, 1},
      {"m_bRule781", 781, kNow, 4, 0, 1},
      {"m_bRule782", 782, kNow, 4, 0, 1},
      {"m_bRule783", 783, kNow, 4, 0, 1},
      {"m_bRule793", 793, kNow, 4, 0, 1},
      {"m_bRule805", 805, kNow, 4, 0, 1},
      {"m_bRule808", 808, kNow, 4, 0, 1},
      {"m_bRule818A", 818, kNow, 4, 0, 1},
      {"m_bRule818B", 818, kNow, 4, 0, 1},
      {"m_bRule819", 819, kNow, 4, 0, 1},
      {"m_bRule822", 822, kNow, 4, 0, 1},
      {"m_bRule827", 827, kNow, 4, 0, 1},
      {"m_bRule831", 831, kNow, 4, 0, 1},
      {"m_bRule833", 833, kNow, 4, 0, kRule833},
      {"m_nDepthD3D", 670, kNow, 4, 0, 0},
      {"m_nDepthDD", 670, kNow, 4, 2, 2},
  };
  return f;
}

// Both ends are inclusive: the "scratch" row (221 to 259) is stored by 221 and 259 but not by 260,
// and m_bSaveSlots is stored from 821 on.
inline bool Stores(const SysFieldRow& f, int32_t version) { return version >= f.from && version <= f.until; }

// One status line; SystemDatFile writes itemParam only from 204, and limit and percent only from
// 587.
struct StatusItemBytes {
  int32_t show = 0, icon = 0, digits = 0, itemParam = 0, limit = 0, percent = 0;
  std::string label;
};
// One ranking mode: the on flag, then its flags written as a byte list.
struct ModeFlagsBytes {
  int32_t on = 0;
  std::vector<uint8_t> flags;
};
// Written as a menu item's record body: field count 1, the flag, string count 1, the caption.
struct CmdItemBytes {
  int32_t enabled = 0;
  std::string caption;
};
// Written as field count 2, kind, value, string count 2, key, then text.
struct IniBytes {
  int32_t kind = 0;
  std::string key;
  int32_t value = 0;
  std::string text;
};

// Every list that follows the title in System.dat; SystemDatFile decides by version which ones are
// written.
struct SysLists {
  std::vector<uint8_t> carry, reset;
  std::vector<StatusItemBytes> status;
  std::vector<int32_t> lives, endless;
  std::vector<ModeFlagsBytes> ranking;
  std::vector<std::string> texts, sounds;
  std::vector<int32_t> bgm;
  std::vector<uint8_t> bgmKeep;
  std::vector<CmdItemBytes> titleMenu, mapMenu, optionMenu;
  std::vector<std::string> rankNames;
  std::vector<IniBytes> keys;
};

// One entry is an empty string; it still takes its place in the list, which is written with its
// count.
inline std::vector<std::string> DefaultSystemTexts() {
  return {"ワールド", "ステージ", "スコア", "ハイスコア", "トータルスコア", "スコア", "残り時間", "クリア時間",
          "残りHP", "残りSP", "ステージに挑む", "やっぱりやめる", "セーブする", "やっぱりやめる",
          "オートセーブＯＮ", "オートセーブＯＦＦ", "保存先が不明です！一度は「セーブ」して下さい！",
          "タイトルへ戻る", "やっぱりやめる", "しゅうりょう", "つづける", "リトライ", "", "リトライ",
          "マップへ戻る", "Vキーでジャンルの切り替え", "スペースキーでタイトルへ戻る", "スペースキーで終了",
          "F3キーでランキングへ登録"};
}

// Only FreeStage has kind 1; the others are kind 0, and every text is empty.
inline std::vector<IniBytes> DefaultIniKeys() {
  return {{0, "Direct3D", 2, ""},      {0, "WindowMode", 0, ""},      {0, "Bpp", 0, ""},
          {0, "VSync", 2, ""},         {0, "D3D_FontCache", 0, ""},   {0, "DD_FontCache", 1, ""},
          {0, "DD_VideoStretch", 0, ""}, {0, "ShowFps", 1, ""},         {1, "FreeStage", 0, ""},
          {0, "English", 0, ""}};
}

// The default contents of every list.
inline SysLists DefaultSysLists() {
  SysLists l;
  // 25 carry flags, all on except entries 9 and 18.
  l.carry.assign(25, 1);
  l.carry[9] = l.carry[18] = 0;
  l.reset.assign(25, 0);
  l.status = {{1, 1, 4, 0, 0, 0, "スコア"},
              {1, 1, 3, 0, 0, 0, "スコア"},
              {1, 1, 0, 0, 0, 0, "HP"},
              {1, 1, 0, 0, 0, 0, "SP"},
              {1, 1, 2, 0, 0, 0, "人"}};
  l.lives = {5, 5, 5, 99};
  l.endless = {1, 1, 1, 1};
  // The fourth ranking mode is off with all its flags 0, while the other three are on.
  l.ranking = {{1, {1, 1, 1, 1, 1}}, {1, {1, 1, 1, 1, 1}}, {1, {1, 1, 1, 1, 1}}, {0, {0, 0, 0, 0, 0}}};
  l.texts = DefaultSystemTexts();
  // 17 sound names, each empty but each still written as a string.
  l.sounds.assign(17, "");
  l.bgm = {0, 0, 0, 0};
  l.bgmKeep = {1, 1, 1, 1};
  l.titleMenu = {{1, "はじめから"}, {1, "つづきから"}, {1, "チャレンジ"}, {1, "フリー"},
                 {1, "リプレイ"},   {1, "オプション"}, {1, "しゅうりょう"}};
  l.mapMenu = {{1, "セーブ"}, {1, "オートセーブ"}, {1, "もどる"}, {1, "タイトルへ"}};
  l.optionMenu = {{1, ""}, {1, "BGM"}, {1, "SE"}, {1, "ランキング登録"}, {1, "ランキング登録名"}, {1, "もどる"}};
  l.rankNames = {"手動登録（登録名入力）", "手動登録（登録名固定）", "自動登録（登録名入力）",
                 "自動登録（登録名固定）"};
  l.keys = DefaultIniKeys();
  return l;
}

// The default value of every field.
inline std::map<std::string, int32_t> DefaultSysValues() {
  // Gives each row's `def`; rows that share a name would keep the later default.
  std::map<std::string, int32_t> v;
  for (const SysFieldRow& f : SysFields()) v[f.name] = f.def;
  return v;
}

// A whole System.dat of `version`: the fields that version stores (values by
// name, 0 when absent), the title and the lists that version stores.
inline std::string SystemDatFile(int32_t version, const std::map<std::string, int32_t>& values,
                                 const std::string& title, const SysLists& l) {
  // The version comes first, then the count of fields that version stores.
  RecordBytes b;
  b.I32(version);
  int32_t count = 0;
  // Adds one for each row Stores accepts: version 833 stores every row but "scratch", so the count
  // is 69.
  for (const SysFieldRow& f : SysFields()) count += Stores(f, version);
  b.I32(count);
  for (const SysFieldRow& f : SysFields()) {
    if (!Stores(f, version)) continue;
    auto it = values.find(f.name);
    // A field missing from the map is written as 0, not as its row's default.
    int32_t value = it == values.end() ? 0 : it->second;
    // One-byte rows (the three transparency colour bytes) take one byte; all others take four.
    if (f.width == 1)
      b.I8(int8_t(value));
    else
      b.I32(value);
  }
  // String count 1, then the title.
  b.I32(1).Str(title);
  // Each helper writes the element count first, then the elements.
  auto bytes = [&](const std::vector<uint8_t>& v) {
    b.I32(int32_t(v.size()));
    for (uint8_t x : v) b.I8(int8_t(x));
  };
  auto ints = [&](const std::vector<int32_t>& v) {
    b.I32(int32_t(v.size()));
    for (int32_t x : v) b.I32(x);
  };
  auto texts = [&](const std::vector<std::string>& v) {
    b.I32(int32_t(v.size()));
    for (const std::string& s : v) b.Str(s);
  };
  auto menu = [&](const std::vector<CmdItemBytes>& v) {
    b.I32(int32_t(v.size()));
    // Each item is written as its record body: field count 1, the flag, string count 1, the
    // caption.
    for (const CmdItemBytes& c : v) b.I32(1).I32(c.enabled).I32(1).Str(c.caption);
  };
  bytes(l.carry);
  // Only files from version 501 on store the reset list.
  if (version >= 501) bytes(l.reset);
  b.I32(int32_t(l.status.size()));
  for (const StatusItemBytes& s : l.status) {
    // The field count follows the version: 3 before 204, 4 from 204, 6 from 587 (3 + 1 + 2 for
    // 833).
    b.I32(3 + (version >= 204) + 2 * (version >= 587)).I32(s.show).I32(s.icon).I32(s.digits);
    if (version >= 204) b.I32(s.itemParam);
    if (version >= 587) b.I32(s.limit).I32(s.percent);
    b.I32(1).Str(s.label);
  }
  ints(l.lives);
  if (version >= 191) ints(l.endless);
  // Files before 186 have no ranking list at all; each entry is field count 1, the on flag, string
  // count 0, then its flags.
  if (version >= 186) {
    b.I32(int32_t(l.ranking.size()));
    for (const ModeFlagsBytes& m : l.ranking) {
      b.I32(1).I32(m.on).I32(0);
      bytes(m.flags);
    }
  }
  texts(l.texts);
  texts(l.sounds);
  ints(l.bgm);
  // Only files from version 202 on store bgmKeep.
  if (version >= 202) bytes(l.bgmKeep);
  menu(l.titleMenu);
  menu(l.mapMenu);
  menu(l.optionMenu);
  // Only files from version 674 on store the ranking names.
  if (version >= 674) texts(l.rankNames);
  b.I32(int32_t(l.keys.size()));
  // The keys are written whatever the version: field count 2, kind, value, string count 2, key,
  // text.
  for (const IniBytes& k : l.keys) b.I32(2).I32(k.kind).I32(k.value).I32(2).Str(k.key).Str(k.text);
  return b.str();
}

}  // namespace q4test
