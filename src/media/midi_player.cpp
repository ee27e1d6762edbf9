/*
 * Plays a standard MIDI file image through the MIDI stream output. Open sizes the headers and
 * buffers, starts the player's thread, opens the stream with StreamCallback, sets the time
 * division from the image and queues a first buffer through Out. FillBuffer turns the image's
 * events from m_nPos into stream records. The last record of a full buffer, and the end-of-track
 * record, ask for a callback. StreamCallback posts these callbacks to cMidiThreadQueue, and
 * MidiThreadProc answers each one by refilling, or by stopping and perhaps restarting at the
 * track's end. m_Lock guards the position, carry and buffer index shared by the caller's thread
 * and the player's thread, and Close joins the thread before it resets and closes the stream.
 */
#include "media/midi_player.h"

#include <atomic>
#include <cstring>

#include "common/log.h"
#include "common/util.h"
#include "media/sound_font_log.h"
#include "platform/clock.h"
#include "platform/sound_fonts.h"
#include "platform/text.h"

using namespace os;

// Ordinary messages are refused before SetLive(true) and after SetLive(false), but WM_QUIT is
// always taken so Close can end the thread. Each accepted message raises m_nBusy, and the thread
// lowers it through Done once the message is handled, so WaitIdle only sees zero when everything
// posted has been handled.
bool cMidiThreadQueue::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_bLive && message != WM_QUIT) return false;
  m_Messages.push_back(Message{message, wParam, lParam});
  ++m_nBusy;
  m_Cond.notify_all();
  return true;
}

// Blocks until a message is queued. The quit message is removed like any other, and its busy count
// is lowered by the final Done in MidiThreadProc.
bool cMidiThreadQueue::Get(Message* out) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_Cond.wait(lock, [this] { return !m_Messages.empty(); });
  *out = m_Messages.front();
  m_Messages.pop_front();
  return out->message != WM_QUIT;
}

void cMidiThreadQueue::SetLive(bool live) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bLive = live;
}

void cMidiThreadQueue::Done() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  --m_nBusy;
  m_Cond.notify_all();
}

// False when the timeout passes while posted messages are still unhandled.
bool cMidiThreadQueue::WaitIdle(int ms) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  return m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_nBusy == 0; });
}

// The error text is copied out of the local buffer into the returned string.
std::string GetMidiErrorText(MMRESULT error) {
  char text[512];
  mciGetErrorStringA(error, text, sizeof text);
  return text;
}

// Drains the failures recorded while the stream opened, and converts each file name and reason
// from UTF-8 to CP932 for the log.
void LogSoundFontFailures() {
  for (const os::SoundFontFailure& f : os::TakeSoundFontFailures())
    LogPrintfTrace("SoundFont %s の読み込みに失敗しました ( %s )", os::Utf8ToCp932(f.file).c_str(),
                   os::Utf8ToCp932(f.why).c_str());
}

// Only failures are logged, with the file name escaped through LogName.
void cMidi::LogResult(const char* what, MMRESULT result) {
  if (result != MMSYSERR_NOERROR)
    LogPrintfTrace("Midi %s %s %s", LogName(m_strFile).c_str(), what, GetMidiErrorText(result).c_str());
}

// Without an image there is no thread and no stream, so the destructor's Close finds nothing to
// join or close.
cMidi::cMidi(const char* file) : cSmf(file) {
  if (HasImage()) Open();
}

cMidi::~cMidi() { Close(); }

// `instance` is the cMidi pointer that Open passed to midiStreamOpen.
void cMidi::StreamCallback(HMIDISTRM, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  // Runs on the audio thread: the message is only handed to the player's thread.
  reinterpret_cast<cMidi*>(instance)->m_Queue.Post(message, WPARAM(param2), LPARAM(param1));
}

