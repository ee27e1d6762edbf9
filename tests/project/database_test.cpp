/*
 * Checks how cDatabase reads the ten list files under data/database in eDbList order, what its
 * built-in contents save as, and what a missing, newer, cut or oversized file leaves in each list.
 * A successful LoadAll installs the database as the view returned by GetFlowProject, which stage
 * records and shot validation read. Destroying the database, or a failed load into a fresh one,
 * leaves no view. A DbFolder must exist before any load: it answers and records every message box
 * so Boxes can compare texts, and its RecordTestEnv's Log holds the logged lines.
 */
#include "project/database.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "global_guard.h"
#include "platform/msgbox.h"
#include "project/database_tables.h"
#include "project/database_view.h"
#include "project/db_record_bytes.h"
#include "project/system_data.h"
#include "stage/move_shot_records.h"
#include "stage/record_writer.h"

// Steps print as {pattern, frames, locked} in failures.
static void PrintTo(const AnimeStep& s, std::ostream* os) {
  *os << "{" << s.nPattern << ", " << s.nFrames << ", " << s.bLocked << "}";
}

namespace {

using q4test::AnimeBody;
using q4test::AnimeSetBody;
using q4test::BgmBody;
using q4test::BmpCharaExcBody;
using q4test::DbFile;
using q4test::EffectBody;
using q4test::EffectElemBody;
using q4test::EffectKindBody;
using q4test::FrameBody;
using q4test::Hex;
using q4test::NamedFileBody;
using q4test::SwordElemBody;
using q4test::SwordTypeBody;

// Indexed by eDbList, so the order must match the enum: Path, the traces and the counts arrays all
// pick a list's file by the same index.
const char* const kFileNames[DB_LIST_COUNT] = {"AnimeSet.dat",  "Anime.dat",     "Bmp_CharaExc.dat", "SwordType.dat",
                                               "Effect.dat",    "CharaEffect.dat", "ScrEffect.dat",  "Picture.dat",
                                               "Sound.dat",     "Bgm.dat"};

// A project folder with data\database\, the log open, and every message box
// answered and kept.
class DbFolder {
 public:
  // The env member is built before this body runs, so its setup comes before the folder is made.
  DbFolder() {
    std::filesystem::create_directories("data/database");
    // Every box is answered with IDOK so a failing LoadAll never waits on a reply; taking the
    // records here drops boxes left by earlier code, so Boxes sees only this folder's.
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    os::TakeMessageBoxRecords();
  }
  // Clears the responder so later tests do not inherit the automatic answer.
  ~DbFolder() { os::SetMessageBoxResponder(nullptr); }
  void Write(eDbList list, const std::string& bytes) { q4test::WriteFile(Path(list), bytes); }
  void Remove(eDbList list) { std::filesystem::remove(Path(list)); }
  // Written with forward slashes for the filesystem; the texts LoadAll shows use g_DatabasePaths,
  // which hold backslashes.
  static std::filesystem::path Path(eDbList list) { return std::filesystem::path("data/database") / kFileNames[list]; }
  // The texts of the boxes shown since the last call.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const os::MessageBoxRecord& r : os::TakeMessageBoxRecords()) texts.push_back(r.text);
    return texts;
  }
  q4test::RecordTestEnv env;
};

// The list as a database file: the version word, the count, each record's
// body.
template <class T>
std::string SaveListBytes(std::vector<T>& list) {
  // On failure a short sentinel string is returned, which can never equal a real file's bytes, so
  // the Hex comparison fails instead of the test crashing; the list is taken by non-const
  // reference because each record's Save is called on it.
  cDataFile* file = OpenDataFileWrite("list.dat");
  if (!file) return "no file";
  // The count is cut to 32 bits and written as 4 bytes, like the count word of the expected files.
  const uint32_t count = uint32_t(list.size());
  file->Write(&count, sizeof count);
  for (T& record : list) record.Save(file);
  // The file is read back whole only after CloseDataFile reports the write done.
  if (!CloseDataFile(file)) return "not written";
  return q4test::ReadFile("list.dat");
}

// Sizes are returned in eDbList order so they compare element by element with SmallProject::counts
// and kDefaultCounts.
std::vector<size_t> ListSizes(const cDatabase& db) {
  return {db.m_vAnimeSet.size(), db.m_vAnime.size(),     db.m_vBmpCharaExc.size(), db.m_vSwordType.size(),
          db.m_vEffect.size(),   db.m_vCharaEffect.size(), db.m_vScrEffect.size(), db.m_vPicture.size(),
          db.m_vSound.size(),    db.m_vBgm.size()};
}

