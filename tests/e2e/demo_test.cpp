// The demo project builder: every file it writes reads back with the
// system's own readers, the start-up path finds every file it needs, and two
// runs write the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "app/system_ini.h"
#include "common/util.h"
#include "demo_player.h"
#include "media/smf.h"
#include "media/sound.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "project/database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/chara_def_fields.h"
#include "stage/palette_common.h"
#include "stage/shot_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "record_bytes.h"
#include "test_util.h"
// The demo's own texts, as the builder writes them.
#include "../tools/demo/menus.h"

namespace fs = std::filesystem;

namespace {

// The builder is built beside the player.
fs::path MakeDemoExe() { return fs::path(Q4_PLAYER_EXE).parent_path() / "make_demo"; }

int RunMakeDemo(const fs::path& out) {
  const std::string command = "'" + MakeDemoExe().string() + "' '" + out.string() + "' 2>&1";
  return std::system(command.c_str());
}

// Every file under `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = q4test::ReadFile(e.path());
  return files;
}

// The pictures the bitmap table loads at start-up and that must exist.
const char* const kRequiredPictures[] = {
    "bmp\\plt\\Palette.bmp", "bmp\\Debug.bmp",        "bmp\\Block.bmp",         "bmp\\Character1.bmp",
    "bmp\\Shot.bmp",         "bmp\\Item.bmp",         "bmp\\Item_Mini.bmp",     "bmp\\Mark.bmp",
    "bmp\\Window.bmp",       "bmp\\StatusWindow.bmp", "bmp\\Title.bmp",         "bmp\\Accessory.bmp",
    "bmp\\Symbol.bmp",       "bmp\\Word.bmp",         "bmp\\WorldMapChip.bmp",  "bmp\\WorldEvent.bmp",
};
// The music files of the menu scenes and the stage.
const char* const kSystemTunes[] = {"bgm\\Title.mid", "bgm\\WorldMap.mid", "bgm\\Challenge.mid", "bgm\\Option.mid",
                                    "bgm\\Stage.mid"};

void ExpectBmp(const std::string& path) {
  os::BmpImage image;
  std::string error;
  EXPECT_TRUE(os::LoadBmpFile(path, image, &error)) << path << ": " << error;
  EXPECT_GT(image.width, 0) << path;
  EXPECT_GT(image.height, 0) << path;
}

void ExpectWav(const std::string& path) {
  DSWAVEDATA wave{};
  ASSERT_TRUE(DS_LoadWave(path.c_str(), &wave)) << path;
  EXPECT_EQ(wave.wfx.wFormatTag, 1) << path;  // PCM
  EXPECT_GT(wave.dwSize, 0u) << path;
  DS_FreeWave(&wave);
}

void ExpectMidi(const std::string& path) {
  std::string raw;
  ASSERT_TRUE(os::ReadWholeFile(path, raw, os::kMaxRecordFileBytes)) << path;
  ASSERT_GE(raw.size(), 14u) << path;
  EXPECT_EQ(raw.substr(0, 4), "MThd") << path;
  EXPECT_EQ(raw[9], 0) << path << ": format 0";
  const std::vector<uint8_t> image =
      ConvertSmf(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), path.c_str());
  EXPECT_FALSE(image.empty()) << path;
}

// A game folder made by the builder, with data\ made from default\ as the
// player's first start makes it; the working directory for the test.
class e2e_Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(MakeDemoExe())) << MakeDemoExe() << " is built with the other programs";
    ASSERT_EQ(RunMakeDemo(env_.dir().path()), 0);
    ASSERT_TRUE(os::CopyFolder("default", "data"));
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    os::TakeMessageBoxRecords();
  }
  void TearDown() override {
    EXPECT_TRUE(os::TakeMessageBoxRecords().empty()) << "no file may be reported";
    os::SetMessageBoxResponder(nullptr);
    g_CommonPalette = cCommonPalette();
    g_Stage = cStage();
    g_StageOrg = cStage();
    g_HeroDef = cCharaDef();
  }

  q4test::RecordTestEnv env_;
};

