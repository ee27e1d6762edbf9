#include "media/sound.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/refused_file.h"
#include "common/util.h"
#include "platform/files.h"
#include "platform/mmio.h"
#include "platform/sound_library.h"
#include "platform/text.h"

os::DirectSound* lpDS = nullptr;
os::DirectSoundBuffer* lpDSPrimary = nullptr;

namespace {

HWND g_dsWindow = nullptr;
std::vector<DSSOUNDDATA>* g_pSoundObjects = nullptr;  // the lists last given to DS_LoadSounds
std::vector<DSSOUNDDEF>* g_pSoundDefs = nullptr;

// The window thread and the game thread (the cursor sound) both play and
// change the objects; this keeps them apart. Recursive: the operations call
// each other.
std::recursive_mutex g_dsMutex;
using DsGuard = std::lock_guard<std::recursive_mutex>;

constexpr int32_t kOptionVolumes[11] = {-10000, -3000, -2000, -1300, -800, -500,
                                        -300,   -150,  -80,   -30,   0};

// The output's loss and return, in the log: the sound and the music stop
// while it is gone and go on once it is back. An output first opened on
// another driver than the desktop's sound server is said too: it goes to
// the server once that answers, "opened again".
void LogSoundOutput(os::SoundOutputEvent event, const char* driver) {
  switch (event) {
    case os::SoundOutputEvent::Lost:
      LogPrintfTrace("サウンドの出力先が失われました！ ( sound output lost : %s )", driver);
      break;
    case os::SoundOutputEvent::Back:
      LogPrintfTrace("サウンドの出力先を開き直しました ( sound output opened again : %s )", driver);
      break;
    case os::SoundOutputEvent::Fallback:
      LogPrintfTrace("サウンドサーバーに接続できないため、別の出力先で開きました ( sound output opened on %s, not on the sound server )",
                     driver);
      break;
  }
}

// The sound library's first message of the run (the rest never reach the
// error output): one line, however long the output is missing.
void LogSoundLibrary(const char* message) {
  LogPrintfTrace("サウンドライブラリのメッセージ ( %s )", os::Utf8ToCp932(message).c_str());
}

bool ValidIndex(const DSSOUNDDATA& object, int32_t index) {
  return object.lpBuffers && index >= 0 && index < object.nBuffers && object.lpBuffers[index];
}

}  // namespace

