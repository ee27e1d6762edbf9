#include "media/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/draw_state.h"
#include "common/log.h"
#include "common/player_file.h"
#include "platform/files.h"

namespace {

constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// The fixed buttons Z, X, C, V, A, S, D, F.
constexpr uint16_t kFixedButtonKeys[8] = {'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};

cKeyConfig DefaultKeyConfig() {
  cKeyConfig config;
  SetDefaultKeyConfig(config);
  return config;
}

bool KeyHeld(int32_t vk) { return os::GetAsyncKeyState(vk) < 0; }

// One poll of a joystick with its retry state: after a failure the joystick
// is left alone for twice the retry base. False when it was not read.
bool PollJoystick(uint32_t joystick, uint32_t& ok, int32_t& retry, uint32_t retryBase, os::JOYINFOEX& info) {
  if (!ok && retry > 0) {
    --retry;
    return false;
  }
  std::memset(&info, 0, sizeof info);
  info.dwSize = sizeof info;
  info.dwFlags = os::JOY_RETURNX | os::JOY_RETURNY | os::JOY_RETURNBUTTONS;
  if (os::joyGetPosEx(joystick, &info) != os::JOYERR_NOERROR) {
    ok = 0;
    retry = int32_t(std::min<uint32_t>(retryBase, 0x3FFFFFFF) * 2);
    return false;
  }
  ok = 1;
  return true;
}

// A joystick input of the configuration: a stick direction or a button mask;
// both are tested for every code.
bool JoyCodeHeld(const os::JOYINFOEX& joy, uint16_t code) {
  return IsJoyDirection(joy, code) || (joy.dwButtons & code) != 0;
}

// A pad's name is the device's own: escaped as a file name is, so that it
// keeps to its line.
void LogPad(os::PadEvent event, UINT number, const char* name) {
  if (event == os::PadEvent::Found)
    LogPrintfTrace("ゲームパッド %u が接続されました ( pad found : %s )", number, LogName(name).c_str());
  else
    LogPrintfTrace("ゲームパッド %u が外されました ( pad lost : %s )", number, LogName(name).c_str());
}

void GrowRun(uint32_t& frames) {
  if (frames < kInputFrameCap) ++frames;
}

}  // namespace

cKeyConfig g_KeyConfig = DefaultKeyConfig();
const char* const kKeyConfigPath = "user_data\\KeyConfig.dat";

const uint16_t kDirQueueKeys[kDirQueueCount] = {0, 1, 2, 4, 8, 5, 9, 6, 10, 15};
const uint16_t kButtonQueueKeys[kButtonQueueCount] = {0, 1, 2, 4, 8, 16, 32, 64, 128};

cInputRec::cInputRec() {
  ClearInputHistory(*this);
  ResetKeyQueues(*this);
}

// ---- key configuration -------------------------------------------------------

void SetDefaultKeyConfig(cKeyConfig& config) {
  static const uint16_t kCodes[kKeyEntryMax] = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, 'Z', 'X',
                                                'C',      'V',       'A',    'S',      'D', 'F'};
  for (uint32_t i = 0; i < kKeyEntryMax; ++i) config.m_Keys[i] = cKeyEntry{kKeyDeviceKeyboard, kCodes[i], 0};
  config.m_nKeyCount = kKeyEntryMax;
  config.m_nJoyCount = 1;
  config.m_bConfigured = 0;
}

bool LoadKeyConfigBytes(const void* data, size_t size, const char* name, cKeyConfig& config) {
  if (size < sizeof(cKeyConfig)) {
    LogPrintfTrace("file damaged : %s ( %u bytes, %u expected )", LogName(name).c_str(), unsigned(size),
                   unsigned(sizeof(cKeyConfig)));
    return false;
  }
  if (size > sizeof(cKeyConfig))
    LogPrintfTrace("file damaged : %s ( longer than %u bytes: the rest is ignored )", LogName(name).c_str(),
                   unsigned(sizeof(cKeyConfig)));
  cKeyConfig loaded;
  std::memcpy(&loaded, data, sizeof loaded);
  // The readers never look past the twelve entries nor poll more joysticks
  // than there can be.
  if (loaded.m_nKeyCount > kKeyEntryMax) {
    LogPrintfTrace("file damaged : %s ( entry count %u, %u used )", LogName(name).c_str(), loaded.m_nKeyCount,
                   kKeyEntryMax);
    loaded.m_nKeyCount = kKeyEntryMax;
  }
  if (loaded.m_nJoyCount > kKeyJoystickMax) {
    LogPrintfTrace("file damaged : %s ( joystick count %u, %u used )", LogName(name).c_str(), loaded.m_nJoyCount,
                   kKeyJoystickMax);
    loaded.m_nJoyCount = kKeyJoystickMax;
  }
  config = loaded;
  return true;
}

