#include "platform/ogg_player.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/beneath.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/internal/music_device.h"

namespace os {

namespace {

struct VorbisApi {
  decltype(&ov_open_callbacks) open;
  decltype(&ov_clear) clear;
  decltype(&ov_info) info;
  decltype(&ov_read) read;
  decltype(&ov_pcm_seek) seek;
  decltype(&ov_streams) streams;
  decltype(&ov_pcm_total) total;
};
// libogg's page sync, the library's own: what it finds in the bytes it is
// given is what libvorbisfile finds.
struct OggApi {
  decltype(&ogg_sync_init) init;
  decltype(&ogg_sync_clear) clear;
  decltype(&ogg_sync_reset) reset;
  decltype(&ogg_sync_buffer) buffer;
  decltype(&ogg_sync_wrote) wrote;
  decltype(&ogg_sync_pageseek) pageseek;
  decltype(&ogg_page_bos) bos;
};
std::mutex g_vorbisMutex;
void* g_vorbisLibrary = nullptr;
void* g_oggLibrary = nullptr;
VorbisApi g_vorbis;
OggApi g_ogg;
std::atomic<void (*)(const char*, const char*)> g_report{nullptr};

bool BindVorbis(void* h) {
  return BindSymbol(h, g_vorbis.open, "ov_open_callbacks") && BindSymbol(h, g_vorbis.clear, "ov_clear") &&
         BindSymbol(h, g_vorbis.info, "ov_info") && BindSymbol(h, g_vorbis.read, "ov_read") &&
         BindSymbol(h, g_vorbis.seek, "ov_pcm_seek") && BindSymbol(h, g_vorbis.streams, "ov_streams") &&
         BindSymbol(h, g_vorbis.total, "ov_pcm_total");
}

bool BindOgg(void* h) {
  return BindSymbol(h, g_ogg.init, "ogg_sync_init") && BindSymbol(h, g_ogg.clear, "ogg_sync_clear") &&
         BindSymbol(h, g_ogg.reset, "ogg_sync_reset") && BindSymbol(h, g_ogg.buffer, "ogg_sync_buffer") &&
         BindSymbol(h, g_ogg.wrote, "ogg_sync_wrote") && BindSymbol(h, g_ogg.pageseek, "ogg_sync_pageseek") &&
         BindSymbol(h, g_ogg.bos, "ogg_page_bos");
}

// libvorbisfile and libogg (its own dependency, there whenever it is),
// loaded once and kept; false when absent (or marked absent).
bool LoadVorbis() {
  std::lock_guard<std::mutex> lock(g_vorbisMutex);
  return KeepSharedLibrary(kVorbisFileSoname, &g_vorbisLibrary, BindVorbis) &&
         KeepSharedLibrary(kOggSoname, &g_oggLibrary, BindOgg);
}

// ---- the links of a file, counted as the library reads it ----

// The library opens a chained file by reading every link's headers, and it
// finds the links by seeking: it bisects the file for the page where a link
// ends (a page of a serial number the link's first pages did not begin) and
// reads the next link's headers there, one level of its own recursion for
// each link (a file of some 26,000 links runs past a thread's 8 MB stack).
// No reader of the file beside it sees what a bisection lands on, so the
// links are counted here, in the bytes it reads as it opens the file: they go
// through a page sync of the library's own kind (libogg's: a page is taken
// where its capture pattern, its length and its checksum hold, the bytes
// before it skipped), started again wherever the library seeks, as its own
// is; every page it can find is found here. Each link the library opens
// begins with a page that begins a Vorbis stream (flag 2, the
// identification header its first packet), and the links lie one after
// another: such pages are counted by their places in the file, and past the
// limit every read and seek of the open fails, so that the library gives up.
class LinkWatch {
 public:
  explicit LinkWatch(size_t limit) : m_nLimit(limit) { g_ogg.init(&m_sync); }
  ~LinkWatch() { g_ogg.clear(&m_sync); }
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;

  // The library reads on from `at`, with a sync started again.
  void Seek(int64_t at) {
    g_ogg.reset(&m_sync);
    m_nAt = at;
  }
  // The library was given `n` bytes from its place. False when the sync has
  // no room for them.
  bool Read(const void* bytes, size_t n) {
    char* buffer = g_ogg.buffer(&m_sync, long(n));
    if (!buffer) return false;
    std::memcpy(buffer, bytes, n);
    g_ogg.wrote(&m_sync, long(n));
    ogg_page page;
    for (long got; (got = g_ogg.pageseek(&m_sync, &page)) != 0;) {
      if (got > 0 && g_ogg.bos(&page) && page.body_len >= 7 && std::memcmp(page.body, "\x01vorbis", 7) == 0 &&
          std::find(m_vStarts.begin(), m_vStarts.end(), m_nAt) == m_vStarts.end())
        m_vStarts.push_back(m_nAt);
      m_nAt += got < 0 ? -got : got;  // bytes skipped, or the page taken
    }
    return true;
  }
  // Whether more Vorbis streams than the limit were begun.
  bool Over() const { return m_vStarts.size() > m_nLimit; }
  // Whether a page that begins a Vorbis stream was found.
  bool SawVorbis() const { return !m_vStarts.empty(); }

