/*
 * DirectSound's calls over the shared mixer. DirectSoundCreate opens the mixer and the last
 * Release of the object closes it. CreateSoundBuffer makes one primary buffer per object, shared
 * by count, and secondary buffers whose voices it hands to the mixer; DuplicateSoundBuffer adds
 * voices over the same data. Each method that changes or reads a buffer's state does so under the
 * mixer's lock, which also guards the voices the mixer plays. A buffer's last Release takes its
 * voice out of the mixer and then drops the reference it held on its DirectSound object.
 */
#include "platform/dsound.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace os {

namespace {

using Guard = std::lock_guard<std::mutex>;

// One lock for every object here: the mixer's own, which guards the voice fields these methods
// change.
std::mutex& MixLock() { return GetMixer().Lock(); }

// Block alignment must match the layout exactly: stereo 16-bit needs 2*16/8 = 4, mono 8-bit needs
// 1.
bool ValidPcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

}  // namespace

// ---- the buffer ----

DirectSoundBuffer::DirectSoundBuffer(DirectSound* owner, DWORD flags, const WAVEFORMATEX& format,
                                     bool primary)
    : owner_(owner), flags_(flags), format_(format), primary_(primary),
      frequency_(format.nSamplesPerSec) {
  // The voice copies the format's layout for the mixer; its step comes from the play rate and is
  // worked out again whenever SetFrequency changes that rate.
  voice_.channels = format.nChannels;
  voice_.bits = format.wBitsPerSample;
  voice_.blockAlign = format.nBlockAlign;
  voice_.stepQ16 = MixStepFor(frequency_);
}

DirectSoundBuffer::~DirectSoundBuffer() = default;

ULONG DirectSoundBuffer::AddRef() {
  Guard lock(MixLock());
  return ++refs_;
}

// `owner_` is copied out before `delete this`, since the member is gone afterwards; the voice
// leaves the mixer before the delete, so the mixer never holds a freed voice.
ULONG DirectSoundBuffer::Release() {
  DirectSound* owner;
  {
    Guard lock(MixLock());
    if (--refs_ > 0) return refs_;
    GetMixer().RemoveVoice(&voice_);
    owner = owner_;
    if (primary_) {
      // The owner's primary slot is cleared so a later CreateSoundBuffer makes a new primary
      // rather than handing out this deleted one.
      owner->primary_ = nullptr;
    } else {
      --owner->buffers_;
    }
  }
  delete this;
  // Outside the mixer's lock: the last release of the object closes the
  // device, which waits for the callback.
  owner->Release();
  return 0;
}

void DirectSoundBuffer::UpdateGains() { MixGainsFor(volume_, pan_, &voice_.gainL, &voice_.gainR); }

// The reserved and priority arguments are ignored.
HRESULT DirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
  Guard lock(MixLock());
  if (lost_) return DSERR_BUFFERLOST;
  if (primary_) return DS_OK;  // the device plays all the time
  // A buffer already playing only takes the new looping flag.
  voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
  // A buffer with no whole frame stays stopped.
  voice_.playing = voice_.frames > 0;
  return DS_OK;
}

HRESULT DirectSoundBuffer::Stop() {
  Guard lock(MixLock());
  voice_.playing = false;
  return DS_OK;
}

HRESULT DirectSoundBuffer::SetCurrentPosition(DWORD position) {
  Guard lock(MixLock());
  if (primary_) return DSERR_INVALIDCALL;
  if (lost_) return DSERR_BUFFERLOST;
  if (!voice_.data || position >= voice_.data->bytes.size()) return DSERR_INVALIDPARAM;
  // The position is rounded down to a whole frame: with a block alignment of 4, position 10 gives
  // frame 2, and GetCurrentPosition then reports 8.
  voice_.posQ16 = uint64_t(position / DWORD(voice_.blockAlign)) << 16;
  return DS_OK;
}

HRESULT DirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  Guard lock(MixLock());
  if (primary_) {
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
  }
  // The whole part of the Q16 frame position, turned back into bytes; the play and write cursors
  // are always reported as the same value.
  DWORD pos = DWORD((voice_.posQ16 >> 16) * uint64_t(voice_.blockAlign));
  if (play) *play = pos;
  if (write) *write = pos;
  return DS_OK;
}

HRESULT DirectSoundBuffer::GetStatus(DWORD* status) {
  if (!status) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  DWORD s = 0;
  if (voice_.playing) s |= DSBSTATUS_PLAYING;
  // Looping is reported only while the buffer plays.
  if (voice_.playing && voice_.looping) s |= DSBSTATUS_LOOPING;
  if (lost_) s |= DSBSTATUS_BUFFERLOST;
  *status = s;
  return DS_OK;
}