bool LoadKeyConfig(const char* path, cKeyConfig& config) {
  // Missing is the usual case and says nothing; anything else there that is
  // not a plain file that opens is worth a line (and a pipe is not waited on).
  // Read only inside the game folder, at the place its lookup takes.
  std::string placed;
  if (!PlacePlayerFile(path, placed)) return false;
  path = placed.c_str();
  if (!os::FileExists(path)) return false;
  uint64_t fileSize = 0;
  if (os::DirectoryExists(path) || !os::GetFileSize(path, fileSize)) {
    LogPrintfTrace("file refused : %s ( %s )", LogName(path).c_str(),
                   os::DirectoryExists(path) ? "a folder" : "cannot be read");
    return false;
  }
  FILE* file = os::OpenFile(path, "rb");
  if (!file) {
    LogPrintfTrace("file refused : %s ( cannot be read )", LogName(path).c_str());
    return false;
  }
  // One byte more than the record tells a long file from an exact one.
  unsigned char buffer[sizeof(cKeyConfig) + 1];
  size_t size = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  return LoadKeyConfigBytes(buffer, size, path, config);
}

// ---- start-up ----------------------------------------------------------------

void InitJoyButtonMasks(cInputRec& rec) {
  for (int i = 0; i < 8; ++i) rec.m_wJoyMask[i] = uint16_t(1u << i);
  // The joysticks are set up: from here on a pad plugged in or out is told
  // in the log, with the number the configuration knows it by.
  os::SetPadReport(&LogPad);
}

void SetKeyRepeat(cInputRec& rec, uint32_t delay, uint32_t interval) {
  rec.m_nRepeatDelay = delay;
  rec.m_nRepeatInterval = interval;
}

// ---- polling -----------------------------------------------------------------

bool UpdateInput(std::vector<cInputRec>& recs) {
  if (recs.empty()) return false;
  if (g_KeyConfig.m_bConfigured == 0) return ReadDefaultInput(recs[0], 0, kInputJoystick | kInputKeyboard, 60);
  return ReadConfiguredInput(recs[0], 1, 60);
}

bool IsJoyDirection(const os::JOYINFOEX& joy, uint32_t code) {
  switch (code) {
    case 256: return joy.dwXpos < 10001;
    case 512: return joy.dwXpos >= 55535;
    case 1024: return joy.dwYpos < 10001;
    case 2048: return joy.dwYpos >= 55535;
    default: return false;
  }
}

bool ReadDefaultInput(cInputRec& rec, uint32_t joystick, uint32_t mode, uint32_t retryBase) {
  if (g_KeyConfig.m_bConfigured != 0) return false;

  bool joyDir = false, joyButtons = false;
  os::JOYINFOEX joy;
  if (PollJoystick(joystick, rec.m_bJoyOk, rec.m_nJoyRetry, retryBase, joy) && (mode & kInputJoystick)) {
    rec.m_nKeypad = 5;
    rec.m_wDir = 0;
    if (IsJoyDirection(joy, 256)) rec.m_nKeypad = 4, rec.m_wDir = 1;
    else if (IsJoyDirection(joy, 512)) rec.m_nKeypad = 6, rec.m_wDir = 2;
    if (IsJoyDirection(joy, 1024)) rec.m_nKeypad -= 3, rec.m_wDir |= 4;
    else if (IsJoyDirection(joy, 2048)) rec.m_nKeypad += 3, rec.m_wDir |= 8;
    joyDir = rec.m_nKeypad != 5;
    rec.m_wButton = 0;
    for (int i = 0; i < 8; ++i)
      if (rec.m_wJoyMask[i] & joy.dwButtons) rec.m_wButton |= uint16_t(1u << i);
    joyButtons = rec.m_wButton != 0;
  }
  if (!(mode & kInputKeyboard)) return true;

  if (!joyDir) {
    // All four arrows are read: left and right together give both bits.
    rec.m_nKeypad = 5;
    rec.m_wDir = 0;
    if (KeyHeld(kKeyLeft)) rec.m_nKeypad -= 1, rec.m_wDir |= 1;
    if (KeyHeld(kKeyRight)) rec.m_nKeypad += 1, rec.m_wDir |= 2;
    if (KeyHeld(kKeyUp)) rec.m_nKeypad -= 3, rec.m_wDir |= 4;
    if (KeyHeld(kKeyDown)) rec.m_nKeypad += 3, rec.m_wDir |= 8;
  }
  if (!joyButtons) {
    rec.m_wButton = 0;
    for (int i = 0; i < 8; ++i)
      if (KeyHeld(kFixedButtonKeys[i])) rec.m_wButton |= uint16_t(1u << i);
  }
  return true;
}

