/*
 * Plays stream MIDI buffers in the shape of the Windows midiStream calls, through a synthesiser or
 * a test sink, as one of the music mixer's sources. midiStreamOut appends a prepared header to the
 * stream's queue. While the stream runs, each Mix call renders audio up to the time of the next
 * record, plays that record, and repeats until the block is full. Handed-back buffers and position
 * records become MOM_DONE and MOM_POSITIONCB callbacks; these are gathered under the stream's
 * mutex and made only after it is released. Header state lives in dwFlags, which is changed
 * atomically.
 */
#include "platform/midi_out.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/internal/music_device.h"

namespace os {

namespace {
// When set, streams opened afterwards send their events here instead of making a synthesiser;
// streams already open keep their sink.
std::atomic<MidiSink*> g_testSink{nullptr};

// A header's flags are read by its owner's threads while the audio thread
// hands the header back: they are read and written whole.
DWORD Flags(MIDIHDR* h) { return std::atomic_ref<DWORD>(h->dwFlags).load(); }
// Sets and clears bits in one atomic step; the compare-exchange retries while another thread
// changed the flags between the load and the store.
void SetFlags(MIDIHDR* h, DWORD set, DWORD clear) {
  std::atomic_ref<DWORD> f(h->dwFlags);
  DWORD old = f.load();
  while (!f.compare_exchange_weak(old, (old & ~clear) | set)) {
  }
}
// Microseconds per quarter note, so 120 beats a minute until a tempo record says otherwise.
constexpr uint32_t kDefaultTempo = 500000;
}  // namespace

struct MidiStreamObject : MusicSource {
  std::mutex mutex;
  MidiSink* sink = nullptr;
  MidiSynth* synth = nullptr;  // owned; null with a test sink
  MidiCallback callback = nullptr;
  DWORD_PTR instance = 0;
  std::deque<MIDIHDR*> queue;
  uint32_t offset = 0;  // next record in the front buffer
  bool running = false;
  // While pending, samplesToEvent is not read again from the buffer; PlayRecord clears it so the
  // next delta is added.
  bool pending = false;  // samplesToEvent holds the time of the record at `offset`
  double samplesToEvent = 0;
  uint32_t tempo = kDefaultTempo;
  uint32_t division = 96;

  // Callbacks are collected while the stream is locked and made after.
  struct Note {
    UINT message;
    MIDIHDR* header;
    DWORD event;
  };
  std::vector<Note> notes;

  // Worked example for the tempo case: tempo 500000 with division 96 gives kMusicRate/192 samples
  // a tick. In the SMPTE case the high byte is minus the frame rate (0xE7 is -25), and 29 stands
  // for 29.97; 25 frames of 40 ticks is 1000 ticks a second.
  double SamplesPerTick() const {
    if (division & 0x8000) {  // SMPTE: frames a second and ticks a frame
      int fps = -int(int8_t(division >> 8));
      double perSecond = (fps == 29 ? 29.97 : fps) * double(division & 0xFF);
      return perSecond > 0 ? kMusicRate / perSecond : 0;
    }
    return double(tempo) * kMusicRate / (1e6 * double(division));
  }

  void HandBack(MIDIHDR* h) {
    SetFlags(h, MHDR_DONE, MHDR_INQUEUE);
    notes.push_back(Note{MOM_DONE, h, 0});
  }

  // Hands back every queued buffer with MOM_DONE and resets the tempo, but keeps the time division
  // and the running state.
  void Rewind() {
    while (!queue.empty()) {
      HandBack(queue.front());
      queue.pop_front();
    }
    offset = 0;
    pending = false;
    samplesToEvent = 0;
    tempo = kDefaultTempo;
    sink->AllNotesOff();
  }

