// The input record over injected keys and joysticks, frame by frame, and the
// key configuration file read from byte images of its layout.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/draw_state.h"
#include "common/record_test_env.h"
#include "media/input.h"
#include "platform/input.h"

namespace {

// ---- KeyConfig.dat images ------------------------------------------------------

// A KeyConfig.dat image written field by field from the file's layout:
// twelve entries of {u32 device, u16 code, u16 unused} at 0, then u32 entry
// count at 96, u32 joystick count at 100, u32 configured flag at 104.
class KeyConfigImage {
 public:
  KeyConfigImage() : bytes_(108, '\0') {}
  KeyConfigImage& Entry(int i, uint32_t device, uint16_t code, uint16_t unused = 0) {
    PutU32(size_t(i) * 8, device);
    PutU16(size_t(i) * 8 + 4, code);
    PutU16(size_t(i) * 8 + 6, unused);
    return *this;
  }
  KeyConfigImage& Counts(uint32_t entries, uint32_t joysticks, uint32_t configured) {
    PutU32(96, entries);
    PutU32(100, joysticks);
    PutU32(104, configured);
    return *this;
  }
  std::string Bytes() const { return bytes_; }

 private:
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  }
  void PutU16(size_t at, uint16_t v) {
    bytes_[at] = char(v & 0xFF);
    bytes_[at + 1] = char(v >> 8);
  }
  std::string bytes_;
};

// A configuration on keys W A S D for the directions, joystick 0's stick for
// nothing but button 3, and joystick 1's stick directions as buttons.
KeyConfigImage CustomImage() {
  KeyConfigImage image;
  image.Entry(0, 8, 'A').Entry(1, 8, 'D').Entry(2, 8, 'W').Entry(3, 8, 'S');
  image.Entry(4, 8, 0x0D).Entry(5, 8, 0x1B).Entry(6, 0, 0x0004).Entry(7, 1, 256);
  image.Entry(8, 1, 512).Entry(9, 1, 1024).Entry(10, 1, 2048).Entry(11, 8, 0x20, 0xBEEF);
  image.Counts(12, 2, 1);
  return image;
}

void ExpectDefaults(const cKeyConfig& c) {
  const uint16_t codes[12] = {37, 39, 38, 40, 90, 88, 67, 86, 65, 83, 68, 70};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(c.m_Keys[i].m_nDevice, 8u) << i;
    EXPECT_EQ(c.m_Keys[i].m_wCode, codes[i]) << i;
  }
  EXPECT_EQ(c.m_nKeyCount, 12u);
  EXPECT_EQ(c.m_nJoyCount, 1u);
  EXPECT_EQ(c.m_bConfigured, 0u);
}

class media_KeyConfig : public ::testing::Test {
 protected:
  q4test::RecordTestEnv env_;
  void Write(const std::string& bytes) { q4test::WriteFile(env_.dir().path() / "user_data" / "KeyConfig.dat", bytes); }
};

}  // namespace

TEST_F(media_KeyConfig, DefaultsAreTheArrowsAndZToF) {
  cKeyConfig c;
  std::memset(&c, 0xCD, sizeof c);
  SetDefaultKeyConfig(c);
  ExpectDefaults(c);
}

TEST_F(media_KeyConfig, ReadsEveryFieldOfTheLayout) {
  Write(CustomImage().Bytes());
  cKeyConfig c;
  SetDefaultKeyConfig(c);
  ASSERT_TRUE(LoadKeyConfig(kKeyConfigPath, c));
  const uint32_t devices[12] = {8, 8, 8, 8, 8, 8, 0, 1, 1, 1, 1, 8};
  const uint16_t codes[12] = {'A', 'D', 'W', 'S', 0x0D, 0x1B, 4, 256, 512, 1024, 2048, 0x20};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(c.m_Keys[i].m_nDevice, devices[i]) << i;
    EXPECT_EQ(c.m_Keys[i].m_wCode, codes[i]) << i;
  }
  EXPECT_EQ(c.m_Keys[11].m_wUnused, 0xBEEF);
  EXPECT_EQ(c.m_nKeyCount, 12u);
  EXPECT_EQ(c.m_nJoyCount, 2u);
  EXPECT_EQ(c.m_bConfigured, 1u);
  EXPECT_EQ(env_.Log().find("KeyConfig"), std::string::npos);  // a good file says nothing
}

// A missing file is no error; a short one keeps what the record held, says
// so in the log, and the caller falls back to the defaults.
TEST_F(media_KeyConfig, MissingOrShortFileLeavesTheRecord) {
  cKeyConfig c;
  SetDefaultKeyConfig(c);
  EXPECT_FALSE(LoadKeyConfig(kKeyConfigPath, c));
  ExpectDefaults(c);
  EXPECT_EQ(env_.Log().find("KeyConfig"), std::string::npos);

  for (size_t size : {size_t(0), size_t(50), size_t(107)}) {
    Write(CustomImage().Bytes().substr(0, size));
    SetDefaultKeyConfig(c);
    EXPECT_FALSE(LoadKeyConfig(kKeyConfigPath, c)) << size;
    ExpectDefaults(c);
    EXPECT_NE(env_.Log().find("file damaged : user_data\\KeyConfig.dat ( " + std::to_string(size) + " bytes, 108 expected )"),
              std::string::npos)
        << env_.Log();
  }
}