bool ReadConfiguredInput(cInputRec& rec, int32_t players, uint32_t retryBase) {
  const cKeyConfig& config = g_KeyConfig;
  if (config.m_bConfigured == 0) return false;

  uint32_t joyCount = std::min(config.m_nJoyCount, kKeyJoystickMax);
  os::JOYINFOEX joys[kKeyJoystickMax];
  bool joyRead[kKeyJoystickMax] = {};
  for (uint32_t j = 0; j < joyCount; ++j) {
    uint32_t& ok = j == 0 ? rec.m_bJoyOk : rec.m_bJoyOkMore[j - 1];
    int32_t& retry = j == 0 ? rec.m_nJoyRetry : rec.m_nJoyRetryMore[j - 1];
    joyRead[j] = PollJoystick(j, ok, retry, retryBase, joys[j]);
  }
  if (players < 1) return true;

  // An entry of another device (no keyboard, no joystick polled) is never held.
  auto held = [&](uint32_t entry) {
    const cKeyEntry& key = config.m_Keys[entry];
    if (key.m_nDevice == kKeyDeviceKeyboard) return KeyHeld(key.m_wCode);
    if (key.m_nDevice < joyCount && joyRead[key.m_nDevice]) return JoyCodeHeld(joys[key.m_nDevice], key.m_wCode);
    return false;
  };
  rec.m_nKeypad = 5;
  rec.m_wDir = 0;
  rec.m_wButton = 0;
  // Here left wins over right and up over down.
  if (held(0)) rec.m_nKeypad -= 1, rec.m_wDir |= 1;
  else if (held(1)) rec.m_nKeypad += 1, rec.m_wDir |= 2;
  if (held(2)) rec.m_nKeypad -= 3, rec.m_wDir |= 4;
  else if (held(3)) rec.m_nKeypad += 3, rec.m_wDir |= 8;
  uint32_t count = std::min(config.m_nKeyCount, kKeyEntryMax);
  for (uint32_t i = 4; i < count; ++i)
    if (held(i)) rec.m_wButton |= uint16_t(1u << (i - 4));
  return true;
}

// ---- per-frame operations ----------------------------------------------------

int32_t GetKeypadDirection(const cInputRec& rec) {
  int32_t keypad = 5;
  if (rec.m_wDir & 1) keypad -= 1;
  else if (rec.m_wDir & 2) keypad += 1;
  if (rec.m_wDir & 4) keypad -= 3;
  else if (rec.m_wDir & 8) keypad += 3;
  return keypad;
}

void ResetDirection(cInputRec& rec) {
  rec.m_wDir = 0;
  rec.m_nKeypad = 5;
}

void ClearButtons(cInputRec& rec) { rec.m_wButton = 0; }

void UpdateKeyRepeat(cInputRec& rec) {
  rec.m_wDirLog = uint16_t((rec.m_wDirLog << 4) | rec.m_wDir);
  uint16_t previous = uint16_t(rec.m_wDirLog >> 4);
  // An interval of 0 would be a division by zero: it repeats on every frame.
  uint32_t interval = std::max<uint32_t>(rec.m_nRepeatInterval, 1);
  struct Axis {
    uint16_t mask;
    uint32_t& count;
  } axes[] = {{3, rec.m_nRepeatH}, {12, rec.m_nRepeatV}};
  for (Axis& axis : axes) {
    if ((rec.m_wDir & axis.mask) != (previous & axis.mask)) {
      axis.count = 0;
      continue;
    }
    ++axis.count;
    if (axis.count < rec.m_nRepeatDelay || axis.count % interval != 0) rec.m_wDir &= uint16_t(~axis.mask);
  }
}