  // Plays the record at `offset` of the front buffer and moves past it.
  void PlayRecord() {
    MIDIHDR* h = queue.front();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(h->lpData);
    uint32_t end = h->dwBytesRecorded;
    uint32_t at = offset;
    bool finished = true;
    // Fewer bytes left than one record means the buffer is finished and is handed back in the else
    // branch.
    if (end - at >= sizeof(MIDIEVENT)) {
      MIDIEVENT e;
      std::memcpy(&e, data + at, sizeof e);
      uint32_t size = sizeof e;
      if (e.dwEvent & MEVT_F_LONG) {
        uint32_t length = e.dwEvent & 0xFFFFFF;
        if (length <= end - at - sizeof e) {
          // Long data is padded to four bytes: a length of 5 takes 8 bytes after the record.
          size += (length + 3) & ~3u;
          if (MEVT_EVENTTYPE(e.dwEvent & ~MEVT_F_CALLBACK) == MEVT_LONGMSG) sink->LongMsg(data + at + sizeof e, length);
        } else {
          size = end - at;  // a long event the buffer cannot hold ends the buffer
        }
      } else {
        DWORD type = MEVT_EVENTTYPE(e.dwEvent & ~MEVT_F_CALLBACK);
        // Only channel messages reach the sink: the status byte must have its high bit and must
        // not be a system message.
        if (type == MEVT_SHORTMSG && (e.dwEvent & 0xF0) != 0xF0 && (e.dwEvent & 0x80))
          sink->ShortMsg(e.dwEvent & 0xFFFFFF);
        else if (type == MEVT_TEMPO && (e.dwEvent & 0xFFFFFF))
          tempo = e.dwEvent & 0xFFFFFF;
      }
      // Clamped so that padding past the recorded bytes cannot move offset beyond the end.
      offset = at + std::min(size, end - at);
      finished = offset >= end;
      // The buffer is handed back before the position callback of its last
      // record, so that the receiver of that callback can fill it again.
      if (finished) {
        queue.pop_front();
        offset = 0;
        SetFlags(h, MHDR_DONE, MHDR_INQUEUE);
      }
      if (e.dwEvent & MEVT_F_CALLBACK) {
        // Tells the position callback where the record started within the buffer.
        h->dwOffset = at;
        notes.push_back(Note{MOM_POSITIONCB, h, e.dwEvent});
      }
      if (finished) notes.push_back(Note{MOM_DONE, h, 0});
    } else {
      queue.pop_front();
      offset = 0;
      HandBack(h);
    }
    pending = false;
  }

  // Loads the time of the next record, when there is one.
  bool NextEvent() {
    if (pending) return true;
    while (!queue.empty()) {
      MIDIHDR* h = queue.front();
      // The first DWORD of a record is its delta time in ticks.
      if (h->dwBytesRecorded - offset >= sizeof(MIDIEVENT)) {
        DWORD delta;
        std::memcpy(&delta, h->lpData + offset, sizeof delta);
        // Added rather than assigned, so the fraction left by Mix's truncation carries into the
        // next event and timing does not drift.
        samplesToEvent += double(delta) * SamplesPerTick();
        pending = true;
        return true;
      }
      queue.pop_front();
      offset = 0;
      HandBack(h);
    }
    return false;
  }

  void Mix(int32_t* mix, int frames) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      int done = 0;
      while (done < frames) {
        int n = frames - done;
        // No event is played while paused; the pending time is then kept unchanged for when the
        // stream restarts.
        bool event = running && NextEvent() && samplesToEvent < double(n);
        // Truncated: with 10.7 samples to go, 10 are rendered, 0.7 is left, and the record plays
        // now. Below one sample, nothing is rendered and the record plays at once.
        if (event) n = int(samplesToEvent);
        if (n > 0) sink->Render(mix + done * 2, n);
        done += n;
        if (running && pending) samplesToEvent -= n;
        if (event) PlayRecord();
      }
    }
    // Callbacks are made outside the lock, so a callback can call midiStreamOut, which takes the
    // same non-recursive mutex.
    Notify();
  }

  void Notify() {
    std::vector<Note> out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      out.swap(notes);
    }
    if (callback)
      for (const Note& n : out) callback(this, n.message, instance, DWORD_PTR(n.header), n.event);
  }
};

// Empty when music output can work; otherwise a one-line reason for the user.
std::string MidiOutputMissing() {
  if (!FluidSynthAvailable()) return std::string("FluidSynth is missing : ") + kFluidSynthSoname;
  if (!FindSoundFont().empty()) return "";
  // SoundFonts that are there but did not load (each told in its own line
  // before): installing their packages would change nothing.
  const std::vector<std::string> failed = SoundFontsThatDidNotLoad();
  if (failed.empty()) return "no General MIDI SoundFont : timgm6mb-soundfont or fluid-soundfont-gm";
  std::string text = failed.size() == 1 ? "the SoundFont found did not load : " : "the SoundFonts found did not load : ";
  for (size_t i = 0; i < failed.size(); ++i) text += (i ? ", " : "") + failed[i];
  return text;
}

