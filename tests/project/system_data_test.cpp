#include "project/system_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "common/record_test_env.h"
#include "platform/msgbox.h"
#include "project/system_data_bytes.h"
#include "stage/flow_test_project.h"

namespace {

using q4test::DefaultSysLists;
using q4test::DefaultSysValues;
using q4test::SysFields;
using q4test::SysFieldRow;
using q4test::SysLists;
using q4test::SystemDatFile;

#define SYS_GETTER(n) {#n, [](const cSystemData& s) { return int32_t(s.n); }}
const std::map<std::string, std::function<int32_t(const cSystemData&)>>& Getters() {
  static const std::map<std::string, std::function<int32_t(const cSystemData&)>> g = {
      SYS_GETTER(m_bExtend),         SYS_GETTER(m_nExtendScore),       SYS_GETTER(m_bPauseBackOnly),
      SYS_GETTER(m_bFontStyle),      SYS_GETTER(m_nFontIndex),         SYS_GETTER(m_nFontParam),
      SYS_GETTER(m_bStageRecordSwitch), SYS_GETTER(m_bReplay),         SYS_GETTER(m_bTitlePicture),
      SYS_GETTER(m_bSaveSlots),      SYS_GETTER(m_bLivesCarryOver),    SYS_GETTER(m_bContinueChoice),
      SYS_GETTER(m_bShowLives),      SYS_GETTER(m_nSlotCount),         SYS_GETTER(m_bChallengeAllOpen),
      SYS_GETTER(m_bShowStageValue), SYS_GETTER(m_bShowTotalScore),    SYS_GETTER(m_bRestoreA),
      SYS_GETTER(m_bStoryRetry),     SYS_GETTER(m_bChallengeBestScore), SYS_GETTER(m_bChallengeTotalScore),
      SYS_GETTER(m_bRestoreB),       SYS_GETTER(m_bChallengeRetry),    SYS_GETTER(m_bRestoreC),
      SYS_GETTER(m_bRestoreD),       SYS_GETTER(m_nColorMode),         SYS_GETTER(m_byTransR),
      SYS_GETTER(m_byTransG),        SYS_GETTER(m_byTransB),           SYS_GETTER(m_bRule214),
      SYS_GETTER(m_bRule261),        SYS_GETTER(m_bRule272),           SYS_GETTER(m_bRule287),
      SYS_GETTER(m_nHiliteSpeed),    SYS_GETTER(m_bRule289),           SYS_GETTER(m_bStoryToMap),
      SYS_GETTER(m_bRule525),        SYS_GETTER(m_bRule555),           SYS_GETTER(m_bRule637),
      SYS_GETTER(m_bRule669),        SYS_GETTER(m_bRule677),           SYS_GETTER(m_bRule695),
      SYS_GETTER(m_bRule696),        SYS_GETTER(m_bRule697),           SYS_GETTER(m_bRule721),
      SYS_GETTER(m_bRule728),        SYS_GETTER(m_bRule733),           SYS_GETTER(m_bRule744),
      SYS_GETTER(m_bRule749),        SYS_GETTER(m_bRule752),           SYS_GETTER(m_bRule763A),
      SYS_GETTER(m_bRule763B),       SYS_GETTER(m_bRule768),           SYS_GETTER(m_bRule773),
      SYS_GETTER(m_bRule781),        SYS_GETTER(m_bRule782),           SYS_GETTER(m_bRule783),
      SYS_GETTER(m_bRule793),        SYS_GETTER(m_bRule805),           SYS_GETTER(m_bRule808),
      SYS_GETTER(m_bRule818A),       SYS_GETTER(m_bRule818B),          SYS_GETTER(m_bRule819),
      SYS_GETTER(m_bRule822),        SYS_GETTER(m_bRule827),           SYS_GETTER(m_bRule831),
      SYS_GETTER(m_bRule833),        SYS_GETTER(m_nDepthD3D),          SYS_GETTER(m_nDepthDD),
  };
  return g;
}
#undef SYS_GETTER

// A working folder with data\, the log open and a database of `bgm` tunes.
struct SystemFolder {
  q4test::RecordTestEnv env;
  q4test::FakeFlowProject project{8};
  SystemFolder() {
    std::filesystem::create_directory("data");
    g_SystemData.SetDefault();
  }
  ~SystemFolder() { g_SystemData.SetDefault(); }
  void Write(const std::string& bytes) { q4test::WriteFile("data/System.dat", bytes); }
  std::string Read() { return q4test::ReadFile("data/System.dat"); }
};

// Every field a distinct value that no default or upgrade gives (the font
// index stays within the font list, the challenge stage count within its
// bound, the colour bytes within a byte).
std::map<std::string, int32_t> DistinctValues(int32_t colorMode = 7) {
  std::map<std::string, int32_t> v;
  int32_t n = 300;
  for (const SysFieldRow& f : SysFields()) v[f.name] = f.width == 1 ? 40 + (n++ % 200) : n++;
  v["m_nFontIndex"] = 59;
  v["m_nSlotCount"] = 77;
  v["m_nColorMode"] = colorMode;
  return v;
}

// What a field holds after loading a file of `version` written with `values`.
int32_t Expected(const SysFieldRow& f, int32_t version, const std::map<std::string, int32_t>& values,
                 int32_t colorMode) {
  if (q4test::Stores(f, version)) return values.at(f.name);
  if (version >= f.from) return f.def;
  switch (f.old) {
    case q4test::kRule289:
      return colorMode == 0 ? 1 : 0;
    case q4test::kRule637:
      return version <= 616 ? 1 : 0;
    case q4test::kRule833:
      return version >= 817 && version <= 832 ? 1 : 0;
    default:
      return f.old;
  }
}

void ExpectCmds(const std::vector<cCmd>& got, const std::vector<q4test::CmdItemBytes>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].m_bEnabled, want[i].enabled) << i;
    EXPECT_EQ(got[i].m_strCaption, want[i].caption) << i;
  }
}