 private:
  size_t m_nLimit;
  ogg_sync_state m_sync;
  int64_t m_nAt = 0;                // the place of the first byte the sync has not taken
  std::vector<int64_t> m_vStarts;   // the places of pages that begin a Vorbis stream
};

// ---- the tune's file, as the library reads it ----

struct TuneSource {
  int fd;
  bool failed = false;  // a read failed (the library takes it for the file's end)
  LinkWatch* watch = nullptr;  // while the file opens
  bool tooManyLinks = false;   // the watch stopped the open
};

// The program's end stops every read: the library sees an error, so that
// neither an open nor a piece decoded holds up a close. So does a file whose
// opening has begun more links than the player takes.
size_t ReadTune(void* buffer, size_t size, size_t count, void* source) {
  auto* tune = static_cast<TuneSource*>(source);
  if (Ending() || tune->tooManyLinks) {
    errno = EINTR;
    return 0;
  }
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(tune->fd, buffer, size * count);
    if (n > 0 && tune->watch) {
      if (!tune->watch->Read(buffer, size_t(n))) {
        tune->failed = true;
        errno = ENOMEM;
        return 0;
      }
      if (tune->watch->Over()) {
        tune->tooManyLinks = true;
        errno = EINTR;
        return 0;
      }
    }
    if (n >= 0) return size_t(n) / size;
    if (errno != EINTR) {
      tune->failed = true;
      return 0;  // errno says it failed
    }
  }
}
int SeekTune(void* source, ogg_int64_t offset, int whence) {
  auto* tune = static_cast<TuneSource*>(source);
  if (tune->tooManyLinks) return -1;
  const off_t at = ::lseek(tune->fd, off_t(offset), whence);
  if (at < 0) return -1;
  if (tune->watch) tune->watch->Seek(at);
  return 0;
}
long TellTune(void* source) { return long(::lseek(static_cast<TuneSource*>(source)->fd, 0, SEEK_CUR)); }
int CloseTune(void* source) {
  auto* tune = static_cast<TuneSource*>(source);
  const int result = ::close(tune->fd);
  delete tune;
  return result;
}
const ov_callbacks kTuneCallbacks = {ReadTune, SeekTune, CloseTune, TellTune};

std::string RateText(long rate) { return std::to_string(rate) + " Hz, at most " + std::to_string(kMaxOggRate) + " Hz"; }

// Why a link of this header is not played; empty when it is.
std::string LinkRefusal(const vorbis_info* info, long link, long links) {
  std::string why;
  if (!info || info->channels < 1) why = "no channels";
  else if (info->rate < 1 || info->rate > kMaxOggRate) why = RateText(info->rate);
  if (!why.empty() && links > 1) why = "link " + std::to_string(link + 1) + " of " + std::to_string(links) + " : " + why;
  return why;
}

// Why the library refused to open a file, from its error and what was seen
// as it read; empty for an open the program's end stopped.
std::string OpenRefusal(int error, const TuneSource& tune, const LinkWatch& watch) {
  if (Ending()) return "";
  if (tune.tooManyLinks) return "more than " + std::to_string(kMaxOggLinks) + " links";
  switch (error) {
    case OV_ENOTVORBIS:
      // Its first link's headers were not all found, or no stream of it is Vorbis.
      return watch.SawVorbis() ? "Vorbis headers incomplete" : kVoxNotOggVorbis;
    case OV_EBADHEADER: return "invalid Vorbis header";
    case OV_EVERSION: return "Vorbis version not supported";
    // The library tells a later link it cannot open, whatever the reason, as
    // a read that failed.
    case OV_EREAD: return tune.failed ? "cannot be read" : "damaged";
    default: return "Ogg Vorbis library error " + std::to_string(error);
  }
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
  std::string Refusal();
  void Mix(int32_t* mix, int frames) override;

 private:
  bool Decode();
  void SetRate(long rate);
  size_t Frames() const { return m_vFrames.size() / 2; }

  std::mutex m_mutex;
  OggVorbis_File* m_pFile = nullptr;  // open while not null
  TuneSource* m_pSource = nullptr;    // its file, closed with it
  int64_t m_nTotal = 0;               // the frames its pages declare, every link's
  int64_t m_nDecoded = 0;             // frames decoded since the start
  std::string m_strFile;              // as Load was given it
  std::string m_strRefusal;
  std::string m_strEnded;  // why the tune stopped before its end, until told
  bool m_bPlaying = false;
  bool m_bEnd = false;  // the file has no more to decode
  // A seek to the start failed: the library's state is not to be trusted
  // (a second seek may succeed on a decoder half set up), and the file is
  // not decoded again until the next Load.
  bool m_bBroken = false;
  int32_t m_nLoops = 0;
  float m_fVolume = 1.0f;
  // The decoded stereo frames not yet played, all of one link's rate.
  std::vector<float> m_vFrames;
  long m_nRate = 0;
  double m_dStep = 1.0;  // source frames per output frame
  double m_dPos = 0;     // position in m_vFrames
  // Decoded frames of a link of another rate, played once m_vFrames are.
  std::vector<float> m_vNext;
  long m_nNextRate = 0;
  int64_t m_nPlayed = 0;  // source frames dropped from m_vFrames since Play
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
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strRefusal.clear();
  }
  if (!file || !*file) return false;
  // Only a regular file: the library would wait on a pipe and read a device
  // for as long as it gives bytes. The tune is read as it plays, never held
  // whole, so its length is not bounded.
  const int fd = PathBeneath::LookUp(file).Open(O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto* vf = new (std::nothrow) OggVorbis_File{};
  auto* source = new (std::nothrow) TuneSource{fd};
  if (!vf || !source) {
    ::close(fd);
    delete source;
    delete vf;
    return false;
  }
  // The library reads every link's headers as it opens a file: the links
  // are counted as it reads them, and a chain of more than the player takes
  // stops the open at the link past them.
  LinkWatch watch(kMaxOggLinks);
  source->watch = &watch;
  const int opened = g_vorbis.open(source, vf, nullptr, 0, kTuneCallbacks);
  source->watch = nullptr;
  if (opened != 0) {
    const std::string refusal = OpenRefusal(opened, *source, watch);
    ::close(fd);  // a failed open leaves its file to the caller
    delete source;
    delete vf;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strRefusal = refusal;
    return false;
  }
  std::string refusal = source->tooManyLinks ? OpenRefusal(opened, *source, watch) : "";
  const long count = g_vorbis.streams(vf);
  for (long i = 0; i < count && refusal.empty(); ++i) refusal = LinkRefusal(g_vorbis.info(vf, int(i)), i, count);
  if (count < 1 || !refusal.empty()) {
    g_vorbis.clear(vf);
    delete vf;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strRefusal = refusal;
    return false;
  }
  const int64_t total = g_vorbis.total(vf, -1);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pFile = vf;
  m_pSource = source;
  m_nTotal = total;
  m_strFile = file;
  m_bPlaying = false;
  m_bBroken = false;
  m_vFrames.clear();
  m_vNext.clear();
  m_dPos = 0;
  return true;
}

void OggPlayer::Close() {
  // The mix may be reading the file: it is closed with no mix running.
  LockMusicMix();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFile) {
      g_vorbis.clear(m_pFile);
      delete m_pFile;
    }
    m_pFile = nullptr;
    m_pSource = nullptr;
    m_bPlaying = false;
    m_vFrames.clear();
    m_vNext.clear();
  }
  UnlockMusicMix();
}