TEST_F(e2e_Demo, TwoRunsWriteTheSameBytes) {
  q4test::TempDir other;
  ASSERT_EQ(RunMakeDemo(other.path()), 0);
  const auto first = FilesUnder(env_.dir().path() / "default");
  const auto second = FilesUnder(other.path() / "default");
  EXPECT_EQ(first, second);
  for (const char* folder : {"bmp", "bgm", "wave"})
    EXPECT_EQ(FilesUnder(env_.dir().path() / folder), FilesUnder(other.path() / folder)) << folder;
  EXPECT_EQ(q4test::ReadFile(env_.dir().path() / "System.ini"), q4test::ReadFile(other.path() / "System.ini"));

  // Small enough to keep beside the sources' build: the 24 blend tables of
  // the 8-bit mode take 64 KB each, the largest picture is the screen-sized
  // box ground (300 KB).
  size_t total = 0;
  for (const auto& [name, bytes] : FilesUnder(other.path())) total += bytes.size();
  EXPECT_LT(total, size_t(4) << 20);
}

TEST_F(e2e_Demo, SystemDataAndIniLoad) {
  ASSERT_TRUE(LoadSystemData(kSystemDataPath));
  EXPECT_FALSE(g_SystemData.m_strTitle.empty());
  ASSERT_EQ(g_SystemData.m_vSystemSounds.size(), size_t(kSystemSoundCount));
  for (const std::string& sound : g_SystemData.m_vSystemSounds) ExpectWav(sound);

  // The file ends with its "Exit" line and plays in a window on Direct3D,
  // so the player starts without asking.
  SysIni ini{};
  const std::vector<IniKey> keys = IniKeysOf(g_SystemData.m_vIniKeys);
  ApplySystemIni(ini, keys);
  EXPECT_TRUE(LoadSystemIni("System.ini", ini, keys));
  EXPECT_EQ(ini.Direct3D, 1);
  EXPECT_EQ(ini.WindowMode, 1);
  EXPECT_STREQ(ini.FreeStage, "");
  g_SystemData = cSystemData();
}

TEST_F(e2e_Demo, DatabaseLoadsAndNamesFilesThatLoad) {
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_GE(db.m_vSound.size(), 2u);
  for (size_t i = 1; i < db.m_vSound.size(); ++i) ExpectWav(db.m_vSound[i].m_strFile);
  ASSERT_GE(db.m_vBgm.size(), 2u);
  for (size_t i = 1; i < db.m_vBgm.size(); ++i) ExpectMidi(db.m_vBgm[i].m_strFile);
  for (const cEffectData& e : db.m_vEffect)
    if (!e.m_strFile.empty()) ExpectBmp(e.m_strFile);
  for (const cPictureData& p : db.m_vPicture)
    if (!p.m_strFile.empty()) ExpectBmp(p.m_strFile);
  for (const cBmpCharaExcData& b : db.m_vBmpCharaExc)
    if (!b.m_strFile.empty()) ExpectBmp(b.m_strFile);
  for (const cSwordTypeData& s : db.m_vSwordType)
    for (const std::string* file : {&s.m_strFileA, &s.m_strFileB})
      if (!file->empty()) ExpectBmp(*file);
  EXPECT_EQ(db.m_vCharaEffect.at(0).m_nKind, 0);
  EXPECT_EQ(db.m_vScrEffect.at(0).m_nKind, 0);
}

TEST_F(e2e_Demo, PicturesAndTunesOfStartUpLoad) {
  for (const char* path : kRequiredPictures) ExpectBmp(path);
  for (const char* path : kSystemTunes) ExpectMidi(path);
}