void ExpectKeys(const std::vector<cIniEntry>& got, const std::vector<q4test::IniBytes>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].m_nValueKind, want[i].kind) << i;
    EXPECT_EQ(got[i].m_strKey, want[i].key) << i;
    EXPECT_EQ(got[i].m_nDefault, want[i].value) << i;
    EXPECT_EQ(got[i].m_strDefault, want[i].text) << i;
  }
}

void ExpectLists(const cSystemData& s, const SysLists& l) {
  EXPECT_EQ(s.m_vCarryOver, l.carry);
  EXPECT_EQ(s.m_vResetAfterMiss, l.reset);
  ASSERT_EQ(s.m_vStatusItems.size(), l.status.size());
  for (size_t i = 0; i < l.status.size(); ++i) {
    const cStatusItem& g = s.m_vStatusItems[i];
    const q4test::StatusItemBytes& w = l.status[i];
    EXPECT_EQ(std::vector<int32_t>({g.m_bShow, g.m_bIcon, g.m_nDigits, g.m_nItemParam, g.m_nLimit, g.m_bPercent}),
              std::vector<int32_t>({w.show, w.icon, w.digits, w.itemParam, w.limit, w.percent}))
        << i;
    EXPECT_EQ(g.m_strLabel, w.label) << i;
  }
  EXPECT_EQ(s.m_vLives, l.lives);
  EXPECT_EQ(s.m_vEndlessLives, l.endless);
  ASSERT_EQ(s.m_vRanking.size(), l.ranking.size());
  for (size_t i = 0; i < l.ranking.size(); ++i) {
    EXPECT_EQ(s.m_vRanking[i].m_bOn, l.ranking[i].on) << i;
    EXPECT_EQ(s.m_vRanking[i].m_vFlags, l.ranking[i].flags) << i;
  }
  EXPECT_EQ(s.m_vTexts, l.texts);
  EXPECT_EQ(s.m_vSystemSounds, l.sounds);
  EXPECT_EQ(s.m_vSceneBgm, l.bgm);
  EXPECT_EQ(s.m_vSceneBgmKeep, l.bgmKeep);
  ExpectCmds(s.m_vTitleMenu, l.titleMenu);
  ExpectCmds(s.m_vMapMenu, l.mapMenu);
  ExpectCmds(s.m_vOptionMenu, l.optionMenu);
  EXPECT_EQ(s.m_vRankModeNames, l.rankNames);
  ExpectKeys(s.m_vIniKeys, l.keys);
}