// Five zero parameters for an effect kind body.
const std::array<int32_t, 5> kNoParams = {0, 0, 0, 0, 0};

// The built-in contents, written as database files, are what a new project
// holds (the sizes are those of the editor's empty project).
TEST(project_Database, DefaultContents) {
  DbFolder folder;
  cDatabase db;
  // The list is emptied and a Bgm volume changed before SetDefault, so matching bytes below show
  // SetDefault rebuilds every list rather than filling only empty ones or keeping old fields.
  db.m_vAnime.clear();
  db.m_vBgm[0].m_nVolume = 3;
  db.SetDefault();

  // One frame with pattern 0, time 1 and lock 0, shared by every default animation.
  const std::string frame = FrameBody(0, 1, 0);
  const std::string sword = SwordElemBody(833, {0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
  const std::string effect = EffectBody(833, 0, 32, 32, 0, "", "", {EffectElemBody(0, 1)});
  const std::string kind1 = EffectKindBody(1, kNoParams, "");
  const std::string named = NamedFileBody(833, 0, "", "");
  const std::string bgm = BgmBody(833, 0, 100, "", "");
  struct Case {
    std::string saved;
    std::string expected;
    size_t bytes;
  };
  // Each case pairs the saved default list with a hand-built file and its length; the length check
  // keeps two equal but wrong strings from passing, e.g. Bgm is an 8-byte header plus two 24-byte
  // records, 56.
  const Case cases[] = {
      {SaveListBytes(db.m_vAnimeSet),
       DbFile(833, {AnimeSetBody(833, 4, 8, 0, "", {AnimeBody(833, 0, 1, 0, "立ち", {frame}),
                                                    AnimeBody(833, 0, 1, 0, "立ち移動", {frame}),
                                                    AnimeBody(833, 0, 1, 0, "飛行", {frame}),
                                                    AnimeBody(833, 0, 1, 0, "飛行移動", {frame})})}),
       228},
      {SaveListBytes(db.m_vAnime),
       DbFile(833, {AnimeBody(833, 0, 1, 0, "なし", {frame}), AnimeBody(833, 0, 1, 0, "アクションA", {frame})}), 107},
      {SaveListBytes(db.m_vBmpCharaExc),
       DbFile(833, {BmpCharaExcBody(833, 0, 0, 2, "", ""), BmpCharaExcBody(833, 0, 0, 2, "", "")}), 64},
      {SaveListBytes(db.m_vSwordType), DbFile(833, {SwordTypeBody(833, 0, "", "", "", {sword})}), 84},
      {SaveListBytes(db.m_vEffect), DbFile(833, {effect, effect}), 112},
      {SaveListBytes(db.m_vCharaEffect), DbFile(833, {kind1, kind1}), 80},
      {SaveListBytes(db.m_vScrEffect), DbFile(833, {kind1, kind1}), 80},
      {SaveListBytes(db.m_vPicture), DbFile(833, {named, named}), 48},
      {SaveListBytes(db.m_vSound), DbFile(833, {named, named}), 48},
      {SaveListBytes(db.m_vBgm), DbFile(833, {bgm, bgm}), 56},
  };
  // Cases follow eDbList order, so kFileNames[i] names the failing list and cases[DB_BGM] picks
  // the Bgm file.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(kFileNames[i]);
    EXPECT_EQ(Hex(cases[i].saved), Hex(cases[i].expected));
    EXPECT_EQ(cases[i].saved.size(), cases[i].bytes);
  }
  // Bgm.dat of a new project, byte for byte.
  const std::string oneBgm("\x02\x00\x00\x00\x00\x00\x00\x00\x64\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00",
                           24);
  // The 8-byte header followed by two copies of the 24-byte record is the same 56 bytes the Bgm
  // case counts.
  EXPECT_EQ(Hex(cases[DB_BGM].saved), Hex(std::string("\x41\x03\x00\x00\x02\x00\x00\x00", 8) + oneBgm + oneBgm));
  // SetDefault leaves the working copies empty; only MakeEffectWorkCopies fills them.
  EXPECT_TRUE(db.m_vCharaEffectWork.empty());
  EXPECT_TRUE(db.m_vScrEffectWork.empty());
}

// A small project: every list a count unlike its default, files of several
// versions.
struct SmallProject {
  std::string files[DB_LIST_COUNT];
  // Every count differs from kDefaultCounts at the same index, so each list shows whether it was
  // read from file or kept its default.
  size_t counts[DB_LIST_COUNT] = {2, 3, 1, 2, 3, 3, 1, 3, 4, 3};

  SmallProject() {
    // Versions differ per file (833, 171, 150, 510, 152, 813) so older formats, with fields
    // missing, are read too.
    files[DB_ANIMESET] = DbFile(833, {
        AnimeSetBody(833, 1, 2, 3, "勇者", {AnimeBody(833, 0, 1, 0, "立ち", {FrameBody(0, 1, 0)})}),
        AnimeSetBody(833, 5, 6, 7, "敵", {}),
    });
    files[DB_ANIME] = DbFile(833, {
        AnimeBody(833, 0, 1, 0, "なし", {FrameBody(0, 1, 0)}),
        AnimeBody(833, 4, 5, 6, "攻撃", {FrameBody(10, 1, 0), FrameBody(11, 2, 1), FrameBody(12, 3, 0)}),
        AnimeBody(833, 7, 8, 9, "三番", {}),
    });
    files[DB_BMP_CHARAEXC] = DbFile(171, {BmpCharaExcBody(171, 0, 0, 0, "ボス", "bmp\\chara_sp\\Boss.bmp")});
    // The last frame time, 70000, does not fit in 16 bits; the view reads it back as
    // int16_t(70000).
    files[DB_SWORDTYPE] = DbFile(833, {
        SwordTypeBody(833, 0, "短剣", "a.bmp", "b.bmp",
                      {SwordElemBody(833, {0, 0, 1, 0, 0, 0, 0, 32, 32, 3}),
                       SwordElemBody(833, {0, 0, 1, 0, 0, 32, 0, 32, 32, 4})}),
        SwordTypeBody(833, 0, "長剣", "", "", {SwordElemBody(833, {0, 0, 1, 0, 0, 0, 0, 64, 32, 70000})}),
    });
    files[DB_EFFECT] = DbFile(150, {
        EffectBody(150, 0, 32, 32, 0, "なし", "", {EffectElemBody(0, 1)}),
        EffectBody(150, 0, 48, 48, 1, "爆発", "bmp\\effect\\Bomb.bmp", {EffectElemBody(0, 2), EffectElemBody(1, 2)}),
        EffectBody(150, 0, 16, 16, 0, "煙", "bmp\\effect\\Smoke.bmp", {}),
    });
    // A version below 511: the wave entry's fifth parameter 4 is loaded as 2, while the kind 12
    // entry keeps 4; entry 0's kind 5 is loaded as 0.
    files[DB_CHARAEFFECT] = DbFile(510, {
        EffectKindBody(5, {10, 1, 2, 3, 4}, "なし"),
        EffectKindBody(4, {10, 1, 2, 3, 4}, "波"),
        EffectKindBody(12, {10, 1, 2, 3, 4}, "点滅"),
    });
    files[DB_SCREFFECT] = DbFile(833, {EffectKindBody(3, {20, 0, 255, 0, 0}, "なし")});
    files[DB_PICTURE] = DbFile(152, {
        NamedFileBody(152, 9, "絵0", "bmp\\picture\\0.bmp"),
        NamedFileBody(152, 9, "絵1", "bmp\\picture\\1.bmp"),
        NamedFileBody(152, 9, "絵2", "bmp\\picture\\2.bmp"),
    });
    // Carriage returns sit inside strings to show they are stripped: "ジャンプ\r\n" loads as "ジャンプ\n"
    // and "wave\\Land\r.wav" as "wave\\Land.wav".
    files[DB_SOUND] = DbFile(833, {
        NamedFileBody(833, 1, "", ""),
        NamedFileBody(833, 1, "ジャンプ\r\n", "wave\\Jump.wav"),
        NamedFileBody(833, 1, "着地", "wave\\Land\r.wav"),
        NamedFileBody(833, 1, "ダメージ", "wave\\Damage.wav"),
    });
    // A version below 814 carries no volume, so every record keeps 100.
    files[DB_BGM] = DbFile(813, {
        BgmBody(813, 0, 0, "", ""),
        BgmBody(813, 0, 0, "ステージ", "bgm\\Stage.ogg"),
        BgmBody(813, 0, 0, "ボス", "bgm\\Boss.mid"),
    });
  }
  // Overwrites all ten files, so a folder reused across cases starts from the whole project each
  // time.
  void WriteAll(DbFolder& folder) const {
    for (int32_t i = 0; i < DB_LIST_COUNT; ++i) folder.Write(eDbList(i), files[i]);
  }
};

// The record counts SetDefault gives each list, the same as in the DefaultContents cases.
const size_t kDefaultCounts[DB_LIST_COUNT] = {1, 2, 2, 1, 2, 2, 2, 2, 2, 2};

TEST(project_Database, LoadsAWholeProject) {
  DbFolder folder;
  SmallProject project;
  project.WriteAll(folder);
  cDatabase db;
  // Success returns 1 and shows no box.
  ASSERT_EQ(db.LoadAll(), 1);
  EXPECT_TRUE(folder.Boxes().empty());
  EXPECT_EQ(ListSizes(db), std::vector<size_t>(std::begin(project.counts), std::end(project.counts)));

  EXPECT_EQ(db.m_vAnimeSet[1].m_strName, "敵");
  EXPECT_EQ(db.m_vAnimeSet[1].m_nCellOffset3, 7);
  EXPECT_TRUE(db.m_vAnimeSet[1].m_vSlot.empty());
  // The file's animations replace the defaults, frames included.
  EXPECT_EQ(db.m_vAnime[1].m_strName, "攻撃");
  ASSERT_EQ(db.m_vAnime[1].m_vFrame.size(), 3u);
  EXPECT_EQ(db.m_vAnime[1].m_vFrame[2].m_nPattern, 12);
  EXPECT_EQ(db.m_vAnime[1].m_wValue1, 4);
  EXPECT_TRUE(db.m_vAnime[2].m_vFrame.empty());
  // Version 171: no cell fields; records kept from the defaults keep theirs.
  EXPECT_EQ(db.m_vBmpCharaExc[0].m_nCellBlocks, 2);
  EXPECT_EQ(db.m_vBmpCharaExc[0].m_strFile, "bmp\\chara_sp\\Boss.bmp");
  EXPECT_EQ(db.m_vSwordType[0].m_strFileB, "b.bmp");
  EXPECT_EQ(db.m_vEffect[1].m_nCellWidth, 48);
  EXPECT_EQ(db.m_vEffect[1].m_bScale, 1);
  // Entry 0 of the effect lists is no effect; before 511 the wave's
  // roughness takes its default.
  EXPECT_EQ(db.m_vCharaEffect[0].m_nKind, 0);
  EXPECT_EQ(db.m_vCharaEffect[1].m_nKind, 4);
  EXPECT_EQ(db.m_vCharaEffect[1].m_nParam[4], 2);
  EXPECT_EQ(db.m_vCharaEffect[2].m_nParam[4], 4);
  EXPECT_EQ(db.m_vScrEffect[0].m_nKind, 0);
  EXPECT_EQ(db.m_vScrEffect[0].m_nParam[2], 255);
  EXPECT_EQ(db.m_vPicture[2].m_nExtra, 0);
  EXPECT_EQ(db.m_vPicture[2].m_strFile, "bmp\\picture\\2.bmp");
  // Carriage returns are gone from every string.
  EXPECT_EQ(db.m_vSound[1].m_strName, "ジャンプ\n");
  EXPECT_EQ(db.m_vSound[2].m_strFile, "wave\\Land.wav");
  // Bgm.dat before 814 has no volume: every record keeps 100.
  for (const cBgmData& bgm : db.m_vBgm) EXPECT_EQ(bgm.m_nVolume, 100);
  EXPECT_EQ(db.m_vBgm[2].m_strFile, "bgm\\Boss.mid");

  // The loaded database is what the stage records now read.
  const cFlowProject* view = GetFlowProject();
  ASSERT_NE(view, nullptr);
  // A successful LoadAll installs this database; the view counts below come from the loaded files,
  // not the defaults.
  EXPECT_EQ(InstalledDatabase(), &db);
  for (int32_t i = 0; i < DB_LIST_COUNT; ++i) EXPECT_EQ(view->GetDbCount(eDbList(i)), int32_t(project.counts[i]));
  EXPECT_EQ(view->GetSwordFrameCount(0), 2);
  EXPECT_EQ(view->GetSwordFrameTime(0, 1), 4);
  // 70000 wraps when read as 16 bits.
  EXPECT_EQ(view->GetSwordFrameTime(1, 0), int16_t(70000));  // read as 16 bits
  // Out-of-range type 2, or frame 2 of a type with two frames, gives 0 rather than failing.
  EXPECT_EQ(view->GetSwordFrameCount(2), 0);
  EXPECT_EQ(view->GetSwordFrameTime(0, 2), 0);
  EXPECT_FALSE(view->KeepMarkedFlows());
  // The system data's keep switch keeps them.
  g_SystemData.m_bStageRecordSwitch = 1;
  EXPECT_TRUE(view->KeepMarkedFlows());
  g_SystemData.m_bStageRecordSwitch = 0;

  // The shot records keep their effect index inside the Effect list.
  cEdShot shot;
  shot.s52 = 3;
  // Validate holds s52 below the Effect list size, 3 here: 3 is set to 0, 2 is kept.
  shot.Validate();
  EXPECT_EQ(shot.s52, 0);
  shot.s52 = 2;
  shot.Validate();
  EXPECT_EQ(shot.s52, 2);
}

TEST(project_Database, DestroyedDatabaseIsNoLongerTheView) {
  DbFolder folder;
  SmallProject().WriteAll(folder);
  {
    cDatabase db;
    ASSERT_EQ(db.LoadAll(), 1);
    // The view exists only while db lives; leaving the scope destroys it.
    ASSERT_NE(GetFlowProject(), nullptr);
  }
  EXPECT_EQ(GetFlowProject(), nullptr);
  EXPECT_EQ(InstalledDatabase(), nullptr);
  cEdShot shot;
  shot.s52 = 50;
  shot.Validate();
  // With no installed database there is no bound, so 50 is kept.
  EXPECT_EQ(shot.s52, 50);  // no Effect list to hold it against
}

// A file that cannot be used stops loading there, with its message: the
// lists before it hold what was read, that list and the ones after it keep
// what they held.
TEST(project_Database, BadFileStopsLoading) {
  const std::string plain = " の読み込みに失敗しました！";
  // The newer-version message adds a line to the plain one; versions 834 and -1 both get it.
  const std::string newer = plain + "\nソフトより上位のバージョンのファイルは使用できません。";
  SmallProject project;
  struct Case {
    const char* what;
    eDbList list;
    std::string bytes;  // empty: the file is missing
    std::string message;
  };
  const std::string effect = project.files[DB_EFFECT];
  const std::string bgm = project.files[DB_BGM];
  // The count cases keep only the 4-byte version word of an empty file and append a count with no
  // records after it: 5, and 0xFFFFFFFF.
  const Case cases[] = {
      {"missing first file", DB_ANIMESET, "", plain},
      {"missing Effect.dat", DB_EFFECT, "", plain},
      {"newer Bgm.dat", DB_BGM, DbFile(834, {}), newer},
      {"negative version", DB_SOUND, DbFile(-1, {}), newer},
      {"no version word", DB_PICTURE, std::string("\x41\x03", 2), plain},
      {"count without records", DB_ANIME, DbFile(833, {}).substr(0, 4) + std::string("\x05\x00\x00\x00", 4), plain},
      {"count above INT32_MAX", DB_SWORDTYPE, DbFile(833, {}).substr(0, 4) + std::string("\xFF\xFF\xFF\xFF", 4), plain},
      {"truncated record", DB_EFFECT, effect.substr(0, effect.size() - 3), plain},
      {"truncated string", DB_BGM, bgm.substr(0, bgm.size() - 10), plain},
      {"no character effect", DB_CHARAEFFECT, DbFile(833, {}), plain},
      {"no screen effect", DB_SCREFFECT, DbFile(833, {}), plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DbFolder folder;
    project.WriteAll(folder);
    // An empty byte string means the file is removed, not written empty.
    if (c.bytes.empty())
      folder.Remove(c.list);
    else
      folder.Write(c.list, c.bytes);
    cDatabase db;
    // The one box names the file through g_DatabasePaths, while the log always holds the plain
    // message, even when the box says newer.
    EXPECT_EQ(db.LoadAll(), 0);
    const std::vector<std::string> boxes = folder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], g_DatabasePaths[c.list] + c.message);
    EXPECT_NE(folder.env.Log().find(g_DatabasePaths[c.list] + plain), std::string::npos);
    const std::vector<size_t> sizes = ListSizes(db);
    // Lists read before the bad one hold the file's counts, the bad one and those after keep
    // defaults; e.g. a bad Effect.dat leaves 2, 3, 1, 2 then 2, 2, 2, 2, 2, 2.
    for (int32_t i = 0; i < DB_LIST_COUNT; ++i)
      EXPECT_EQ(sizes[size_t(i)], i < c.list ? project.counts[i] : kDefaultCounts[i]) << kFileNames[i];
    // Still the built-in contents where nothing was read.
    if (c.list <= DB_ANIME) {
      EXPECT_EQ(db.m_vAnime[1].m_strName, "アクションA");
    }
    // 100 either way: the default record, or a version-813 file with no volume.
    EXPECT_EQ(db.m_vBgm[1].m_nVolume, 100);
    // A fresh database whose load fails is never installed.
    EXPECT_EQ(GetFlowProject(), nullptr);
  }
}