// The world map's stage entries name stages that load with a hero, each
// with enemies that have flows, blocks and items; the common palette they
// use loads first, as at start-up.
TEST_F(e2e_Demo, WorldMapPaletteAndStagesLoad) {
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  EXPECT_GT(g_CommonPalette.vBlock.size(), 1u);
  EXPECT_GT(g_CommonPalette.vChara.size(), 1u);
  EXPECT_GT(g_CommonPalette.vItem.size(), 1u);

  cWorldMapData map;
  ASSERT_TRUE(map.LoadFile(kWorldMapPath));
  ASSERT_FALSE(map.m_vNode.empty());
  ASSERT_FALSE(map.m_vTile.empty());
  EXPECT_TRUE(map.FindNode(map.m_nCursorX, map.m_nCursorY)) << "the cursor starts on a stage";

  std::set<std::string> stages;
  for (const cWorldNode& node : map.m_vNode)
    for (const cWorldNodeEntry& entry : node.m_vEntry)
      if (entry.m_nType == 0) stages.insert(entry.m_strStage);
  for (int n = 1;; ++n) {  // the challenge stages, by number
    std::string path, found;
    Format(path, "data\\stg4\\c%02d-1.stg4", n);
    if (!FindLastNumberedFileStr(found, path, "stg4")) break;
    stages.insert(path);
  }
  EXPECT_GE(stages.size(), 3u);
  // The second part of a two-part stage.
  stages.insert("data\\stg4\\w01-2.stg4");

  for (const std::string& stage : stages) {
    SCOPED_TRACE(stage);
    cStage copy;
    cCharaDef hero;
    ASSERT_EQ(LoadStageFile(stage.c_str(), 1, &copy, &hero), 1);
    EXPECT_EQ(hero.c26, 0);
    EXPECT_GT(g_Stage.nWidth, 20);
    EXPECT_EQ(g_Stage.nHeight, 15);
    EXPECT_FALSE(g_Stage.vPlacedBlock.empty());
    EXPECT_FALSE(g_Stage.vPlacedItem.empty());
    bool enemyWithFlow = false;
    for (const cCharaDef& c : g_Stage.vPlacedChara) {
      EXPECT_GE(c.m_x, 0);
      EXPECT_LT(c.m_x, g_Stage.nWidth);
      if (c.c26 != 0 && !c.m_vFlow.empty() && !c.m_vFlow[0].m_vCmd.empty()) enemyWithFlow = true;
    }
    EXPECT_TRUE(enemyWithFlow);
    for (const cBlock& b : g_Stage.vPlacedBlock) {
      EXPECT_LT(b.m_x, g_Stage.nWidth);
      EXPECT_LT(b.m_y, g_Stage.nHeight);
    }
  }
}