// Lists unlike the defaults, in the current layout.
SysLists OtherLists() {
  SysLists l = DefaultSysLists();
  for (size_t i = 0; i < l.carry.size(); ++i) l.carry[i] = uint8_t(i % 3);
  l.reset[4] = 1;
  l.status[1] = {0, 1, 7, 3, 50, 1, "点"};
  l.status.push_back({1, 0, 2, 9, 8, 0, "予備"});
  l.lives = {3, 2, 1, 9};
  l.endless = {0, 1, 0, 1};
  l.ranking[1] = {0, {1, 0, 1, 0, 1, 1}};
  l.texts[22] = "もう一度";
  l.texts.push_back("30番目");
  l.sounds[0] = "wave\\decide.wav";
  l.sounds[16] = "wave\\rank.wav";
  l.bgm = {1, 7, 0, 3};
  l.bgmKeep = {0, 1, 0, 1};
  l.titleMenu[3] = {0, "フリー"};
  l.mapMenu[1] = {0, "自動保存"};
  l.optionMenu[0] = {1, "色"};
  l.rankNames[2] = "自動";
  l.keys[8] = {1, "FreeStage", 0, "data\\stg4\\a.stg4"};
  return l;
}

// ---- the file ----

// The defaults written at 833 are the file the tables give, byte for byte.
TEST(project_SystemData, DefaultsSaveToTheTablesBytes) {
  SystemFolder folder;
  cSystemData data;
  ASSERT_TRUE(data.SaveFile("data\\System.dat"));
  const std::string want = SystemDatFile(833, DefaultSysValues(), "", DefaultSysLists());
  EXPECT_EQ(want.size(), 2205u);
  EXPECT_EQ(folder.Read(), want);
}

// A version-833 file loads every field and list as stored, runs no upgrade,
// and saves back to the same bytes.
TEST(project_SystemData, Version833LoadsAsStoredAndSavesBack) {
  SystemFolder folder;
  std::map<std::string, int32_t> values = DistinctValues(1);
  values["m_bRule833"] = 1;
  values.erase("scratch");
  const SysLists lists = OtherLists();
  const std::string file = SystemDatFile(833, values, "テストゲーム", lists);
  folder.Write(file);

  ASSERT_TRUE(LoadSystemData());
  EXPECT_EQ(g_SystemData.m_strTitle, "テストゲーム");
  for (const SysFieldRow& f : SysFields()) {
    if (q4test::Stores(f, 833)) {
      EXPECT_EQ(Getters().at(f.name)(g_SystemData), values.at(f.name)) << f.name;
    }
  }
  ExpectLists(g_SystemData, lists);

  ASSERT_TRUE(g_SystemData.SaveFile("data\\System.dat"));
  EXPECT_EQ(folder.Read(), file);
}

