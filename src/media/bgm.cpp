#include "media/bgm.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "common/log.h"
#include "common/refused_file.h"
#include "common/util.h"
#include "media/sound_font_log.h"
#include "platform/text.h"
#include "platform/window.h"

// ---- The Ogg players ----

namespace {
// A tune that stopped before its end as it played: its file and why.
void LogTuneEnded(const char* file, const char* why) {
  LogPrintfTrace("tune ended : %s ( %s )", LogName(file).c_str(), why);
}

// A name of an Ogg tune: its extension "ogg" or "OGG" (any other spelling is
// of no kind, tried as Ogg and then as MIDI).
bool IsOggName(const char* file) {
  char ext[MAX_PATH];
  return GetExtension(ext, file) && (!std::strcmp(ext, "ogg") || !std::strcmp(ext, "OGG"));
}
}  // namespace

int32_t cVox::Load() {
  m_hDll = os::LoadLibrary("Vox.dll");
  m_pCreateVox = m_hDll ? reinterpret_cast<os::CreateVoxProc>(os::GetProcAddress(m_hDll, "CreateVox")) : nullptr;
  if (!m_pCreateVox) {
    if (m_hDll) os::FreeLibrary(m_hDll);
    m_hDll = nullptr;
    // A library that could not be loaded while there is no room (the address
    // space or the memory used up) failed for want of memory, not for want of
    // the library: no memory, with its line, as anywhere else.
    if (!RoomForAThread())
      MemoryErr();
    else
      ErrBox("oggの初期化に失敗！");
    return 0;
  }
  os::SetVoxReport(&LogTuneEnded);
  return 1;
}

void cVox::DeleteObjects() {
  for (int32_t i = 0; i < m_nCount; ++i)
    if (m_ppVox[i]) m_ppVox[i]->ops->Delete(m_ppVox[i]);
  delete[] m_ppVox;
  m_ppVox = nullptr;
  m_nCount = 0;
  m_nPlaying = -1;
}

int32_t cVox::Create(int32_t count) {
  // The objects of an earlier call are deleted with their array.
  DeleteObjects();
  if (count <= 0 || !m_pCreateVox) return 0;
  m_ppVox = new (std::nothrow) os::VoxObject*[size_t(count)]();
  if (!m_ppVox) {
    MemoryErr();
    return 0;
  }
  m_nCount = count;
  for (int32_t i = 0; i < count; ++i) {
    m_ppVox[i] = m_pCreateVox();
    if (!m_ppVox[i]) {
      MemoryErr();
      return 0;
    }
  }
  return 1;
}

int32_t cVox::Play(int32_t channel, const char* file, bool loop, int32_t volume) {
  if (!file || !*file) return 0;
  Stop();
  if (channel < 0 || channel >= m_nCount || !m_ppVox[channel]) return 0;
  os::VoxObject* vox = m_ppVox[channel];
  vox->ops->Reset(vox);
  // A tune named outside the game folder, or lying outside it, does not load.
  const bool inside = CheckGameFileInside(file);
  bool loaded = false;
  // The open reads the headers of every link of the file: the window answers
  // meanwhile, and the program's end stops the read.
  if (inside) os::RunWhileAnswering([&] { loaded = vox->ops->Load(vox, file) != 0; });
  if (!loaded) {
    // A tune is read as it plays, whatever its length: only what is no file
    // (a device, a pipe, a folder), an Ogg Vorbis file the player does not
    // take (its rate, its links) and a file the library does not open is
    // refused. A file of no Ogg Vorbis under a name of no kind is no Ogg
    // tune: it is tried as MIDI next, and only that is told.
    if (inside) {
      const std::string why = os::GetVoxRefusal(vox);
      if (why.empty())
        LogIfRefused(file, UINT64_MAX);
      else if (why != os::kVoxNotOggVorbis || IsOggName(file))
        LogRefusedFile(file, why);
    }
    m_nPlaying = -1;
    return 0;
  }
  if (volume < 100) vox->ops->SetVolume(vox, float(volume * 0.01));
  vox->ops->SetLoop(vox, loop ? os::kVoxLoopForever : 0);
  vox->ops->Play(vox);
  m_nPlaying = channel;
  return 1;
}

