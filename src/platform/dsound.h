// DirectSound over the mixer: a DirectSound object opens the audio device and
// makes sound buffers. The primary buffer stands for the device: its format
// is remembered and reported, while the device keeps mixing at its own
// format. Secondary buffers hold PCM data (8 or 16 bits, mono or stereo,
// 100 .. 200000 Hz) that is played once or looping at a volume and a pan in
// hundredths of a decibel and at a frequency of its own. Duplicates share
// the data and nothing else. Objects are reference-counted; a buffer holds
// its DirectSound object until its last release. Results keep DirectSound's
// codes, since the sound code tests them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/internal/mixer.h"
#include "platform/types.h"

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005);
constexpr HRESULT DSERR_INVALIDPARAM = int32_t(0x80070057);
constexpr HRESULT DSERR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078);
constexpr HRESULT DSERR_ALLOCATED = int32_t(0x8878000A);
constexpr HRESULT DSERR_CONTROLUNAVAIL = int32_t(0x8878001E);
constexpr HRESULT DSERR_INVALIDCALL = int32_t(0x88780032);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = int32_t(0x88780046);
constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064);
constexpr HRESULT DSERR_BUFFERLOST = int32_t(0x88780096);
constexpr HRESULT DSERR_UNINITIALIZED = int32_t(0x887800AA);

constexpr WORD WAVE_FORMAT_PCM = 1;

// The format of a buffer, laid out as in a WAV file's "fmt " chunk.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  WAVEFORMATEX* lpwfxFormat;
};

namespace os {

class DirectSound;

class DirectSoundBuffer {
 public:
  ULONG AddRef();
  ULONG Release();

  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
  HRESULT Stop();
  HRESULT SetCurrentPosition(DWORD position);
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
  HRESULT GetStatus(DWORD* status);
  HRESULT SetVolume(LONG volume);
  HRESULT GetVolume(LONG* volume);
  HRESULT SetPan(LONG pan);
  HRESULT GetPan(LONG* pan);
  HRESULT SetFrequency(DWORD frequency);
  HRESULT GetFrequency(DWORD* frequency);
  HRESULT SetFormat(const WAVEFORMATEX* format);
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
  // The locked bytes are a copy; Unlock writes them into the data that the
  // buffer and its duplicates share, under the mixer's lock.
  HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
               DWORD flags);
  HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2);
  HRESULT Restore();

  // Tests: lose the buffer, as when another program takes the device.
  void MakeLost();
  // Tests: the data this buffer plays (shared with its duplicates).
  const SoundData* Data() const { return voice_.data.get(); }

 private:
  friend class DirectSound;
  DirectSoundBuffer(DirectSound* owner, DWORD flags, const WAVEFORMATEX& format, bool primary);
  ~DirectSoundBuffer();
  void UpdateGains();  // with the mixer's lock held
  // The volume and the pan: each needs its control and stays in its range.
  HRESULT SetLevel(LONG& field, LONG value, DWORD control, LONG low, LONG high);
  HRESULT GetLevel(const LONG& field, LONG* out, DWORD control);

  DirectSound* owner_;
  ULONG refs_ = 1;
  DWORD flags_;
  WAVEFORMATEX format_;
  bool primary_;
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_;  // the rate played at (the format's unless changed)
  bool lost_ = false;
  bool locked_ = false;
  DWORD lockOffset_ = 0;
  std::vector<uint8_t> staging_;  // the bytes handed out by Lock
  SoundVoice voice_;              // its fields are guarded by the mixer's lock
};

class DirectSound {
 public:
  ULONG AddRef();
  ULONG Release();
  HRESULT SetCooperativeLevel(HWND window, DWORD level);
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, DirectSoundBuffer** out, void* outer);
  HRESULT DuplicateSoundBuffer(DirectSoundBuffer* original, DirectSoundBuffer** out);

 private:
  friend class DirectSoundBuffer;
  friend HRESULT DirectSoundCreate(const void*, DirectSound**, void*);
  DirectSound() = default;
  ~DirectSound();

  ULONG refs_ = 1;
  DWORD level_ = 0;
  DirectSoundBuffer* primary_ = nullptr;
  int buffers_ = 0;  // secondary buffers alive
};

// Most secondary buffers (with duplicates) alive at once on one object.
constexpr int kMaxSoundBuffers = 4096;

// What is told of the sound output while it is held: it went away (its
// server ended), it was opened again, or it first opened on another driver
// than the desktop's sound server, which did not open (Fallback: told once
// someone listens, as the output opens before the sound sets its report).
// Told on the audio device's own thread, with the name of SDL's audio driver
// it is (or was) open on; null: nobody is told.
enum class SoundOutputEvent { Lost, Back, Fallback };
void SetSoundOutputReport(void (*report)(SoundOutputEvent event, const char* driver));

// Opens the default device (`guid` must be null) and makes a DirectSound
// object; DSERR_NODRIVER when there is no device to open, or when it did not
// open within kDeviceOpenWaitMs (a sound server that does not answer).
HRESULT DirectSoundCreate(const void* guid, DirectSound** out, void* outer);

// Whether the last open of the device failed for want of room (the driver's
// thread or memory could not be had), not for want of an output.
bool SoundOpenFailedForRoom();

}  // namespace os
