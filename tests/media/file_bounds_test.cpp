// Each kind of game file is read up to the most a file of its kind can hold,
// and refused unread one byte above it, with a log line that names the file
// and says why: pictures (257 MiB), sound effects (128 MiB) and the game's
// record files (64 MiB), each through its own reader. Files of the sizes real
// games have read as well. The large files are sparse: they take no disk, and
// a refused one is not even read. (Tunes: media_Bgm, whose players sound them.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "common/record_test_env.h"
#include "common/save_data.h"
#include "media/sound.h"
#include "media/surface.h"
#include "platform/gdi.h"
#include "test_util.h"
#include "wav_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t(1) << 20;

// `head`, then zeros up to `size` bytes that take no disk.
void WriteSparse(const fs::path& path, const std::string& head, uint64_t size) {
  q4test::WriteFile(path, head);
  fs::resize_file(path, size);
}

// A sound effect of `size` bytes: a second of 16-bit stereo samples, then a
// chunk of no kind the reader looks for over the rest.
void WriteWav(const fs::path& path, uint64_t size) {
  std::string samples;
  for (int i = 0; i < 44100 * 2; ++i) q4test::Put16(samples, uint16_t((i % 100) * 300));
  const std::string chunks =
      q4test::Chunk("fmt ", q4test::FmtBody(1, 2, 44100, 16)) + q4test::Chunk("data", samples);
  std::string head = q4test::Riff(chunks, "WAVE", int64_t(size - 8));
  head += "JUNK";
  q4test::Put32(head, uint32_t(size - head.size() - 4));
  WriteSparse(path, head, size);
}

// A record file of `size` bytes: its version, then nothing a read looks at.
void WriteRecord(const fs::path& path, uint64_t size) {
  std::string head;
  q4test::Put32(head, 833);
  WriteSparse(path, head, size);
}

bool LoadsPicture(const char* name) {
  os::HBITMAP bmp = LoadGameBitmap(name);
  os::DeleteObject(bmp);
  return bmp != nullptr;
}

bool LoadsSound(const char* name) {
  DSWAVEDATA wave;
  const bool loaded = DS_LoadWave(name, &wave);
  DS_FreeWave(&wave);
  return loaded;
}

bool LoadsRecord(const char* name) {
  cDataFile* file = OpenDataFileRead(name);
  CloseDataFile(file);
  return file != nullptr;
}

