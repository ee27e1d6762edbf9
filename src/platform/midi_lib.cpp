#include "platform/internal/midi_lib.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/ending.h"
#include "platform/files.h"
#include "platform/internal/out_of_memory_watch.h"
#include "platform/internal/sound_driver.h"
#include "platform/modules.h"
#include "platform/sound_fonts.h"

namespace os {

namespace {

// The FluidSynth functions used, looked up by name.
struct FluidApi {
  decltype(&new_fluid_settings) newSettings;
  decltype(&delete_fluid_settings) deleteSettings;
  decltype(&fluid_settings_setnum) setNum;
  decltype(&fluid_settings_setint) setInt;
  decltype(&fluid_settings_setstr) setStr;
  decltype(&new_fluid_synth) newSynth;
  decltype(&delete_fluid_synth) deleteSynth;
  decltype(&fluid_synth_sfload) sfload;
  decltype(&fluid_synth_write_s16) writeS16;
  decltype(&fluid_synth_noteon) noteOn;
  decltype(&fluid_synth_noteoff) noteOff;
  decltype(&fluid_synth_cc) cc;
  decltype(&fluid_synth_program_change) programChange;
  decltype(&fluid_synth_channel_pressure) channelPressure;
  decltype(&fluid_synth_key_pressure) keyPressure;
  decltype(&fluid_synth_pitch_bend) pitchBend;
  decltype(&fluid_synth_sysex) sysex;
  decltype(&fluid_synth_all_notes_off) allNotesOff;
  decltype(&fluid_synth_set_gain) setGain;
  decltype(&fluid_set_log_function) setLogFunction;
  decltype(&new_fluid_player) newPlayer;
  decltype(&delete_fluid_player) deletePlayer;
  decltype(&fluid_player_add_mem) playerAddMem;
  decltype(&fluid_player_play) playerPlay;
  decltype(&fluid_player_stop) playerStop;
  decltype(&fluid_player_set_loop) playerSetLoop;
  decltype(&fluid_player_get_status) playerStatus;
  decltype(&fluid_player_get_current_tick) playerTick;
  decltype(&fluid_player_get_total_ticks) playerTotalTicks;
  decltype(&fluid_player_get_midi_tempo) playerTempo;
};

std::mutex g_fluidMutex;
void* g_fluidLibrary = nullptr;
FluidApi g_fluid;

// Where FluidSynth's errors go on this thread (null: nowhere): the words of
// a SoundFont's load, to say why it did not load.
thread_local std::string* t_fluidErrors = nullptr;
// FluidSynth's own words when an allocation of its fails.
constexpr char kFluidOutOfMemory[] = "Out of memory";
// It said them on this thread since it was last cleared.
thread_local bool t_fluidOutOfMemory = false;
// Called from the library's C code: nothing may be thrown back into it, not
// even when there is no memory left for the words.
void KeepFluidError(int, const char* message, void*) noexcept {
  if (!t_fluidErrors || !message) return;
  if (std::strstr(message, kFluidOutOfMemory)) t_fluidOutOfMemory = true;
  try {
    if (!t_fluidErrors->empty()) *t_fluidErrors += "; ";
    *t_fluidErrors += message;
  } catch (...) {
  }
}

// GLib's log, that of the libraries FluidSynth loads (libinstpatch, which
// reads the SoundFonts FluidSynth's own reader does not, says CRITICAL for
// each damaged one): it would go to the error output. During a SoundFont's
// load its words join FluidSynth's; at other times they are kept for the log
// with the other sound libraries' messages.
constexpr int kGLogFlagsMask = 3;          // G_LOG_FLAG_RECURSION | G_LOG_FLAG_FATAL
constexpr int kGLogLevelError = 1 << 2;    // G_LOG_LEVEL_ERROR
constexpr int kGLogLevelCritical = 1 << 3;
constexpr int kGLogLevelWarning = 1 << 4;
constexpr int kGLogLevelMessage = 1 << 5;  // above it: INFO and DEBUG, shown only when asked for
using GLogFunc = void (*)(const char* domain, int level, const char* message, void* data);

void KeepGLibMessage(const char* domain, int level, const char* message, void*) noexcept {
  const int kind = level & ~kGLogFlagsMask;
  if (kind > kGLogLevelMessage || !message) return;
  const char* name = kind & kGLogLevelError      ? "ERROR"
                     : kind & kGLogLevelCritical ? "CRITICAL"
                     : kind & kGLogLevelWarning  ? "WARNING"
                                                 : "Message";
  try {
    std::string text = domain && *domain ? std::string(domain) + "-" + name : std::string(name);
    text += " **: ";
    text += message;
    if (t_fluidErrors) {
      if (!t_fluidErrors->empty()) *t_fluidErrors += "; ";
      *t_fluidErrors += text;
    } else {
      KeepSoundLibraryMessage(std::move(text));
    }
  } catch (...) {
  }
}

// GLib loaded with FluidSynth: its default log handler is ours from then on.
void KeepGLibLog() {
  void* glib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!glib) return;  // FluidSynth runs without GLib
  using SetDefaultHandler = GLogFunc (*)(GLogFunc handler, void* data);
  if (auto set = reinterpret_cast<SetDefaultHandler>(::dlsym(glib, "g_log_set_default_handler")))
    set(&KeepGLibMessage, nullptr);
  // The reference is kept: the library holds our handler.
}

// FluidSynth reads a SoundFont's samples (and renders its effects) in OpenMP
// parallel regions. The OpenMP run-time would make a worker thread per core
// for the load, each with a thread's stack, for the rest of the run; one
// SoundFont of a few megabytes loads as well on the calling thread. The
// count is set for the thread that loads, just before it loads: the
// run-time's defaults are read from the environment as it is loaded, and the
// environment is not changed while other threads may read it. Unless the
// user chose a count (OMP_NUM_THREADS).
using SetThreadCount = void (*)(int count);
SetThreadCount g_ompSetThreads = nullptr;

void FindOpenMp() {
  if (const char* chosen = getenv("OMP_NUM_THREADS"); chosen && *chosen) return;
  // Loaded with FluidSynth where it was built with OpenMP; kept for the run.
  if (void* omp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD))
    g_ompSetThreads = reinterpret_cast<SetThreadCount>(::dlsym(omp, "omp_set_num_threads"));
}