void OggPlayer::SetRate(long rate) {
  m_nRate = rate;
  m_dStep = double(rate) / kMusicRate;
}

void OggPlayer::Play() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_pFile) return;
  m_vFrames.clear();
  m_vNext.clear();
  SetRate(g_vorbis.info(m_pFile, 0)->rate);
  m_dPos = 0;
  m_nPlayed = 0;
  m_nDecoded = 0;
  m_bEnd = false;
  m_strEnded.clear();
  m_bPlaying = true;
  // A file whose start cannot be found, or whose decoder cannot be set up
  // there (headers that read but describe no decoder), has nothing to play:
  // the library must not decode from it. The tune ends at its first mix,
  // which tells why, at every play.
  if (m_bBroken || g_vorbis.seek(m_pFile, 0) != 0) {
    m_bBroken = true;
    m_bEnd = true;
    if (!Ending()) m_strEnded = m_pSource->failed ? "cannot be read" : "damaged";
  }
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
  return VoxState{m_pFile != nullptr, m_bPlaying, m_nLoops, m_fVolume,
                  m_nPlayed + int64_t(std::min(size_t(m_dPos), Frames()))};
}

std::string OggPlayer::Refusal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strRefusal;
}

// Decodes the next piece of the file as stereo: onto the frames playing when
// its link has their rate, else as the next link's frames. At the end of the
// file it starts again while repeats are left. False at the very end, and
// when the file cannot be decoded further (m_strEnded says why).
bool OggPlayer::Decode() {
  char pcm[8192];
  bool restarted = false;
  for (;;) {
    int link = 0;
    const long bytes = g_vorbis.read(m_pFile, pcm, sizeof pcm, 0, 2, 1, &link);
    if (bytes > 0) {
      const vorbis_info* info = g_vorbis.info(m_pFile, link);
      // Every link was looked at when the file opened; a file that changed
      // since is damaged.
      if (std::string why = LinkRefusal(info, link, g_vorbis.streams(m_pFile)); !why.empty()) {
        m_strEnded = why;
        return false;
      }
      const int ch = info->channels;
      std::vector<float>& out = info->rate == m_nRate ? m_vFrames : m_vNext;
      if (&out == &m_vNext) m_nNextRate = info->rate;
      const int16_t* s = reinterpret_cast<const int16_t*>(pcm);
      const long frames = bytes / 2 / ch;
      m_nDecoded += frames;
      for (long i = 0; i < frames; ++i) {
        out.push_back(s[i * ch]);
        out.push_back(s[i * ch + (ch > 1 ? 1 : 0)]);
      }
      return true;
    }
    if (bytes == OV_HOLE) continue;  // a gap in the data: the stream goes on after it
    if (bytes < 0) {
      // A read the program's end stopped is no damage.
      if (!Ending()) m_strEnded = bytes == OV_EREAD ? "cannot be read" : "damaged";
      return false;
    }
    // The end of the file. The library takes a read that failed, and pages
    // it could not place, for the end: a file that ends before the length its
    // pages declared is damaged (cut or changed as it plays, lost pages),
    // and its tune ends here.
    if (m_nDecoded < m_nTotal) {
      if (!Ending()) m_strEnded = m_pSource->failed ? "cannot be read" : "damaged";
      return false;
    }
    // Again from the start while repeats are left (a file that gives
    // nothing from its start ends there).
    if (m_nLoops <= 0 || restarted) return false;
    if (m_nLoops != kVoxLoopForever) --m_nLoops;
    if (g_vorbis.seek(m_pFile, 0) != 0) {
      m_bBroken = true;
      return false;
    }
    m_nDecoded = 0;
    restarted = true;
  }
}