void MidiThreadProc(cMidi* player) {
  // The queue goes live first, so the WM_APP post that Open repeats can succeed and Open can go
  // on.
  player->m_Queue.SetLive(true);
  cMidiThreadQueue::Message msg;
  while (player->m_Queue.Get(&msg)) {
    // Only position callbacks do work, and every other message, WM_APP included, is just
    // acknowledged through Done.
    if (msg.message == MM_MOM_POSITIONCB) {
      // wParam is the event word of the record that asked for the callback.
      if ((DWORD(msg.wParam) & 0xFFFFFF) == 0x2FFF) {
        // FillBuffer gives the end-of-track record the event 0x2FFF with the callback flag.
        // Stop(0) rewinds and queues a fresh first buffer, and Restart resumes from state 0 only
        // when looping is on.
        player->Stop(0);
        if (player->m_bLoop) player->Restart(1);
      } else {
        std::lock_guard<std::recursive_mutex> lock(player->m_Lock);
        // Any other callback refills the next buffer, unless the whole track has already been
        // converted.
        if (player->m_nPos < player->TrackEnd()) player->Out();
      }
    }
    player->m_Queue.Done();
  }
  player->m_Queue.SetLive(false);
  player->m_Queue.Done();
}

void cMidi::Open() {
  // Each header points into its own vector's storage and carries its index in dwUser. Both vectors
  // are filled before any header is prepared, so those pointers stay valid until Close clears
  // them.
  m_nBuf = 0;
  m_nBufCount = kBufCount;
  m_nBufSize = kBufSize;
  m_pHdr.assign(size_t(m_nBufCount), MIDIHDR{});
  m_vBuffers.assign(size_t(m_nBufCount), std::vector<char>(size_t(m_nBufSize)));
  for (int32_t i = 0; i < m_nBufCount; ++i) {
    m_pHdr[size_t(i)].lpData = m_vBuffers[size_t(i)].data();
    m_pHdr[size_t(i)].dwBufferLength = DWORD(m_nBufSize);
    m_pHdr[size_t(i)].dwUser = DWORD_PTR(i);
  }
  // The thread starts before the stream exists. The loop below spins until the thread's
  // SetLive(true) lets Post succeed, so no stream callback meets a queue that is not live.
  m_hThread = std::thread(MidiThreadProc, this);
  // The stream is opened once the thread takes messages.
  while (!m_Queue.Post(WM_APP, 0, 0)) Sleep(1);

  UINT device = MIDI_MAPPER;
  MMRESULT r = midiStreamOpen(&m_hStream, &device, 1, StreamCallback, DWORD_PTR(this), CALLBACK_FUNCTION);
  // Sound-font failures recorded during the open are logged whether or not the open succeeded.
  LogSoundFontFailures();
  if (r != MMSYSERR_NOERROR) {
    // Without a synthesiser the line names what is missing.
    const std::string missing = r == MMSYSERR_NODRIVER ? MidiOutputMissing() : std::string();
    if (missing.empty())
      LogResult("Open", r);
    else
      LogPrintfTrace("Midi %s Open %s ( %s )", LogName(m_strFile).c_str(), GetMidiErrorText(r).c_str(), missing.c_str());
    // A null stream makes IsOpen false and makes Out, Restart and Stop return early. The thread
    // keeps running until Close.
    m_hStream = nullptr;
    return;
  }
  // The division is the big-endian 16-bit value at kSmfDivisionOffset: for example, bytes 0x01
  // 0xE0 give 480 ticks per quarter note.
  MIDIPROPTIMEDIV div{sizeof div, DWORD(m_vImage[kSmfDivisionOffset] << 8 | m_vImage[kSmfDivisionOffset + 1])};
  LogResult("Property", midiStreamProperty(m_hStream, reinterpret_cast<BYTE*>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV));
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Position, carry and state are reset under the lock before the first buffer is filled. State 0
  // means nothing plays until Restart calls midiStreamRestart.
  m_nPos = kSmfFirstEvent;
  m_nCarry = 0;
  m_nState = 0;
  Out();
}

void cMidi::Out() {
  // Fills the header at m_nBuf, queues it, and moves m_nBuf round-robin (0, 1, 0, ... with two
  // buffers). A header the driver still flags MHDR_INQUEUE is left untouched, so a buffer being
  // played is never overwritten. The flags are read through atomic_ref because the driver updates
  // them.
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (!m_hStream || m_nPos >= TrackEnd()) return;
  MIDIHDR* h = &m_pHdr[size_t(m_nBuf)];
  if (std::atomic_ref<DWORD>(h->dwFlags).load() & MHDR_INQUEUE) return;
  // m_nPos advances by the image bytes that the fill consumed.
  m_nPos += FillBuffer(m_nPos, h);
  LogResult("Prepare", midiOutPrepareHeader(m_hStream, h, sizeof *h));
  LogResult("Out", midiStreamOut(m_hStream, h, sizeof *h));
  m_nBuf = (m_nBuf + 1) % m_nBufCount;
}