// Loading again over a loaded database: a damaged file loses nothing of what
// its list held.
TEST(project_Database, DamagedFileKeepsLoadedData) {
  DbFolder folder;
  SmallProject project;
  project.WriteAll(folder);
  cDatabase db;
  // The first load fills every list so the damaged second load has something to keep.
  ASSERT_EQ(db.LoadAll(), 1);

  // Other pictures, and more of them, with the last one cut short.
  const std::string pictures = DbFile(833, {
      NamedFileBody(833, 0, "別0", "x0.bmp"),
      NamedFileBody(833, 0, "別1", "x1.bmp"),
      NamedFileBody(833, 0, "別2", "x2.bmp"),
      NamedFileBody(833, 0, "別3", "x3.bmp"),
  });
  // Four pictures, one byte short: the list must keep its three earlier records rather than a
  // partial read.
  folder.Write(DB_PICTURE, pictures.substr(0, pictures.size() - 1));
  folder.Write(DB_SOUND, DbFile(833, {NamedFileBody(833, 0, "新", "new.wav")}));
  EXPECT_EQ(db.LoadAll(), 0);
  ASSERT_EQ(db.m_vPicture.size(), 3u);
  EXPECT_EQ(db.m_vPicture[2].m_strFile, "bmp\\picture\\2.bmp");
  EXPECT_EQ(db.m_vPicture[1].m_strName, "絵1");
  // The lists after it were not read again.
  ASSERT_EQ(db.m_vSound.size(), 4u);
  EXPECT_EQ(db.m_vSound[3].m_strName, "ダメージ");
  EXPECT_EQ(folder.Boxes(), std::vector<std::string>{"data\\database\\Picture.dat の読み込みに失敗しました！"});
  EXPECT_NE(folder.env.Log().find("file damaged : data\\database\\Picture.dat"), std::string::npos);
}