bool BindFluid(void* h) {
  FluidApi& f = g_fluid;
  bool ok = BindSymbol(h, f.newSettings, "new_fluid_settings") &&
            BindSymbol(h, f.deleteSettings, "delete_fluid_settings") &&
            BindSymbol(h, f.setNum, "fluid_settings_setnum") && BindSymbol(h, f.setInt, "fluid_settings_setint") &&
            BindSymbol(h, f.setStr, "fluid_settings_setstr") && BindSymbol(h, f.newSynth, "new_fluid_synth") &&
            BindSymbol(h, f.deleteSynth, "delete_fluid_synth") && BindSymbol(h, f.sfload, "fluid_synth_sfload") &&
            BindSymbol(h, f.writeS16, "fluid_synth_write_s16") && BindSymbol(h, f.noteOn, "fluid_synth_noteon") &&
            BindSymbol(h, f.noteOff, "fluid_synth_noteoff") && BindSymbol(h, f.cc, "fluid_synth_cc") &&
            BindSymbol(h, f.programChange, "fluid_synth_program_change") &&
            BindSymbol(h, f.channelPressure, "fluid_synth_channel_pressure") &&
            BindSymbol(h, f.keyPressure, "fluid_synth_key_pressure") &&
            BindSymbol(h, f.pitchBend, "fluid_synth_pitch_bend") && BindSymbol(h, f.sysex, "fluid_synth_sysex") &&
            BindSymbol(h, f.allNotesOff, "fluid_synth_all_notes_off") &&
            BindSymbol(h, f.setGain, "fluid_synth_set_gain") &&
            BindSymbol(h, f.setLogFunction, "fluid_set_log_function") &&
            BindSymbol(h, f.newPlayer, "new_fluid_player") && BindSymbol(h, f.deletePlayer, "delete_fluid_player") &&
            BindSymbol(h, f.playerAddMem, "fluid_player_add_mem") && BindSymbol(h, f.playerPlay, "fluid_player_play") &&
            BindSymbol(h, f.playerStop, "fluid_player_stop") &&
            BindSymbol(h, f.playerSetLoop, "fluid_player_set_loop") &&
            BindSymbol(h, f.playerStatus, "fluid_player_get_status") &&
            BindSymbol(h, f.playerTick, "fluid_player_get_current_tick") &&
            BindSymbol(h, f.playerTotalTicks, "fluid_player_get_total_ticks") &&
            BindSymbol(h, f.playerTempo, "fluid_player_get_midi_tempo");
  if (!ok) return false;
  // FluidSynth's own messages would go to the terminal; our callers log.
  // Its errors are kept while a SoundFont loads, to say why it did not.
  for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) f.setLogFunction(level, nullptr, nullptr);
  for (int level : {FLUID_PANIC, FLUID_ERR}) f.setLogFunction(level, &KeepFluidError, nullptr);
  KeepGLibLog();
  FindOpenMp();
  return true;
}