namespace {
// Records are packed at any byte offset, so memcpy writes them without needing alignment. The
// stream ID is 0.
void PutRecord(char* buffer, uint32_t at, DWORD delta, DWORD event) {
  MIDIEVENT e{delta, 0, event};
  std::memcpy(buffer + at, &e, sizeof e);
}
}  // namespace

// Converts events from `pos` until the buffer is full, the end-of-track event has been written, or
// the image ends, and returns the number of image bytes consumed. The buffer is zeroed first, so
// padding bytes are 0.
uint32_t cMidi::FillBuffer(uint32_t pos, MIDIHDR* h) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  char* buffer = h->lpData;
  const uint32_t size = h->dwBufferLength;
  std::memset(buffer, 0, size);
  const uint8_t* img = m_vImage.data();
  // Capping at the image's size keeps a track end that lies past the image from being read.
  const uint32_t end = std::min<uint32_t>(TrackEnd(), uint32_t(m_vImage.size()));
  uint32_t p = pos;
  uint32_t out = 0;
  int64_t last = -1;  // offset of the last record written
  while (p < end) {
    uint32_t delta;
    int n = ReadVarLen(img + p, end - p, &delta);
    // A delta that cannot be read, or one with no status byte after it, ends the track.
    if (!n || p + uint32_t(n) >= end) {
      p = end;  // the image ends inside an event: nothing more to play
      break;
    }
    uint32_t q = p + uint32_t(n);
    uint8_t status = img[q++];
    uint32_t next;
    uint32_t recordSize = sizeof(MIDIEVENT);
    DWORD event = 0;
    const uint8_t* longData = nullptr;
    uint32_t longSize = 0;
    bool endOfTrack = false;
    bool record = true;
    // 0xFF is a meta event, and 0xF0 and 0xF7 start system exclusives, each followed by a
    // variable-length size.
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      uint8_t type = 0;
      if (status == 0xFF) {
        if (q >= end) { p = end; break; }
        type = img[q++];
      }
      uint32_t length;
      int m = ReadVarLen(img + q, end - q, &length);
      // The check is written as a subtraction, so a huge length cannot wrap the sum. A payload
      // running past `end` ends the track.
      if (!m || length > end - q - uint32_t(m)) { p = end; break; }
      const uint8_t* payload = img + q + m;
      next = q + uint32_t(m) + length;
      if (status == 0xFF) {
        if (type == 0x2F) {
          // The thread recognises this record by the low 24 bits of its event word.
          event = MEVT_F_CALLBACK | 0x2FFF;
          endOfTrack = true;
        } else if (type == 0x51 && length == 3) {
          // The three bytes are microseconds per quarter note: for example, 07 A1 20 gives 500000.
          event = MEVT_TEMPO << 24 | DWORD(payload[0]) << 16 | DWORD(payload[1]) << 8 | payload[2];
        } else {
          // Other meta events make no record, and their delta is carried into the next record.
          record = false;
        }
      } else {
        // For example, 5 data bytes give longSize 6, which is padded to 8 bytes after the record
        // head.
        longSize = length + 1;  // the status byte and the data
        recordSize += (longSize + 3) & ~3u;
        // A system exclusive larger than a whole buffer could never fit, so it is logged and
        // dropped instead of stalling the fill.
        if (recordSize > size) {
          LogPrintfTrace("Midi %s Out システムエクスクルーシブが大きすぎます(%u)", LogName(m_strFile).c_str(),
                         longSize);
          record = false;
        } else {
          event = MEVT_F_LONG | longSize;
          longData = payload;
        }
      }
    } else {
      // Program change (0xC_) and channel pressure (0xD_) have one data byte, and the rest have
      // two. They are packed as status | data1 << 8 | data2 << 16.
      uint32_t count = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (count > end - q) { p = end; break; }
      event = status | DWORD(img[q]) << 8;
      if (count == 2) event |= DWORD(img[q + 1]) << 16;
      next = q + count;
    }
    if (!record) {
      // For example, a dropped meta event at delta 10 followed by a note at delta 5 gives the
      // note's record a delta of 15.
      m_nCarry += delta;
      p = next;
      continue;
    }
    // The event that does not fit is not written, and p stays at its start, so the next fill
    // begins with it. Its delta is not added to the carry.
    if (out + recordSize > size) {
      // The buffer is full: its last record asks for the refill.
      if (last >= 0) {
        DWORD e;
        std::memcpy(&e, buffer + last + 8, sizeof e);
        e |= MEVT_F_CALLBACK;
        std::memcpy(buffer + last + 8, &e, sizeof e);
      }
      break;
    }
    PutRecord(buffer, out, m_nCarry + delta, event);
    if (longData) {
      buffer[out + sizeof(MIDIEVENT)] = char(status);
      std::memcpy(buffer + out + sizeof(MIDIEVENT) + 1, longData, longSize - 1);
    }
    // The carry has been spent on this record.
    m_nCarry = 0;
    last = out;
    out += recordSize;
    p = next;
    if (endOfTrack) break;
  }
  // The header is reset so it can be prepared and queued again, and dwBytesRecorded tells the
  // stream how much of the buffer to play.
  h->dwBytesRecorded = out;
  std::atomic_ref<DWORD>(h->dwFlags).store(0);
  h->lpNext = nullptr;
  h->dwOffset = 0;
  h->reserved = 0;
  std::memset(h->dwReserved, 0, sizeof h->dwReserved);
  return p - pos;
}

