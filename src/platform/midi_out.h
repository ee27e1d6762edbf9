// The MIDI stream output: buffers of timed MIDI events played in order on a
// synthesiser (FluidSynth through the music output). Events are timed in
// ticks of the stream's time division and tempo, and played at the exact
// sample of their time as the music output renders. An event may ask for a
// callback when it is played; a buffer is handed back (done) when its last
// event has been played.
//
// Without FluidSynth (or without a SoundFont) the output fails to open, as a
// missing device would. A test can route a stream to its own sink.
#pragma once
#include <cstdint>
#include <string>

#include "platform/internal/midi_lib.h"
#include "platform/internal/mmresult.h"
#include "platform/types.h"

namespace os {

using DWORD_PTR = uintptr_t;

constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;

constexpr UINT MIDI_MAPPER = 0xFFFFFFFF;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

// Messages to the callback; param1 is the header.
constexpr UINT MOM_OPEN = 0x3C7;
constexpr UINT MOM_CLOSE = 0x3C8;
constexpr UINT MOM_DONE = 0x3C9;
constexpr UINT MOM_POSITIONCB = 0x3CA;
constexpr UINT MM_MOM_DONE = MOM_DONE;
constexpr UINT MM_MOM_POSITIONCB = MOM_POSITIONCB;

struct MIDIHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  MIDIHDR* lpNext;
  DWORD_PTR reserved;
  DWORD dwOffset;  // offset of the record that asked for the last callback
  DWORD_PTR dwReserved[8];
};
constexpr DWORD MHDR_DONE = 0x1;
constexpr DWORD MHDR_PREPARED = 0x2;
constexpr DWORD MHDR_INQUEUE = 0x4;
constexpr DWORD MHDR_ISSTRM = 0x8;

// A record in a buffer: delta time in ticks, stream id, event word; a long
// event's bytes follow, padded to 4.
struct MIDIEVENT {
  DWORD dwDeltaTime;
  DWORD dwStreamID;
  DWORD dwEvent;
};
constexpr DWORD MEVT_F_SHORT = 0x00000000;
constexpr DWORD MEVT_F_LONG = 0x80000000;
constexpr DWORD MEVT_F_CALLBACK = 0x40000000;
constexpr DWORD MEVT_SHORTMSG = 0x00;
constexpr DWORD MEVT_TEMPO = 0x01;
constexpr DWORD MEVT_NOP = 0x02;
constexpr DWORD MEVT_LONGMSG = 0x80;
constexpr DWORD MEVT_EVENTTYPE(DWORD event) { return (event >> 24) & 0xFF; }

constexpr DWORD MIDIPROP_SET = 0x80000000;
constexpr DWORD MIDIPROP_GET = 0x40000000;
constexpr DWORD MIDIPROP_TIMEDIV = 0x00000001;
struct MIDIPROPTIMEDIV {
  DWORD cbStruct;
  DWORD dwTimeDiv;
};

struct MidiStreamObject;
using HMIDISTRM = MidiStreamObject*;
using MidiCallback = void (*)(HMIDISTRM stream, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2);

// What keeps the output from opening (MMSYSERR_NODRIVER), named for the log:
// the FluidSynth library, a General MIDI SoundFont (with the packages that
// give one), or the SoundFonts found that did not load (named); empty when
// nothing is missing.
std::string MidiOutputMissing();

// Opens a stream on the MIDI mapper; it starts paused, at 500000 microseconds
// a quarter note. The callback runs on the audio thread: it must only hand
// the message on. With MOM_POSITIONCB, param2 is the event word of the record
// that asked for it (its offset is in the header's dwOffset). A header's flags
// change on the audio thread: read them whole (std::atomic_ref).
MMRESULT midiStreamOpen(HMIDISTRM* stream, UINT* device, DWORD count, MidiCallback callback,
                        DWORD_PTR instance, DWORD flags);
MMRESULT midiStreamProperty(HMIDISTRM stream, BYTE* data, DWORD property);
MMRESULT midiStreamOut(HMIDISTRM stream, MIDIHDR* header, UINT size);
MMRESULT midiStreamRestart(HMIDISTRM stream);
// Pauses where it is (sounding notes are silenced).
MMRESULT midiStreamPause(HMIDISTRM stream);
// Stops: notes silenced, every queued buffer handed back, position rewound.
MMRESULT midiStreamStop(HMIDISTRM stream);
MMRESULT midiStreamClose(HMIDISTRM stream);
MMRESULT midiOutPrepareHeader(HMIDISTRM stream, MIDIHDR* header, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDISTRM stream, MIDIHDR* header, UINT size);
// As midiStreamStop, leaving the stream running or paused as it was.
MMRESULT midiOutReset(HMIDISTRM stream);
// The text of a result code; false (and an empty text) for an unknown code.
BOOL mciGetErrorStringA(DWORD error, char* text, UINT size);

// Streams opened while a test sink is set play into it (no synthesiser needed).
void SetMidiOutTestSink(MidiSink* sink);

}  // namespace os
