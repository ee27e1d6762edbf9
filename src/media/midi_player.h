// The system's own MIDI player: a converted standard MIDI file played through
// the MIDI stream output. Events are turned into stream records in two
// buffers; the player's own thread refills a buffer each time the stream
// reaches the callback record at the end of the buffer before it, and stops or
// loops at the end of the track.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/smf.h"
#include "platform/midi_out.h"

// The player's thread queue: the stream's callbacks are posted to it from the
// audio thread, and the thread takes them in order.
class cMidiThreadQueue {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // False while the thread has not yet started taking messages, or has ended.
  bool Post(UINT message, WPARAM wParam, LPARAM lParam);
  // Waits for the next message; false for WM_QUIT.
  bool Get(Message* out);
  void SetLive(bool live);
  // Waits (up to `ms` milliseconds) until every posted message was handled.
  bool WaitIdle(int ms);
  void Done();  // the message taken last has been handled

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Cond;
  std::deque<Message> m_Messages;
  bool m_bLive = false;
  int m_nBusy = 0;  // messages posted and not yet handled
};

class cMidi : public cSmf {
 public:
  explicit cMidi(const char* file);
  ~cMidi() override;

  void Open();
  void Out();
  uint32_t FillBuffer(uint32_t pos, os::MIDIHDR* header);
  void Restart(int32_t loop);
  void Stop(int32_t mode);
  void Close();

  bool IsOpen() const { return m_hStream != nullptr; }
  int32_t State() const { return m_nState; }
  // For tests: waits until the player's thread has handled what was posted.
  bool WaitIdle(int ms) { return m_Queue.WaitIdle(ms); }

  static constexpr int32_t kBufCount = 2;
  static constexpr int32_t kBufSize = 24000;

 private:
  friend void MidiThreadProc(cMidi* player);
  static void StreamCallback(os::HMIDISTRM stream, UINT message, os::DWORD_PTR instance, os::DWORD_PTR param1,
                             os::DWORD_PTR param2);
  void LogResult(const char* what, os::MMRESULT result);

  int32_t m_nBuf = 0;
  os::HMIDISTRM m_hStream = nullptr;
  std::vector<os::MIDIHDR> m_pHdr;
  std::vector<std::vector<char>> m_vBuffers;
  int32_t m_nBufCount = kBufCount;
  int32_t m_nBufSize = kBufSize;
  uint32_t m_nPos = kSmfFirstEvent;
  std::atomic<int32_t> m_nState{0};  // 0 stopped, 1 playing, 2 paused
  std::thread m_hThread;
  int32_t m_bLoop = 0;
  // Delta time of the events that made no record (meta events, oversized
  // system exclusives), carried into the next record.
  uint32_t m_nCarry = 0;
  // Out and FillBuffer run on the window thread and the player's thread.
  std::recursive_mutex m_Lock;
  cMidiThreadQueue m_Queue;
};

void MidiThreadProc(cMidi* player);
// Plays `file` on `channel` with a new player; every old player is paused and
// deleted first. 1 when playing.
int32_t PlayMidiChannel(std::vector<cMidi*>& players, int32_t channel, const char* file, bool loop);
void StopMidiChannels(std::vector<cMidi*>& players, int32_t mode);
std::string GetMidiErrorText(os::MMRESULT error);