// The world map's view keeps the cursor's cell in the tenth column and the
// eighth row of its 20 x 15 cells, wherever the map's edge is. Every cell
// the cursor may stand on (a tile it may walk on, or a node) lies far enough
// inside the map for the view to show the map's cells only.
TEST_F(e2e_Demo, EveryCellOfTheMapCursorKeepsTheViewOnTheMap) {
  cWorldMapData map;
  ASSERT_TRUE(map.LoadFile(kWorldMapPath));
  std::vector<std::string> outside;
  for (int32_t y = 0; y < map.m_nHeight; ++y)
    for (int32_t x = 0; x < map.m_nWidth; ++x) {
      const uint32_t tile = map.m_vCell.at(size_t((y << map.m_nPitch_Shift) + x));
      if (map.m_vTile.at(tile).m_bBlocked != 0 && !map.FindNode(x, y)) continue;
      if (x - 9 < 0 || x + 10 >= map.m_nWidth || y - 7 < 0 || y + 7 >= map.m_nHeight)
        outside.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
  EXPECT_TRUE(outside.empty()) << outside.size() << " cells, the first " << outside.front();
}

// A name without the blanks (full-width or not) that pad it in its box.
std::string Unpadded(std::string s) {
  for (const std::string blank : {"　", " "}) {
    while (s.rfind(blank, 0) == 0) s.erase(0, blank.size());
    while (s.size() >= blank.size() && s.compare(s.size() - blank.size(), blank.size(), blank) == 0)
      s.erase(s.size() - blank.size());
  }
  return s;
}

// Each place has one name: the world map shows a stage by its entry's text
// (padded with blanks in its box), which every part of the stage is titled
// with; the title menu's captions are those its picture shows, and the
// challenge list shows challenge n by system text 0 and n, which is its
// stage's title, under the title menu's caption of the challenge, the same
// name.
TEST_F(e2e_Demo, EachPlaceHasOneName) {
  cSystemData sys;
  ASSERT_TRUE(sys.LoadFile("data\\System.dat"));
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  auto title = [](const std::string& path) {
    cStage copy;
    cCharaDef hero;
    EXPECT_EQ(LoadStageFile(path.c_str(), 1, &copy, &hero), 1) << path;
    return g_Stage.m_str;
  };
  cWorldMapData map;
  ASSERT_TRUE(map.LoadFile(kWorldMapPath));
  int places = 0;
  for (const cWorldNode& node : map.m_vNode)
    for (const cWorldNodeEntry& entry : node.m_vEntry) {
      if (entry.m_nType != 0) continue;
      SCOPED_TRACE(entry.m_strStage);
      ++places;
      const std::string name = Unpadded(entry.m_strText);
      EXPECT_FALSE(name.empty());
      EXPECT_EQ(title(entry.m_strStage), name);
      // The later parts of a stage of several ("-1", "-2" ...).
      const size_t part = entry.m_strStage.rfind("-1.");
      for (int n = 2; part != std::string::npos; ++n) {
        std::string later = entry.m_strStage, found;
        later.replace(part + 1, 1, std::to_string(n));
        if (!FindLastNumberedFileStr(found, later, "stg4")) break;
        EXPECT_EQ(title(later).rfind(name, 0), 0u) << later;
      }
    }
  EXPECT_GE(places, 3);
  std::string challenge;
  Format(challenge, "%s%d", sys.m_vTexts.at(0).c_str(), 1);
  EXPECT_EQ(title("data\\stg4\\c01-1.stg4"), challenge);
  // Item by item the captions the builder writes, not the defaults, of
  // which the challenge's is the same "チャレンジ".
  const std::vector<std::string>& captions = demo::TitleCaptions();
  ASSERT_EQ(sys.m_vTitleMenu.size(), captions.size());
  for (size_t k = 0; k < captions.size(); ++k) EXPECT_EQ(sys.m_vTitleMenu[k].m_strCaption, captions[k]) << k;
  EXPECT_EQ(sys.m_vTexts.at(0), captions.at(2));
}

// The palette picture holds the colour table in order, one pixel a colour,
// and every picture shares that table, so that 256-colour play shows them
// as drawn.
TEST_F(e2e_Demo, PalettePictureHoldsTheSharedColourTable) {
  os::BmpImage palette;
  ASSERT_TRUE(os::LoadBmpFile("bmp\\plt\\Palette.bmp", palette));
  ASSERT_EQ(palette.bitCount, 8);
  ASSERT_EQ(palette.colors.size(), 256u);
  // The colours lie in the 16 x 16 square at (0, 8), the place the player
  // reads them from at 16 and 32 bits; the rows above hold colour 0.
  ASSERT_EQ(palette.width, 16);
  ASSERT_EQ(palette.height, 24);
  for (size_t y = 0; y < 24; ++y)
    for (size_t x = 0; x < 16; ++x)
      EXPECT_EQ(palette.index[y * 16 + x], y < 8 ? 0u : (y - 8) * 16 + x) << "pixel " << x << ", " << y;
  EXPECT_EQ(palette.pixels[0], 0u) << "colour 0 is the transparent black";
  for (const char* path : kRequiredPictures) {
    os::BmpImage image;
    ASSERT_TRUE(os::LoadBmpFile(path, image)) << path;
    ASSERT_EQ(image.colors.size(), palette.colors.size()) << path;
    for (size_t i = 0; i < image.colors.size(); ++i) {
      EXPECT_EQ(image.colors[i].rgbRed, palette.colors[i].rgbRed) << path << " colour " << i;
      EXPECT_EQ(image.colors[i].rgbGreen, palette.colors[i].rgbGreen) << path << " colour " << i;
      EXPECT_EQ(image.colors[i].rgbBlue, palette.colors[i].rgbBlue) << path << " colour " << i;
    }
  }
}

// The colours of colour table n as the 8-bit mode makes them from the
// palette picture's: table n < 12 turns the twelve 16-colour blocks from 16
// to 207 by n blocks, table n >= 12 makes all twelve copies of block n - 11.
std::vector<uint32_t> ColourTableColours(const os::BmpImage& palette, int n) {
  std::vector<uint32_t> base;
  for (const os::RGBQUAD& c : palette.colors)
    base.push_back(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue);
  std::vector<uint32_t> table = base;
  for (int block = 1; block <= 12; ++block)
    for (int i = 0; i < 16; ++i) {
      const int from = n < 12 ? (block - 1 + n) % 12 + 1 : n - 11;
      table[size_t(block * 16 + i)] = base[size_t(from * 16 + i)];
    }
  return table;
}

// The demo plays in 256 colours too: its system data keeps the colour
// palette, and each of the 24 colour tables the options offer has its blend
// table, each one its own. In each, every entry is a colour of the table
// (never the transparent 0), the order of the two colours does not matter,
// and the colour of an entry is the table's nearest to the colour halfway
// between the two (the midpoint whole or halved, so within 1.75 of the
// nearest), tried on a spread of pairs.
TEST_F(e2e_Demo, TheEightBitModeHasABlendTableForEachColourTable) {
  cSystemData sys;
  ASSERT_TRUE(sys.LoadFile("data\\System.dat"));
  EXPECT_EQ(sys.m_nColorMode, 0);
  os::BmpImage palette;
  ASSERT_TRUE(os::LoadBmpFile("bmp\\plt\\Palette.bmp", palette));
  ASSERT_EQ(palette.colors.size(), 256u);
  auto ch = [](uint32_t c, int shift) { return double((c >> shift) & 255); };
  std::set<std::string> distinct;
  for (int n = 0; n < 24; ++n) {
    SCOPED_TRACE(n);
    char path[32];
    std::snprintf(path, sizeof path, "bmp\\hbt\\hbt%02d.dat", n);
    std::string table;
    ASSERT_TRUE(os::ReadWholeFile(path, table, os::kMaxRecordFileBytes));
    ASSERT_EQ(table.size(), 65536u);
    distinct.insert(table);
    const std::vector<uint32_t> colours = ColourTableColours(palette, n);
    auto distance = [&](uint32_t c, double r, double g, double b) {
      return std::sqrt((ch(c, 16) - r) * (ch(c, 16) - r) + (ch(c, 8) - g) * (ch(c, 8) - g) +
                       (ch(c, 0) - b) * (ch(c, 0) - b));
    };
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) {
        const uint8_t v = uint8_t(table[size_t(s + 256 * d)]);
        ASSERT_NE(v, 0) << s << ", " << d;
        ASSERT_EQ(v, uint8_t(table[size_t(d + 256 * s)])) << s << ", " << d;
        if (s % 3 != 0 || d % 5 != 0) continue;
        const uint32_t a = colours[size_t(s)], b = colours[size_t(d)];
        const double r = (ch(a, 16) + ch(b, 16)) / 2, g = (ch(a, 8) + ch(b, 8)) / 2, bl = (ch(a, 0) + ch(b, 0)) / 2;
        double nearest = 1e9;
        for (size_t i = 1; i < 256; ++i) nearest = std::min(nearest, distance(colours[i], r, g, bl));
        ASSERT_LE(distance(colours[v], r, g, bl), nearest + 1.75) << s << ", " << d << " gave " << int(v);
      }
  }
  EXPECT_EQ(distinct.size(), 24u);
}