bool DS_Init(HWND window, int32_t rate, int32_t bits, int32_t channels) {
  DsGuard lock(g_dsMutex);
  if (os::DirectSoundCreate(nullptr, &lpDS, nullptr) != DS_OK) {
    TracePrintf("DIRECTSOUNDCREATE_ERR!");
    lpDS = nullptr;
    return false;
  }
  if (lpDS->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK) {
    TracePrintf("SETCOOPERATIVELEVEL_ERR!");
    lpDS->Release();
    lpDS = nullptr;
    return false;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  if (lpDS->CreateSoundBuffer(&desc, &lpDSPrimary, nullptr) != DS_OK) {
    TracePrintf("CREATESOUNDBUFFER_ERR!");
    lpDSPrimary = nullptr;
    lpDS->Release();
    lpDS = nullptr;
    return false;
  }
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = WORD(channels);
  wfx.nSamplesPerSec = DWORD(rate);
  wfx.wBitsPerSample = WORD(bits);
  wfx.nBlockAlign = WORD(bits / 8 * channels);
  wfx.nAvgBytesPerSec = DWORD(wfx.nBlockAlign) * DWORD(rate);
  lpDSPrimary->SetFormat(&wfx);  // the device mixes at its own format whatever this says
  g_dsWindow = window;
  g_pSoundObjects = nullptr;
  g_pSoundDefs = nullptr;
  os::SetSoundOutputReport(&LogSoundOutput);
  os::SetSoundLibraryReport(&LogSoundLibrary);
  return true;
}

void DS_End() {
  DsGuard lock(g_dsMutex);
  if (!lpDS) return;
  os::SetSoundOutputReport(nullptr);
  os::SetSoundLibraryReport(nullptr);
  if (g_pSoundObjects)
    for (DSSOUNDDATA& object : *g_pSoundObjects) DS_ReleaseSound(object);
  g_pSoundObjects = nullptr;
  g_pSoundDefs = nullptr;
  if (lpDSPrimary) lpDSPrimary->Release();
  lpDSPrimary = nullptr;
  lpDS->Release();
  lpDS = nullptr;
}

int32_t SoundVolumeForOption(int32_t option) {
  return kOptionVolumes[std::clamp(option, int32_t(0), int32_t(10))];
}

int DS_LoadSounds(std::vector<DSSOUNDDATA>& objects, std::vector<DSSOUNDDEF>& defs, int32_t volume) {
  DsGuard lock(g_dsMutex);
  if (!lpDS) return 1;
  g_pSoundObjects = &objects;
  g_pSoundDefs = &defs;
  // An object without a definition stays unmade (it plays nothing), and so
  // does one whose definition names no file: the unused sound slots.
  size_t n = std::min(objects.size(), defs.size());
  for (size_t i = 0; i < n; ++i) {
    if (objects[i].lpBuffers) continue;
    const DSSOUNDDEF& def = defs[i];
    if (!def.szFileName[0]) continue;
    DS_CreateSound(objects[i], def.szFileName, def.nBuffers, volume != 0 ? volume : def.nVolume);
  }
  return 1;
}

bool DS_CreateSound(DSSOUNDDATA& object, const char* file, int32_t buffers, int32_t volume) {
  DsGuard lock(g_dsMutex);
  if (!lpDS) return true;
  DS_ReleaseSound(object);  // an object made before would be lost by the zeroing
  object = DSSOUNDDATA{};
  // At least the loaded buffer itself; a count beyond what the mixer can
  // hold is refused as memory the effect cannot have.
  int32_t count = std::max(buffers, int32_t(1));
  os::DirectSoundBuffer** array = nullptr;
  if (count <= os::kMaxSoundBuffers) array = new (std::nothrow) os::DirectSoundBuffer*[count]();
  if (!array) {
    TracePrintf("%sのメモリ確保失敗！", LogName(file).c_str());
    return false;
  }
  object.lpBuffers = array;
  // What was made is released again on any failure, so that a failed object
  // is exactly an unmade one.
  auto fail = [&object, count]() {
    object.nBuffers = count;
    DS_ReleaseSound(object);
    return false;
  };
  if (!DS_LoadBuffer(&array[0], file)) return fail();
  for (int32_t k = 1; k < count; ++k) {
    if (!DS_DuplicateBuffer(&array[k], array[0])) {
      TracePrintf("%sのメモリ共用バッファの生成失敗！", LogName(file).c_str());
      return fail();
    }
  }
  object.nBuffers = count;
  os::SjisCopyBounded(object.szName, sizeof object.szName, file);
  if (volume != 0)
    for (int32_t k = 0; k < count; ++k) DS_SetVolume(object, k, volume, 0);
  return true;
}

void DS_ReleaseSound(DSSOUNDDATA& object) {
  DsGuard lock(g_dsMutex);
  if (!lpDS || !object.lpBuffers) return;
  for (int32_t k = 1; k < object.nBuffers; ++k)
    if (object.lpBuffers[k]) object.lpBuffers[k]->Release();
  if (object.nBuffers > 0 && object.lpBuffers[0]) object.lpBuffers[0]->Release();
  delete[] object.lpBuffers;
  object.lpBuffers = nullptr;
  object.nBuffers = 0;
  object.nNext = 0;
}

bool DS_LoadBuffer(os::DirectSoundBuffer** out, const char* file) {
  DsGuard lock(g_dsMutex);
  if (!lpDS) return true;
  *out = nullptr;
  DSWAVEDATA wave;
  if (!DS_LoadWave(file, &wave)) {
    LogPrintfTrace("%s の読み込みに失敗しました！", LogName(file).c_str());
    return false;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                 DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = wave.dwSize;
  desc.lpwfxFormat = &wave.wfx;
  if (lpDS->CreateSoundBuffer(&desc, out, nullptr) != DS_OK) {
    TracePrintf("%s生成失敗！", LogName(file).c_str());
    *out = nullptr;
    DS_FreeWave(&wave);
    return false;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if ((*out)->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) == DS_OK) {
    std::memcpy(p1, wave.lpData, std::min(n1, wave.dwSize));
    (*out)->Unlock(p1, n1, p2, n2);
  }
  DS_FreeWave(&wave);
  return true;
}

bool DS_ReadWave(os::HMMIO h, const char* name, DSWAVEDATA* out) {
  *out = DSWAVEDATA{};
  os::MMCKINFO riff{};
  riff.fccType = os::mmioFOURCC('W', 'A', 'V', 'E');
  if (os::mmioDescend(h, &riff, nullptr, os::MMIO_FINDRIFF) != os::MMSYSERR_NOERROR) {
    LogPrintfTrace("%s の読み込みに失敗しました…\n不正なファイルです。", LogName(name).c_str());
    return false;
  }
  os::MMCKINFO chunk{};
  chunk.ckid = os::mmioFOURCC('f', 'm', 't', ' ');
  if (os::mmioDescend(h, &chunk, &riff, os::MMIO_FINDCHUNK) != os::MMSYSERR_NOERROR) return false;
  // The format starts zeroed: a 16-byte chunk has no extra-size word.
  if (chunk.cksize > sizeof(WAVEFORMATEX) ||
      os::mmioRead(h, &out->wfx, LONG(chunk.cksize)) != LONG(chunk.cksize)) {
    LogPrintfTrace(
        "%s の読み込みに失敗しました…\n対応していない形式か、不正なwavファイルです。\n"
        "本ソフトではPCM形式のみ再生できます。",
        LogName(name).c_str());
    return false;
  }
  if (out->wfx.wFormatTag != WAVE_FORMAT_PCM) {
    LogPrintfTrace(
        "%s の読み込みに失敗しました…\nPCM形式以外の形式です。\n本ソフトではPCM形式のみ再生できます。",
        LogName(name).c_str());
    return false;
  }
  os::mmioAscend(h, &chunk, 0);
  chunk = os::MMCKINFO{};
  chunk.ckid = os::mmioFOURCC('d', 'a', 't', 'a');
  if (os::mmioDescend(h, &chunk, &riff, os::MMIO_FINDCHUNK) != os::MMSYSERR_NOERROR) return false;
  if (chunk.cksize == 0) return false;
  uint8_t* data = new (std::nothrow) uint8_t[chunk.cksize];
  if (!data) return false;
  // The chunk was found only because it fits in the file, so a short read is
  // a file that changed under us: refused rather than played with a gap.
  if (os::mmioRead(h, data, LONG(chunk.cksize)) != LONG(chunk.cksize)) {
    delete[] data;
    return false;
  }
  out->lpData = data;
  out->dwSize = chunk.cksize;
  return true;
}

bool DS_LoadWave(const char* file, DSWAVEDATA* out) {
  *out = DSWAVEDATA{};
  // The names come from the game's data: one outside the game folder is
  // not opened, as a file that is not there.
  if (!CheckGameFileInside(file)) return false;
  os::HMMIO h = os::mmioOpen(file, os::MMIO_READ, os::kMaxSoundFileBytes);
  if (!h) {
    LogIfRefused(file, os::kMaxSoundFileBytes);
    return false;
  }
  bool ok = DS_ReadWave(h, file, out);
  os::mmioClose(h, 0);
  return ok;
}

void DS_FreeWave(DSWAVEDATA* wave) {
  delete[] wave->lpData;
  wave->lpData = nullptr;
  wave->dwSize = 0;
}

bool DS_DuplicateBuffer(os::DirectSoundBuffer** out, os::DirectSoundBuffer* source) {
  DsGuard lock(g_dsMutex);
  if (!lpDS) return true;
  if (lpDS->DuplicateSoundBuffer(source, out) != DS_OK) {
    *out = nullptr;
    return false;
  }
  return true;
}

void DS_Play(DSSOUNDDATA& object, DWORD flags) {
  DsGuard lock(g_dsMutex);
  if (!lpDS || !object.lpBuffers || object.nBuffers <= 0) return;
  if (object.nNext < 0 || object.nNext >= object.nBuffers) object.nNext = 0;
  os::DirectSoundBuffer* b = object.lpBuffers[object.nNext];
  if (b) {
    b->Stop();
    b->SetCurrentPosition(0);
    b->Play(0, 0, flags);
  }
  if (++object.nNext >= object.nBuffers) object.nNext = 0;
}

int32_t DS_SetVolume(DSSOUNDDATA& object, int32_t index, int32_t volume, int32_t relative) {
  DsGuard lock(g_dsMutex);
  if (!lpDS || !ValidIndex(object, index)) return 0;
  int64_t v = volume;
  if (relative == 1) v += DS_GetVolume(object, index);
  v = std::clamp<int64_t>(v, DSBVOLUME_MIN, DSBVOLUME_MAX);
  object.lpBuffers[index]->SetVolume(LONG(v));
  return int32_t(v);
}

int32_t DS_GetVolume(DSSOUNDDATA& object, int32_t index) {
  DsGuard lock(g_dsMutex);
  if (!lpDS || !ValidIndex(object, index)) return 0;
  LONG v = 0;
  if (object.lpBuffers[index]->GetVolume(&v) != DS_OK) return 0;
  return v;
}

void PlayCursorSE(WORD dir, int32_t mode, int32_t index) {
  DsGuard lock(g_dsMutex);
  if (!lpDS || !g_pSoundObjects || g_pSoundObjects->empty()) return;
  DSSOUNDDATA& object = CheckedAt(*g_pSoundObjects, index);
  if ((mode & kCursorSEHorizontal) && (dir & (kCursorDirLeft | kCursorDirRight)))
    DS_Play(object, 0);
  if ((mode & kCursorSEVertical) && (dir & (kCursorDirUp | kCursorDirDown))) DS_Play(object, 0);
}