// The control must have been asked for in the creation flags; the gains are worked out again at
// once so the next mix uses the new level.
HRESULT DirectSoundBuffer::SetLevel(LONG& field, LONG value, DWORD control, LONG low, LONG high) {
  Guard lock(MixLock());
  if (!(flags_ & control)) return DSERR_CONTROLUNAVAIL;
  if (value < low || value > high) return DSERR_INVALIDPARAM;
  field = value;
  UpdateGains();
  return DS_OK;
}

HRESULT DirectSoundBuffer::GetLevel(const LONG& field, LONG* out, DWORD control) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  if (!(flags_ & control)) return DSERR_CONTROLUNAVAIL;
  *out = field;
  return DS_OK;
}

HRESULT DirectSoundBuffer::SetVolume(LONG volume) {
  return SetLevel(volume_, volume, DSBCAPS_CTRLVOLUME, DSBVOLUME_MIN, DSBVOLUME_MAX);
}
HRESULT DirectSoundBuffer::GetVolume(LONG* volume) { return GetLevel(volume_, volume, DSBCAPS_CTRLVOLUME); }
HRESULT DirectSoundBuffer::SetPan(LONG pan) {
  return SetLevel(pan_, pan, DSBCAPS_CTRLPAN, DSBPAN_LEFT, DSBPAN_RIGHT);
}
HRESULT DirectSoundBuffer::GetPan(LONG* pan) { return GetLevel(pan_, pan, DSBCAPS_CTRLPAN); }

HRESULT DirectSoundBuffer::SetFrequency(DWORD frequency) {
  Guard lock(MixLock());
  if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  // DSBFREQUENCY_ORIGINAL (0) goes back to the rate of the buffer's format.
  if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.nSamplesPerSec;
  if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  frequency_ = frequency;
  voice_.stepQ16 = MixStepFor(frequency);
  return DS_OK;
}

HRESULT DirectSoundBuffer::GetFrequency(DWORD* frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  *frequency = frequency_;
  return DS_OK;
}

HRESULT DirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
  if (!format) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  if (!primary_) return DSERR_INVALIDCALL;
  if (owner_->level_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (!ValidPcm(*format)) return DSERR_BADFORMAT;
  // Remembered and reported; the device goes on mixing at its own format.
  format_ = *format;
  // The average byte rate is worked out, not taken from the caller: 22050 Hz at block alignment 4
  // gives 88200.
  format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
  format_.cbSize = 0;
  return DS_OK;
}

HRESULT DirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
  Guard lock(MixLock());
  // At most `size` bytes are copied; with no `format` pointer, `written` reports the full 18 bytes
  // so the caller can size its struct.
  DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
  if (format) std::memcpy(format, &format_, n);
  if (written) *written = format ? n : DWORD(sizeof(WAVEFORMATEX));
  return DS_OK;
}

// Only one lock at a time. ENTIREBUFFER overrides both offset and length; FROMWRITECURSOR replaces
// only the offset with the current frame position.
HRESULT DirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1,
                                void** ptr2, DWORD* bytes2, DWORD flags) {
  if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  if (primary_) return DSERR_PRIOLEVELNEEDED;  // only a write-primary owner may lock it
  if (lost_) return DSERR_BUFFERLOST;
  if (locked_) return DSERR_INVALIDCALL;
  DWORD size = DWORD(voice_.data->bytes.size());
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = size;
  } else if (flags & DSBLOCK_FROMWRITECURSOR) {
    offset = DWORD((voice_.posQ16 >> 16) * uint64_t(voice_.blockAlign));
  }
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  try {
    // Failure to grow the copy is reported as DSERR_OUTOFMEMORY and leaves the buffer unlocked.
    staging_.resize(bytes);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  // The region runs on from the start when it passes the end (a ring).
  DWORD first = std::min(bytes, size - offset);
  std::memcpy(staging_.data(), voice_.data->bytes.data() + offset, first);
  std::memcpy(staging_.data() + first, voice_.data->bytes.data(), bytes - first);
  locked_ = true;
  lockOffset_ = offset;
  *ptr1 = staging_.data();
  *bytes1 = first;
  if (ptr2) *ptr2 = first < bytes ? staging_.data() + first : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  return DS_OK;
}

HRESULT DirectSoundBuffer::Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) {
  Guard lock(MixLock());
  // `ptr1` must be the pointer Lock handed out.
  if (!locked_ || ptr1 != staging_.data()) return DSERR_INVALIDPARAM;
  DWORD size = DWORD(voice_.data->bytes.size());
  DWORD first = std::min<DWORD>(bytes1, DWORD(staging_.size()));
  // The first part is clamped both to what was staged and to the room left after the lock offset,
  // so a larger bytes1 cannot write past the end.
  first = std::min(first, size - lockOffset_);
  std::memcpy(voice_.data->bytes.data() + lockOffset_, staging_.data(), first);
  // The wrapped part is written back only when `ptr2` is where Lock put it, clamped to the staged
  // bytes after the first part; in the example above, 200 bytes go back to 0..199.
  if (ptr2 && ptr2 == staging_.data() + first) {
    DWORD second = std::min<DWORD>(bytes2, DWORD(staging_.size()) - first);
    std::memcpy(voice_.data->bytes.data(), staging_.data() + first, second);
  }
  locked_ = false;
  // The copy is emptied and its memory asked back, so a large lock does not keep a second copy of
  // the buffer alive.
  staging_.clear();
  staging_.shrink_to_fit();
  return DS_OK;
}