// FluidSynth, loaded once and kept for the process; null when absent.
const FluidApi* Fluid() {
  std::lock_guard<std::mutex> lock(g_fluidMutex);
  return KeepSharedLibrary(kFluidSynthSoname, &g_fluidLibrary, BindFluid) ? &g_fluid : nullptr;
}

}  // namespace

bool FluidSynthAvailable() { return Fluid() != nullptr; }

namespace {
std::atomic<bool> g_soundFontsAbsent{false};

std::mutex g_fontMutex;
// Never destroyed, as the other state of the library here: a synthesiser may
// still be made while the program ends.
std::vector<std::string>& g_fontCandidates = *new std::vector<std::string>;  // empty: the usual places
// A SoundFont that failed to load, as the file was then: passed over while
// it stays so, so that a damaged file is tried and told once.
struct FailedFont {
  std::string file;
  off_t size;
  struct timespec modified;
};
std::vector<FailedFont>& g_failedFonts = *new std::vector<FailedFont>;
std::vector<SoundFontFailure>& g_fontFailures = *new std::vector<SoundFontFailure>;  // not taken yet

const std::vector<std::string>& FontCandidates() {
  static const std::vector<std::string> kUsual = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
  };
  return g_fontCandidates.empty() ? kUsual : g_fontCandidates;
}

bool SameFile(const FailedFont& failed, const struct stat& st) {
  return failed.size == st.st_size && failed.modified.tv_sec == st.st_mtim.tv_sec &&
         failed.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// With g_fontMutex held. A file that changed since it failed is tried again.
bool FailedAsItIs(const std::string& file) {
  struct stat st {};
  const bool there = ::stat(file.c_str(), &st) == 0;
  for (auto it = g_failedFonts.begin(); it != g_failedFonts.end(); ++it) {
    if (it->file != file) continue;
    if (there && SameFile(*it, st)) return true;
    g_failedFonts.erase(it);
    return false;
  }
  return false;
}

void FontFailed(const std::string& file, std::string why) {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) g_failedFonts.push_back(FailedFont{file, st.st_size, st.st_mtim});
  g_fontFailures.push_back(SoundFontFailure{file, std::move(why)});
}
}  // namespace

void SetSoundFontsAbsent(bool absent) { g_soundFontsAbsent.store(absent); }

void SetSoundFontCandidates(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  g_fontCandidates = std::move(paths);
}

std::string FindSoundFont() {
  if (g_soundFontsAbsent.load()) return "";
  std::lock_guard<std::mutex> lock(g_fontMutex);
  for (const std::string& p : FontCandidates())
    if (access(p.c_str(), R_OK) == 0 && !FailedAsItIs(p)) return p;
  return "";
}

std::vector<std::string> SoundFontsThatDidNotLoad() {
  if (g_soundFontsAbsent.load()) return {};
  std::lock_guard<std::mutex> lock(g_fontMutex);
  std::vector<std::string> failed;
  for (const std::string& p : FontCandidates())
    if (access(p.c_str(), R_OK) == 0 && FailedAsItIs(p)) failed.push_back(p);
  return failed;
}

