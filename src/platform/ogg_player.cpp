#include "platform/ogg_player.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/modules.h"
#include "platform/internal/music_device.h"

namespace os {

namespace {

struct VorbisApi {
  decltype(&ov_fopen) open;
  decltype(&ov_clear) clear;
  decltype(&ov_info) info;
  decltype(&ov_read) read;
  decltype(&ov_pcm_seek) seek;
};
std::mutex g_vorbisMutex;
void* g_vorbisLibrary = nullptr;
VorbisApi g_vorbis;

bool BindVorbis(void* h) {
  return BindSymbol(h, g_vorbis.open, "ov_fopen") && BindSymbol(h, g_vorbis.clear, "ov_clear") &&
         BindSymbol(h, g_vorbis.info, "ov_info") && BindSymbol(h, g_vorbis.read, "ov_read") &&
         BindSymbol(h, g_vorbis.seek, "ov_pcm_seek");
}

// libvorbisfile, loaded once and kept; false when absent (or marked absent).
bool LoadVorbis() {
  std::lock_guard<std::mutex> lock(g_vorbisMutex);
  return KeepSharedLibrary(kVorbisFileSoname, &g_vorbisLibrary, BindVorbis);
}

class OggPlayer : public VoxObject, public MusicSource {
 public:
  OggPlayer();
  ~OggPlayer() override {
    RemoveMusicSource(this);
    Close();
  }

  bool Load(const char* file);
  void Close();
  void Play();
  void Stop();
  void SetLoop(int32_t count);
  void SetVolume(float volume);
  VoxState State();
  void Mix(int32_t* mix, int frames) override;

 private:
  bool Decode();

  std::mutex m_mutex;
  OggVorbis_File m_file{};
  bool m_bOpen = false;
  bool m_bPlaying = false;
  bool m_bEnd = false;  // the file has no more to decode
  int32_t m_nLoops = 0;
  float m_fVolume = 1.0f;
  int m_nChannels = 0;
  double m_dStep = 1.0;  // source frames per output frame
  double m_dPos = 0;     // position in m_vFrames
  std::vector<float> m_vFrames;  // decoded stereo frames not yet played
  int64_t m_nPlayed = 0;
};

OggPlayer* Self(VoxObject* vox) { return static_cast<OggPlayer*>(vox); }

const VoxOps kOggOps = {
    [](VoxObject* v, const char* file) -> uint8_t { return Self(v)->Load(file) ? 1 : 0; },
    [](VoxObject* v) { Self(v)->Play(); },
    [](VoxObject* v) { Self(v)->Stop(); },
    [](VoxObject* v) {
      Self(v)->Close();
      Self(v)->SetLoop(0);
      Self(v)->SetVolume(1.0f);
    },
    [](VoxObject* v, int32_t count) { Self(v)->SetLoop(count); },
    nullptr,
    [](VoxObject* v, float volume) { Self(v)->SetVolume(volume); },
    nullptr,
    nullptr,
    [](VoxObject* v) { delete Self(v); },
};

OggPlayer::OggPlayer() {
  ops = &kOggOps;
  AddMusicSource(this);
}

bool OggPlayer::Load(const char* file) {
  Close();
  if (!file || !*file) return false;
  // Only a regular file: the library would wait on a pipe and read a device
  // for as long as it gives bytes. The tune is read as it plays, never held
  // whole, so its length is not bounded.
  uint64_t size = 0;
  if (!GetFileSize(file, size)) return false;
  std::string path = HostPath(file);
  OggVorbis_File vf{};
  if (g_vorbis.open(path.c_str(), &vf) != 0) return false;
  vorbis_info* info = g_vorbis.info(&vf, -1);
  if (!info || info->channels < 1 || info->rate <= 0) {
    g_vorbis.clear(&vf);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file = vf;
  m_bOpen = true;
  m_nChannels = info->channels;
  m_dStep = double(info->rate) / kMusicRate;
  m_vFrames.clear();
  m_dPos = 0;
  return true;
}

void OggPlayer::Close() {
  // The mix may be reading the file: it is closed with no mix running.
  LockMusicMix();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bOpen) g_vorbis.clear(&m_file);
    m_bOpen = false;
    m_bPlaying = false;
    m_vFrames.clear();
  }
  UnlockMusicMix();
}

void OggPlayer::Play() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return;
  g_vorbis.seek(&m_file, 0);
  m_vFrames.clear();
  m_dPos = 0;
  m_nPlayed = 0;
  m_bEnd = false;
  m_bPlaying = true;
}