// Whether cell `n` of a sheet of square cells (as many a row as fit) has any
// pixel that is not the transparent colour 0.
bool CellDrawn(const os::BmpImage& sheet, int32_t n, int32_t cell) {
  const int32_t columns = sheet.width / cell;
  const int32_t x0 = (n % columns) * cell, y0 = (n / columns) * cell;
  if (y0 + cell > sheet.height) return false;
  for (int32_t y = y0; y < y0 + cell; ++y)
    for (int32_t x = x0; x < x0 + cell; ++x)
      if (sheet.index[size_t(y) * size_t(sheet.width) + size_t(x)] != 0) return true;
  return false;
}

// What a stage places has a picture: each block's cell of the block sheet,
// each character's cell of the character sheet and each item's cell of the
// item sheet is drawn.
TEST_F(e2e_Demo, PlacedObjectsHaveDrawnCells) {
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  os::BmpImage blocks, charas, itemSheet;
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Block.bmp", blocks));
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Character1.bmp", charas));
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Item.bmp", itemSheet));
  ASSERT_EQ(LoadStageFile("data\\stg4\\w01-1.stg4", 1, nullptr, nullptr), 1);
  for (const cBlock& b : g_Stage.vPlacedBlock) {
    EXPECT_EQ(b.b6, SHEET_BLOCK);
    EXPECT_TRUE(CellDrawn(blocks, b.b5, 32)) << "block cell " << b.b5;
  }
  // A character's graphic is a row of its sheet (15 rows a sheet), the
  // frames of its animation across; the first frame is column 0.
  for (const cCharaDef& c : g_Stage.vPlacedChara) {
    EXPECT_EQ(c.c14, SHEET_CHARA);
    ASSERT_LT(c.c13, 15) << "the demo has one character sheet";
    EXPECT_TRUE(CellDrawn(charas, c.c13 * (charas.width / 32), 32)) << "character row " << c.c13;
  }
  // An item's graphic n is row n % 15 of the column pair n / 15 (64 dots
  // wide, its frames side by side), in the item sheet and in its small copy.
  os::BmpImage mini;
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Item_Mini.bmp", mini));
  auto itemDrawn = [](const os::BmpImage& sheet, int32_t n, int32_t cell) {
    const int32_t x0 = (n / 15) * 2 * cell, y0 = (n % 15) * cell;
    if (x0 + cell > sheet.width || y0 + cell > sheet.height) return false;
    for (int32_t y = y0; y < y0 + cell; ++y)
      for (int32_t x = x0; x < x0 + cell; ++x)
        if (sheet.index[size_t(y) * size_t(sheet.width) + size_t(x)] != 0) return true;
    return false;
  };
  std::vector<std::string> stages = {"data\\stg4\\w01-1.stg4", "data\\stg4\\w01-2.stg4", "data\\stg4\\w02-1.stg4",
                                     "data\\stg4\\c01-1.stg4", "data\\stg4\\g01-1.stg4", "data\\stg4\\g01-2.stg4"};
  int items = 0;
  for (const std::string& stage : stages) {
    ASSERT_EQ(LoadStageFile(stage.c_str(), 1, nullptr, nullptr), 1) << stage;
    for (const cItem& i : g_Stage.vPlacedItem) {
      ++items;
      EXPECT_EQ(i.i8, SHEET_ITEM);
      EXPECT_TRUE(itemDrawn(itemSheet, i.i7, 32)) << stage << ": item " << i.m_str << ", graphic " << i.i7;
      EXPECT_TRUE(itemDrawn(mini, i.i7, 16)) << stage << ": small item " << i.m_str << ", graphic " << i.i7;
    }
  }
  EXPECT_GT(items, 5);
}

