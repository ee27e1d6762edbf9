/*
 * Tests ConvertSmf and cSmf, which turn a standard MIDI file into one image. The tracks of a
 * format 0 or 1 file are merged by absolute tick into a single event stream. Every status byte is
 * written out, and a single end-of-track is placed at the latest track end. Refused input gives an
 * empty image and one log line that names the file. SmfHeader, Track and Chunk build the input
 * bytes, and SmfImage(division, events) builds the expected output around the merged events. The
 * variable-length quantity codec, which both reading and writing deltas rely on, is checked first
 * on its own.
 */
#include <gtest/gtest.h>

#include "media/smf.h"
#include "midi_test_util.h"

namespace {

using q4test::Bytes;
using q4test::Chunk;
using q4test::LogCapture;
using q4test::SmfHeader;
using q4test::SmfImage;
using q4test::Track;

// Wraps ConvertSmf so that images compare as strings. An empty result is how a refusal shows, and
// the name is what the log lines quote.
std::string Convert(const std::string& raw, const char* name = "bgm\\t.mid") {
  auto image = ConvertSmf(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), name);
  return std::string(image.begin(), image.end());
}

// The end-of-track meta event (FF 2F with a zero length). Each track below puts its own final
// delta byte in front of it.
const std::string kEot = Bytes({0xFF, 0x2F, 0x00});

TEST(media_Smf, VarLenQuantities) {
  struct Case {
    uint32_t value;
    std::string bytes;  // empty: not writable
  } cases[] = {
      {0, Bytes({0x00})},
      {0x7F, Bytes({0x7F})},
      {0x80, Bytes({0x81, 0x00})},
      {0x2000, Bytes({0xC0, 0x00})},
      {0x1FFFFF, Bytes({0xFF, 0xFF, 0x7F})},
      {0x200000, Bytes({0x81, 0x80, 0x80, 0x00})},
      {0x0FFFFFFF, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {0x10000000, ""},
  };
  // Each quantity holds seven bits per byte, highest group first, with the high bit set on every
  // byte but the last. For example, 0x80 splits into groups 1 and 0, giving 81 00, and 0x2000
  // splits into 0x40 and 0, giving C0 00. Four bytes hold 28 bits, so 0x10000000 cannot be
  // written; WriteVarLen then returns 0, which the empty expected string checks.
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    int n = WriteVarLen(out, c.value);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.bytes) << c.value;
    if (c.bytes.empty()) continue;
    // Starts at a junk value so that a read which left it unset could not pass.
    uint32_t back = 0xDEAD;
    // ReadVarLen returns the number of bytes it consumed, which must equal the count WriteVarLen
    // produced.
    EXPECT_EQ(ReadVarLen(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &back), n);
    EXPECT_EQ(back, c.value);
  }
  uint32_t v;
  // Both refusals below come back as 0, never as a partial count.
  std::string five = Bytes({0x81, 0x81, 0x81, 0x81, 0x01});
  EXPECT_EQ(ReadVarLen(reinterpret_cast<const uint8_t*>(five.data()), five.size(), &v), 0);  // over 4 bytes
  EXPECT_EQ(ReadVarLen(reinterpret_cast<const uint8_t*>(five.data()), 2, &v), 0);            // cut short
}

TEST(media_Smf, FormatZeroRunningStatusAndMetaEventsConvert) {
  LogCapture log;
  // Running status (the second and third notes), a text event, a system
  // exclusive and a tempo; every event comes out with its status byte.
  std::string events = Bytes({0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c',       // text
                              0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,           // system exclusive
                              0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,     // tempo 500000
                              0x00, 0xC1, 0x05,                             // program change
                              0x00, 0x91, 0x3C, 0x64,                       // note on
                              0x60, 0x3C, 0x00,                             // running: note on, velocity 0
                              0x81, 0x00, 0x40, 0x50,                       // running, delta 128
                              0x10, 0xD1, 0x20}) +                          // channel pressure
                       Bytes({0x05}) + kEot;
  // The expected bytes equal the input except that the two running-status events regain their 91
  // status. Meta and sysex events and all deltas, including the two-byte 81 00, pass through
  // unchanged.
  std::string image = Convert(SmfHeader(0, 1, 480) + Track(events));
  std::string expect = Bytes({0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c',
                              0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,
                              0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                              0x00, 0xC1, 0x05,
                              0x00, 0x91, 0x3C, 0x64,
                              0x60, 0x91, 0x3C, 0x00,
                              0x81, 0x00, 0x91, 0x40, 0x50,
                              0x10, 0xD1, 0x20}) +
                       Bytes({0x05}) + kEot;
  EXPECT_EQ(image, SmfImage(480, expect));
  // A clean conversion writes nothing to the log.
  EXPECT_EQ(log.Text(), "");
}