void cVox::Stop() {
  if (m_nPlaying >= 0 && m_nPlaying < m_nCount && m_ppVox[m_nPlaying]) {
    os::VoxObject* vox = m_ppVox[m_nPlaying];
    vox->ops->Stop(vox);
  }
  m_nPlaying = -1;
}

void cVox::Release() {
  DeleteObjects();
  if (m_hDll) os::SetVoxReport(nullptr);
  if (m_hDll) os::FreeLibrary(m_hDll);
  m_hDll = nullptr;
  m_pCreateVox = nullptr;
}

// ---- The MIDI library ----

namespace {

enum GgsEntry {
  kOpenDevice, kCloseDevice, kAddDlsW, kAddDlsA, kPlay, kStop, kPause, kRestart, kSetMasterTempo,
  kSetMasterVolume, kSetMasterPitch, kGetPlayerStatus, kAddListFromFileW, kAddListFromFileA,
  kAddListFromMemory, kDeleteListItem, kClearList, kEnumList, kGetSmfInformation, kGgsEntryCount
};
const char* const kGgsEntryNames[kGgsEntryCount] = {
    "GGS4OpenDevice",        "GGS4CloseDevice",    "GGS4AddDlsW",          "GGS4AddDlsA",
    "GGS4Play",              "GGS4Stop",           "GGS4Pause",            "GGS4Restart",
    "GGS4SetMasterTempo",    "GGS4SetMasterVolume", "GGS4SetMasterPitch",  "GGS4GetPlayerStatus",
    "GGS4AddListFromFileW",  "GGS4AddListFromFileA", "GGS4AddListFromMemory", "GGS4DeleteListItem",
    "GGS4ClearList",         "GGS4EnumList",       "GGS4GetSmfInformation",
};
constexpr int kGgsMissing = 15;

os::HMODULE g_hGgsDll = nullptr;
void* g_pGgsEntries[kGgsEntryCount] = {};
struct GgsDeviceState {
  int32_t open;
};
GgsDeviceState* g_pGgsDevice = nullptr;

template <class F>
F Entry(GgsEntry e) {
  return reinterpret_cast<F>(g_pGgsEntries[e]);
}

int GGS4OpenDevice(int device, HWND window) {
  auto f = Entry<int (*)(int, HWND)>(kOpenDevice);
  return f ? f(device, window) : kGgsMissing;
}
int GGS4CloseDevice() {
  auto f = Entry<int (*)()>(kCloseDevice);
  return f ? f() : 0;
}
int GGS4Play(DWORD option, int id, int seek, int fadeIn, int keyShift) {
  auto f = Entry<int (*)(DWORD, int, int, int, int)>(kPlay);
  return f ? f(option, id, seek, fadeIn, keyShift) : kGgsMissing;
}
void GGS4Stop(int fadeOut) {
  if (auto f = Entry<void (*)(int)>(kStop)) f(fadeOut);
}
int GGS4Pause() {
  auto f = Entry<int (*)()>(kPause);
  return f ? f() : 0;
}
void GGS4SetMasterVolume(int volume) {
  if (auto f = Entry<void (*)(int)>(kSetMasterVolume)) f(volume);
}
// The library's status record: 20 bytes.
struct GgsStatus {
  int32_t words[5];
};
void GGS4GetPlayerStatus(GgsStatus* status, int size) {
  if (auto f = Entry<void (*)(void*, int)>(kGetPlayerStatus)) f(status, size);
}
int GGS4AddListFromMemory(const void* data, int size, DWORD option, int id) {
  auto f = Entry<int (*)(const void*, int, DWORD, int)>(kAddListFromMemory);
  return f ? f(data, size, option, id) : kGgsMissing;
}

}  // namespace

int32_t LoadGuruGuruSMF() {
  if (g_hGgsDll) return 0;
  // The library lies beside the program.
  std::string exe(os::GetModuleFileName());
  size_t sep = exe.find_last_of('\\');
  std::string folder = sep == std::string::npos ? std::string() : exe.substr(0, sep + 1);
  std::string drive;
  if (folder.size() >= 2 && folder[1] == ':') {
    drive = folder.substr(0, 2);
    folder = folder.substr(2);
  }
  std::string path;
  Format(path, "%s%s%s", drive.c_str(), folder.c_str(), "GuruGuruSMF4.dll");
  g_hGgsDll = os::LoadLibrary(path);
  if (!g_hGgsDll) return 1;
  for (int i = 0; i < kGgsEntryCount; ++i) g_pGgsEntries[i] = os::GetProcAddress(g_hGgsDll, kGgsEntryNames[i]);
  return 0;
}