// Every character a stage or the common palette holds (placed, or there to
// be summoned) keeps its figure in the states that move its graphic on by
// the animation set's cell offsets: hit and invincible (any character may
// be hit; the stages make the hero invincible after a hit and the gallery's
// second room the others), and, where its definition says so, flying and
// a block character. The row each state shows is drawn and is not the row
// of another figure: with the set's default offsets the invincible hero
// showed the knight and the first stage's lift, a block character, showed
// an empty cell outside the sheet.
TEST_F(e2e_Demo, EveryStateOfACharacterShowsItsOwnFigure) {
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  ASSERT_FALSE(db.m_vAnimeSet.empty());
  os::BmpImage sheet;
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Character1.bmp", sheet));
  ASSERT_TRUE(sheet.Indexed());
  const int32_t rows = sheet.height / 32;

  std::vector<cCharaDef> charas(g_CommonPalette.vChara.begin() + 1, g_CommonPalette.vChara.end());
  std::vector<std::string> stages;
  for (const auto& e : fs::directory_iterator("data/stg4")) stages.push_back(e.path().filename().string());
  ASSERT_GE(stages.size(), 6u) << "four stages and the gallery's two rooms";
  for (const std::string& file : stages) {
    const std::string path = "data\\stg4\\" + file.substr(0, file.rfind('_'));
    ASSERT_EQ(LoadStageFile(path.c_str(), 1, nullptr, nullptr), 1) << path;
    charas.insert(charas.end(), g_Stage.vPaletteChara.begin() + 1, g_Stage.vPaletteChara.end());
    charas.insert(charas.end(), g_Stage.vPlacedChara.begin(), g_Stage.vPlacedChara.end());
  }
  std::set<int32_t> figures;  // the rows the characters show as themselves
  for (const cCharaDef& c : charas)
    if (c.c14 == SHEET_CHARA) figures.insert(c.c13);

  size_t blocks = 0;
  for (const cCharaDef& c : charas) {
    if (c.c14 != SHEET_CHARA) continue;
    SCOPED_TRACE(c.m_str);
    const cAnimeSetData& set = db.m_vAnimeSet.at(size_t(std::max<int32_t>(DefAnimeSet(c), 0)));
    const int32_t own = c.c13;
    ASSERT_GE(own, 1);
    ASSERT_LT(own, rows) << "the demo has one character sheet";
    const int32_t base = own + (DefFlying(c) ? set.m_nCellOffset3 : 0);
    std::vector<int32_t> shown = {base, base + set.m_nCellOffset1};
    if (DefBlockChara(c)) {
      ++blocks;
      shown.push_back(base + set.m_nCellOffset2);
      shown.push_back(base + set.m_nCellOffset2 + set.m_nCellOffset1);
    }
    for (int32_t row : shown) {
      ASSERT_LT(row, rows) << "row " << row << " lies outside the sheet: the state shows nothing";
      EXPECT_TRUE(CellDrawn(sheet, row * (sheet.width / 32), 32)) << "row " << row;
      if (row != own) {
        EXPECT_EQ(figures.count(row), 0u) << "row " << row << " is another figure's";
      }
    }
  }
  EXPECT_GE(blocks, 1u) << "the lift";
}

