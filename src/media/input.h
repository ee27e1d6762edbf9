// The keyboard and the joysticks as one input record per player, updated once
// a frame, with what the game needs beyond the current state: auto-repeat for
// menus, a press latch for confirm buttons, two run-length histories and the
// press queues that the key conditions read. The key configuration
// "user_data\KeyConfig.dat" says which keys and joystick inputs stand for the
// directions and the eight buttons.
//
// Directions (m_wDir): 1 left, 2 right, 4 up, 8 down. Buttons (m_wButton):
// 1 Z, 2 X, 4 C, 8 V, 16 A, 32 S, 64 D, 128 F. Keypad direction (m_nKeypad):
// 5 neutral, minus 1 for left, plus 1 for right, minus 3 for up, plus 3 for
// down (so 4 left, 6 right, 2 up, 8 down, 1 up-left, 9 down-right).
//
// Everything runs on the game thread (or the pause thread while the game
// thread waits for it); the key state and the joysticks are read from the
// platform layer directly, not from window messages.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/input.h"

// One key of the configuration: a keyboard key (device 8, a virtual-key code)
// or a joystick input (device = joystick number, a button mask or one of the
// stick directions 256 left, 512 right, 1024 up, 2048 down).
struct cKeyEntry {
  uint32_t m_nDevice;
  uint16_t m_wCode;
  uint16_t m_wUnused;
};

constexpr uint32_t kKeyDeviceKeyboard = 8;
constexpr uint32_t kKeyEntryMax = 12;  // left, right, up, down, then the buttons Z .. F
constexpr uint32_t kKeyJoystickMax = 16;

// The key configuration; its memory image is the file (108 bytes,
// little-endian, no header).
struct cKeyConfig {
  cKeyEntry m_Keys[kKeyEntryMax];
  uint32_t m_nKeyCount;    // entries in use; buttons are read for entries 4 .. count-1
  uint32_t m_nJoyCount;    // joysticks polled: 0 .. count-1
  uint32_t m_bConfigured;  // 0: the fixed keys; otherwise this configuration
};
static_assert(sizeof(cKeyConfig) == 108, "the file is the record's memory image");

extern cKeyConfig g_KeyConfig;
extern const char* const kKeyConfigPath;  // "user_data\KeyConfig.dat"

// One run of a press queue: frames in which the queue's key was pressed (1)
// or not (0).
struct cKeyRun {
  uint32_t m_bPressed;
  uint32_t m_nFrames;
};
using cKeyQueue = std::vector<cKeyRun>;  // newest first, always kKeyQueueLength runs

// One run of a history ring.
struct cInputRun {
  uint16_t m_wValue;
  uint32_t m_nFrames;
};

constexpr uint32_t kInputHistoryLength = 32;
constexpr uint32_t kKeyQueueLength = 32;
constexpr uint32_t kDirQueueCount = 10;
constexpr uint32_t kButtonQueueCount = 9;
constexpr uint32_t kInputFrameCap = 2147483647;  // frame counts stop here

class cInputRec {
 public:
  cInputRec();

  uint16_t m_wDir = 0;
  uint16_t m_wButton = 0;
  uint16_t m_wDirLog = 0;  // the raw direction of the last four frames, newest in bits 0..3
  cInputRun m_History[2][kInputHistoryLength];  // ring 0 the directions, ring 1 the buttons
  uint32_t m_nHistoryHead[2];                   // the newest entry of each ring
  std::vector<cKeyQueue> m_vDirQueue;
  std::vector<cKeyQueue> m_vButtonQueue;
  int32_t m_nKeypad = 5;
  uint32_t m_nRepeatH = 0;
  uint32_t m_nRepeatV = 0;
  uint32_t m_nRepeatDelay = 0;
  uint32_t m_nRepeatInterval = 0;
  uint32_t m_bButtonLatch = 0;
  uint16_t m_wJoyMask[8] = {};
  uint32_t m_bJoyOk = 0;
  int32_t m_nJoyRetry = 0;
  // The poll state of joysticks 1 .. 15 for the configured reader; joystick 0
  // uses m_bJoyOk and m_nJoyRetry. Each joystick waits out its own failures,
  // so an unplugged one never holds back one that works.
  uint32_t m_bJoyOkMore[kKeyJoystickMax - 1] = {};
  int32_t m_nJoyRetryMore[kKeyJoystickMax - 1] = {};
};

// One record: player 0, the keyboard and joystick player. Defined with the
// other global objects (project/globals.cpp).
extern std::vector<cInputRec> g_InputRecs;

// Key configuration.
// Reads the file's 108 bytes into `config`. False when the file cannot be
// opened, or when it is shorter than the record (logged; `config` is then left
// as it was). Bytes past the record are ignored (logged). Counts the readers
// cannot use are cut to what they can (logged).
bool LoadKeyConfig(const char* path, cKeyConfig& config);
// The same over bytes in memory; `name` names them in the log.
bool LoadKeyConfigBytes(const void* data, size_t size, const char* name, cKeyConfig& config);
void SetDefaultKeyConfig(cKeyConfig& config);

// Start-up.
void InitJoyButtonMasks(cInputRec& rec);
void SetKeyRepeat(cInputRec& rec, uint32_t delay, uint32_t interval);

// Polling, once a frame: record 0 through the fixed keys or the configuration.
bool UpdateInput(std::vector<cInputRec>& recs);
constexpr uint32_t kInputJoystick = 1;
constexpr uint32_t kInputKeyboard = 2;
bool ReadDefaultInput(cInputRec& rec, uint32_t joystick, uint32_t mode, uint32_t retryBase);
bool ReadConfiguredInput(cInputRec& rec, int32_t players, uint32_t retryBase);
bool IsJoyDirection(const os::JOYINFOEX& joy, uint32_t code);

// Per-frame operations.
int32_t GetKeypadDirection(const cInputRec& rec);
void ResetDirection(cInputRec& rec);
void ClearButtons(cInputRec& rec);
void UpdateKeyRepeat(cInputRec& rec);
void LatchButtons(cInputRec& rec, uint16_t mask);

// History rings.
void ClearInputHistory(cInputRec& rec);
void PushInputHistory(cInputRec& rec);
uint16_t GetInputHistory(const cInputRec& rec, uint32_t ring, uint32_t framesBack);

// Press queues.
void ResetKeyQueues(cInputRec& rec);
void UpdateKeyQueues(cInputRec& rec);
constexpr uint32_t kKeyQueueExact = 0;
constexpr uint32_t kKeyQueueBits = 1;
void PushKeyQueue(cKeyQueue& queue, uint16_t value, uint16_t key, uint32_t mode);
// The keys of the direction queues and the button queues, in queue order.
extern const uint16_t kDirQueueKeys[kDirQueueCount];
extern const uint16_t kButtonQueueKeys[kButtonQueueCount];