void CloseGuruGuruSMF() {
  if (g_pGgsDevice) {
    GGS4CloseDevice();
    delete g_pGgsDevice;
    g_pGgsDevice = nullptr;
  }
  // The handle and the entry points go with the library, so that a later
  // load finds it again instead of calling into what was unloaded.
  if (g_hGgsDll) os::FreeLibrary(g_hGgsDll);
  g_hGgsDll = nullptr;
  std::memset(g_pGgsEntries, 0, sizeof g_pGgsEntries);
}

int32_t GgsMasterVolume(int32_t volume) { return -127 - int32_t(std::trunc(volume * -1.27)); }

int32_t cGGS::Open() {
  if (LoadGuruGuruSMF() != 0) {
    DebugBoxF("dllがないテスト");
    return 0;
  }
  const int opened = GGS4OpenDevice(-1, nullptr);
  LogSoundFontFailures();
  if (opened != 0) return 0;
  if (!g_pGgsDevice) g_pGgsDevice = new GgsDeviceState{1};
  m_nId = 0;
  m_nMaster = 0;
  return 1;
}

void cGGS::Stop(int32_t mode) {
  GgsStatus status{};
  GGS4GetPlayerStatus(&status, int(sizeof status));
  if (mode == 0) GGS4Stop(0);
  else GGS4Pause();
}

int32_t cGGS::Play(int32_t id, const char* file, bool loop, int32_t volume) {
  Stop(1);
  char ext[MAX_PATH];
  if (!file || !GetExtension(ext, file) || std::strcmp(ext, "mid") != 0) return 0;
  // The tune is read with the system's own reader before the library sees
  // it: a file that does not read is logged there and stays silent, and the
  // library is given the tune as the reader wrote it, so that it plays what
  // the own player would.
  const cSmf tune(file);
  const std::vector<uint8_t>& image = tune.Image();
  if (image.empty() || image.size() > size_t(INT_MAX)) return 0;
  if (GGS4AddListFromMemory(image.data(), int(image.size()), 0, id) != 0) return 0;
  m_nMaster = GgsMasterVolume(volume);
  GGS4SetMasterVolume(m_nMaster);
  // A tune the library cannot start is a failure, not a tune playing.
  if (GGS4Play(loop ? 1 : 0, id, 0, 0, 0) != 0) return 0;
  m_nId = id;
  return 1;
}

// ---- The manager ----

cBgm::~cBgm() {
  Release();
  m_vKind.clear();
  m_vChannel.clear();
  m_Vox.Release();
}

int32_t cBgm::Init(int32_t channels, BgmOggTune* oggTunes, BgmMidiTune* midiTunes, int32_t tunes) {
  m_bInit = 1;
  if (m_GGS.Open()) {
    m_bGGS = 1;
  } else {
    m_bGGS = 0;
    m_vMidi.clear();
  }
  // Without the Ogg module the set-up is still completed, so that MIDI plays
  // and Ogg attempts fail cleanly.
  int32_t result = m_Vox.Load();
  SetChannels(channels);
  m_pOggTunes = oggTunes;
  m_pMidiTunes = midiTunes;
  m_vKind.assign(size_t(std::max(tunes, 0)), kKindEither);
  m_nTune = -1;
  return result;
}

int32_t cBgm::SetChannels(int32_t channels) {
  channels = std::max(channels, 0);
  if (!m_bGGS) {
    for (size_t i = size_t(channels); i < m_vMidi.size(); ++i) delete m_vMidi[i];
    m_vMidi.resize(size_t(channels), nullptr);
  }
  if (m_Vox.m_pCreateVox) m_Vox.Create(channels);
  m_vChannel.assign(size_t(channels), kChannelNone);
  return 1;
}