// The relative luminance of a colour (sRGB, 0 black to 1 white) and the
// contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double Luminance(uint32_t rgb) {
  double sum = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; ++k) {
    const double c = double((rgb >> (16 - 8 * k)) & 255) / 255.0;
    sum += weights[k] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}
double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that most of a box of a picture shows.
uint32_t MostOf(const os::BmpImage& image, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  std::map<uint32_t, int> count;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) ++count[image.pixels[size_t(y) * size_t(image.width) + size_t(x)]];
  return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Every text the player draws stands out from what the demo puts behind it.
// The three fonts draw in colour 241 of the palette and frame their boxes in
// colour 240. Behind the texts lie the HUD bar's face (the scores, HP and
// SP), the text boxes' ground (Window.bmp: the messages, the result panel,
// the ranking table) and, behind the hints at the foot of the stage-end
// screen (y 456 to 471), the blocks of the first stage's bottom row. Each
// text or frame and its ground differ by a contrast ratio of 3 at least,
// the least that text and a box's edge need to be read.
TEST_F(e2e_Demo, TextsStandOutFromWhatLiesBehindThem) {
  os::BmpImage palette, hud, window, blocks;
  ASSERT_TRUE(os::LoadBmpFile("bmp\\plt\\Palette.bmp", palette));
  ASSERT_TRUE(os::LoadBmpFile("bmp\\StatusWindow.bmp", hud));
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Window.bmp", window));
  ASSERT_TRUE(os::LoadBmpFile("bmp\\Block.bmp", blocks));
  auto colour = [&](int i) { return palette.pixels[size_t(8 + i / 16) * 16 + size_t(i % 16)]; };
  const uint32_t text = colour(241), frame = colour(240);
  const uint32_t boxGround = MostOf(window, 0, 0, window.width, window.height);
  EXPECT_GE(Contrast(text, MostOf(hud, 0, 0, hud.width, hud.height)), 3.0) << "the HUD";
  EXPECT_GE(Contrast(text, boxGround), 3.0) << "a text box";
  EXPECT_GE(Contrast(frame, boxGround), 3.0) << "a text box's frame";
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  ASSERT_EQ(LoadStageFile("data\\stg4\\w01-1.stg4", 1, nullptr, nullptr), 1);
  std::set<int32_t> bottom;  // the cells of the block sheet the bottom row shows
  for (const cBlock& b : g_Stage.vPlacedBlock)
    if (b.m_y == g_Stage.nHeight - 1) bottom.insert(b.b5);
  ASSERT_FALSE(bottom.empty());
  for (int32_t cell : bottom)
    EXPECT_GE(Contrast(text, MostOf(blocks, (cell / 15) * 32, (cell % 15) * 32 + 8, 32, 16)), 3.0) << "block cell " << cell;
}