std::vector<SoundFontFailure> TakeSoundFontFailures() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  std::vector<SoundFontFailure> failures;
  failures.swap(g_fontFailures);
  return failures;
}

class MidiSynthImpl {
 public:
  const FluidApi* f = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::vector<int16_t> buffer;
};

// Null when FluidSynth is missing or no SoundFont loads.
MidiSynth* MidiSynth::Create() {
  const FluidApi* f = Fluid();
  if (!f) return nullptr;
  // Each SoundFont that does not load is passed over (and so not found
  // again); the bound only guards against a file that keeps changing.
  for (int tries = 0; tries < 64; ++tries) {
    const std::string font = FindSoundFont();
    if (font.empty()) return nullptr;
    auto* impl = new MidiSynthImpl;
    impl->f = f;
    // The synthesiser's libraries may fault or abort on an allocation that
    // failed (out_of_memory_watch.h).
    internal::OutOfMemoryWatch watch;
    std::string errors;
    t_fluidOutOfMemory = false;
    t_fluidErrors = &errors;
    impl->settings = f->newSettings();
    if (impl->settings) {
      f->setNum(impl->settings, "synth.sample-rate", kMusicRate);
      f->setNum(impl->settings, "synth.gain", 0.5);
      // Files played by the library advance with the samples rendered, so the
      // music keeps time with what is heard (and with a test's renders).
      f->setStr(impl->settings, "player.timing-source", "sample");
      f->setInt(impl->settings, "synth.threadsafe-api", 1);
      impl->synth = f->newSynth(impl->settings);
    }
    int loaded = FLUID_FAILED;
    if (impl->synth) {
      if (g_ompSetThreads) g_ompSetThreads(1);
      loaded = f->sfload(impl->synth, font.c_str(), 1);
    }
    t_fluidErrors = nullptr;
    if (loaded != FLUID_FAILED) {
      auto* synth = new MidiSynth;
      synth->impl_ = impl;
      return synth;
    }
    const bool made = impl->synth != nullptr;
    if (impl->synth) f->deleteSynth(impl->synth);
    if (impl->settings) f->deleteSettings(impl->settings);
    delete impl;
    // A synthesiser or a SoundFont that could not be made for want of
    // memory: the program is out of memory, and the SoundFont is no damaged
    // file.
    if (t_fluidOutOfMemory) throw std::bad_alloc();
    if (!made) return nullptr;  // no synthesiser at all: not the SoundFont's fault
    FontFailed(font, errors.empty() ? "FluidSynth cannot load it" : errors);
  }
  return nullptr;
}

MidiSynth::~MidiSynth() {
  impl_->f->deleteSynth(impl_->synth);
  impl_->f->deleteSettings(impl_->settings);
  delete impl_;
}

void MidiSynth::ShortMsg(DWORD message) {
  const FluidApi* f = impl_->f;
  fluid_synth_t* s = impl_->synth;
  int status = int(message & 0xFF), d1 = int(message >> 8 & 0x7F), d2 = int(message >> 16 & 0x7F);
  int ch = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: f->noteOff(s, ch, d1); break;
    case 0x90: d2 ? f->noteOn(s, ch, d1, d2) : f->noteOff(s, ch, d1); break;
    case 0xA0: f->keyPressure(s, ch, d1, d2); break;
    case 0xB0: f->cc(s, ch, d1, d2); break;
    case 0xC0: f->programChange(s, ch, d1); break;
    case 0xD0: f->channelPressure(s, ch, d1); break;
    case 0xE0: f->pitchBend(s, ch, d1 | d2 << 7); break;
    default: break;  // system messages have no meaning for the synthesiser
  }
}

void MidiSynth::LongMsg(const uint8_t* data, size_t size) {
  if (size < 2 || data[0] != 0xF0) return;
  size_t n = size - 1;
  if (data[size - 1] == 0xF7) --n;
  impl_->f->sysex(impl_->synth, reinterpret_cast<const char*>(data + 1), int(n), nullptr, nullptr, nullptr, 0);
}

