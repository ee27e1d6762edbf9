// The RIFF chunk reader against files written byte by byte from the RIFF
// layout, well-formed and hostile.
#include "platform/mmio.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"
#include "wav_writer.h"

namespace {

using namespace q4test;
using os::mmioFOURCC;

struct Handle {
  explicit Handle(const std::string& bytes) : h(os::mmioOpenMemory(bytes.data(), bytes.size())) {}
  ~Handle() { os::mmioClose(h); }
  os::HMMIO h;
};

TEST(platform_Mmio, WalksAWaveFileStepsOverUnknownAndOddChunks) {
  // RIFF(WAVE): "junk" of 3 bytes (+ pad), LIST(INFO) of 5, "fmt " of 16, "data" of 5.
  std::string file = Riff(Chunk("junk", "abc") + Chunk("LIST", "INFOx") +
                          Chunk("fmt ", FmtBody(1, 1, 22050, 8)) + Chunk("data", "\x01\x02\x03\x04\x05"));
  // 12 for the RIFF header and type, 8+3+1 pad for junk, 8+5+1 for LIST, 8+16 for fmt, 8+5+1 for
  // data.
  ASSERT_EQ(file.size(), 12u + 12 + 14 + 24 + 14);
  Handle f(file);
  os::MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(os::mmioDescend(f.h, &riff, nullptr, os::MMIO_FINDRIFF), os::MMSYSERR_NOERROR);
  EXPECT_EQ(riff.ckid, os::FOURCC_RIFF);
  // cksize counts everything after the 8-byte RIFF header, the form type included, and
  // dwDataOffset points at that type.
  EXPECT_EQ(riff.cksize, file.size() - 8);
  EXPECT_EQ(riff.dwDataOffset, 8u);

  os::MMCKINFO ck{};
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(os::mmioDescend(f.h, &ck, &riff, os::MMIO_FINDCHUNK), os::MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, 16u);
  // Past the RIFF header and type (12), junk (12), LIST (14) and fmt's own 8-byte header: 46.
  EXPECT_EQ(ck.dwDataOffset, 12u + 12 + 14 + 8);
  char fmt[16];
  ASSERT_EQ(os::mmioRead(f.h, fmt, 16), 16);
  EXPECT_EQ(std::string(fmt, 16), FmtBody(1, 1, 22050, 8));
  // Ascending leaves the position after fmt's body, so the next search goes on from there.
  ASSERT_EQ(os::mmioAscend(f.h, &ck, 0), os::MMSYSERR_NOERROR);

  ck = {};
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(os::mmioDescend(f.h, &ck, &riff, os::MMIO_FINDCHUNK), os::MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, 5u);
  char data[8] = {};
  EXPECT_EQ(os::mmioRead(f.h, data, 8), 6);  // the read stops at the end of the file (pad byte)
  EXPECT_EQ(std::string(data, 5), "\x01\x02\x03\x04\x05");

  // The LIST form is found by its type, from the start of the form's data.
  Handle g(file);
  ASSERT_EQ(os::mmioDescend(g.h, &riff, nullptr, os::MMIO_FINDRIFF), os::MMSYSERR_NOERROR);
  os::MMCKINFO list{};
  list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  ASSERT_EQ(os::mmioDescend(g.h, &list, &riff, os::MMIO_FINDLIST), os::MMSYSERR_NOERROR);
  // The LIST size 5 includes its 4-byte type, yet the read after descending starts after the type,
  // at 'x'.
  EXPECT_EQ(list.cksize, 5u);
  char x = 0;
  EXPECT_EQ(os::mmioRead(g.h, &x, 1), 1);
  EXPECT_EQ(x, 'x');
}

TEST(platform_Mmio, ChunksThatDoNotFitAreNeverFound) {
  std::string fmt = Chunk("fmt ", FmtBody(1, 1, 22050, 8));
  struct Case {
    const char* what;
    std::string file;
    bool riffFound;
    bool dataFound;
  };
  // The third argument of Chunk and Riff is the size the header claims; the cut cases keep 2 of
  // data's 4 bytes, or 6 of its 8 header bytes.
  const Case cases[] = {
      {"well formed", Riff(fmt + Chunk("data", "abcd")), true, true},
      {"data claims more than the file", Riff(fmt + Chunk("data", "abcd", 5)), true, false},
      {"data claims 4 GB", Riff(fmt + Chunk("data", "abcd", 0xFFFFFFFF)), true, false},
      {"data cut short", Riff(fmt + Chunk("data", "abcd")).substr(0, 12 + 24 + 8 + 2), true, false},
      {"data header cut short", Riff(fmt + Chunk("data", "abcd")).substr(0, 12 + 24 + 6), true, false},
      {"data outside the RIFF form", Riff(fmt, "WAVE", 4 + 24) + Chunk("data", "abcd"), true, false},
      {"a chunk before data runs past the form",
       Riff(Chunk("junk", "abcdef", 1000) + fmt + Chunk("data", "abcd")), true, false},
      {"RIFF claims more than the file", Riff(fmt + Chunk("data", "abcd"), "WAVE", 100000), true, true},
      {"another form type", Riff(fmt + Chunk("data", "abcd"), "AVI "), false, false},
      {"RIFF smaller than its type", Riff("", "WAVE", 2), false, false},
      {"no RIFF at all", Chunk("RIFX", "WAVE" + fmt), false, false},
      {"empty file", "", false, false},
      {"seven bytes", "RIFF\x04\x00\x00", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle f(c.file);
    ASSERT_NE(f.h, nullptr);
    os::MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    bool riffFound = os::mmioDescend(f.h, &riff, nullptr, os::MMIO_FINDRIFF) == os::MMSYSERR_NOERROR;
    EXPECT_EQ(riffFound, c.riffFound);
    if (!riffFound) continue;
    // Even a RIFF claiming 100000 bytes comes back with an extent inside the file.
    EXPECT_LE(uint64_t(riff.dwDataOffset) + riff.cksize, c.file.size());
    os::MMCKINFO ck{};
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    os::MMRESULT r = os::mmioDescend(f.h, &ck, &riff, os::MMIO_FINDCHUNK);
    if (c.dataFound) {
      ASSERT_EQ(r, os::MMSYSERR_NOERROR);
      EXPECT_EQ(ck.cksize, 4u);
      EXPECT_LE(uint64_t(ck.dwDataOffset) + ck.cksize, c.file.size());
    } else {
      EXPECT_EQ(r, os::MMIOERR_CHUNKNOTFOUND);
    }
  }
}

TEST(platform_Mmio, AscendPassesThePadByteEvenAtTheEnd) {
  // A last odd chunk whose pad byte is missing: ascending stops at the end.
  std::string file = Riff(Chunk("a   ", "xyz") + Chunk("b   ", "q"));
  // Drops the pad byte of the one-byte "b   " chunk.
  file.pop_back();
  Handle f(file);
  os::MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(os::mmioDescend(f.h, &riff, nullptr, os::MMIO_FINDRIFF), 0u);
  os::MMCKINFO a{};
  ASSERT_EQ(os::mmioDescend(f.h, &a, &riff, 0), 0u);  // the chunk at the position
  EXPECT_EQ(a.ckid, mmioFOURCC('a', ' ', ' ', ' '));
  ASSERT_EQ(os::mmioAscend(f.h, &a, 0), 0u);
  os::MMCKINFO b{};
  ASSERT_EQ(os::mmioDescend(f.h, &b, &riff, 0), 0u);
  EXPECT_EQ(b.ckid, mmioFOURCC('b', ' ', ' ', ' '));  // found past "xyz" and its pad byte
  char c = 0;
  EXPECT_EQ(os::mmioRead(f.h, &c, 1), 1);
  EXPECT_EQ(c, 'q');
  ASSERT_EQ(os::mmioAscend(f.h, &b, 0), 0u);
  // After the last chunk the read is at the end and returns nothing.
  EXPECT_EQ(os::mmioRead(f.h, &c, 1), 0);
  os::MMCKINFO none{};
  EXPECT_EQ(os::mmioDescend(f.h, &none, &riff, 0), os::MMIOERR_CHUNKNOTFOUND);
}

TEST(platform_Mmio, OpensFilesByTheSystemsPathsAndRefusesBadCalls) {
  TempDir dir(true);
  std::string file = PcmWav(1, 8000, 8, "\x80\x81");
  // Stored under "wave/Beep.WAV" and opened below by a backslash path in other letter case.
  WriteFile(dir.path() / "wave" / "Beep.WAV", file);
  EXPECT_EQ(os::mmioOpen("wave\\missing.wav"), nullptr);
  os::HMMIO h = os::mmioOpen("WAVE\\beep.wav");
  ASSERT_NE(h, nullptr);
  os::MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  EXPECT_EQ(os::mmioDescend(h, &riff, nullptr, os::MMIO_FINDRIFF), 0u);
  EXPECT_EQ(riff.cksize, file.size() - 8);
  // A null buffer or a negative count is refused with -1.
  EXPECT_EQ(os::mmioRead(h, nullptr, 4), -1);
  char c;
  EXPECT_EQ(os::mmioRead(h, &c, -1), -1);
  EXPECT_EQ(os::mmioClose(h), 0u);
  EXPECT_EQ(os::mmioOpen("wave\\beep.wav", 1), nullptr);  // writing is not served
  EXPECT_EQ(os::mmioDescend(nullptr, &riff, nullptr, 0), os::MMSYSERR_INVALPARAM);
  EXPECT_EQ(os::mmioClose(nullptr), os::MMSYSERR_INVALHANDLE);
}

}  // namespace