void cMidi::Restart(int32_t loop) {
  // The loop flag is stored even when the stream is closed or already playing.
  if (!HasImage()) return;
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_bLoop = loop;
  if (!m_hStream || m_nState == 1) return;
  // From stopped, another buffer is queued so that two are in flight. From paused, the buffers are
  // still queued, so none is added.
  LogResult("Restart", midiStreamRestart(m_hStream));
  int32_t was = m_nState;
  m_nState = 1;
  if (was != 2 && m_nPos < TrackEnd()) Out();
}

void cMidi::Stop(int32_t mode) {
  if (!HasImage()) return;
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (!m_hStream) return;
  // Mode 0 stops, rewinds to the first event, clears the carry and prefills one buffer for the
  // next Restart. Any other mode pauses only while playing and keeps the position.
  if (mode == 0) {
    LogResult("Stop", midiStreamStop(m_hStream));
    m_nState = 0;
    m_nPos = kSmfFirstEvent;
    m_nCarry = 0;
    Out();
  } else if (m_nState == 1) {
    LogResult("Pause", midiStreamPause(m_hStream));
    m_nState = 2;
  }
}

void cMidi::Close() {
  // The thread ends first, so that no refill runs while the stream closes; the
  // queue outlives it, so a callback arriving meanwhile is simply dropped.
  if (m_hThread.joinable()) {
    m_Queue.Post(WM_QUIT, 0, 0);
    m_hThread.join();
  }
  if (m_hStream) {
    // The reset hands back queued buffers so each header can be unprepared before the stream is
    // closed.
    LogResult("Reset", midiOutReset(m_hStream));
    for (MIDIHDR& h : m_pHdr) LogResult("Unprepare", midiOutUnprepareHeader(m_hStream, &h, sizeof h));
    LogResult("Close", midiStreamClose(m_hStream));
    m_hStream = nullptr;
  }
  // The buffers are freed only after the stream that used them is closed.
  m_pHdr.clear();
  m_vBuffers.clear();
}

void StopMidiChannels(std::vector<cMidi*>& players, int32_t mode) {
  // Null slots are skipped.
  for (cMidi* p : players)
    if (p) p->Stop(mode);
}

int32_t PlayMidiChannel(std::vector<cMidi*>& players, int32_t channel, const char* file, bool loop) {
  // Every old player is paused, deleted and its slot nulled before the new file is checked, so a
  // rejected file still leaves all channels empty.
  StopMidiChannels(players, 1);
  for (cMidi*& p : players) {
    delete p;
    p = nullptr;
  }
  char ext[MAX_PATH];
  // Only an extension that GetExtension reports as exactly "mid" is accepted.
  if (!file || !GetExtension(ext, file) || std::strcmp(ext, "mid") != 0) return 0;
  if (channel < 0 || size_t(channel) >= players.size()) return 0;
  cMidi* player = new cMidi(file);
  // The player stays in its slot even when it fails, and the next call deletes it.
  players[size_t(channel)] = player;
  // A player whose stream did not open plays nothing: that is a failure.
  if (!player->HasImage() || !player->IsOpen()) return 0;
  player->Restart(loop ? 1 : 0);
  return 1;
}