// A list is resized over what it holds: records kept from before are loaded
// over, so fields an old file lacks keep their values; new records start
// from the class default.
TEST(project_Database, RecordsAreLoadedOverTheListsRecords) {
  DbFolder folder;
  SmallProject project;
  project.WriteAll(folder);
  folder.Write(DB_ANIME, DbFile(833, {
      AnimeBody(833, 5, 6, 7, "a", {}),
      AnimeBody(833, 5, 6, 7, "b", {}),
  }));
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  // A version-54 file lacks the three value fields: records 0 and 1 existed and keep 5, 6, 7,
  // while new record 2 gets the class default 0, 1, 0; names and frames are still read.
  folder.Write(DB_ANIME, DbFile(54, {
      AnimeBody(54, 0, 0, 0, "古0", {FrameBody(1, 1, 0)}),
      AnimeBody(54, 0, 0, 0, "古1", {}),
      AnimeBody(54, 0, 0, 0, "古2", {}),
  }));
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_EQ(db.m_vAnime.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(db.m_vAnime[i].m_wValue1, 5);
    EXPECT_EQ(db.m_vAnime[i].m_byValue2, 6);
    EXPECT_EQ(db.m_vAnime[i].m_wValue3, 7);
  }
  EXPECT_EQ(db.m_vAnime[2].m_wValue1, 0);
  EXPECT_EQ(db.m_vAnime[2].m_byValue2, 1);
  EXPECT_EQ(db.m_vAnime[2].m_wValue3, 0);
  EXPECT_EQ(db.m_vAnime[0].m_strName, "古0");
  EXPECT_EQ(db.m_vAnime[2].m_vFrame.size(), 0u);

  // A count of 0 empties a list (the effect lists excepted).
  folder.Write(DB_PICTURE, DbFile(833, {}));
  ASSERT_EQ(db.LoadAll(), 1);
  EXPECT_TRUE(db.m_vPicture.empty());
  EXPECT_EQ(GetFlowProject()->GetDbCount(DB_PICTURE), 0);
}

