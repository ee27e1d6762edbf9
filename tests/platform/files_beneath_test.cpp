// Every use of a name under the game folder is bound beneath it by the way
// it is resolved: on the kernel's rule (openat2) and on the layer's own walk,
// taken where the kernel has no openat2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "folder_swapper.h"
#include "platform/beneath.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using q4test::ReadFile;
using q4test::TempDir;
using q4test::WriteFile;

// Every entry under `root`, with its bytes, "folder", or where a link points.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const fs::path& p = e.path();
    out[p.lexically_relative(root).string()] = fs::is_symlink(p)       ? "-> " + fs::read_symlink(p).string()
                                               : fs::is_directory(p)   ? std::string("folder")
                                                                       : ReadFile(p);
  }
  return out;
}

// The layer's own walk taken for as long as it lives, when `own`.
struct OwnWalk {
  explicit OwnWalk(bool own) { os::UseOwnWalkForTest(own); }
  ~OwnWalk() { os::UseOwnWalkForTest(false); }
};

}  // namespace

// Reads follow a relative link that stays inside, however it goes (to a
// file, to a folder, down and up again); a link that leads out (by its full
// path, by a relative path that climbs out, to a folder), an absolute link
// even to a file inside, a way out and back in, and a ".." above the folder
// are refused as outside the game folder, a loop of links as a file that
// cannot be opened. Writes, renames, folders made, probes and removals go
// where a link inside leads, and through a folder's link that leads out do
// nothing: nothing outside is made, written, moved or removed.
TEST(platform_Files, EveryUseIsBoundBeneathTheGameFolder) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the layer's own walk" : "the kernel's rule");
    const OwnWalk walk(own);
    TempDir outside;
    const fs::path far = fs::canonical(outside.path());
    WriteFile(far / "secret.txt", "s");
    WriteFile(far / "old.tmp12345678901", "a temporary whose process is long gone");
    TempDir dir(true);
    const fs::path game = fs::canonical(dir.path());
    WriteFile(game / "bmp" / "a.bmp", "a");
    fs::create_symlink("a.bmp", game / "bmp" / "same.bmp");
    fs::create_symlink("../bmp/a.bmp", game / "bmp" / "up_and_in.bmp");
    fs::create_symlink("bmp", game / "pictures");
    fs::create_symlink(game / "bmp" / "a.bmp", game / "bmp" / "absolute.bmp");
    fs::create_symlink(far / "secret.txt", game / "bmp" / "out.bmp");
    fs::create_symlink(fs::relative(far / "secret.txt", game / "bmp"), game / "bmp" / "climbs.bmp");
    fs::create_symlink("../" + game.filename().string() + "/bmp", game / "around");
    fs::create_symlink(far, game / "far");
    fs::create_symlink(fs::relative(far, game), game / "rfar");
    fs::create_symlink("loop2", game / "loop1");
    fs::create_symlink("loop1", game / "loop2");
    const auto before = Snapshot(far);

    const struct {
      std::string path;
      std::string bytes;  // empty: refused
      std::string why;
    } reads[] = {
        {"bmp\\A.BMP", "a", ""},
        {"bmp\\same.bmp", "a", ""},
        {"bmp\\up_and_in.bmp", "a", ""},
        {"pictures\\a.bmp", "a", ""},
        {"pictures\\..\\bmp\\a.bmp", "a", ""},
        {"bmp\\absolute.bmp", "", "outside the game folder"},
        {"bmp\\out.bmp", "", "outside the game folder"},
        {"bmp\\climbs.bmp", "", "outside the game folder"},
        {"around\\a.bmp", "", "outside the game folder"},
        {"far\\secret.txt", "", "outside the game folder"},
        {"rfar\\secret.txt", "", "outside the game folder"},
        {"..\\" + game.filename().string() + "\\bmp\\a.bmp", "", "outside the game folder"},
        {"loop1", "", "cannot be opened"},
    };
    for (const auto& r : reads) {
      SCOPED_TRACE(r.path);
      std::string got, why;
      EXPECT_EQ(os::ReadWholeFile(r.path, got, 100, &why), !r.bytes.empty());
      EXPECT_EQ(got, r.bytes);
      EXPECT_EQ(why, r.why);
      EXPECT_EQ(os::FileExists(r.path), !r.bytes.empty());
      EXPECT_EQ(os::RefusalOf(r.path, 100), r.why);
    }

    // Through a link that stays inside: written where it leads.
    ASSERT_TRUE(os::WriteFileAtomic("pictures\\new.dat", "n", 1));
    EXPECT_EQ(ReadFile(game / "bmp" / "new.dat"), "n");
    ASSERT_TRUE(os::CreateDirectory("pictures\\made"));
    EXPECT_TRUE(fs::is_directory(game / "bmp" / "made"));
    std::string backup, why;
    ASSERT_TRUE(os::MoveAside("pictures\\new.dat", 9, backup, &why));
    EXPECT_EQ(ReadFile(game / "bmp" / "new.dat.bak"), "n");
    EXPECT_TRUE(os::CanWriteIn("pictures"));

    // Through a folder's link that leads out: nothing.
    for (const std::string folder : {"far", "rfar"}) {
      SCOPED_TRACE(folder);
      EXPECT_FALSE(os::WriteFileAtomic(folder + "\\new.dat", "n", 1));
      EXPECT_FALSE(os::CreateDirectory(folder + "\\made"));
      EXPECT_FALSE(os::CanWriteIn(folder, &why));
      EXPECT_EQ(why, "outside the game folder");
      EXPECT_FALSE(os::MoveAside(folder + "\\secret.txt", 9, backup, &why));
      EXPECT_EQ(why, "outside the game folder");
      errno = 0;
      EXPECT_EQ(os::OpenFile(folder + "\\w.txt", "wb"), nullptr);
      EXPECT_EQ(errno, EXDEV);
      EXPECT_FALSE(os::DeleteFile(folder + "\\secret.txt"));
      EXPECT_FALSE(os::RenameFile(folder + "\\secret.txt", "bmp\\taken.txt"));
      EXPECT_FALSE(os::RenameFile("bmp\\a.bmp", folder + "\\given.bmp"));
      EXPECT_EQ(os::RemoveStaleTemporaries(folder), 0);
      EXPECT_FALSE(os::CopyFolder("bmp", folder + "\\copy"));
    }
    EXPECT_EQ(Snapshot(far), before);
    EXPECT_EQ(ReadFile(game / "bmp" / "a.bmp"), "a");
  }
}