TEST(media_FileBounds, EachKindIsReadUpToItsBoundAndRefusedOneByteOver) {
  q4test::RecordTestEnv env;
  struct Case {
    const char* what;
    const char* name;  // in the game folder, as the game's data names it
    std::function<void(const fs::path&)> write;
    bool (*load)(const char* name);
    std::string refusal;  // the log's line; empty: the file is read
  };
  const Case cases[] = {
      {"a picture of a real game's size", "bmp\\Back.bmp",
       [](const fs::path& p) { q4test::WriteFile(p, q4test::WriteBmp(640, 480, 24, std::vector<uint32_t>(640 * 480))); },
       LoadsPicture, ""},
      {"a picture one byte over 257 MiB", "bmp\\Huge.bmp",
       [](const fs::path& p) { WriteSparse(p, q4test::WriteBmp(2, 2, 24, {0, 0, 0, 0}), 257 * kMiB + 1); }, LoadsPicture,
       "file refused : bmp\\Huge.bmp ( 269484033 bytes, at most 269484032 )"},
      {"a sound of a real game's size", "wave\\Long.wav", [](const fs::path& p) { WriteWav(p, 3 * kMiB); }, LoadsSound,
       ""},
      {"a sound of 128 MiB", "wave\\Bound.wav", [](const fs::path& p) { WriteWav(p, 128 * kMiB); }, LoadsSound, ""},
      {"a sound one byte over 128 MiB", "wave\\Over.wav", [](const fs::path& p) { WriteWav(p, 128 * kMiB + 1); },
       LoadsSound, "file refused : wave\\Over.wav ( 134217729 bytes, at most 134217728 )"},
      {"a record of a real game's size", "data\\stg4\\Big.stg4_001",
       [](const fs::path& p) { WriteRecord(p, 6 * kMiB); }, LoadsRecord, ""},
      {"a record of 64 MiB", "data\\stg4\\Bound.stg4_001", [](const fs::path& p) { WriteRecord(p, 64 * kMiB); },
       LoadsRecord, ""},
      {"a record one byte over 64 MiB", "data\\stg4\\Over.stg4_001",
       [](const fs::path& p) { WriteRecord(p, 64 * kMiB + 1); }, LoadsRecord,
       "file refused : data\\stg4\\Over.stg4_001 ( 67108865 bytes, at most 67108864 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string host = c.name;
    for (char& ch : host)
      if (ch == '\\') ch = '/';
    const fs::path path = env.dir().path() / host;
    fs::create_directories(path.parent_path());
    c.write(path);
    q4test::WriteFile(env.dir().path() / "Report_Game.txt", "");
    EXPECT_EQ(c.load(c.name), c.refusal.empty());
    EXPECT_EQ(env.Log(), c.refusal.empty() ? "" : c.refusal + "\r\n");
    fs::remove(path);
  }
}

// What stands in a picture's or a sound's place may be no file at all: it is
// refused unread, with why. A file that is not there is no refusal.
TEST(media_FileBounds, WhatIsNoFileIsRefusedWithWhyAndAMissingFileIsNot) {
  q4test::RecordTestEnv env;
  fs::create_directories(env.dir().path() / "bmp" / "Folder.bmp");
  fs::create_directories(env.dir().path() / "wave");
  fs::create_symlink("/dev/zero", env.dir().path() / "wave" / "Zero.wav");
  ASSERT_EQ(::mkfifo((env.dir().path() / "wave" / "Pipe.wav").c_str(), 0644), 0);
  struct Case {
    const char* name;
    bool (*load)(const char* name);
    std::string log;
  } cases[] = {
      {"bmp\\Folder.bmp", LoadsPicture, "file refused : bmp\\Folder.bmp ( a folder )\r\n"},
      {"wave\\Pipe.wav", LoadsSound, "file refused : wave\\Pipe.wav ( not a regular file )\r\n"},
      // A device lies outside the game folder: refused before it is looked at.
      {"wave\\Zero.wav", LoadsSound, "file refused : wave\\Zero.wav ( outside the game folder : /dev/zero )\r\n"},
      {"bmp\\None.bmp", LoadsPicture, ""},
      {"wave\\None.wav", LoadsSound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::WriteFile(env.dir().path() / "Report_Game.txt", "");
    EXPECT_FALSE(c.load(c.name));
    EXPECT_EQ(env.Log(), c.log);
  }
}

// A picture or a sound effect that is a link to a file outside the game
// folder (an archive may hold one to any file of the user's), or that lies
// below a folder's link that leads out, is refused unread and the log says
// where it lies; links that stay inside the folder are read.
TEST(media_FileBounds, PicturesAndSoundsAreReadOnlyWhereTheyReallyLieInsideTheGameFolder) {
  q4test::TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  q4test::WriteFile(far / "real.bmp", q4test::WriteBmp(2, 2, 24, {0, 0, 0, 0}));
  WriteWav(far / "real.wav", 200000);
  q4test::RecordTestEnv env;
  const fs::path game = env.dir().path();
  q4test::WriteFile(game / "bmp" / "real.bmp", q4test::ReadFile(far / "real.bmp"));
  WriteWav(game / "sounds" / "real.wav", 200000);
  fs::create_directories(game / "wave");
  fs::create_symlink(far / "real.bmp", game / "bmp" / "Out.bmp");
  fs::create_symlink(far / "real.wav", game / "wave" / "Out.wav");
  fs::create_symlink(far, game / "bmp" / "Far");
  fs::create_symlink("real.bmp", game / "bmp" / "In.bmp");
  fs::create_symlink("../sounds/real.wav", game / "wave" / "In.wav");
  struct Case {
    const char* name;
    bool (*load)(const char* name);
    std::string log;  // empty: read
  } const cases[] = {
      {"bmp\\Out.bmp", LoadsPicture, "file refused : bmp\\Out.bmp ( outside the game folder : " + far.string() + "/real.bmp )"},
      {"wave\\Out.wav", LoadsSound, "file refused : wave\\Out.wav ( outside the game folder : " + far.string() + "/real.wav )"},
      {"bmp\\Far\\real.bmp", LoadsPicture,
       "file refused : bmp\\Far\\real.bmp ( outside the game folder : " + far.string() + "/real.bmp )"},
      {"bmp\\In.bmp", LoadsPicture, ""},
      {"wave\\In.wav", LoadsSound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::WriteFile(game / "Report_Game.txt", "");
    EXPECT_EQ(c.load(c.name), c.log.empty());
    EXPECT_EQ(env.Log(), c.log.empty() ? "" : c.log + "\r\n");
  }
}

}  // namespace