// The file loaders: 1 for a file read whole; otherwise 0, the list as it was
// and nothing shown.
TEST(project_Database, FileLoaders) {
  // The folder only installs the box responder; these loaders show no boxes themselves.
  DbFolder folder;
  const std::string sounds = DbFile(833, {NamedFileBody(833, 0, "", ""), NamedFileBody(833, 0, "音", "wave\\a.wav")});
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    int32_t result;
  };
  const Case cases[] = {
      {"whole", sounds, 1},
      {"missing", "", 0},
      {"newer", DbFile(900, {}), 0},
      {"truncated", sounds.substr(0, sounds.size() - 2), 0},
      {"count beyond the file", DbFile(833, {}).substr(0, 4) + std::string("\x00\x01\x00\x00", 4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty())
      std::filesystem::remove("data/s.dat");
    else
      q4test::WriteFile("data/s.dat", c.bytes);
    // On failure the three-record list, with its marked third name, must come back untouched.
    std::vector<cSoundData> list(3);
    list[2].m_strName = "前";
    EXPECT_EQ(LoadSoundFile(list, "data/s.dat"), c.result);
    if (c.result) {
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[1].m_strFile, "wave\\a.wav");
    } else {
      ASSERT_EQ(list.size(), 3u);
      EXPECT_EQ(list[2].m_strName, "前");
    }
  }
  EXPECT_TRUE(folder.Boxes().empty());

  // The others read their own record kinds.
  std::vector<cBgmData> bgm;
  q4test::WriteFile("data/b.dat", DbFile(833, {BgmBody(833, 0, 70, "曲", "bgm\\x.ogg")}));
  ASSERT_EQ(LoadBgmFile(bgm, "data/b.dat"), 1);
  ASSERT_EQ(bgm.size(), 1u);
  // Version 833 carries the volume, so 70 is read.
  EXPECT_EQ(bgm[0].m_nVolume, 70);
  std::vector<cScrEffectData> scr;
  q4test::WriteFile("data/e.dat", DbFile(510, {EffectKindBody(7, {1, 2, 3, 4, 5}, "")}));
  ASSERT_EQ(LoadScrEffectFile(scr, "data/e.dat"), 1);
  ASSERT_EQ(scr.size(), 1u);
  // The version-510 file's fifth parameter 5 loads as 10.
  EXPECT_EQ(scr[0].m_nParam[4], 10);
  EXPECT_EQ(scr[0].m_nKind, 7);  // entry 0 is left to LoadAll
}