// A folder the player writes in swapped for a link to another game's folder
// and back, over and over, while the player writes there in every way it
// does: a save, a probe of the folder, a folder made in it, a file moved
// aside, stale temporaries removed, a file opened to write and removed.
// Nothing of the other game's folder is made, written, renamed or removed,
// not even for a moment: each use lands in the game's own folder or fails.
TEST(platform_Files, AFolderSwappedForALinkIsNeverWrittenThrough) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the layer's own walk" : "the kernel's rule");
    const OwnWalk walk(own);
    TempDir outside;
    const fs::path far = fs::canonical(outside.path());
    WriteFile(far / "user_data" / "w.dat", "theirs");
    WriteFile(far / "user_data" / "old.tmp12345678901", "a temporary whose process is long gone");
    TempDir dir(true);
    fs::create_directories("user_data");
    const auto before = Snapshot(far);
    q4test::FolderWatch watch(far / "user_data");
    q4test::FolderSwapper swapper("user_data", "swap", far / "user_data");
    for (int i = 0; i < 100; ++i) {
      os::WriteFileAtomic("user_data\\w.dat", "mine", 4);
      os::CanWriteIn("user_data");
      os::CreateDirectory("user_data\\rpl4");
      std::string backup;
      os::MoveAside("user_data\\w.dat", 2, backup);
      os::RemoveStaleTemporaries("user_data");
      if (FILE* f = os::OpenFile("user_data\\o.txt", "wb")) std::fclose(f);
      os::DeleteFile("user_data\\o.txt");
    }
    swapper.Stop();
    EXPECT_GT(swapper.swaps(), 0);
    EXPECT_EQ(Snapshot(far), before);
    EXPECT_EQ(watch.Changed(), std::set<std::string>{}) << "names changed in the other game's folder";
  }
}