void MidiSynth::AllNotesOff() { impl_->f->allNotesOff(impl_->synth, -1); }

void MidiSynth::Render(int32_t* mix, int frames) {
  auto& buf = impl_->buffer;
  buf.resize(size_t(frames) * 2);
  impl_->f->writeS16(impl_->synth, frames, buf.data(), 0, 2, buf.data(), 1, 2);
  for (size_t i = 0; i < buf.size(); ++i) mix[i] += buf[i];
}

void MidiSynth::SetGain(float gain) { impl_->f->setGain(impl_->synth, gain); }

void* MidiSynth::Handle() const { return impl_->synth; }

// The library module: one device (a synthesiser on the music output), a list
// of files by id, and the file player now playing.
namespace {

// A tune is looped by the device, not by asking FluidSynth's file player for
// endless repeats up front: at the end of a repeat that player reads the
// file again, and when the file does not read, or its tune has no length, it
// reads it again at once, without end, inside the render that the mixing
// lock holds. So a tune starts to play once, and the repeats are turned on
// only after FluidSynth has read it and found it some length (a file of the
// same bytes reads the same every time); then every render ends.
struct GgsDevice : MusicSource {
  MidiSynth* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::map<int, std::string> list;
  bool paused = false;
  bool loop = false;     // the tune was asked to loop
  bool looping = false;  // the file player repeats it
  void Mix(int32_t* mix, int frames) override {
    synth->Render(mix, frames);
    if (player && loop && !looping && g_fluid.playerTotalTicks(player) > 0) {
      g_fluid.playerSetLoop(player, -1);
      looping = true;
    }
  }
};
std::mutex g_ggsMutex;
GgsDevice* g_ggs = nullptr;

// The file player is driven from the synthesiser's rendering on the mixer's
// thread: it is made, fed, started, stopped and deleted while no mix runs.
struct MixPause {
  MixPause() { LockMusicMix(); }
  ~MixPause() { UnlockMusicMix(); }
  MixPause(const MixPause&) = delete;
  MixPause& operator=(const MixPause&) = delete;
};

void DeletePlayer(GgsDevice* d) {
  if (!d->player) return;
  {
    // Mix reads the player: it goes while no mix runs.
    MixPause pause;
    g_fluid.playerStop(d->player);
    g_fluid.deletePlayer(d->player);
    d->player = nullptr;
  }
  d->synth->AllNotesOff();
}

}  // namespace

int GGS4OpenDevice(int device, HWND window) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (g_ggs) return kGgsNoError;
  if (!Fluid()) return kGgsNoDevice;
  if (FindSoundFont().empty()) return kGgsNoSoundFont;
  MidiSynth* synth = MidiSynth::Create();
  if (!synth) return kGgsNoDevice;
  g_ggs = new GgsDevice;
  g_ggs->synth = synth;
  AddMusicSource(g_ggs);
  return kGgsNoError;
}

int GGS4CloseDevice() {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs) return kGgsNoError;
  DeletePlayer(g_ggs);
  RemoveMusicSource(g_ggs);
  delete g_ggs->synth;
  delete g_ggs;
  g_ggs = nullptr;
  return kGgsNoError;
}

namespace {
int AddListItem(std::string data, int id) {
  if (data.size() < 14 || data.compare(0, 4, "MThd") != 0) return kGgsFileFormat;
  g_ggs->list[id] = std::move(data);
  return kGgsNoError;
}
}  // namespace

int GGS4AddListFromFileA(const char* file, DWORD option, int id) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs) return kGgsNoDevice;
  std::string data;
  if (!file || !ReadWholeFile(file, data, kMaxTuneFileBytes)) return kGgsFileNotFound;
  return AddListItem(std::move(data), id);
}

int GGS4AddListFromMemory(const void* data, int size, DWORD option, int id) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs) return kGgsNoDevice;
  if (!data || size <= 0) return kGgsFileFormat;
  return AddListItem(std::string(static_cast<const char*>(data), size_t(size)), id);
}