// Each version reads exactly the fields it stores; the fields it lacks take
// the value of the version the game was made with.
TEST(project_SystemData, FieldsByVersion) {
  struct Case {
    int32_t version;
    int32_t colorMode;
  };
  const Case cases[] = {{100, 7}, {112, 7}, {113, 7}, {156, 7}, {167, 7}, {186, 7}, {191, 7}, {204, 7},
                        {220, 7}, {221, 7}, {230, 7}, {259, 7}, {260, 7}, {288, 0}, {288, 1}, {500, 7},
                        {616, 7}, {617, 7}, {636, 7}, {637, 7}, {669, 7}, {670, 7}, {757, 7}, {816, 7},
                        {817, 7}, {820, 7}, {832, 7}, {833, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SystemFolder folder;
    const std::map<std::string, int32_t> values = DistinctValues(c.colorMode);
    // The scratch word of 221 to 259 is a value that must land nowhere.
    folder.Write(SystemDatFile(c.version, values, "t", DefaultSysLists()));
    ASSERT_TRUE(LoadSystemData());
    // A file older than 187 has no colour mode: 0.
    const int32_t colorMode = c.version >= 187 ? c.colorMode : 0;
    for (const SysFieldRow& f : SysFields()) {
      if (std::strcmp(f.name, "scratch") == 0) continue;
      EXPECT_EQ(Getters().at(f.name)(g_SystemData), Expected(f, c.version, values, colorMode)) << f.name;
    }
    EXPECT_EQ(g_SystemData.m_strTitle, "t");
  }
}

// The lists whose layout grew: each step inserts within a list of fixed
// length (the last entry is lost) after padding it to that length.
TEST(project_SystemData, ListUpgrades) {
  // A game of version 167 with the lists of its time: 21 texts, a map menu of
  // three items, five System.ini keys.
  SystemFolder folder;
  SysLists old = DefaultSysLists();
  std::vector<std::string> texts = q4test::DefaultSystemTexts();
  old.texts.assign(texts.begin(), texts.begin() + 8);                   // ワールド .. クリア時間
  old.texts.insert(old.texts.end(), texts.begin() + 10, texts.begin() + 14);  // ステージに挑む .. やっぱりやめる
  old.texts.insert(old.texts.end(), texts.begin() + 17, texts.begin() + 22);  // タイトルへ戻る .. リトライ
  old.texts.insert(old.texts.end(), texts.begin() + 25, texts.end());         // Vキー .. F3キー
  ASSERT_EQ(old.texts.size(), 21u);
  old.mapMenu = {{1, "セーブ"}, {1, "もどる"}, {0, "タイトルへ"}};
  old.keys = {{0, "WindowMode", 1, ""}, {0, "Bpp", 16, ""}, {0, "VSync", 3, ""}, {0, "ShowFps", 0, ""},
              {1, "FreeStage", 0, "a.stg4"}};
  for (size_t i = 0; i < old.carry.size(); ++i) old.carry[i] = uint8_t(10 + i);
  old.status = {{1, 1, 4, 0, 0, 0, "a"}, {1, 1, 3, 0, 0, 0, "b"}, {1, 1, 0, 0, 0, 0, "c"}};
  folder.Write(SystemDatFile(167, DistinctValues(), "", old));
  ASSERT_TRUE(LoadSystemData());

  SysLists want = DefaultSysLists();
  // The texts come out in today's order; the step of 756 put "マップへ戻る"
  // where today's default has an empty text.
  want.texts[22] = "マップへ戻る";
  want.mapMenu = {{1, "セーブ"}, {1, "オートセーブ"}, {1, "もどる"}, {0, "タイトルへ"}};
  want.keys = {{0, "Direct3D", 1, ""},      {0, "WindowMode", 1, ""},   {0, "Bpp", 16, ""},
               {0, "VSync", 2, ""},         {0, "D3D_FontCache", 0, ""}, {0, "DD_FontCache", 1, ""},
               {0, "DD_VideoStretch", 0, ""}, {0, "ShowFps", 0, ""},      {1, "FreeStage", 0, "a.stg4"},
               {0, "English", 0, ""}};
  // 1 inserted at 16 (before 168), 0 at 14 (before 201), 0 at 9 (before 210).
  want.carry = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 19, 20, 21, 22, 23, 0, 24, 25, 1, 26, 27, 28, 29, 30, 31};
  // The stored items take the item parameter 1 of files before 204; the
  // list is made five long with new items; the gauges 2 and 3 get their
  // limit of 587.
  want.status = {{1, 1, 4, 1, 0, 0, "a"}, {1, 1, 3, 1, 0, 0, "b"}, {1, 1, 0, 1, 33, 1, "c"},
                 {0, 0, 0, 0, 33, 1, ""}, {0, 0, 0, 0, 0, 0, ""}};
  // No ranking list yet: the defaults with tables 3 and 4 off (181).
  for (int i = 0; i < 3; ++i) want.ranking[size_t(i)].flags = {1, 1, 1, 0, 0};
  want.endless = {0, 0, 0, 1};  // 191
  ExpectLists(g_SystemData, want);
}