void OggPlayer::Mix(int32_t* mix, int frames) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_bPlaying || !m_pFile) return;
  for (int i = 0; i < frames;) {
    const size_t at = size_t(m_dPos);
    // The frame at the place and the one after it, decoded as needed (none
    // while the next link's frames wait).
    while (Frames() < at + 2 && m_vNext.empty() && !m_bEnd)
      if (!Decode()) m_bEnd = true;
    if (at >= Frames()) {
      if (m_vNext.empty()) {
        m_bPlaying = false;  // the tune has ended
        break;
      }
      // This link is played: the next one's frames follow at their own rate,
      // from the same moment on.
      const double past = (m_dPos - double(Frames())) / m_dStep;
      m_nPlayed += int64_t(Frames());
      m_vFrames.swap(m_vNext);
      m_vNext.clear();
      SetRate(m_nNextRate);
      m_dPos = past * m_dStep;
      continue;
    }
    // The last frame of a link has no successor to lean towards.
    const size_t next = at + 1 < Frames() ? at + 1 : at;
    const float f = float(m_dPos - double(at));
    for (size_t c = 0; c < 2; ++c) {
      const float a = m_vFrames[at * 2 + c], b = m_vFrames[next * 2 + c];
      mix[i * 2 + int(c)] += int32_t((a + (b - a) * f) * m_fVolume);
    }
    m_dPos += m_dStep;
    ++i;
    // Frames played are dropped now and then; never more than there are.
    const size_t done = std::min(size_t(m_dPos), Frames());
    if (done > 4096) {
      m_vFrames.erase(m_vFrames.begin(), m_vFrames.begin() + long(done) * 2);
      m_dPos -= double(done);
      m_nPlayed += int64_t(done);
    }
  }
  if (m_strEnded.empty()) return;
  const std::string file = m_strFile, why = m_strEnded;
  m_strEnded.clear();
  lock.unlock();
  if (auto report = g_report.load()) report(file.c_str(), why.c_str());
}

VoxObject* CreateVox() {
  if (!g_vorbisLibrary || !g_oggLibrary) return nullptr;
  // No memory for a player is a null object, which the caller tells.
  try {
    return new OggPlayer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool LoadVoxModule() { return LoadVorbis(); }
void UnloadVoxModule() {}
const ModuleExport kVoxExports[] = {{"CreateVox", reinterpret_cast<void*>(&CreateVox)}};

}  // namespace

VoxState GetVoxState(VoxObject* vox) { return vox ? Self(vox)->State() : VoxState{}; }

std::string GetVoxRefusal(VoxObject* vox) { return vox ? Self(vox)->Refusal() : std::string(); }

void SetVoxReport(void (*report)(const char* file, const char* why)) { g_report.store(report); }

const ModuleDefinition g_VoxModule = {"Vox.dll", LoadVoxModule, UnloadVoxModule, kVoxExports, 1};

}  // namespace os
