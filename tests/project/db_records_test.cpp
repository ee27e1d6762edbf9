#include "project/db_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "project/db_record_bytes.h"
#include "stage/record_writer.h"

namespace {

using q4test::AnimeBody;
using q4test::AnimeSetBody;
using q4test::BgmBody;
using q4test::BmpCharaExcBody;
using q4test::EffectBody;
using q4test::EffectElemBody;
using q4test::EffectKindBody;
using q4test::FrameBody;
using q4test::Hex;
using q4test::NamedFileBody;
using q4test::RecordFile;
using q4test::SwordElemBody;
using q4test::SwordTypeBody;

// Reads one record body written at `version` into `record`: true when the
// file was read whole and nothing was left over.
template <class T>
bool LoadBody(T& record, int32_t version, const std::string& body) {
  cDataFile* file = OpenDataBytesRead(RecordFile(version, body), "record.dat");
  if (!file) return false;
  record.Load(file);
  const bool all = file->Remaining() == 0;
  return CloseDataFile(file) && all;
}

// The body `record` saves (the file without its version word).
template <class T>
std::string SaveBody(T& record) {
  cDataFile* file = OpenDataFileWrite("saved.dat");
  if (!file) return "no file";
  record.Save(file);
  if (!CloseDataFile(file)) return "not written";
  const std::string bytes = q4test::ReadFile("saved.dat");
  if (bytes.substr(0, 4) != RecordFile(833, "")) return "bad version word";
  return bytes.substr(4);
}

// Loads the 833 bytes into a fresh record and saves it again: the same bytes.
template <class T>
void ExpectSavesSame(T& record, const std::string& body) {
  EXPECT_EQ(Hex(SaveBody(record)), Hex(body));
}

TEST(project_DbRecords, AnimationsAt833) {
  q4test::RecordTestEnv env;
  const std::string walk = AnimeBody(833, 0x1234, 0xFE, 0xBEEF, "歩き", {FrameBody(3, 2, 0), FrameBody(-1, 7, 1)});
  const std::string jump = AnimeBody(833, 1, 2, 3, "", {});
  const std::string body = AnimeSetBody(833, 5, 9, -3, "勇者", {walk, jump});

  cAnimeSetData set;
  ASSERT_TRUE(LoadBody(set, 833, body));
  EXPECT_EQ(set.m_nCellOffset1, 5);
  EXPECT_EQ(set.m_nCellOffset2, 9);
  EXPECT_EQ(set.m_nCellOffset3, -3);
  EXPECT_EQ(set.m_strName, "勇者");
  ASSERT_EQ(set.m_vSlot.size(), 2u);
  const cAnimeData& a = set.m_vSlot[0];
  EXPECT_EQ(a.m_wValue1, 0x1234);
  EXPECT_EQ(a.m_byValue2, 0xFE);
  EXPECT_EQ(a.m_wValue3, 0xBEEF);
  EXPECT_EQ(a.m_strName, "歩き");
  ASSERT_EQ(a.m_vFrame.size(), 2u);
  EXPECT_EQ(a.m_vFrame[1].m_nPattern, -1);
  EXPECT_EQ(a.m_vFrame[1].m_nTime, 7);
  EXPECT_EQ(a.m_vFrame[1].m_nLock, 1);
  EXPECT_TRUE(set.m_vSlot[1].m_vFrame.empty());
  ExpectSavesSame(set, body);

  // An animation saved on its own: the default one, byte for byte as the
  // Anime.dat of a new project holds it.
  cAnimeData none;
  none.SetDefault();
  none.m_strName = "なし";
  const char expected[] =
      "\x03\x00\x00\x00"  // three fields
      "\x00\x00"
      "\x01"
      "\x00\x00"
      "\x01\x00\x00\x00"                  // one string
      "\x05\x00\x00\x00\x82\xC8\x82\xB5\x00"  // "なし"
      "\x01\x00\x00\x00"                  // one frame
      "\x03\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
  static_assert(sizeof expected - 1 == 46);
  EXPECT_EQ(Hex(SaveBody(none)), Hex(std::string(expected, sizeof expected - 1)));
}

TEST(project_DbRecords, FlatRecordsAt833) {
  q4test::RecordTestEnv env;
  {
    const std::string body = BmpCharaExcBody(833, 7, 1, 3, "大きい敵", "bmp\\chara_sp\\Big.bmp");
    cBmpCharaExcData r;
    ASSERT_TRUE(LoadBody(r, 833, body));
    EXPECT_EQ(r.m_nExtra, 7);
    EXPECT_EQ(r.m_bBigCell, 1);
    EXPECT_EQ(r.m_nCellBlocks, 3);
    EXPECT_EQ(r.m_strName, "大きい敵");
    EXPECT_EQ(r.m_strFile, "bmp\\chara_sp\\Big.bmp");
    ExpectSavesSame(r, body);
  }
  {
    const std::string body = SwordTypeBody(833, 4, "剣", "a.bmp", "", {
        SwordElemBody(833, {1, -2, 0, 1, 3, 32, 64, 48, 16, 5}),
        SwordElemBody(833, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
    });
    cSwordTypeData r;
    ASSERT_TRUE(LoadBody(r, 833, body));
    EXPECT_EQ(r.m_nExtra, 4);
    EXPECT_EQ(r.m_strFileA, "a.bmp");
    EXPECT_EQ(r.m_strFileB, "");
    ASSERT_EQ(r.m_vElem.size(), 2u);
    const cSwordTypeElem& e = r.m_vElem[0];
    EXPECT_EQ(e.m_nOffsetX, 1);
    EXPECT_EQ(e.m_nOffsetY, -2);
    EXPECT_EQ(e.m_bMirrorX, 0);
    EXPECT_EQ(e.m_bMirrorY, 1);
    EXPECT_EQ(e.m_nPlace, 3);
    EXPECT_EQ(e.m_nSrcX, 32);
    EXPECT_EQ(e.m_nSrcY, 64);
    EXPECT_EQ(e.m_nSizeX, 48);
    EXPECT_EQ(e.m_nSizeY, 16);
    EXPECT_EQ(e.m_nTime, 5);
    ExpectSavesSame(r, body);
  }
  {
    const std::string body =
        EffectBody(833, 2, 64, 48, 1, "爆発", "bmp\\effect\\Bomb.bmp", {EffectElemBody(0, 1), EffectElemBody(5, 3)});
    cEffectData r;
    ASSERT_TRUE(LoadBody(r, 833, body));
    EXPECT_EQ(r.m_nExtra, 2);
    EXPECT_EQ(r.m_nCellWidth, 64);
    EXPECT_EQ(r.m_nCellHeight, 48);
    EXPECT_EQ(r.m_bScale, 1);
    EXPECT_EQ(r.m_strFile, "bmp\\effect\\Bomb.bmp");
    ASSERT_EQ(r.m_vElem.size(), 2u);
    EXPECT_EQ(r.m_vElem[1].m_nPattern, 5);
    EXPECT_EQ(r.m_vElem[1].m_nTime, 3);
    ExpectSavesSame(r, body);
  }
  {
    const std::string body = EffectKindBody(12, {30, -5, 100, 7, 65535}, "ゆれ");
    cCharaEffectData c;
    ASSERT_TRUE(LoadBody(c, 833, body));
    EXPECT_EQ(c.m_nKind, 12);
    EXPECT_EQ(c.m_nParam[0], 30);
    EXPECT_EQ(c.m_nParam[1], -5);
    EXPECT_EQ(c.m_nParam[4], 65535);
    EXPECT_EQ(c.m_strName, "ゆれ");
    ExpectSavesSame(c, body);
    cScrEffectData s;
    ASSERT_TRUE(LoadBody(s, 833, body));
    EXPECT_EQ(s.m_nParam[2], 100);
    ExpectSavesSame(s, body);
  }
  {
    const std::string body = NamedFileBody(833, 9, "絵", "bmp\\picture\\P.bmp");
    cPictureData p;
    ASSERT_TRUE(LoadBody(p, 833, body));
    EXPECT_EQ(p.m_nExtra, 9);
    EXPECT_EQ(p.m_strName, "絵");
    ExpectSavesSame(p, body);
    cSoundData s;
    ASSERT_TRUE(LoadBody(s, 833, body));
    EXPECT_EQ(s.m_strFile, "bmp\\picture\\P.bmp");
    ExpectSavesSame(s, body);
  }
  {
    const std::string body = BgmBody(833, 1, 55, "ボス", "bgm\\Boss.ogg");
    cBgmData r;
    ASSERT_TRUE(LoadBody(r, 833, body));
    EXPECT_EQ(r.m_nExtra, 1);
    EXPECT_EQ(r.m_nVolume, 55);
    EXPECT_EQ(r.m_strFile, "bgm\\Boss.ogg");
    ExpectSavesSame(r, body);
  }
}

// Animation sets before 128 held four slots, the last two not yet named for
// flying; before 119 they had no third offset.
TEST(project_DbRecords, AnimationSetUpgrades) {
  q4test::RecordTestEnv env;
  struct Case {
    int32_t version;
    size_t slotsInFile;
    size_t slotsLoaded;
    bool renamed;
    bool thirdOffsetRead;
  };
  const Case cases[] = {
      {118, 2, 4, true, false}, {118, 6, 4, true, false}, {119, 3, 4, true, true},
      {125, 6, 4, true, true},  {127, 4, 4, true, true},  {128, 6, 6, false, true},
      {128, 2, 2, false, true}, {833, 1, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.slotsInFile << " slots");
    std::vector<std::string> slots;
    for (size_t i = 0; i < c.slotsInFile; ++i)
      slots.push_back(AnimeBody(c.version, 0, 0, 0, "slot" + std::to_string(i), {FrameBody(int32_t(i), 2, 0)}));
    cAnimeSetData set;
    set.m_nCellOffset3 = 77;  // a value the record held before the read
    ASSERT_TRUE(LoadBody(set, c.version, AnimeSetBody(c.version, 1, 2, 3, "set", slots)));
    EXPECT_EQ(set.m_nCellOffset3, c.thirdOffsetRead ? 3 : 77);
    ASSERT_EQ(set.m_vSlot.size(), c.slotsLoaded);
    for (size_t i = 0; i < c.slotsLoaded; ++i) {
      const cAnimeData& slot = set.m_vSlot[i];
      std::string name = "slot" + std::to_string(i);
      if (c.renamed && i == 2) name = "飛行";
      if (c.renamed && i == 3) name = "飛行移動";
      if (i >= c.slotsInFile && !c.renamed) name = "";
      EXPECT_EQ(slot.m_strName, name) << "slot " << i;
      ASSERT_EQ(slot.m_vFrame.size(), 1u);
      if (i < c.slotsInFile) {
        EXPECT_EQ(slot.m_vFrame[0].m_nPattern, int32_t(i));
        EXPECT_EQ(slot.m_vFrame[0].m_nTime, 2);
      } else {
        // A slot the file lacks is a default animation.
        EXPECT_EQ(slot.m_vFrame[0].m_nPattern, 0);
        EXPECT_EQ(slot.m_vFrame[0].m_nTime, 1);
        EXPECT_EQ(slot.m_byValue2, 1);
      }
    }
  }
}

// Fields a version lacks are not read and keep the values the record held.
TEST(project_DbRecords, FieldsOfOlderVersions) {
  q4test::RecordTestEnv env;
  {
    // Animations before 55 have no values: a default animation keeps 0, 1, 0.
    cAnimeData a;
    a.SetDefault();
    ASSERT_TRUE(LoadBody(a, 54, AnimeBody(54, 9, 9, 9, "古い", {FrameBody(4, 3, 0)})));
    EXPECT_EQ(a.m_wValue1, 0);
    EXPECT_EQ(a.m_byValue2, 1);
    EXPECT_EQ(a.m_wValue3, 0);
    EXPECT_EQ(a.m_strName, "古い");
    ASSERT_EQ(a.m_vFrame.size(), 1u);
    EXPECT_EQ(a.m_vFrame[0].m_nPattern, 4);
    ASSERT_TRUE(LoadBody(a, 55, AnimeBody(55, 9, 8, 7, "", {})));
    EXPECT_EQ(a.m_wValue1, 9);
    EXPECT_EQ(a.m_byValue2, 8);
    EXPECT_EQ(a.m_wValue3, 7);
  }
  {
    // Sword elements before 138 store eight ints; the mirror pair keeps the
    // element defaults 1 and 0.
    cSwordTypeData s;
    s.m_nExtra = 5;
    ASSERT_TRUE(LoadBody(s, 137, SwordTypeBody(137, 0, "古剣", "", "", {
        SwordElemBody(137, {10, 11, 0, 0, 2, 13, 14, 15, 16, 17}),
    })));
    ASSERT_EQ(s.m_vElem.size(), 1u);
    const cSwordTypeElem& e = s.m_vElem[0];
    EXPECT_EQ(e.m_nOffsetX, 10);
    EXPECT_EQ(e.m_nOffsetY, 11);
    EXPECT_EQ(e.m_bMirrorX, 1);
    EXPECT_EQ(e.m_bMirrorY, 0);
    EXPECT_EQ(e.m_nPlace, 2);
    EXPECT_EQ(e.m_nSrcX, 13);
    EXPECT_EQ(e.m_nTime, 17);
    EXPECT_EQ(s.m_nExtra, 0);  // not in the file, and zeroed below 153
  }
  {
    // Character bitmaps: extra from 152, the cell fields from 172.
    cBmpCharaExcData b;
    b.SetDefaults();
    ASSERT_TRUE(LoadBody(b, 171, BmpCharaExcBody(171, 6, 1, 4, "n", "f")));
    EXPECT_EQ(b.m_nExtra, 6);
    EXPECT_EQ(b.m_bBigCell, 0);
    EXPECT_EQ(b.m_nCellBlocks, 2);
    EXPECT_EQ(b.m_strFile, "f");
  }
  {
    // Music volume from 814: a default record keeps 100.
    cBgmData m;
    m.SetDefaults();
    ASSERT_TRUE(LoadBody(m, 813, BgmBody(813, 3, 40, "n", "f")));
    EXPECT_EQ(m.m_nVolume, 100);
    EXPECT_EQ(m.m_nExtra, 3);
    ASSERT_TRUE(LoadBody(m, 814, BgmBody(814, 3, 40, "n", "f")));
    EXPECT_EQ(m.m_nVolume, 40);
  }
  {
    // Effects: extra from 151.
    cEffectData e;
    e.SetDefaults();
    ASSERT_TRUE(LoadBody(e, 150, EffectBody(150, 0, 16, 24, 1, "n", "f", {EffectElemBody(2, 2)})));
    EXPECT_EQ(e.m_nCellWidth, 16);
    EXPECT_EQ(e.m_nCellHeight, 24);
    EXPECT_EQ(e.m_bScale, 1);
    ASSERT_EQ(e.m_vElem.size(), 1u);
    EXPECT_EQ(e.m_vElem[0].m_nPattern, 2);
  }
}

// m_nExtra of a file older than 153 loads as 0, whether the file has it or not.
TEST(project_DbRecords, ExtraOfFilesBefore153IsZero) {
  q4test::RecordTestEnv env;
  struct Case {
    int32_t version;
    int32_t expected;
  };
  const Case cases[] = {{150, 0}, {151, 0}, {152, 0}, {153, 42}, {833, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version);
    cPictureData p;
    p.m_nExtra = 42;
    ASSERT_TRUE(LoadBody(p, c.version, NamedFileBody(c.version, 42, "n", "f")));
    EXPECT_EQ(p.m_nExtra, c.expected);
    cSoundData s;
    s.m_nExtra = 42;
    ASSERT_TRUE(LoadBody(s, c.version, NamedFileBody(c.version, 42, "n", "f")));
    EXPECT_EQ(s.m_nExtra, c.expected);
    cBgmData m;
    m.m_nExtra = 42;
    ASSERT_TRUE(LoadBody(m, c.version, BgmBody(c.version, 42, 100, "n", "f")));
    EXPECT_EQ(m.m_nExtra, c.expected);
    cSwordTypeData w;
    w.m_nExtra = 42;
    ASSERT_TRUE(LoadBody(w, c.version, SwordTypeBody(c.version, 42, "n", "", "", {})));
    EXPECT_EQ(w.m_nExtra, c.expected);
    cEffectData e;
    e.m_nExtra = 42;
    ASSERT_TRUE(LoadBody(e, c.version, EffectBody(c.version, 42, 32, 32, 0, "n", "f", {})));
    EXPECT_EQ(e.m_nExtra, c.expected);
    cBmpCharaExcData b;
    b.m_nExtra = 42;
    ASSERT_TRUE(LoadBody(b, c.version, BmpCharaExcBody(c.version, 42, 0, 2, "n", "f")));
    EXPECT_EQ(b.m_nExtra, c.expected);
  }
}

// Before 511 one parameter of six kinds takes its default from the
// parameter table, whatever the file held; other kinds and other
// parameters are left alone.
TEST(project_DbRecords, EffectParametersBefore511) {
  q4test::RecordTestEnv env;
  struct Case {
    bool screen;
    int32_t kind;
    int32_t param;     // the parameter set, or -1 for none
    int32_t expected;  // its value from a file before 511
  };
  const Case cases[] = {
      {false, 4, 4, 2}, {false, 5, 4, 2}, {false, 10, 3, 2}, {false, 6, -1, 0}, {false, 1, -1, 0},
      {true, 6, 4, 8},  {true, 7, 4, 10}, {true, 10, 3, 8},  {true, 4, -1, 0},  {true, 5, -1, 0},
  };
  const std::array<int32_t, 5> stored = {30, 21, 22, 7, 9};
  for (const Case& c : cases) {
    for (int32_t version : {510, 511}) {
      SCOPED_TRACE(testing::Message() << (c.screen ? "screen" : "character") << " kind " << c.kind << " version "
                                      << version);
      const std::string body = EffectKindBody(c.kind, stored, "e");
      int32_t params[5];
      if (c.screen) {
        cScrEffectData r;
        ASSERT_TRUE(LoadBody(r, version, body));
        std::copy(r.m_nParam, r.m_nParam + 5, params);
      } else {
        cCharaEffectData r;
        ASSERT_TRUE(LoadBody(r, version, body));
        std::copy(r.m_nParam, r.m_nParam + 5, params);
      }
      for (int32_t p = 0; p < 5; ++p) {
        const bool upgraded = version < 511 && p == c.param;
        EXPECT_EQ(params[p], upgraded ? c.expected : stored[size_t(p)]) << "parameter " << p;
      }
    }
  }
}

// The defaults of each class, as new list entries get them.
TEST(project_DbRecords, ClassDefaults) {
  cAnimeSetData set;
  set.m_nCellOffset3 = 5;
  set.SetDefaults();
  EXPECT_EQ(set.m_nCellOffset1, 4);
  EXPECT_EQ(set.m_nCellOffset2, 8);
  EXPECT_EQ(set.m_nCellOffset3, 0);
  ASSERT_EQ(set.m_vSlot.size(), 4u);
  const char* names[] = {"立ち", "立ち移動", "飛行", "飛行移動"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(set.m_vSlot[i].m_strName, names[i]);
    EXPECT_EQ(set.m_vSlot[i].m_byValue2, 1);
    ASSERT_EQ(set.m_vSlot[i].m_vFrame.size(), 1u);
    EXPECT_EQ(set.m_vSlot[i].m_vFrame[0].m_nTime, 1);
  }

  cSwordTypeData sword;
  sword.SetDefaults();
  ASSERT_EQ(sword.m_vElem.size(), 1u);
  EXPECT_EQ(sword.m_vElem[0].m_bMirrorX, 1);
  EXPECT_EQ(sword.m_vElem[0].m_bMirrorY, 0);
  EXPECT_EQ(sword.m_vElem[0].m_nTime, 1);

  cEffectData effect;
  effect.SetDefaults();
  EXPECT_EQ(effect.m_nCellWidth, 32);
  EXPECT_EQ(effect.m_nCellHeight, 32);
  ASSERT_EQ(effect.m_vElem.size(), 1u);
  EXPECT_EQ(effect.m_vElem[0].m_nTime, 1);

  cCharaEffectData chara;
  chara.m_nParam[2] = 3;
  chara.SetDefaults();
  EXPECT_EQ(chara.m_nKind, 1);
  EXPECT_EQ(chara.m_nParam[2], 0);

  cBgmData bgm;
  bgm.SetDefaults();
  EXPECT_EQ(bgm.m_nVolume, 100);
  cBmpCharaExcData bmp;
  bmp.SetDefaults();
  EXPECT_EQ(bmp.m_nCellBlocks, 2);
  EXPECT_EQ(bmp.m_bBigCell, 0);
}

// A copy is a record of its own: its registration names its own members and
// its nested lists are its own.
TEST(project_DbRecords, CopiesAreIndependent) {
  q4test::RecordTestEnv env;
  cSwordTypeData a;
  a.SetDefaults();
  a.m_strName = "a";
  cSwordTypeData b = a;
  b.m_strName = "b";
  b.m_vElem[0].m_nTime = 9;
  EXPECT_EQ(a.m_strName, "a");
  EXPECT_EQ(a.m_vElem[0].m_nTime, 1);
  EXPECT_EQ(Hex(SaveBody(b)), Hex(SwordTypeBody(833, 0, "b", "", "", {SwordElemBody(833, {0, 0, 1, 0, 0, 0, 0, 0, 0, 9})})));
  a = b;
  EXPECT_EQ(Hex(SaveBody(a)), Hex(SaveBody(b)));
}

// A nested count that the file cannot hold is refused before anything is
// allocated; a short nested element damages the file.
TEST(project_DbRecords, HostileNestedCounts) {
  q4test::RecordTestEnv env;
  const std::string anime = AnimeBody(833, 0, 0, 0, "a", {});
  const std::string head = anime.substr(0, anime.size() - 4);  // without the frame count
  const std::string counts[] = {
      std::string("\xFF\xFF\xFF\xFF", 4),  // above INT32_MAX
      std::string("\x00\x00\x00\x80", 4),
      std::string("\x00\x00\x10\x00", 4),  // a million frames in no bytes
      std::string("\x02\x00\x00\x00", 4) + FrameBody(1, 1, 0),  // one frame short
      std::string("\x01\x00", 2),                                // the count itself cut
  };
  for (const std::string& count : counts) {
    SCOPED_TRACE(Hex(count));
    cAnimeData a;
    a.SetDefault();
    EXPECT_FALSE(LoadBody(a, 833, head + count));
    EXPECT_LE(a.m_vFrame.size(), 2u);
  }
  EXPECT_NE(env.Log().find("file damaged : record.dat"), std::string::npos);

  const std::string set0 = AnimeSetBody(833, 0, 0, 0, "s", {});
  cAnimeSetData set;
  EXPECT_FALSE(LoadBody(set, 833, set0.substr(0, set0.size() - 4) + "\xFF\xFF\xFF\x7F"));
  EXPECT_TRUE(set.m_vSlot.empty());
}

}  // namespace