void OggPlayer::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bPlaying = false;
}

void OggPlayer::SetLoop(int32_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nLoops = std::max(count, 0);
}

void OggPlayer::SetVolume(float volume) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fVolume = std::clamp(volume, 0.0f, 1.0f);
}

VoxState OggPlayer::State() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return VoxState{m_bOpen, m_bPlaying, m_nLoops, m_fVolume, m_nPlayed + int64_t(m_dPos)};
}

// Decodes the next piece of the file into m_vFrames as stereo; at the end of
// the file it starts again while repeats are left. False at the very end.
bool OggPlayer::Decode() {
  char pcm[8192];
  for (int attempt = 0; attempt < 4; ++attempt) {
    int section = 0;
    long bytes = g_vorbis.read(&m_file, pcm, sizeof pcm, 0, 2, 1, &section);
    if (bytes > 0) {
      vorbis_info* info = g_vorbis.info(&m_file, -1);
      int ch = info ? info->channels : m_nChannels;
      if (ch < 1) return false;
      const int16_t* s = reinterpret_cast<const int16_t*>(pcm);
      long frames = bytes / 2 / ch;
      for (long i = 0; i < frames; ++i) {
        m_vFrames.push_back(s[i * ch]);
        m_vFrames.push_back(s[i * ch + (ch > 1 ? 1 : 0)]);
      }
      return true;
    }
    if (bytes < 0 && bytes != OV_HOLE) return false;  // a damaged stream ends the tune
    if (bytes == 0) {
      if (m_nLoops <= 0) return false;
      if (m_nLoops != kVoxLoopForever) --m_nLoops;
      if (g_vorbis.seek(&m_file, 0) != 0) return false;
    }
  }
  return false;
}

void OggPlayer::Mix(int32_t* mix, int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bPlaying || !m_bOpen) return;
  for (int i = 0; i < frames; ++i) {
    size_t at = size_t(m_dPos);
    while ((at + 2) * 2 > m_vFrames.size() && !m_bEnd)
      if (!Decode()) m_bEnd = true;
    if ((at + 1) * 2 > m_vFrames.size()) {
      m_bPlaying = false;  // the tune has ended
      return;
    }
    // The last frame of the file has no successor to lean towards.
    size_t next = (at + 2) * 2 <= m_vFrames.size() ? at + 1 : at;
    double f = m_dPos - double(at);
    for (int c = 0; c < 2; ++c) {
      float a = m_vFrames[at * 2 + size_t(c)], b = m_vFrames[next * 2 + size_t(c)];
      mix[i * 2 + c] += int32_t((a + (b - a) * float(f)) * m_fVolume);
    }
    m_dPos += m_dStep;
    size_t done = size_t(m_dPos);
    if (done > 4096) {
      m_vFrames.erase(m_vFrames.begin(), m_vFrames.begin() + long(done) * 2);
      m_dPos -= double(done);
      m_nPlayed += int64_t(done);
    }
  }
}

VoxObject* CreateVox() {
  if (!g_vorbisLibrary) return nullptr;
  return new OggPlayer;
}

bool LoadVoxModule() { return LoadVorbis(); }
void UnloadVoxModule() {}
const ModuleExport kVoxExports[] = {{"CreateVox", reinterpret_cast<void*>(&CreateVox)}};

}  // namespace

VoxState GetVoxState(VoxObject* vox) { return vox ? Self(vox)->State() : VoxState{}; }

const ModuleDefinition g_VoxModule = {"Vox.dll", LoadVoxModule, UnloadVoxModule, kVoxExports, 1};

}  // namespace os