void LatchButtons(cInputRec& rec, uint16_t mask) {
  if (mask == 0) mask = 0xFF;
  bool held = (rec.m_wButton & mask) != 0;
  if (rec.m_bButtonLatch) {
    rec.m_wButton &= uint16_t(~mask);
    if (!held) rec.m_bButtonLatch = 0;
  } else {
    // This frame reports the press; the next ones do not until all are up.
    rec.m_bButtonLatch = held ? 1 : 0;
  }
}

// ---- history rings -------------------------------------------------------------

void ClearInputHistory(cInputRec& rec) {
  for (auto& ring : rec.m_History)
    for (cInputRun& run : ring) run = cInputRun{0, 0};
  rec.m_nHistoryHead[0] = rec.m_nHistoryHead[1] = 0;
}

void PushInputHistory(cInputRec& rec) {
  const uint16_t values[2] = {rec.m_wDir, rec.m_wButton};
  for (int ring = 0; ring < 2; ++ring) {
    uint32_t& head = rec.m_nHistoryHead[ring];
    head &= kInputHistoryLength - 1;
    cInputRun& newest = rec.m_History[ring][head];
    if (values[ring] != newest.m_wValue) {
      head = (head + 1) & (kInputHistoryLength - 1);
      rec.m_History[ring][head] = cInputRun{values[ring], 1};
    } else {
      GrowRun(newest.m_nFrames);
    }
  }
}

uint16_t GetInputHistory(const cInputRec& rec, uint32_t ring, uint32_t framesBack) {
  if (ring > 1) return 0;
  const cInputRun* runs = rec.m_History[ring];
  uint32_t i = rec.m_nHistoryHead[ring] & (kInputHistoryLength - 1);
  uint64_t remainder = uint64_t(framesBack) + 1;
  // At most back to the oldest run: a remainder the runs do not cover ends
  // there rather than coming round to the newest again.
  for (uint32_t step = 1; step < kInputHistoryLength && remainder > runs[i].m_nFrames; ++step) {
    remainder -= runs[i].m_nFrames;
    i = (i - 1) & (kInputHistoryLength - 1);
  }
  return runs[i].m_wValue;
}

// ---- press queues ----------------------------------------------------------------

void ResetKeyQueues(cInputRec& rec) {
  rec.m_vDirQueue.assign(kDirQueueCount, cKeyQueue(kKeyQueueLength, cKeyRun{0, 0}));
  rec.m_vButtonQueue.assign(kButtonQueueCount, cKeyQueue(kKeyQueueLength, cKeyRun{0, 0}));
}

void PushKeyQueue(cKeyQueue& queue, uint16_t value, uint16_t key, uint32_t mode) {
  if (queue.empty()) queue.assign(kKeyQueueLength, cKeyRun{0, 0});
  uint32_t pressed = mode == kKeyQueueBits ? (value & key) != 0 : value == key;
  if (pressed != (queue.front().m_bPressed != 0)) {
    queue.pop_back();
    queue.insert(queue.begin(), cKeyRun{pressed, 1});
  } else {
    GrowRun(queue.front().m_nFrames);
  }
}

void UpdateKeyQueues(cInputRec& rec) {
  if (rec.m_vDirQueue.size() != kDirQueueCount || rec.m_vButtonQueue.size() != kButtonQueueCount) ResetKeyQueues(rec);
  // The last direction queue is any direction; the other ones one exact direction.
  for (uint32_t i = 0; i < kDirQueueCount; ++i)
    PushKeyQueue(rec.m_vDirQueue[i], rec.m_wDir, kDirQueueKeys[i], i == kDirQueueCount - 1 ? kKeyQueueBits : kKeyQueueExact);
  // The first button queue is no button; the others one button, whatever else is held.
  for (uint32_t i = 0; i < kButtonQueueCount; ++i)
    PushKeyQueue(rec.m_vButtonQueue[i], rec.m_wButton, kButtonQueueKeys[i], i == 0 ? kKeyQueueExact : kKeyQueueBits);
}