namespace {
bool CopyTuneName(char* out, size_t size, const char* name) {
  if (std::strlen(name) >= size) return false;
  std::strcpy(out, name);
  return true;
}
}  // namespace

int32_t cBgm::SetFile(int32_t tune, const char* file, int32_t volume) {
  if (!m_bInit) return 1;
  if (tune < 0 || size_t(tune) >= m_vKind.size() || !m_pOggTunes || !m_pMidiTunes || !file) return 0;
  BgmOggTune& ogg = m_pOggTunes[tune];
  BgmMidiTune& midi = m_pMidiTunes[tune];
  char ext[MAX_PATH];
  if (!GetExtension(ext, file)) {
    ogg.name[0] = 0;
    midi.name[0] = 0;
    ogg.volume = midi.volume = 0;
    m_vKind[size_t(tune)] = kKindEither;
    return 0;
  }
  // A name the table cannot hold is refused and the entry left as it was.
  if (std::strlen(file) >= sizeof ogg.name) return 0;
  if (!std::strcmp(ext, "mid") || !std::strcmp(ext, "MID")) {
    char name[MAX_PATH];
    ChangeExtension(name, file, "mid");
    CopyTuneName(midi.name, sizeof midi.name, name);
    midi.volume = volume;
    m_vKind[size_t(tune)] = kKindMidi;
    return 1;
  }
  if (IsOggName(file)) {
    CopyTuneName(ogg.name, sizeof ogg.name, file);
    ogg.volume = volume;
    m_vKind[size_t(tune)] = kKindOgg;
    return 1;
  }
  CopyTuneName(ogg.name, sizeof ogg.name, file);
  CopyTuneName(midi.name, sizeof midi.name, file);
  ogg.volume = midi.volume = volume;
  m_vKind[size_t(tune)] = kKindEither;
  return 0;
}

void cBgm::StopMidi(int32_t mode) {
  if (m_bGGS) m_GGS.Stop(mode);
  else StopMidiChannels(m_vMidi, mode);
}

int32_t cBgm::PlayMidi(int32_t channel, int32_t tune, bool loop) {
  const BgmMidiTune& t = m_pMidiTunes[tune];
  // A large tune takes a while to read and to hand to its player: the window
  // answers meanwhile, and the program's end stops the read.
  int32_t played = 0;
  os::RunWhileAnswering([&] {
    played = m_bGGS ? m_GGS.Play(channel, t.name, loop, t.volume) : PlayMidiChannel(m_vMidi, channel, t.name, loop);
  });
  return played;
}

int32_t cBgm::Play(int32_t channel, int32_t tune, bool loop, int32_t stopMode, bool force) {
  if (!m_bInit) return 1;
  if (tune == m_nTune && !force) return 1;
  if (tune < 0 || size_t(tune) >= m_vKind.size() || channel < 0 || size_t(channel) >= m_vChannel.size()) return 0;
  m_nTune = tune;
  int32_t kind = m_vKind[size_t(tune)];
  const BgmOggTune& ogg = m_pOggTunes[tune];
  if (kind == kKindEither || kind == kKindOgg) {
    if (m_Vox.Play(channel, ogg.name, loop, ogg.volume)) {
      m_vChannel[size_t(channel)] = kChannelOgg;
      StopMidi(kind == kKindEither ? stopMode : 0);
      return 1;
    }
  }
  if (kind == kKindEither || kind == kKindMidi) {
    if (PlayMidi(channel, tune, loop)) {
      m_vChannel[size_t(channel)] = kChannelMidi;
      m_Vox.Stop();
      return 1;
    }
  }
  m_vChannel[size_t(channel)] = kChannelNone;
  m_nTune = -1;
  m_Vox.Stop();
  StopMidi(0);
  return 0;
}

void cBgm::Stop() {
  if (!m_bInit) return;
  StopMidi(0);
  m_Vox.Stop();
}

void cBgm::Release() {
  if (!m_bInit) return;
  m_Vox.Release();
  if (m_bGGS) {
    CloseGuruGuruSMF();
  } else {
    for (cMidi*& p : m_vMidi) delete p;
    m_vMidi.clear();
  }
  m_bGGS = 0;
  m_nTune = -1;
  m_bInit = 0;
}