TEST(media_Smf, FormatOneTracksMergeByTickWithTiesToTheLowerTrack) {
  // Track 1 holds the tempo map: a tempo change at tick 96. Track 2 holds
  // notes at 0, 96 and 150. At tick 96 track 1's tempo comes first.
  std::string t1 = Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                          0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}) + Bytes({0x00}) + kEot;
  std::string t2 = Bytes({0x00, 0x90, 0x3C, 0x64,
                          0x60, 0x90, 0x3E, 0x64,
                          0x36, 0x80, 0x3C, 0x40}) + Bytes({0x0A}) + kEot;  // ends at 160
  // Track 1's tempos sit at ticks 0 and 96, and its end is at 96. Track 2's notes fall at 0, 96
  // and 96+0x36=150, and its end is at 150+0x0A=160. The merged deltas are recomputed from
  // absolute ticks: 0, 0, 0x60, 0, 0x36, then 0x0A to the single end at 160.
  std::string image = Convert(SmfHeader(1, 2, 96) + Track(t1) + Track(t2));
  std::string expect = Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                              0x00, 0x90, 0x3C, 0x64,
                              0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,
                              0x00, 0x90, 0x3E, 0x64,
                              0x36, 0x80, 0x3C, 0x40,
                              0x0A, 0xFF, 0x2F, 0x00});  // the end at the latest track end
  EXPECT_EQ(image, SmfImage(96, expect));

  // The same tick in both tracks, note against note: track 1 first.
  std::string a = Bytes({0x10, 0x90, 0x30, 0x01}) + Bytes({0x00}) + kEot;
  std::string b = Bytes({0x10, 0x91, 0x31, 0x02}) + Bytes({0x00}) + kEot;
  // Here b is listed first, so it is track 1 and its 91 note wins the tie at tick 16 whatever its
  // channel. The 90 note from a follows with delta 0, and the end comes at 16.
  EXPECT_EQ(Convert(SmfHeader(1, 2, 96) + Track(b) + Track(a)),
            SmfImage(96, Bytes({0x10, 0x91, 0x31, 0x02, 0x00, 0x90, 0x30, 0x01, 0x00, 0xFF, 0x2F, 0x00})));
}

TEST(media_Smf, ChunksOfOtherKindsArePassedOverAndAMissingEndIsTolerated) {
  std::string t1 = Bytes({0x00, 0x90, 0x3C, 0x64, 0x20, 0x80, 0x3C, 0x00});  // no end-of-track event
  std::string t2 = Bytes({0x30, 0x91, 0x40, 0x64}) + Bytes({0x00}) + kEot;
  std::string raw = SmfHeader(1, 2, 96) + Track(t1) + Chunk("XFIH", "junk data") + Track(t2);
  // Track 1 has no FF 2F, so its end is its last event at tick 0x20=32. The XFIH chunk is skipped
  // by its length. Track 2's note at 0x30=48 comes out with delta 48-32=16 (0x10), and the single
  // end-of-track lands at 48.
  EXPECT_EQ(Convert(raw), SmfImage(96, Bytes({0x00, 0x90, 0x3C, 0x64, 0x20, 0x80, 0x3C, 0x00, 0x10, 0x91, 0x40,
                                              0x64, 0x00, 0xFF, 0x2F, 0x00})));
}