// Among the common palette's characters one fires a spread volley and one
// swings a sword of a sword type whose steps and pictures are there.
TEST_F(e2e_Demo, PaletteHasASpreadShooterAndASwordsman) {
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  bool spread = false, sword = false;
  for (const cCharaDef& c : g_CommonPalette.vChara)
    for (const cFlow& f : c.m_vFlow)
      for (const cFlowCmd& cmd : f.m_vCmd) {
        if (!cmd.m_pShot) continue;
        const cEdShot& def = *cmd.m_pShot;
        if (cmd.m_nKind == 11 && ShotFormation(def) == 2 && ShotCount(def) > 1) spread = true;
        if (cmd.m_nKind == 12 && ShotSwordType(def) > 0 && ShotSwordType(def) < db.m_vSwordType.size()) {
          const cSwordTypeData& type = db.m_vSwordType[ShotSwordType(def)];
          EXPECT_FALSE(type.m_vElem.empty());
          ExpectBmp(type.m_strFileA);
          ExpectBmp(type.m_strFileB);
          sword = true;
        }
      }
  EXPECT_TRUE(spread);
  EXPECT_TRUE(sword);
}

// The demo in 256 colours (DirectDraw, full screen) started with the
// options' first and last colour tables: each reaches the title, and with
// the last one every colour the title shows is one of that table, which the
// first table's title is not.
TEST(e2e_EightBit, TheFirstAndLastColourTablesStartAtTheTitle) {
  std::map<int, std::set<uint32_t>> shown;
  std::vector<uint32_t> lastTable;
  for (int n : {0, 23}) {
    SCOPED_TRACE(n);
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 0);
    q4test::HideFrameRate(dir.path());
    std::string ini = q4test::ReadFile(dir.path() / "System.ini");
    for (auto [from, to] : {std::pair{"WindowMode=1", "WindowMode=0"}, std::pair{"Bpp=0", "Bpp=8"}}) {
      const size_t at = ini.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      ini.replace(at, std::string(from).size(), to);
    }
    q4test::WriteFile(dir.path() / "System.ini", ini);
    // The options: colour table n, music on, effects at 7, ranking mode 0.
    q4test::WriteFile(dir.path() / "user_data" / "Option.dat",
                      q4test::RecordBytes().I32(833).I32(4).I32(n).I32(1).I32(7).I32(0).I32(1).Str("aaa").str());
    const int status = q4test::RunDemoStage(dir.path(), "#60:snap:title,#70:close", nullptr);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << q4test::ReadFile(dir.path() / "stderr.txt");
    EXPECT_NE(q4test::ReadFile(dir.path() / "Report_Game.txt").find("Bpp : 8\r\n"), std::string::npos);
    const q4test::Picture title = q4test::ReadPicture(dir.path() / "title.png");
    ASSERT_EQ(title.px.size(), size_t(640 * 480));
    for (int y = 0; y < title.h; ++y)
      for (int x = 0; x < title.w; ++x) shown[n].insert(title.At(x, y));
    if (n == 23) {
      os::BmpImage palette;
      ASSERT_TRUE(os::LoadBmpFile((dir.path() / "bmp" / "plt" / "Palette.bmp").string(), palette));
      lastTable = ColourTableColours(palette, 23);
    }
  }
  const std::set<uint32_t> last(lastTable.begin(), lastTable.end());
  for (uint32_t c : shown[23]) EXPECT_TRUE(last.count(c)) << std::hex << c;
  EXPECT_TRUE(std::any_of(shown[0].begin(), shown[0].end(), [&](uint32_t c) { return !last.count(c); }));
}

// A rebuild of the demo over the folder keeps the settings the player
// changed in System.ini, and writes everything else anew.
TEST(e2e_DemoBuilder, ARebuildKeepsTheSettingsThePlayerChanged) {
  q4test::TempDir dir;
  ASSERT_EQ(RunMakeDemo(dir.path()), 0);
  const std::string mine = "Direct3D=0\r\nWindowMode=0\r\nExit\r\n";
  q4test::WriteFile(dir.path() / "System.ini", mine);
  q4test::WriteFile(dir.path() / "bmp" / "Title.bmp", "scribbled");
  ASSERT_EQ(RunMakeDemo(dir.path()), 0);
  EXPECT_EQ(q4test::ReadFile(dir.path() / "System.ini"), mine);
  EXPECT_NE(q4test::ReadFile(dir.path() / "bmp" / "Title.bmp"), "scribbled");
}

TEST(e2e_DemoBuilder, RefusesAMissingOutputFolderArgument) {
  const std::string command = "'" + MakeDemoExe().string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_NE(status, 0);
}

}  // namespace