// A folder or a pipe in the file's place is refused by name; the caller
// falls back to the defaults.
TEST_F(media_KeyConfig, AFolderOrAPipeIsRefusedByName) {
  const std::filesystem::path file = env_.dir().path() / "user_data" / "KeyConfig.dat";
  std::filesystem::create_directories(file);
  cKeyConfig c;
  SetDefaultKeyConfig(c);
  EXPECT_FALSE(LoadKeyConfig(kKeyConfigPath, c));
  ExpectDefaults(c);
  EXPECT_NE(env_.Log().find("file refused : user_data\\KeyConfig.dat ( a folder )\r\n"), std::string::npos);
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  EXPECT_FALSE(LoadKeyConfig(kKeyConfigPath, c));
  ExpectDefaults(c);
  EXPECT_NE(env_.Log().find("file refused : user_data\\KeyConfig.dat ( cannot be read )\r\n"), std::string::npos);
}

// The key set is only read, never written: a KeyConfig.dat that is a link
// leading out of the game folder (to another game's key set, by its full
// path or a relative one, or in a user_data that is itself such a link) is
// refused with the line the game's files get and read as missing; the
// caller keeps the defaults.
TEST_F(media_KeyConfig, AFileThatLeadsOutIsRefused) {
  namespace fs = std::filesystem;
  q4test::TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  q4test::WriteFile(far / "user_data" / "KeyConfig.dat", CustomImage().Bytes());
  const fs::path user = env_.dir().path() / "user_data";
  const fs::path game = fs::canonical(env_.dir().path());
  struct Case {
    const char* what;
    std::function<void()> plant;
  } const cases[] = {
      {"a link by its full path", [&] { fs::create_symlink(far / "user_data" / "KeyConfig.dat", user / "KeyConfig.dat"); }},
      {"a relative link",
       [&] { fs::create_symlink(fs::relative(far / "user_data" / "KeyConfig.dat", game / "user_data"), user / "KeyConfig.dat"); }},
      {"user_data a link", [&] { fs::create_directory_symlink(far / "user_data", user); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(user);
    fs::create_directories(user.parent_path());
    if (std::string(c.what) != "user_data a link") fs::create_directories(user);
    c.plant();
    const size_t before = env_.Log().size();
    cKeyConfig config;
    SetDefaultKeyConfig(config);
    EXPECT_FALSE(LoadKeyConfig(kKeyConfigPath, config));
    ExpectDefaults(config);
    EXPECT_EQ(env_.Log().substr(before), "file refused : user_data\\KeyConfig.dat ( outside the game folder : " +
                                             (far / "user_data" / "KeyConfig.dat").string() + " )\r\n");
  }
  fs::remove(user);
}

// Bytes after the record are not read into anything past it.
TEST_F(media_KeyConfig, LongFileUsesTheRecordAndIgnoresTheRest) {
  std::string bytes = CustomImage().Bytes() + std::string(4096, '\x7F');
  Write(bytes);
  struct Guarded {
    cKeyConfig config;
    unsigned char after[64];
  } g;
  std::memset(g.after, 0xA5, sizeof g.after);
  ASSERT_TRUE(LoadKeyConfig(kKeyConfigPath, g.config));
  EXPECT_EQ(g.config.m_bConfigured, 1u);
  EXPECT_EQ(g.config.m_nJoyCount, 2u);
  for (unsigned char b : g.after) ASSERT_EQ(b, 0xA5);
  EXPECT_NE(env_.Log().find("KeyConfig.dat ( longer than 108 bytes"), std::string::npos) << env_.Log();
}

// Counts that would read past the twelve entries or poll joysticks that
// cannot exist are cut; the rest of the file is kept.
TEST_F(media_KeyConfig, CountsAreCutToWhatTheReadersUse) {
  struct Case {
    uint32_t entries, joysticks;
    uint32_t wantEntries, wantJoysticks;
    const char* logged;
  } cases[] = {
      {200, 1000, 12, 16, "entry count 200, 12 used"},
      {13, 16, 12, 16, "entry count 13, 12 used"},
      {0xFFFFFFFF, 17, 12, 16, "joystick count 17, 16 used"},
      {4, 0, 4, 0, nullptr},
  };
  for (const Case& c : cases) {
    Write(CustomImage().Counts(c.entries, c.joysticks, 1).Bytes());
    cKeyConfig config;
    SetDefaultKeyConfig(config);
    ASSERT_TRUE(LoadKeyConfig(kKeyConfigPath, config)) << c.entries;
    EXPECT_EQ(config.m_nKeyCount, c.wantEntries);
    EXPECT_EQ(config.m_nJoyCount, c.wantJoysticks);
    EXPECT_EQ(config.m_Keys[0].m_wCode, 'A');
    if (c.logged) {
      EXPECT_NE(env_.Log().find(c.logged), std::string::npos) << env_.Log();
    }
  }
}

namespace {

// ---- the input record --------------------------------------------------------------

class media_Input : public ::testing::Test {
 protected:
  void SetUp() override {
    os::ReleaseAllKeys();
    os::ClearTestJoysticks();
    os::UnplugTestJoystick(0);  // test joysticks only, none plugged in
    SetDefaultKeyConfig(g_KeyConfig);
    rec_ = cInputRec();
    SetKeyRepeat(rec_, 18, 6);
    InitJoyButtonMasks(rec_);
    g_InputRecs.assign(1, cInputRec());
    InitJoyButtonMasks(g_InputRecs[0]);
  }
  void TearDown() override {
    os::ReleaseAllKeys();
    os::ClearTestJoysticks();
    SetDefaultKeyConfig(g_KeyConfig);
  }
  void Hold(std::initializer_list<int> keys) {
    for (int vk : keys) os::SetKeyDown(vk, true);
  }
  void Release(std::initializer_list<int> keys) {
    for (int vk : keys) os::SetKeyDown(vk, false);
  }
  static os::TestJoystick Stick(DWORD x, DWORD y, DWORD buttons = 0) {
    os::TestJoystick s;
    s.x = x;
    s.y = y;
    s.buttons = buttons;
    return s;
  }
  cInputRec rec_;
};

constexpr int L = 37, U = 38, R = 39, D = 40;

}  // namespace

TEST_F(media_Input, NewRecordIsEmpty) {
  cInputRec rec;
  EXPECT_EQ(rec.m_wDir, 0);
  EXPECT_EQ(rec.m_wButton, 0);
  EXPECT_EQ(rec.m_nKeypad, 5);
  EXPECT_EQ(rec.m_nJoyRetry, 0);
  EXPECT_EQ(rec.m_nHistoryHead[0], 0u);
  EXPECT_EQ(rec.m_nHistoryHead[1], 0u);
  for (const auto& ring : rec.m_History)
    for (const cInputRun& run : ring) EXPECT_TRUE(run.m_wValue == 0 && run.m_nFrames == 0);
  ASSERT_EQ(rec.m_vDirQueue.size(), 10u);
  ASSERT_EQ(rec.m_vButtonQueue.size(), 9u);
  for (const auto* queues : {&rec.m_vDirQueue, &rec.m_vButtonQueue})
    for (const cKeyQueue& q : *queues) {
      ASSERT_EQ(q.size(), 32u);
      for (const cKeyRun& run : q) EXPECT_TRUE(run.m_bPressed == 0 && run.m_nFrames == 0);
    }
}

// The fixed keys, with no joystick: all four arrows are read.
TEST_F(media_Input, FixedKeysGiveDirectionsKeypadAndButtons) {
  struct Case {
    std::vector<int> keys;
    uint16_t dir;
    int32_t keypad;
    uint16_t buttons;
  } cases[] = {
      {{}, 0, 5, 0},
      {{L}, 1, 4, 0},
      {{R}, 2, 6, 0},
      {{U}, 4, 2, 0},
      {{D}, 8, 8, 0},
      {{L, U}, 5, 1, 0},
      {{R, D}, 10, 9, 0},
      {{L, R}, 3, 5, 0},
      {{U, D}, 12, 5, 0},
      {{L, R, U, D}, 15, 5, 0},
      {{'Z'}, 0, 5, 1},
      {{'X', 'C', 'V'}, 0, 5, 2 | 4 | 8},
      {{'A', 'S', 'D', 'F'}, 0, 5, 16 | 32 | 64 | 128},
      {{L, 'Z', 'F', 'Q', 0x0D}, 1, 4, 1 | 128},  // Q and Enter are no buttons here
  };
  for (const Case& c : cases) {
    os::ReleaseAllKeys();
    for (int vk : c.keys) os::SetKeyDown(vk, true);
    ASSERT_TRUE(UpdateInput(g_InputRecs));
    cInputRec& rec = g_InputRecs[0];
    EXPECT_EQ(rec.m_wDir, c.dir) << c.keys.size();
    EXPECT_EQ(rec.m_nKeypad, c.keypad) << c.dir;
    EXPECT_EQ(rec.m_wButton, c.buttons) << c.dir;
  }
  EXPECT_FALSE(ReadConfiguredInput(rec_, 1, 60));  // the configured reader stays out
}

// A joystick's direction hides the arrows on that frame, its buttons hide the
// keyboard's; either alone leaves the other to the keyboard.
TEST_F(media_Input, JoystickHidesTheKeyboardPartByPart) {
  struct Case {
    const char* name;
    os::TestJoystick stick;
    std::vector<int> keys;
    uint16_t dir;
    int32_t keypad;
    uint16_t buttons;
  } cases[] = {
      {"stick left hides right arrow", Stick(0, 32768), {R}, 1, 4, 0},
      {"stick edge values", Stick(10000, 55535), {}, 1 | 8, 7, 0},
      {"stick just inside", Stick(10001, 55534), {U}, 4, 2, 0},
      {"stick right-up, arrows left", Stick(65535, 0), {L, D}, 2 | 4, 3, 0},
      {"centred stick leaves the arrows", Stick(32768, 32768), {L, U}, 5, 1, 0},
      {"button hides keyboard buttons", Stick(32768, 32768, 2), {'Z', L}, 1, 4, 2},
      {"buttons by the masks", Stick(32768, 32768, 0x81 | 0x100), {}, 0, 5, 0x81},
      {"no joystick button leaves the keys", Stick(32768, 32768, 0x100), {'S'}, 0, 5, 32},
  };
  for (const Case& c : cases) {
    os::ReleaseAllKeys();
    for (int vk : c.keys) os::SetKeyDown(vk, true);
    os::SetTestJoystick(0, c.stick);
    ASSERT_TRUE(ReadDefaultInput(rec_, 0, 3, 60)) << c.name;
    EXPECT_EQ(rec_.m_wDir, c.dir) << c.name;
    EXPECT_EQ(rec_.m_nKeypad, c.keypad) << c.name;
    EXPECT_EQ(rec_.m_wButton, c.buttons) << c.name;
  }
  // Mode bits: the joystick alone leaves the keys unread; the keyboard alone
  // ignores the stick.
  os::ReleaseAllKeys();
  Hold({R, 'X'});
  os::SetTestJoystick(0, Stick(0, 32768, 1));
  ReadDefaultInput(rec_, 0, kInputKeyboard, 60);
  EXPECT_EQ(rec_.m_wDir, 2);
  EXPECT_EQ(rec_.m_wButton, 2);
  ReadDefaultInput(rec_, 0, kInputJoystick, 60);
  EXPECT_EQ(rec_.m_wDir, 1);
  EXPECT_EQ(rec_.m_wButton, 1);
}

// An absent joystick is asked again after twice the retry base, and the
// keyboard works in the frames between.
TEST_F(media_Input, AbsentJoystickIsRetriedEveryTwiceTheBase) {
  Hold({L});
  std::vector<int> polledOn;
  for (int frame = 0; frame < 260; ++frame) {
    int before = os::TestJoystickPolls(0);
    ASSERT_TRUE(UpdateInput(g_InputRecs));
    if (os::TestJoystickPolls(0) != before) polledOn.push_back(frame);
    EXPECT_EQ(g_InputRecs[0].m_wDir, 1) << frame;
    if (frame == 200) os::SetTestJoystick(0, Stick(32768, 32768));
  }
  // Polls at 0, 121, 242; the joystick plugged in at 200 is found at 242 and
  // read on every frame from then on.
  ASSERT_GE(polledOn.size(), 3u);
  EXPECT_EQ(polledOn[0], 0);
  EXPECT_EQ(polledOn[1], 121);
  EXPECT_EQ(polledOn[2], 242);
  EXPECT_EQ(polledOn.size(), 3u + (259 - 242));
  EXPECT_EQ(g_InputRecs[0].m_bJoyOk, 1u);
}

// The configuration: left over right, up over down, and joystick codes.
TEST_F(media_Input, ConfiguredKeysAndJoysticks) {
  ASSERT_TRUE(LoadKeyConfigBytes(CustomImage().Bytes().data(), 108, "test", g_KeyConfig));
  os::SetTestJoystick(0, Stick(32768, 32768));
  os::SetTestJoystick(1, Stick(32768, 32768));
  struct Case {
    const char* name;
    std::vector<int> keys;
    os::TestJoystick joy0, joy1;
    uint16_t dir;
    int32_t keypad;
    uint16_t buttons;
  } cases[] = {
      {"nothing", {}, Stick(32768, 32768), Stick(32768, 32768), 0, 5, 0},
      {"left and right", {'A', 'D'}, Stick(32768, 32768), Stick(32768, 32768), 1, 4, 0},
      {"up and down", {'W', 'S'}, Stick(32768, 32768), Stick(32768, 32768), 4, 2, 0},
      {"right and down", {'D', 'S'}, Stick(32768, 32768), Stick(32768, 32768), 10, 9, 0},
      {"arrows are no keys here", {L, 'Z'}, Stick(32768, 32768), Stick(32768, 32768), 0, 5, 0},
      {"enter, escape, space", {0x0D, 0x1B, 0x20}, Stick(32768, 32768), Stick(32768, 32768), 0, 5, 1 | 2 | 128},
      {"button mask on joystick 0", {}, Stick(32768, 32768, 4 | 1), Stick(32768, 32768), 0, 5, 4},
      {"stick of joystick 0 is not configured", {}, Stick(0, 0), Stick(32768, 32768), 0, 5, 0},
      {"stick directions of joystick 1", {}, Stick(32768, 32768), Stick(0, 65535), 0, 5, 8 | 64},
      {"stick right and up", {}, Stick(32768, 32768), Stick(55535, 10000), 0, 5, 16 | 32},
      // A direction code also answers to a button of the same bit.
      {"code 256 meets button 9", {}, Stick(32768, 32768), Stick(32768, 32768, 256), 0, 5, 8},
  };
  for (const Case& c : cases) {
    os::ReleaseAllKeys();
    for (int vk : c.keys) os::SetKeyDown(vk, true);
    os::SetTestJoystick(0, c.joy0);
    os::SetTestJoystick(1, c.joy1);
    ASSERT_TRUE(UpdateInput(g_InputRecs)) << c.name;
    EXPECT_EQ(g_InputRecs[0].m_wDir, c.dir) << c.name;
    EXPECT_EQ(g_InputRecs[0].m_nKeypad, c.keypad) << c.name;
    EXPECT_EQ(g_InputRecs[0].m_wButton, c.buttons) << c.name;
  }
  EXPECT_FALSE(ReadDefaultInput(rec_, 0, 3, 60));  // the fixed-key reader stays out
}

// Entries past the entry count, devices that are no polled joystick and codes
// no key has are never held, whatever the file says.
TEST_F(media_Input, ConfiguredEntriesOutsideWhatIsPolledAreNeverHeld) {
  KeyConfigImage image;
  image.Entry(0, 8, 0xFFFF).Entry(1, 8, 0x125).Entry(2, 5, 1).Entry(3, 0xFFFFFFFF, 1);
  image.Entry(4, 1, 1).Entry(5, 16, 1).Entry(6, 8, 'Z').Entry(7, 8, 'X');
  image.Counts(7, 1, 1);  // entry 7 is past the count
  ASSERT_TRUE(LoadKeyConfigBytes(image.Bytes().data(), 108, "test", g_KeyConfig));
  for (UINT j = 0; j < 16; ++j) os::SetTestJoystick(j, Stick(0, 0, 0xFFFFFFFF));
  Hold({L, R, 0x25, 'Z', 'X'});
  ASSERT_TRUE(UpdateInput(g_InputRecs));
  EXPECT_EQ(g_InputRecs[0].m_wDir, 0);
  EXPECT_EQ(g_InputRecs[0].m_wButton, 4);  // entry 6 only
  EXPECT_EQ(os::TestJoystickPolls(1), 0);   // one joystick configured, one polled

  // A count past the twelve entries (set without the file) reads twelve.
  g_KeyConfig.m_nKeyCount = 1000;
  g_KeyConfig.m_nJoyCount = 1000;
  ASSERT_TRUE(UpdateInput(g_InputRecs));
  // Now joystick 5 (entry 2, up) and joystick 1 (entry 4) are polled; device 16 is still none.
  EXPECT_EQ(g_InputRecs[0].m_wDir, 4);
  EXPECT_EQ(g_InputRecs[0].m_wButton, 1 | 4 | 8);
  EXPECT_EQ(os::TestJoystickPolls(15), 1);
}

// One absent joystick does not hold back another that works.
TEST_F(media_Input, EachConfiguredJoystickWaitsOutItsOwnFailures) {
  KeyConfigImage image = CustomImage();
  image.Entry(4, 1, 1).Entry(5, 0, 1);
  ASSERT_TRUE(LoadKeyConfigBytes(image.Bytes().data(), 108, "test", g_KeyConfig));
  os::UnplugTestJoystick(0);
  os::SetTestJoystick(1, Stick(32768, 32768, 1));
  for (int frame = 0; frame < 130; ++frame) {
    ASSERT_TRUE(UpdateInput(g_InputRecs));
    EXPECT_EQ(g_InputRecs[0].m_wButton, 1) << frame;
  }
  EXPECT_EQ(os::TestJoystickPolls(1), 130);
  EXPECT_EQ(os::TestJoystickPolls(0), 2);  // frames 0 and 121
}

// Held for 40 frames: reported on frames 0, 18, 24, 30 and 36; a change of the
// held bits restarts the count, and the axes count apart.
TEST_F(media_Input, KeyRepeatReportsPressThenDelayThenInterval) {
  struct Step {
    int frames;
    uint16_t raw;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<int, uint16_t>> reported;  // frame, direction after the filter
  } cases[] = {
      {"left held 40", {{40, 1}}, {{0, 1}, {18, 1}, {24, 1}, {30, 1}, {36, 1}}},
      {"left then right", {{20, 1}, {20, 2}}, {{0, 1}, {18, 1}, {20, 2}, {38, 2}}},
      {"released and pressed again", {{5, 8}, {1, 0}, {20, 8}}, {{0, 8}, {6, 8}, {24, 8}}},
      {"vertical joins a held horizontal", {{19, 2}, {20, 6}}, {{0, 2}, {18, 2}, {19, 4}, {24, 2}, {30, 2}, {36, 2}, {37, 4}}},
  };
  for (const Case& c : cases) {
    cInputRec rec;
    SetKeyRepeat(rec, 18, 6);
    std::vector<std::pair<int, uint16_t>> seen;
    int frame = 0;
    for (const Step& s : c.steps)
      for (int i = 0; i < s.frames; ++i, ++frame) {
        rec.m_wDir = s.raw;
        UpdateKeyRepeat(rec);
        if (rec.m_wDir) seen.emplace_back(frame, rec.m_wDir);
      }
    EXPECT_EQ(seen, c.reported) << c.name;
  }
  // The raw directions of the last four frames, newest lowest.
  cInputRec rec;
  SetKeyRepeat(rec, 18, 6);
  for (uint16_t raw : {1, 2, 4, 8, 3}) {
    rec.m_wDir = raw;
    UpdateKeyRepeat(rec);
  }
  EXPECT_EQ(rec.m_wDirLog, 0x2483);
}

TEST_F(media_Input, KeyRepeatWithIntervalZeroRepeatsEveryFrameAfterTheDelay) {
  SetKeyRepeat(rec_, 3, 0);
  std::vector<uint16_t> seen;
  for (int i = 0; i < 6; ++i) {
    rec_.m_wDir = 4;
    UpdateKeyRepeat(rec_);
    seen.push_back(rec_.m_wDir);
  }
  EXPECT_EQ(seen, (std::vector<uint16_t>{4, 0, 0, 4, 4, 4}));
}

// A masked button is seen on one frame; none of them again until all are up.
TEST_F(media_Input, LatchReportsOnePressUntilAllAreReleased) {
  struct Case {
    const char* name;
    uint16_t mask;
    std::vector<uint16_t> held;      // raw buttons, frame by frame
    std::vector<uint16_t> reported;  // after the latch
  } cases[] = {
      {"Z held 10 frames", 0, std::vector<uint16_t>(10, 1), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"X while Z held", 0, {1, 1, 3, 3, 2, 0, 2}, {1, 0, 0, 0, 0, 0, 2}},
      {"unmasked button passes", 3, {1, 5, 4, 4, 0, 2}, {1, 4, 4, 4, 0, 2}},
      {"released between presses", 3, {2, 2, 0, 1}, {2, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    cInputRec rec;
    std::vector<uint16_t> seen;
    for (uint16_t b : c.held) {
      rec.m_wButton = b;
      LatchButtons(rec, c.mask);
      seen.push_back(rec.m_wButton);
    }
    EXPECT_EQ(seen, c.reported) << c.name;
  }
}

TEST_F(media_Input, HistoryKeepsTheLast32Runs) {
  cInputRec& rec = rec_;
  auto run = [&](int frames, uint16_t dir, uint16_t buttons) {
    for (int i = 0; i < frames; ++i) {
      rec.m_wDir = dir;
      rec.m_wButton = buttons;
      PushInputHistory(rec);
    }
  };
  run(5, 0, 0);
  run(40, 1, 2);
  struct Case {
    uint32_t ring, back;
    uint16_t value;
  } cases[] = {{0, 0, 1}, {0, 39, 1}, {0, 40, 0}, {0, 44, 0}, {0, 1000, 0}, {1, 0, 2}, {1, 40, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetInputHistory(rec, c.ring, c.back), c.value) << c.ring << " " << c.back;
  EXPECT_EQ(rec.m_nHistoryHead[0], 1u);
  EXPECT_EQ(rec.m_History[0][0].m_nFrames, 5u);
  EXPECT_EQ(rec.m_History[0][1].m_nFrames, 40u);

  // 33 changes of one frame each: the oldest runs are overwritten, and a
  // question past the oldest run kept answers with that run.
  ClearInputHistory(rec);
  for (uint16_t v = 1; v <= 33; ++v) run(1, v, 0);
  EXPECT_EQ(rec.m_nHistoryHead[0], 1u);  // 33 moves from 0, round the ring of 32
  EXPECT_EQ(GetInputHistory(rec, 0, 0), 33);
  EXPECT_EQ(GetInputHistory(rec, 0, 31), 2);
  EXPECT_EQ(GetInputHistory(rec, 0, 32), 2);
  EXPECT_EQ(GetInputHistory(rec, 0, 100000), 2);
  EXPECT_EQ(GetInputHistory(rec, 2, 0), 0);  // no such ring

  // A run stops growing at the cap.
  rec.m_History[1][rec.m_nHistoryHead[1]].m_nFrames = kInputFrameCap - 1;
  run(3, 33, 0);
  EXPECT_EQ(rec.m_History[1][rec.m_nHistoryHead[1]].m_nFrames, kInputFrameCap);
  EXPECT_EQ(GetInputHistory(rec, 1, 0xFFFFFFFF), 0);
}

// Held 3 frames and released: newest first {0, n}, {1, 3}, then the 32
// records of the start, one fewer each change.
TEST_F(media_Input, PressQueuesHoldRunsNewestFirst) {
  cKeyQueue q(32, cKeyRun{0, 0});
  PushKeyQueue(q, 0, 1, kKeyQueueBits);
  for (int i = 0; i < 3; ++i) PushKeyQueue(q, 1, 1, kKeyQueueBits);
  PushKeyQueue(q, 0, 1, kKeyQueueBits);
  ASSERT_EQ(q.size(), 32u);
  EXPECT_EQ(q[0].m_bPressed, 0u);
  EXPECT_EQ(q[0].m_nFrames, 1u);
  EXPECT_EQ(q[1].m_bPressed, 1u);
  EXPECT_EQ(q[1].m_nFrames, 3u);
  EXPECT_EQ(q[2].m_bPressed, 0u);
  EXPECT_EQ(q[2].m_nFrames, 1u);
  PushKeyQueue(q, 0, 1, kKeyQueueBits);
  EXPECT_EQ(q[0].m_nFrames, 2u);
  for (int i = 0; i < 100; ++i) PushKeyQueue(q, uint16_t(i % 2), 1, kKeyQueueBits);
  ASSERT_EQ(q.size(), 32u);
  EXPECT_EQ(q[0].m_bPressed, 1u);
  EXPECT_EQ(q[31].m_nFrames, 1u);

  q[0].m_nFrames = kInputFrameCap;
  PushKeyQueue(q, 1, 1, kKeyQueueBits);
  EXPECT_EQ(q[0].m_nFrames, kInputFrameCap);

  // Exact against bit test: 3 is not exactly 1, but holds bit 1.
  cKeyQueue exact(32, cKeyRun{0, 0}), bits(32, cKeyRun{0, 0});
  PushKeyQueue(exact, 3, 1, kKeyQueueExact);
  PushKeyQueue(bits, 3, 1, kKeyQueueBits);
  EXPECT_EQ(exact[0].m_bPressed, 0u);
  EXPECT_EQ(bits[0].m_bPressed, 1u);
}

// Which of the 19 queues a frame's direction and buttons press.
TEST_F(media_Input, UpdateKeyQueuesFeedsEveryQueue) {
  struct Case {
    uint16_t dir, buttons;
    std::vector<int> dirPressed, buttonPressed;  // queue indices
  } cases[] = {
      {0, 0, {0}, {0}},
      {1, 1, {1, 9}, {1}},
      {5, 0x81, {5, 9}, {1, 8}},
      {9, 0xFF, {6, 9}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {6, 0, {7, 9}, {0}},
      {10, 0x20, {8, 9}, {6}},
      {3, 0x100, {9}, {}},  // left and right together is no single direction; bit 8 is no button
      {12, 0, {9}, {0}},
  };
  for (const Case& c : cases) {
    cInputRec rec;
    rec.m_wDir = c.dir;
    rec.m_wButton = c.buttons;
    UpdateKeyQueues(rec);
    for (uint32_t i = 0; i < kDirQueueCount; ++i) {
      bool want = std::find(c.dirPressed.begin(), c.dirPressed.end(), int(i)) != c.dirPressed.end();
      ASSERT_EQ(rec.m_vDirQueue[i].size(), 32u);
      EXPECT_EQ(rec.m_vDirQueue[i][0].m_bPressed, want ? 1u : 0u) << "dir " << c.dir << " queue " << i;
      EXPECT_EQ(rec.m_vDirQueue[i][0].m_nFrames, 1u);
    }
    for (uint32_t i = 0; i < kButtonQueueCount; ++i) {
      bool want = std::find(c.buttonPressed.begin(), c.buttonPressed.end(), int(i)) != c.buttonPressed.end();
      EXPECT_EQ(rec.m_vButtonQueue[i][0].m_bPressed, want ? 1u : 0u) << "buttons " << c.buttons << " queue " << i;
    }
  }
  // Reset puts every queue back to 32 empty records.
  cInputRec rec;
  rec.m_wDir = 1;
  UpdateKeyQueues(rec);
  rec.m_vButtonQueue.resize(3);
  ResetKeyQueues(rec);
  ASSERT_EQ(rec.m_vButtonQueue.size(), 9u);
  EXPECT_EQ(rec.m_vDirQueue[1][0].m_bPressed, 0u);
  EXPECT_EQ(rec.m_vDirQueue[1][0].m_nFrames, 0u);
}

TEST_F(media_Input, KeypadDirectionResetAndClear) {
  struct Case {
    uint16_t dir;
    int32_t keypad;
  } cases[] = {{0, 5}, {1, 4}, {2, 6}, {3, 4}, {4, 2}, {8, 8}, {12, 2}, {5, 1}, {6, 3}, {9, 7}, {10, 9}, {15, 1}};
  for (const Case& c : cases) {
    rec_.m_wDir = c.dir;
    EXPECT_EQ(GetKeypadDirection(rec_), c.keypad) << c.dir;
  }
  rec_.m_wDir = 9;
  rec_.m_nKeypad = 7;
  rec_.m_wButton = 0x55;
  ResetDirection(rec_);
  EXPECT_EQ(rec_.m_wDir, 0);
  EXPECT_EQ(rec_.m_nKeypad, 5);
  EXPECT_EQ(rec_.m_wButton, 0x55);
  ClearButtons(rec_);
  EXPECT_EQ(rec_.m_wButton, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rec_.m_wJoyMask[i], 1 << i);
  EXPECT_EQ(rec_.m_nRepeatDelay, 18u);
  EXPECT_EQ(rec_.m_nRepeatInterval, 6u);
}

// What the frame step does each frame: a key held across frames is polled
// into record 0, and the scenes' key repeat works on what was polled.
TEST_F(media_Input, FramesPollAndRepeat) {
  g_InputRecs.assign(1, cInputRec());
  SetKeyRepeat(g_InputRecs[0], 18, 6);
  Hold({D});
  std::vector<int> downOn;
  for (int frame = 0; frame < 25; ++frame) {
    if (frame == 21) Release({D});
    UpdateInput(g_InputRecs);
    UpdateKeyRepeat(g_InputRecs[0]);
    if (g_InputRecs[0].m_wDir == 8) downOn.push_back(frame);
  }
  EXPECT_EQ(downOn, (std::vector<int>{0, 18}));
  g_InputRecs.assign(1, cInputRec());
}

namespace {

// A pad of SDL's own (a virtual joystick), plugged in for as long as it
// lives, its first button held or not.
class VirtualPad {
 public:
  explicit VirtualPad(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    if (index >= 0) handle_ = SDL_JoystickOpen(index);
    EXPECT_NE(handle_, nullptr) << SDL_GetError();
  }
  ~VirtualPad() { Unplug(); }
  void Press(bool down) {
    if (handle_) SDL_JoystickSetVirtualButton(handle_, 0, down ? 1 : 0);
  }
  void Unplug() {
    if (!handle_) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(handle_);
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }

 private:
  SDL_Joystick* handle_ = nullptr;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// Two pads, a configuration with Z on the first button of joystick 1 and X
// on that of joystick 0. Unplugging pad 0 leaves pad 1 the configuration's
// joystick 1; the pad plugged in again takes number 0, the lowest free one.
// Each pad found and lost is told in the log once, with its number and name.
TEST(media_Pads, APadKeepsItsNumberWhileItStaysPluggedIn) {
  q4test::RecordTestEnv env;
  os::ReleaseAllKeys();
  os::ClearTestJoysticks();  // SDL's devices answer
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  if (SDL_NumJoysticks() > 0) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    GTEST_SKIP() << "this machine has pads of its own";
  }
  KeyConfigImage image;
  image.Entry(0, 8, L).Entry(1, 8, R).Entry(2, 8, U).Entry(3, 8, D).Entry(4, 1, 1).Entry(5, 0, 1);
  image.Counts(6, 2, 1);
  ASSERT_TRUE(LoadKeyConfigBytes(image.Bytes().data(), 108, "test", g_KeyConfig));
  g_InputRecs.assign(1, cInputRec());
  InitJoyButtonMasks(g_InputRecs[0]);
  // Frames until the buttons read `want` (a joystick that failed is polled
  // again after 120 frames).
  auto buttonsBecome = [&](uint16_t want) {
    for (int frame = 0; frame < 130; ++frame) {
      UpdateInput(g_InputRecs);
      if (g_InputRecs[0].m_wButton == want) return true;
    }
    return false;
  };
  {
    auto first = std::make_unique<VirtualPad>("First pad");
    VirtualPad second("Second pad");
    second.Press(true);
    EXPECT_TRUE(buttonsBecome(1)) << g_InputRecs[0].m_wButton;  // Z: joystick 1
    first->Press(true);
    EXPECT_TRUE(buttonsBecome(1 | 2)) << g_InputRecs[0].m_wButton;
    first.reset();
    UpdateInput(g_InputRecs);
    EXPECT_EQ(g_InputRecs[0].m_wButton, 1) << "pad 1 is still joystick 1";
    second.Press(false);
    EXPECT_TRUE(buttonsBecome(0));
    VirtualPad again("First pad");
    again.Press(true);
    EXPECT_TRUE(buttonsBecome(2)) << g_InputRecs[0].m_wButton;  // X: back as joystick 0
    second.Press(true);
    EXPECT_TRUE(buttonsBecome(1 | 2)) << g_InputRecs[0].m_wButton;
  }
  UpdateInput(g_InputRecs);  // both gone: their numbers free
  const std::string log = env.Log();
  EXPECT_EQ(Count(log, "( pad found : First pad )"), 2u) << log;
  EXPECT_EQ(Count(log, "( pad lost : First pad )"), 2u) << log;
  EXPECT_EQ(Count(log, "( pad found : Second pad )"), 1u) << log;
  EXPECT_EQ(Count(log, "( pad lost : Second pad )"), 1u) << log;
  EXPECT_EQ(Count(log, "0 が接続されました ( pad found : First pad )"), 2u) << log;
  EXPECT_EQ(Count(log, "1 が接続されました ( pad found : Second pad )"), 1u) << log;
  EXPECT_EQ(Count(log, "1 が外されました ( pad lost : Second pad )"), 1u) << log;
  SetDefaultKeyConfig(g_KeyConfig);
  g_InputRecs.assign(1, cInputRec());
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