// The ranking flags of files from 181 on, and the lists that come later.
TEST(project_SystemData, ListsOfLaterVersions) {
  SystemFolder folder;
  SysLists l = DefaultSysLists();
  l.ranking = {{1, {1, 1, 1, 1, 1}}, {1, {1, 0, 1, 1, 1, 1}}, {0, {1, 1, 1, 1, 1}}, {1, {0, 0, 0, 1, 1}}};
  l.endless = {1, 0, 1, 0};
  l.keys = q4test::DefaultIniKeys();
  l.keys.pop_back();  // English came in 672
  // Before 756 the texts had no second "マップへ戻る" at 22.
  l.texts.erase(l.texts.begin() + 22);
  l.texts.push_back("");
  folder.Write(SystemDatFile(671, DistinctValues(), "", l));
  ASSERT_TRUE(LoadSystemData());
  SysLists want = l;
  want.keys = q4test::DefaultIniKeys();
  want.texts = q4test::DefaultSystemTexts();
  want.texts[22] = "マップへ戻る";
  want.rankNames = DefaultSysLists().rankNames;  // 674
  ExpectLists(g_SystemData, want);

  // 186 stores the rankings but not the endless lives: those end {0, 0, 0, 1}.
  SystemFolder folder186;
  folder186.Write(SystemDatFile(186, DistinctValues(), "", l));
  ASSERT_TRUE(LoadSystemData());
  EXPECT_EQ(g_SystemData.m_vEndlessLives, std::vector<int32_t>({0, 0, 0, 1}));
  EXPECT_EQ(g_SystemData.m_vRanking[1].m_vFlags, std::vector<uint8_t>({1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(g_SystemData.m_vSceneBgmKeep, std::vector<uint8_t>({1, 1, 1, 1}));  // before 202
  EXPECT_EQ(g_SystemData.m_vResetAfterMiss, std::vector<uint8_t>(25, 0));        // before 501
}

// ---- damaged and hostile files ----

// A file that is cut short, newer, or whose counts its bytes cannot hold is
// refused with a log line, and the data loaded before stays whole.
TEST(project_SystemData, DamagedFilesLeaveTheLoadedDataAlone) {
  SystemFolder folder;
  const std::string good = SystemDatFile(833, DistinctValues(1), "前のゲーム", OtherLists());
  folder.Write(good);
  ASSERT_TRUE(LoadSystemData());
  const std::string before = [&] {
    g_SystemData.SaveFile("data\\before.dat");
    return q4test::ReadFile("data/before.dat");
  }();

  auto withInt = [&](size_t at, int32_t value) {
    std::string b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // Where the lists start: after the version, the body and the title.
  const size_t lists = 4 + 4 + 267 + 4 + 4 + std::strlen("前のゲーム") + 1;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 4)},
      {"cut in the fields", good.substr(0, 100)},
      {"cut in the lists", good.substr(0, good.size() / 2)},
      {"cut before the last byte", good.substr(0, good.size() - 1)},
      {"newer version", withInt(0, 834)},
      {"negative version", withInt(0, -1)},
      {"huge carry-over count", withInt(lists, 0x7FFFFFFF)},
      {"negative carry-over count", withInt(lists, -3)},
      {"huge title length", withInt(4 + 4 + 267 + 4, 0x40000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write(c.bytes);
    EXPECT_FALSE(LoadSystemData());
    g_SystemData.SaveFile("data\\after.dat");
    EXPECT_EQ(q4test::ReadFile("data/after.dat"), before);
  }
  EXPECT_NE(folder.env.Log().find("file damaged : data\\System.dat"), std::string::npos);
}

// Lists shorter than the readers index are refused at load, naming the list;
// longer lists are kept.
TEST(project_SystemData, ShortListsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(SysLists&)> change;
  };
  const Case cases[] = {
      {"title menu", [](SysLists& l) { l.titleMenu.pop_back(); }},
      {"System.ini keys", [](SysLists& l) { l.keys.clear(); }},
      {"system sounds", [](SysLists& l) { l.sounds.resize(16); }},
      {"texts", [](SysLists& l) { l.texts.resize(28); }},
      {"lives", [](SysLists& l) { l.lives.resize(3); }},
      {"ranking flags", [](SysLists& l) { l.ranking[2].flags.resize(4); }},
      {"status items", [](SysLists& l) { l.status.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFolder folder;
    SysLists l = DefaultSysLists();
    c.change(l);
    folder.Write(SystemDatFile(833, DefaultSysValues(), "", l));
    EXPECT_FALSE(LoadSystemData());
    EXPECT_NE(folder.env.Log().find(c.what), std::string::npos) << folder.env.Log();
    EXPECT_EQ(g_SystemData.m_vTitleMenu.size(), 7u);
  }
}

// Carriage returns of the editor's texts are dropped as the strings of every
// record are.
TEST(project_SystemData, CarriageReturnsAreDropped) {
  SystemFolder folder;
  SysLists l = DefaultSysLists();
  l.texts[16] = "保存先が不明です！\r\n「セーブ」して下さい！";
  l.titleMenu[0].caption = "はじ\rめから";
  folder.Write(SystemDatFile(833, DefaultSysValues(), "タイ\r\nトル", l));
  ASSERT_TRUE(LoadSystemData());
  EXPECT_EQ(g_SystemData.m_vTexts[16], "保存先が不明です！\n「セーブ」して下さい！");
  EXPECT_EQ(g_SystemData.m_vTitleMenu[0].m_strCaption, "はじめから");
  EXPECT_EQ(g_SystemData.m_strTitle, "タイ\nトル");
}

// ---- validation and the helpers ----

// Scene music outside the database's Bgm list becomes 0, no music; a font
// index outside the font list becomes the default face.
TEST(project_SystemData, ValidateKeepsIndicesInTheirTables) {
  SystemFolder folder;  // a database of 8 tunes
  SysLists l = DefaultSysLists();
  l.bgm = {7, 8, -1, 3};
  std::map<std::string, int32_t> values = DefaultSysValues();
  values["m_nFontIndex"] = 122;
  folder.Write(SystemDatFile(833, values, "", l));
  ASSERT_TRUE(LoadSystemData());
  EXPECT_EQ(g_SystemData.m_vSceneBgm, std::vector<int32_t>({7, 0, 0, 3}));
  EXPECT_EQ(g_SystemData.m_nFontIndex, 60);
  EXPECT_STREQ(g_FontNames[g_SystemData.m_nFontIndex], "ＭＳ Ｐゴシック");
  EXPECT_NE(folder.env.Log().find("font index 122"), std::string::npos);

  values["m_nFontIndex"] = 121;
  folder.Write(SystemDatFile(833, values, "", l));
  ASSERT_TRUE(LoadSystemData());
  EXPECT_EQ(g_SystemData.m_nFontIndex, 121);
}

// The challenge stage count sizes the game state's list of challenge records:
// a file's count is held to 0 .. 99 before anything reads it, with a log line.
TEST(project_SystemData, ChallengeStageCountIsBounded) {
  SystemFolder folder;
  struct Case {
    int32_t stored, loaded;
    bool logged;
  } const cases[] = {{40, 40, false}, {0, 0, false},  {99, 99, false},           {100, 99, true},
                     {-1, 0, true},   {-2147483647 - 1, 0, true}, {2147483647, 99, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::map<std::string, int32_t> values = DefaultSysValues();
    values["m_nSlotCount"] = c.stored;
    folder.Write(SystemDatFile(833, values, "", DefaultSysLists()));
    ASSERT_TRUE(LoadSystemData());
    EXPECT_EQ(g_SystemData.m_nSlotCount, c.loaded);
    std::string line = "System.dat : challenge stage count " + std::to_string(c.stored) + " outside 0..99, " +
                       std::to_string(c.loaded) + " used";
    EXPECT_EQ(folder.env.Log().find(line) != std::string::npos, c.logged);
  }
}

TEST(project_SystemData, FontNames) {
  for (int32_t i = 0; i < kFontNameCount; ++i) {
    ASSERT_NE(g_FontNames[i], nullptr) << i;
    EXPECT_NE(g_FontNames[i][0], 0) << i;
  }
  EXPECT_STREQ(g_FontNames[kFontNameCount], "");
  const std::pair<int32_t, const char*> known[] = {
      {0, "System"}, {58, "Sylfaen"}, {59, "ＭＳ ゴシック"}, {60, "ＭＳ Ｐゴシック"}, {86, "HGｺﾞｼｯｸE"},
      {99, "Vrinda"}, {100, "メイリオ"}, {101, "MT Extra"}, {121, "Sydnie"}};
  for (const auto& [index, name] : known) EXPECT_STREQ(g_FontNames[index], name) << index;
}

TEST(project_SystemData, CountFlagsOn) {
  cSystemData data;
  data.m_vRanking[0].m_vFlags = {1, 0, 2, 0, 1};
  data.m_vRanking[3].m_vFlags = {1, 1, 1, 1, 1};  // mode 3 is off
  EXPECT_EQ(data.CountFlagsOn(0), 3);
  EXPECT_EQ(data.CountFlagsOn(1), 5);
  EXPECT_EQ(data.CountFlagsOn(3), 0);
}

TEST(project_SystemData, IsWithinLimit) {
  cSystemData data;
  data.m_vStatusItems[0].m_nLimit = 100;
  data.m_vStatusItems[2].m_nLimit = 33;
  data.m_vStatusItems[2].m_bPercent = 1;
  struct Case {
    int32_t index, value, total;
    bool within;
  };
  const Case cases[] = {
      {0, 100, 1, true}, {0, 101, 1, false}, {0, -5, 0, true},
      {2, 33, 100, true}, {2, 34, 100, false}, {2, 1, 3, false},  // 33.33..% is above 33
      {2, 99, 300, true}, {2, 100, 300, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data.IsWithinLimit(c.index, c.value, c.total), c.within) << c.index << " " << c.value << "/" << c.total;
}

TEST(project_SystemData, FullScreenDepth) {
  struct Case {
    int32_t d3d, dd, colorMode;
    int32_t underD3D, underDD;
  };
  const Case cases[] = {{0, 2, 0, 32, 8}, {1, 1, 0, 16, 16}, {5, 0, 0, 32, 32}, {0, 2, 1, 32, 32}, {0, 9, 0, 32, 32}};
  for (const Case& c : cases) {
    cSystemData data;
    data.m_nDepthD3D = c.d3d;
    data.m_nDepthDD = c.dd;
    data.m_nColorMode = c.colorMode;
    EXPECT_EQ(data.GetFullScreenDepth(true), c.underD3D);
    EXPECT_EQ(data.GetFullScreenDepth(false), c.underDD);
  }
}

// Texts are measured in characters, a double-byte character counting once.
TEST(project_SystemData, CentredTextsAndTextBlocks) {
  SystemFolder folder;
  g_SystemData.m_vTexts[0] = "ab";
  g_SystemData.m_vTexts[1] = "ワールド";  // 4 characters, 8 bytes
  g_SystemData.m_vTexts[2] = "xyz";
  EXPECT_EQ(GetCenteredTextX(320, 0, 3, 0), 320 - 4 * 16 / 2);
  EXPECT_EQ(GetCenteredTextX(320, 0, 3, 1), 320 - 5 * 16 / 2);
  EXPECT_EQ(GetCenteredTextX(320, 2, 1, 1), 320 - 4 * 16 / 2);
  EXPECT_EQ(GetCenteredTextX(320, 0, 0, 1), 320);

  TextListBlock block = ComposeTextList(0, 3, 1);
  EXPECT_EQ(block.text, " ab\n ワールド\n xyz\n");
  EXPECT_EQ(block.width, 5 * 16);
  EXPECT_EQ(block.height, 3 * 16);
  block = ComposeTextList(1, 2, 0);
  EXPECT_EQ(block.text, "ワールド\nxyz\n");
  EXPECT_EQ(block.width, 4 * 16);
  EXPECT_EQ(ComposeTextList(0, 0, 1).text, "");
}

// Flows marked for dropping stay when the editor started the game or the
// keep switch is set.
TEST(project_SystemData, KeepMarkedFlows) {
  SystemFolder folder;
  for (int32_t editor : {0, 1})
    for (int32_t keep : {0, 1}) {
      g_bFromEditor = editor;
      g_SystemData.m_bStageRecordSwitch = keep;
      EXPECT_EQ(KeepMarkedFlowsOnLoad(), editor || keep) << editor << keep;
    }
  g_bFromEditor = 0;
}

}  // namespace
