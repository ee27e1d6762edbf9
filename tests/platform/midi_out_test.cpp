/*
 * Tests the MIDI stream output by pointing it at a recording sink set through SetMidiOutTestSink
 * and moving time forward only through RenderMusic. Each fixture opens one stream whose callback
 * logs every message, queues prepared buffers of MIDIEVENT records, restarts the stream and
 * renders frames. The sink stamps each message with the frames rendered before it, so timings are
 * checked in frames at 44100 a second (500000 us a quarter at 96 ticks: 96 ticks are 22050
 * frames). The manual device and the test sink must be set before the stream opens; teardown
 * resets and closes the stream before clearing them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/midi_out.h"
#include "platform/modules.h"
#include "platform/internal/music_device.h"

namespace {

using namespace os;

// Stands in for the synthesiser: each message is stored with the frame count it arrived at, and
// Render only advances that count, writing no audio.
struct Sink : MidiSink {
  uint64_t frames = 0;
  std::vector<std::pair<uint64_t, DWORD>> shorts;
  std::vector<std::pair<uint64_t, std::string>> longs;
  int notesOff = 0;
  void ShortMsg(DWORD m) override { shorts.emplace_back(frames, m); }
  void LongMsg(const uint8_t* d, size_t n) override { longs.emplace_back(frames, std::string((const char*)d, n)); }
  void AllNotesOff() override { ++notesOff; }
  void Render(int32_t*, int n) override { frames += uint64_t(n); }
};

struct Callback {
  UINT message;
  MIDIHDR* header;
  DWORD_PTR param2;
};
// Global because Record is a plain function pointer with no instance; the fixture clears it before
// opening, so MOM_OPEN is always its first entry.
std::vector<Callback> g_callbacks;
// p1 is read as the buffer's header and p2 kept as given; for MOM_POSITIONCB the test expects p2
// to be the dwEvent of the record that asked for the callback.
void Record(HMIDISTRM, UINT message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2) {
  g_callbacks.push_back(Callback{message, reinterpret_cast<MIDIHDR*>(p1), p2});
}

// A buffer of stream records.
struct Buffer {
  std::vector<char> data = std::vector<char>(256);
  MIDIHDR header{};
  size_t used = 0;
  Buffer() {
    header.lpData = data.data();
    header.dwBufferLength = DWORD(data.size());
  }
  Buffer& Add(DWORD delta, DWORD event, const std::string& bytes = "") {
    MIDIEVENT e{delta, 0, event};
    std::memcpy(data.data() + used, &e, sizeof e);
    std::memcpy(data.data() + used + sizeof e, bytes.data(), bytes.size());
    // Each record is a MIDIEVENT followed by its parameter bytes padded to a multiple of four, so
    // the 4-byte SysEx takes exactly 4 and a short event none.
    used += sizeof e + ((bytes.size() + 3) & ~size_t(3));
    // Kept equal to the bytes written, so the stream reads only the records added, not the whole
    // 256-byte block.
    header.dwBytesRecorded = DWORD(used);
    return *this;
  }
};

struct platform_MidiOut : ::testing::Test {
  Sink sink;
  HMIDISTRM stream = nullptr;
  // The tests' buffers outlive the stream's reset below, which hands back
  // those still queued.
  Buffer a, b;
  // The manual device and the test sink are set before midiStreamOpen, so the opened stream
  // delivers to this sink.
  platform_MidiOut() {
    SetMusicDeviceManual(true);
    SetMidiOutTestSink(&sink);
    g_callbacks.clear();
    UINT device = MIDI_MAPPER;
    EXPECT_EQ(midiStreamOpen(&stream, &device, 1, Record, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  }
  ~platform_MidiOut() override {
    if (stream) {
      // Reset comes before close so queued buffers are handed back while the stream still exists.
      midiOutReset(stream);
      midiStreamClose(stream);
    }
    SetMidiOutTestSink(nullptr);
    SetMusicDeviceManual(false);
  }
  void Division(DWORD division) {
    MIDIPROPTIMEDIV p{sizeof p, division};
    ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<BYTE*>(&p), MIDIPROP_SET | MIDIPROP_TIMEDIV),
              MMSYSERR_NOERROR);
  }
  void Queue(Buffer& b) {
    ASSERT_EQ(midiOutPrepareHeader(stream, &b.header, sizeof b.header), MMSYSERR_NOERROR);
    ASSERT_EQ(midiStreamOut(stream, &b.header, sizeof b.header), MMSYSERR_NOERROR);
  }
  // Two int16 samples a frame, as RenderMusic writes stereo.
  void Render(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    RenderMusic(out.data(), frames);
  }
};

TEST_F(platform_MidiOut, BuffersPlayFromARestartAndComeBackDoneAfterTheirLastRecord) {
  Division(96);
  // 0x643C90 packs status 0x90, key 0x3C and velocity 0x64 from the low byte up; the tempo record
  // halves the quarter to 250000 us for the ticks after it.
  a.Add(0, 0x643C90).Add(96, MEVT_TEMPO << 24 | 250000).Add(96, MEVT_F_CALLBACK | 0x3C80);
  // b plays after a: its SysEx comes at a's end, and its note 48 + 48 ticks later at the faster
  // tempo, 11025 frames.
  b.Add(0, MEVT_F_LONG | 4, std::string("\xF0\x41\x10\xF7", 4)).Add(48, MEVT_NOP << 24).Add(48, 0x3E90 | 0x7F0000);
  Buffer unprepared;
  unprepared.Add(0, 0x90);
  // A header not passed through midiOutPrepareHeader is refused.
  EXPECT_EQ(midiStreamOut(stream, &unprepared.header, sizeof unprepared.header), MIDIERR_UNPREPARED);
  Queue(a);
  Queue(b);
  EXPECT_TRUE(a.header.dwFlags & MHDR_INQUEUE);
  // A queued buffer cannot be unprepared until it comes back done.
  EXPECT_EQ(midiOutUnprepareHeader(stream, &a.header, sizeof a.header), MIDIERR_STILLPLAYING);

  Render(44100);  // a new stream is paused
  EXPECT_TRUE(sink.shorts.empty());
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  // Timings are measured from the restart, since the paused render before it advanced the sink's
  // frames.
  uint64_t t0 = sink.frames;
  Render(44100 * 2);
  // 96 ticks at 500000 us a quarter: 22050 frames; then 96 at 250000: 11025.
  std::vector<std::pair<uint64_t, DWORD>> expect = {
      {t0, 0x643C90}, {t0 + 33075, 0x3C80}, {t0 + 33075 + 11025, 0x7F3E90}};
  EXPECT_EQ(sink.shorts, expect);
  ASSERT_EQ(sink.longs.size(), 1u);
  EXPECT_EQ(sink.longs[0], std::make_pair(t0 + 33075, std::string("\xF0\x41\x10\xF7", 4)));

  // The position callback of a's last record comes with a already handed
  // back, then a's done; b (no callback record) only comes back done.
  ASSERT_EQ(g_callbacks.size(), 4u);
  EXPECT_EQ(g_callbacks[0].message, MOM_OPEN);
  EXPECT_EQ(g_callbacks[1].message, MOM_POSITIONCB);
  EXPECT_EQ(g_callbacks[1].header, &a.header);
  EXPECT_EQ(g_callbacks[1].param2, MEVT_F_CALLBACK | 0x3C80);
  // dwOffset is the byte offset within a of the record that raised the callback, the third one.
  EXPECT_EQ(a.header.dwOffset, 24u);
  EXPECT_EQ(g_callbacks[2].message, MOM_DONE);
  EXPECT_EQ(g_callbacks[3].message, MOM_DONE);
  EXPECT_EQ(g_callbacks[3].header, &b.header);
  // Done is set and in-queue cleared once the buffer is handed back.
  EXPECT_EQ(a.header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  EXPECT_EQ(midiOutUnprepareHeader(stream, &a.header, sizeof a.header), MMSYSERR_NOERROR);
  // Unpreparing makes the buffer unqueueable until it is prepared again.
  EXPECT_EQ(midiStreamOut(stream, &a.header, sizeof a.header), MIDIERR_UNPREPARED);
}

TEST_F(platform_MidiOut, StopHandsEveryBufferBackAndRewindsPauseKeepsThePlace) {
  Division(96);
  // Three notes 96 ticks, 22050 frames, apart at the default tempo.
  a.Add(0, 0x643C90).Add(96, 0x643E90).Add(96, 0x644090);
  Queue(a);
  midiStreamRestart(stream);
  Render(11025);  // half way to the second note
  ASSERT_EQ(midiStreamPause(stream), MMSYSERR_NOERROR);
  // Pausing silences whatever sounds, through one AllNotesOff.
  EXPECT_EQ(sink.notesOff, 1);
  Render(30000);
  EXPECT_EQ(sink.shorts.size(), 1u);
  midiStreamRestart(stream);
  uint64_t resumed = sink.frames;
  // One frame over 11025, so the second note, due at the 11025th frame after resuming, falls
  // inside the render.
  Render(11026);
  ASSERT_EQ(sink.shorts.size(), 2u);
  EXPECT_EQ(sink.shorts[1].first, resumed + 11025);  // the rest of the 22050

  g_callbacks.clear();
  // Stop hands back the unfinished buffer at once, with one MOM_DONE.
  ASSERT_EQ(midiStreamStop(stream), MMSYSERR_NOERROR);
  ASSERT_EQ(g_callbacks.size(), 1u);
  EXPECT_EQ(g_callbacks[0].message, MOM_DONE);
  EXPECT_EQ(a.header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  Render(44100);  // stopped: nothing more
  EXPECT_EQ(sink.shorts.size(), 2u);
  // Queued again, the buffer plays from its first record once restarted.
  Queue(a);
  midiStreamRestart(stream);
  uint64_t again = sink.frames;
  Render(100);
  ASSERT_EQ(sink.shorts.size(), 3u);
  EXPECT_EQ(sink.shorts[2], std::make_pair(again, DWORD(0x643C90)));
}

TEST_F(platform_MidiOut, SmpteDivisionCountsTicksPerSecond) {
  // The high byte 0xE7 read as a signed byte is -25, the low byte 0x28 is 40.
  Division(0xE728);  // 25 frames a second, 40 ticks a frame: 1000 ticks a second
  a.Add(0, 0x643C90).Add(1000, MEVT_TEMPO << 24 | 100000).Add(500, 0x3C80);  // tempo has no say
  Queue(a);
  midiStreamRestart(stream);
  Render(44100 * 2);
  ASSERT_EQ(sink.shorts.size(), 2u);
  // 1500 ticks at 1000 a second are 1.5 s: 66150 frames, whatever the tempo record says.
  EXPECT_EQ(sink.shorts[1].first - sink.shorts[0].first, 44100u + 22050u);

  // A division of zero is refused.
  MIDIPROPTIMEDIV bad{sizeof bad, 0};
  EXPECT_EQ(midiStreamProperty(stream, reinterpret_cast<BYTE*>(&bad), MIDIPROP_SET | MIDIPROP_TIMEDIV),
            MMSYSERR_INVALPARAM);
  MIDIPROPTIMEDIV get{sizeof get, 0};
  EXPECT_EQ(midiStreamProperty(stream, reinterpret_cast<BYTE*>(&get), MIDIPROP_GET | MIDIPROP_TIMEDIV),
            MMSYSERR_NOERROR);
  // The refused set left the earlier division in place.
  EXPECT_EQ(get.dwTimeDiv, 0xE728u);
}

// Marking the FluidSynth library absent makes the open fail and null the handle, so the null
// handle is then refused by restart.
TEST(platform_MidiOutDevice, WithoutFluidSynthTheOutputDoesNotOpen) {
  SetMusicDeviceManual(true);
  SetLibraryAbsent(kFluidSynthSoname, true);
  HMIDISTRM s = reinterpret_cast<HMIDISTRM>(1);
  UINT device = MIDI_MAPPER;
  EXPECT_EQ(midiStreamOpen(&s, &device, 1, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_NODRIVER);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(midiStreamRestart(s), MMSYSERR_INVALHANDLE);
  char text[128];
  EXPECT_TRUE(mciGetErrorStringA(MMSYSERR_NODRIVER, text, sizeof text));
  EXPECT_STRNE(text, "");
  // An unknown code gets no text and a false return.
  EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
  SetLibraryAbsent(kFluidSynthSoname, false);
  SetMusicDeviceManual(false);
}

}  // namespace