// SwordType files before 828 keep at most 128 sword types.
TEST(project_Database, OldSwordTypeListsAreCut) {
  struct Case {
    int32_t version;
    size_t stored;
    size_t kept;
  };
  // Versions below 828 cut to 128 sword types, 828 keeps all; counts at or below 128 are never
  // cut.
  const Case cases[] = {{827, 130, 128}, {828, 130, 130}, {827, 100, 100}, {827, 128, 128}, {150, 129, 128}};
  DbFolder folder;
  SmallProject().WriteAll(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.stored << " sword types");
    std::vector<std::string> swords;
    for (size_t i = 0; i < c.stored; ++i)
      swords.push_back(SwordTypeBody(c.version, 0, "剣" + std::to_string(i), "", "", {}));
    folder.Write(DB_SWORDTYPE, DbFile(c.version, swords));
    cDatabase db;
    ASSERT_EQ(db.LoadAll(), 1);
    ASSERT_EQ(db.m_vSwordType.size(), c.kept);
    // The last kept name shows the first records are kept and the rest dropped, e.g. 130 stored at
    // 827 ends with "剣127".
    EXPECT_EQ(db.m_vSwordType.back().m_strName, "剣" + std::to_string(c.kept - 1));
  }
}

// The working copies start equal to the loaded effect lists (entry 0 with no
// effect) and are separate from them.
TEST(project_Database, EffectWorkingCopies) {
  DbFolder folder;
  SmallProject().WriteAll(folder);
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  // The copies are made from the loaded effect lists, including entry 0 already set to no effect.
  db.MakeEffectWorkCopies();
  ASSERT_EQ(db.m_vCharaEffectWork.size(), 3u);
  ASSERT_EQ(db.m_vScrEffectWork.size(), 1u);
  EXPECT_EQ(db.m_vCharaEffectWork[0].m_nKind, 0);
  EXPECT_EQ(db.m_vScrEffectWork[0].m_nKind, 0);
  EXPECT_EQ(db.m_vCharaEffectWork[1].m_nParam[4], 2);
  EXPECT_EQ(db.m_vCharaEffectWork[2].m_strName, "点滅");
  // Changing the copy must leave the loaded list's 1 and 2 in place.
  std::swap(db.m_vCharaEffectWork[1].m_nParam[1], db.m_vCharaEffectWork[1].m_nParam[2]);
  EXPECT_EQ(db.m_vCharaEffect[1].m_nParam[1], 1);
  EXPECT_EQ(db.m_vCharaEffect[1].m_nParam[2], 2);
}