// Only the lost mark is cleared: the data stays, and the buffer stays stopped until Play.
HRESULT DirectSoundBuffer::Restore() {
  Guard lock(MixLock());
  lost_ = false;
  return DS_OK;
}

void DirectSoundBuffer::MakeLost() {
  Guard lock(MixLock());
  lost_ = true;
  voice_.playing = false;
}

// ---- the DirectSound object ----

HRESULT DirectSoundCreate(const void* guid, DirectSound** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  // Only the default device, and no aggregation.
  if (guid || outer) return DSERR_INVALIDPARAM;
  if (!GetMixer().Open()) return DSERR_NODRIVER;
  *out = new DirectSound;
  return DS_OK;
}

DirectSound::~DirectSound() { GetMixer().Close(); }

ULONG DirectSound::AddRef() {
  Guard lock(MixLock());
  return ++refs_;
}

// The object is deleted after the lock is released, since its destructor closes the mixer.
ULONG DirectSound::Release() {
  {
    Guard lock(MixLock());
    if (--refs_ > 0) return refs_;
  }
  delete this;
  return 0;
}

HRESULT DirectSound::SetCooperativeLevel(HWND window, DWORD level) {
  // Levels run from DSSCL_NORMAL (1) to DSSCL_WRITEPRIMARY (4); the window is only checked for
  // null.
  if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  level_ = level;
  return DS_OK;
}

HRESULT DirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, DirectSoundBuffer** out,
                                       void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (!desc || desc->dwSize != sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  if (level_ == 0) return DSERR_UNINITIALIZED;  // no cooperative level set yet

  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    // A second request for the primary returns the same buffer with one more reference; only the
    // request that created it takes a reference on this object, matching the single owner Release
    // in the buffer's last Release.
    if (primary_) {
      ++primary_->refs_;
      *out = primary_;
      return DS_OK;
    }
    // The device's format until SetFormat says otherwise.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, WORD(kMixChannels), DWORD(kMixRate), DWORD(kMixRate) * 4, 4, 16, 0};
    primary_ = new DirectSoundBuffer(this, desc->dwFlags, f, true);
    ++refs_;
    *out = primary_;
    return DS_OK;
  }

  if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
  if (!ValidPcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
  if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
    return DSERR_INVALIDPARAM;
  // The cap counts duplicates too, as `buffers_` grows for both.
  if (buffers_ >= kMaxSoundBuffers) return DSERR_ALLOCATED;
  WAVEFORMATEX f = *desc->lpwfxFormat;
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  auto data = std::make_shared<SoundData>();
  try {
    // A new buffer is silent: zero for 16 bits, 128 for 8 bits.
    data->bytes.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  auto* b = new DirectSoundBuffer(this, desc->dwFlags, f, false);
  b->voice_.data = std::move(data);
  // Bytes past the last whole frame are never played: 1001 bytes of 16-bit stereo give 250 frames.
  b->voice_.frames = desc->dwBufferBytes / f.nBlockAlign;
  // The voice reaches the mixer only once its data and frame count are set.
  GetMixer().AddVoice(&b->voice_);
  ++buffers_;
  ++refs_;
  *out = b;
  return DS_OK;
}

HRESULT DirectSound::DuplicateSoundBuffer(DirectSoundBuffer* original, DirectSoundBuffer** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (!original) return DSERR_INVALIDPARAM;
  Guard lock(MixLock());
  // A duplicate must come from a secondary buffer of this same object, whose count and reference
  // it then adds to.
  if (original->primary_ || original->owner_ != this) return DSERR_INVALIDCALL;
  if (buffers_ >= kMaxSoundBuffers) return DSERR_ALLOCATED;
  // The copy plays the same data with its own position, starting stopped at
  // the start, with the original's volume, pan and frequency.
  auto* b = new DirectSoundBuffer(this, original->flags_, original->format_, false);
  b->volume_ = original->volume_;
  b->pan_ = original->pan_;
  b->frequency_ = original->frequency_;
  b->voice_.data = original->voice_.data;
  b->voice_.frames = original->voice_.frames;
  b->voice_.stepQ16 = original->voice_.stepQ16;
  // The copied volume and pan need their gains worked out for the new voice.
  b->UpdateGains();
  GetMixer().AddVoice(&b->voice_);
  ++buffers_;
  ++refs_;
  *out = b;
  return DS_OK;
}

}  // namespace os