int GGS4Play(DWORD option, int id, int seek, int fadeIn, int keyShift) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs) return kGgsNoDevice;
  auto it = g_ggs->list.find(id);
  if (it == g_ggs->list.end()) return kGgsFileNotFound;
  DeletePlayer(g_ggs);
  MixPause pause;
  fluid_player_t* player = g_fluid.newPlayer(static_cast<fluid_synth_t*>(g_ggs->synth->Handle()));
  if (!player) return kGgsFailed;
  if (g_fluid.playerAddMem(player, it->second.data(), it->second.size()) != FLUID_OK) {
    g_fluid.deletePlayer(player);
    return kGgsFileFormat;
  }
  g_ggs->loop = option & kGgsLoop;
  g_ggs->looping = false;
  g_fluid.playerSetLoop(player, 1);  // once, until Mix finds that the tune read
  g_fluid.playerPlay(player);
  g_ggs->player = player;
  g_ggs->paused = false;
  return kGgsNoError;
}

void GGS4Stop(int fadeOut) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (g_ggs) DeletePlayer(g_ggs);
}

int GGS4Pause() {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs || !g_ggs->player) return kGgsFailed;
  {
    MixPause pause;
    g_fluid.playerStop(g_ggs->player);
  }
  g_ggs->synth->AllNotesOff();
  g_ggs->paused = true;
  return kGgsNoError;
}

int GGS4Restart() {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs || !g_ggs->player || !g_ggs->paused) return kGgsFailed;
  {
    MixPause pause;
    g_fluid.playerPlay(g_ggs->player);
  }
  g_ggs->paused = false;
  return kGgsNoError;
}

void GGS4SetMasterVolume(int volume) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  if (!g_ggs) return;
  if (volume > 0) volume = 0;
  if (volume < -127) volume = -127;
  g_ggs->synth->SetGain(0.5f * float(volume + 127) / 127.0f);
}

void GGS4GetPlayerStatus(void* record, int size) {
  std::lock_guard<std::mutex> lock(g_ggsMutex);
  auto* status = static_cast<GgsPlayerStatus*>(record);
  if (!status || size < int(sizeof(GgsPlayerStatus))) return;
  *status = GgsPlayerStatus{};
  if (!g_ggs || !g_ggs->player) return;
  int s = g_fluid.playerStatus(g_ggs->player);
  status->state = g_ggs->paused ? 2 : s == FLUID_PLAYER_PLAYING ? 1 : 0;
  status->tempo = g_fluid.playerTempo(g_ggs->player);
  status->tick = g_fluid.playerTick(g_ggs->player);
}

namespace {
bool LoadMidiLibraryModule() { return Fluid() != nullptr; }
void UnloadMidiLibraryModule() { GGS4CloseDevice(); }
const ModuleExport kMidiLibraryExports[] = {
    {"GGS4OpenDevice", reinterpret_cast<void*>(&GGS4OpenDevice)},
    {"GGS4CloseDevice", reinterpret_cast<void*>(&GGS4CloseDevice)},
    {"GGS4Play", reinterpret_cast<void*>(&GGS4Play)},
    {"GGS4Stop", reinterpret_cast<void*>(&GGS4Stop)},
    {"GGS4Pause", reinterpret_cast<void*>(&GGS4Pause)},
    {"GGS4Restart", reinterpret_cast<void*>(&GGS4Restart)},
    {"GGS4SetMasterVolume", reinterpret_cast<void*>(&GGS4SetMasterVolume)},
    {"GGS4GetPlayerStatus", reinterpret_cast<void*>(&GGS4GetPlayerStatus)},
    {"GGS4AddListFromFileA", reinterpret_cast<void*>(&GGS4AddListFromFileA)},
    {"GGS4AddListFromMemory", reinterpret_cast<void*>(&GGS4AddListFromMemory)},
};
}  // namespace

const ModuleDefinition g_MidiLibraryModule = {"GuruGuruSMF4.dll", LoadMidiLibraryModule, UnloadMidiLibraryModule,
                                              kMidiLibraryExports,
                                              int(sizeof kMidiLibraryExports / sizeof kMidiLibraryExports[0])};

}  // namespace os