MMRESULT midiStreamOpen(HMIDISTRM* stream, UINT* device, DWORD count, MidiCallback callback, DWORD_PTR instance,
                        DWORD flags) {
  if (!stream) return MMSYSERR_INVALPARAM;
  *stream = nullptr;
  // Only one device is offered, and it is reachable as device 0 or as MIDI_MAPPER.
  if (!device || count != 1) return MMSYSERR_INVALPARAM;
  if (*device != MIDI_MAPPER && *device != 0) return MMSYSERR_BADDEVICEID;
  if (callback && (flags & 0x00070000) != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  auto* s = new MidiStreamObject;
  s->callback = callback;
  s->instance = instance;
  if (MidiSink* test = g_testSink.load()) {
    s->sink = test;
  } else {
    s->synth = MidiSynth::Create();
    if (!s->synth) {
      delete s;
      return MMSYSERR_NODRIVER;
    }
    s->sink = s->synth;
  }
  // On failure the source is removed again before it is deleted, so the mixer keeps no pointer to
  // the freed stream.
  if (!AddMusicSource(s)) {
    RemoveMusicSource(s);
    delete s->synth;
    delete s;
    return MMSYSERR_ALLOCATED;
  }
  *stream = s;
  // Made after *stream is set, so the callback already receives the handle the caller will hold.
  if (callback) callback(s, MOM_OPEN, instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT midiStreamProperty(HMIDISTRM s, BYTE* data, DWORD property) {
  if (!s) return MMSYSERR_INVALHANDLE;
  // Only the time division property is supported, read or written.
  if (!data || (property & ~(MIDIPROP_SET | MIDIPROP_GET)) != MIDIPROP_TIMEDIV) return MMSYSERR_INVALPARAM;
  auto* p = reinterpret_cast<MIDIPROPTIMEDIV*>(data);
  if (p->cbStruct != sizeof(MIDIPROPTIMEDIV)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(s->mutex);
  if (property & MIDIPROP_SET) {
    // A zero low word would make SamplesPerTick divide by zero or return zero.
    if ((p->dwTimeDiv & 0xFFFF) == 0 || p->dwTimeDiv > 0xFFFF) return MMSYSERR_INVALPARAM;
    s->division = p->dwTimeDiv;
  } else if (property & MIDIPROP_GET) {
    p->dwTimeDiv = s->division;
  } else {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDISTRM s, MIDIHDR* h, UINT size) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || size < sizeof(MIDIHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(s->mutex);
  SetFlags(h, MHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDISTRM s, MIDIHDR* h, UINT size) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(s->mutex);
  if (Flags(h) & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  SetFlags(h, 0, MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT midiStreamOut(HMIDISTRM s, MIDIHDR* h, UINT size) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || size < sizeof(MIDIHDR) || h->dwBytesRecorded > h->dwBufferLength) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(s->mutex);
  // A buffer must be prepared and not already queued; it waits in the queue until the stream runs.
  if (!(Flags(h) & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (Flags(h) & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  SetFlags(h, MHDR_INQUEUE | MHDR_ISSTRM, MHDR_DONE);
  h->dwOffset = 0;
  s->queue.push_back(h);
  return MMSYSERR_NOERROR;
}

MMRESULT midiStreamRestart(HMIDISTRM s) {
  if (!s) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(s->mutex);
  // Playback begins on the mixer's next Mix; buffers already queued then play from where they
  // stand.
  s->running = true;
  return MMSYSERR_NOERROR;
}

MMRESULT midiStreamPause(HMIDISTRM s) {
  if (!s) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->running = false;
  // Position and queued buffers are kept; only the sounding notes are silenced.
  s->sink->AllNotesOff();
  return MMSYSERR_NOERROR;
}

MMRESULT midiStreamStop(HMIDISTRM s) {
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->running = false;
    s->Rewind();
  }
  s->Notify();
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutReset(HMIDISTRM s) {
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Unlike midiStreamStop, a running stream keeps running and plays whatever is queued next.
    s->Rewind();
  }
  s->Notify();
  return MMSYSERR_NOERROR;
}

MMRESULT midiStreamClose(HMIDISTRM s) {
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Buffers must be handed back first, for example by midiStreamStop or midiOutReset.
    if (!s->queue.empty()) return MIDIERR_STILLPLAYING;
  }
  // After this no mix runs on the stream, so no callback comes any more.
  RemoveMusicSource(s);
  if (s->callback) s->callback(s, MOM_CLOSE, s->instance, 0, 0);
  delete s->synth;
  delete s;
  return MMSYSERR_NOERROR;
}

BOOL mciGetErrorStringA(DWORD error, char* text, UINT size) {
  const char* t = nullptr;
  switch (error) {
    case MMSYSERR_NOERROR: t = "The specified command was carried out."; break;
    case MMSYSERR_ERROR: t = "Undefined external error."; break;
    case MMSYSERR_BADDEVICEID: t = "A device ID has been used that is out of range for your system."; break;
    case MMSYSERR_ALLOCATED: t = "The specified device is already in use."; break;
    case MMSYSERR_INVALHANDLE: t = "The specified device handle is invalid."; break;
    case MMSYSERR_NODRIVER: t = "There is no driver installed on your system."; break;
    case MMSYSERR_NOMEM: t = "There is not enough memory available for this task."; break;
    case MMSYSERR_INVALFLAG: t = "An invalid flag was passed to a system function."; break;
    case MMSYSERR_INVALPARAM: t = "An invalid parameter was passed to a system function."; break;
    case MIDIERR_UNPREPARED: t = "The header has not been prepared."; break;
    case MIDIERR_STILLPLAYING: t = "Buffers are still queued."; break;
    default: break;
  }
  // With no room to write, the return value only tells whether the code is known; an unknown code
  // writes an empty string.
  if (!text || !size) return t != nullptr;
  std::snprintf(text, size, "%s", t ? t : "");
  return t != nullptr;
}

void SetMidiOutTestSink(MidiSink* sink) { g_testSink.store(sink); }

}  // namespace os