cAnimeFrame Frame(int32_t pattern, int32_t time, int32_t lock) {
  cAnimeFrame f;
  f.m_nPattern = pattern;
  f.m_nTime = time;
  f.m_nLock = lock;
  return f;
}

cEffectElem Elem(int32_t pattern, int32_t time) {
  cEffectElem e;
  e.m_nPattern = pattern;
  e.m_nTime = time;
  return e;
}

TEST(project_Database, StepTables) {
  q4test::SavedGlobals keep;
  // The global step tables are restored when keep is destroyed, since ResizeAnimeTables and
  // ResizeEffectTables rewrite them below.
  keep.KeepAll(g_AnimeRun, g_EffectRun);
  cDatabase db;
  db.m_vAnime[0].m_vFrame = {Frame(3, 5, 0), Frame(4, 6, 0)};
  db.m_vAnime[1].m_vFrame = {Frame(10, 1, 0), Frame(11, 2, 1), Frame(12, 3, 0)};
  db.m_vAnime.push_back(db.m_vAnime[1]);
  // Times of 400000000 scaled by 6 overflow int32 and must saturate to INT32_MAX and INT32_MIN.
  db.m_vAnime[2].m_vFrame = {Frame(1, 400000000, 0), Frame(2, -400000000, 0), Frame(3, 0, 0)};
  db.m_vAnime.push_back(db.m_vAnime[1]);
  db.m_vAnime[3].m_vFrame.clear();

  // Six entries, one not empty, so the resize must both shrink the table to the four animations
  // and replace old contents.
  AnimeStepTable table = {{{9, 9, 9}}, {}, {}, {}, {}, {}};
  ResizeAnimeTables(table, db);
  ASSERT_EQ(table.size(), 4u);
  // Animation 0 gets time 0, lock 1 and ends with -2; the others scale each frame's time by 6 (1,
  // 2, 3 become 6, 12, 18), keep the lock set once a frame sets it, and end with -4.
  EXPECT_EQ(table[0], (std::vector<AnimeStep>{{3, 0, 1}, {4, 0, 1}, {-2, 0, 1}}));
  EXPECT_EQ(table[1], (std::vector<AnimeStep>{{10, 6, 0}, {11, 12, 1}, {12, 18, 1}, {-4, 0, 0}}));
  EXPECT_EQ(table[2], (std::vector<AnimeStep>{{1, INT32_MAX, 0}, {2, INT32_MIN, 0}, {3, 0, 0}, {-4, 0, 0}}));
  EXPECT_EQ(table[3], (std::vector<AnimeStep>{{-4, 0, 0}}));

  // Effects follow the same rules: effect 0 gets time 0, lock 1 and ends with -2; effect 1's times
  // 1 and 4 become 6 and 24.
  db.m_vEffect[0].m_vElem = {Elem(7, 2)};
  db.m_vEffect[1].m_vElem = {Elem(0, 1), Elem(5, 4)};
  ResizeEffectTables(table, db);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], (std::vector<AnimeStep>{{7, 0, 1}, {-2, 0, 1}}));
  EXPECT_EQ(table[1], (std::vector<AnimeStep>{{0, 6, 0}, {5, 24, 0}, {-4, 0, 0}}));

  // The global tables come from g_Database: its built-in contents here.
  ResizeAnimeTables(g_AnimeRun);
  ASSERT_EQ(g_AnimeRun.size(), g_Database.m_vAnime.size());
  ResizeEffectTables(g_EffectRun);
  ASSERT_EQ(g_EffectRun.size(), g_Database.m_vEffect.size());
}

}  // namespace