TEST(media_Smf, RefusedFilesAreLoggedAndGiveNoImage) {
  const std::string note = Bytes({0x00, 0x90, 0x3C, 0x64}) + Bytes({0x00}) + kEot;
  const std::string good = SmfHeader(0, 1, 96) + Track(note);
  std::string badLength = good;
  // The header takes 14 bytes, so the first track chunk's big-endian length fills bytes 18 to 21.
  // Setting byte 21, the lowest, makes the length 0x40 = 64 against the 8 bytes that follow.
  badLength[21] = char(0x40);  // the chunk says more bytes than the file has
  // Each case pairs an input with the one log line it must give. A division of 0 gets the same
  // line as a count of zero tracks, and format 2 gets a line of its own, apart from format 3. In
  // the ticks case, the first delta is 0x0FFFFFFF, the largest four-byte quantity, and the next
  // delta of 1 takes the absolute tick to 0x10000000, so the file is refused.
  struct Case {
    const char* what;
    std::string raw;
    std::string line;
  } cases[] = {
      {"empty", "", "Midi x.mid Init 標準MIDIでない(4)"},
      {"not MThd", "RIFF" + good.substr(4), "Midi x.mid Init 標準MIDIでない(4)"},
      {"header length", "MThd" + q4test::Be32(7) + good.substr(8), "Midi x.mid Init 標準MIDIでない(6)"},
      {"header cut", good.substr(0, 12), "Midi x.mid Init 標準MIDIでない(6)"},
      {"format 2", SmfHeader(2, 1, 96) + Track(note), "Midi x.mid Init 対応フォーマットが2でない"},
      {"format 3", SmfHeader(3, 1, 96) + Track(note), "Midi x.mid Init 対応フォーマットが0または1でない"},
      {"no MTrk", SmfHeader(0, 1, 96) + Chunk("MTrX", note), "Midi x.mid Init 標準MIDIでない(4)"},
      {"no tracks", SmfHeader(0, 0, 96) + Track(note), "Midi x.mid Init トラックがありません"},
      {"division 0", SmfHeader(0, 1, 0) + Track(note), "Midi x.mid Init トラックがありません"},
      {"chunk past the end", badLength, "Midi x.mid Init トラック1が壊れています(18)"},
      {"fewer tracks than counted", SmfHeader(1, 2, 96) + Track(note), "Midi x.mid Init トラック2が壊れています(30)"},
      {"note cut by the chunk", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0x90, 0x3C})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"data with no status", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0x3C, 0x64})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"data byte with the high bit", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0x90, 0x3C, 0xE4})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"system common status", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0xF2, 0x01, 0x02})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"delta over four bytes", SmfHeader(0, 1, 96) + Track(Bytes({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 0x3C, 0x64})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"meta length past the chunk", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0xFF, 0x01, 0x7F, 'a'})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"sysex length past the chunk", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01})),
       "Midi x.mid Init トラック1が壊れています(22)"},
      {"ticks beyond a quantity", SmfHeader(0, 1, 96) + Track(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64,
                                                                     0x01, 0x80, 0x3C, 0x00})),
       "Midi x.mid Init トラック1が壊れています(29)"},
  };
  // A fresh LogCapture per case means each expected text is exactly one line ending in CRLF.
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(Convert(c.raw, "x.mid"), "") << c.what;
    EXPECT_EQ(log.Text(), c.line + "\r\n") << c.what;
  }
  // The unedited file does convert, so each refusal above comes from its own edit.
  LogCapture log;
  EXPECT_NE(Convert(good), "");
}

TEST(media_Smf, LoadFileReadsAFileOrLogsThatItCannot) {
  LogCapture log;
  // The file is written under bgm/Tune.mid but named below with a backslash and upper-case BGM, so
  // the lookup must match both the separator and the case of the folder as well as the file.
  q4test::WriteFile(log.Dir().path() / "bgm" / "Tune.mid",
                    SmfHeader(0, 1, 120) + Track(Bytes({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00})));
  cSmf smf("BGM\\tune.mid");  // found whatever the case of its name
  ASSERT_TRUE(smf.HasImage());
  // The merged events start at kSmfFirstEvent, and TrackEnd is the offset just past the eight
  // event bytes.
  EXPECT_EQ(smf.TrackEnd(), kSmfFirstEvent + 8);
  EXPECT_EQ(std::string(smf.Image().begin(), smf.Image().end()),
            SmfImage(120, Bytes({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00})));

  // A missing file gives no image, and the Create step logs a line quoting the name as it was
  // given.
  cSmf missing("bgm\\none.mid");
  EXPECT_FALSE(missing.HasImage());
  EXPECT_TRUE(log.Has("Midi bgm\\none.mid Create ファイルが開けません"));
}

}  // namespace
