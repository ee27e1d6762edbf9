#include "app/system_ini.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/boot_data.h"
#include "common/draw_state.h"
#include "common/log.h"
#include "common/util.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"

SysIni g_SysIni = {2, 0, 0, 2, 0, 1, 0, 1, 0, {}};

namespace {

// The keys by position: 0 .. 7 the integer fields in the block's order,
// 8 FreeStage, 9 English.
constexpr size_t kFreeStageKey = 8;
constexpr size_t kKeyCount = 10;

int32_t* IntField(SysIni& ini, size_t position) {
  int32_t* const fields[kKeyCount] = {
      &ini.Direct3D,        &ini.WindowMode, &ini.Bpp, &ini.VSync, &ini.D3D_FontCache, &ini.DD_FontCache,
      &ini.DD_VideoStretch, &ini.ShowFps,    nullptr,  &ini.English,
  };
  return position < kKeyCount ? fields[position] : nullptr;
}

const IniKey& KeyAt(std::span<const IniKey> keys, size_t position) {
  return position < keys.size() ? keys[position] : DefaultIniKeys()[position];
}

// A key or a value of the file. Bytes beyond the buffer are dropped, so an
// over-long line still reads as one line. A value holds a path as long as
// the system takes one, as FreeStage does.
class IniText {
 public:
  void Clear() {
    m_n = 0;
    m_bCut = false;
  }
  void Add(int c) {
    if (m_n < sizeof m_s - 1) m_s[m_n++] = char(c);
    else m_bCut = true;
  }
  const char* Str() {
    m_s[m_n] = 0;
    return m_s;
  }
  size_t Length() const { return m_n; }
  bool Cut() const { return m_bCut; }

 private:
  char m_s[kMaxPathBytes];
  size_t m_n = 0;
  bool m_bCut = false;
};

// atoi of the value, with a number beyond the int32 range held at its end.
int32_t IniNumber(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// The position of a key in the list, or the list's size for a key it does
// not know.
size_t KeyPosition(std::span<const IniKey> keys, const char* key) {
  size_t position = 0;
  while (position < keys.size() && keys[position].key != key) ++position;
  return position;
}

bool IsStageKey(std::span<const IniKey> keys, const char* key) { return KeyPosition(keys, key) == kFreeStageKey; }

// False for a key the list does not know.
bool SetKey(SysIni& ini, std::span<const IniKey> keys, const char* key, IniText& value, std::string* stageTooLong) {
  const size_t position = KeyPosition(keys, key);
  if (position == keys.size()) return false;
  if (position == kFreeStageKey) {
    // A single character is no stage name. A name longer than any path
    // would be another file's cut short: no stage is started, and start-up
    // is handed what was read of it to tell.
    if (value.Cut()) {
      ini.FreeStage[0] = '\0';
      if (stageTooLong) *stageTooLong = value.Str();
    } else if (value.Length() >= 2) {
      std::memcpy(ini.FreeStage, value.Str(), value.Length() + 1);
      if (stageTooLong) stageTooLong->clear();
    }
  } else if (int32_t* field = IntField(ini, position)) {
    *field = IniNumber(value.Str());
  }
  return true;
}

int StandInStartupDialog(cBootData& boot) {
  // Start with the settings as they stand: the answer is saved as the
  // dialog's Start button saves it.
  SaveBootData(boot);
  return 1;
}

std::atomic<StartupDialogFn> g_pfnStartupDialog{nullptr};

}  // namespace

const std::vector<IniKey>& DefaultIniKeys() {
  static const std::vector<IniKey> keys = {
      {"Direct3D", 2, ""},      {"WindowMode", 0, ""},      {"Bpp", 0, ""},     {"VSync", 2, ""},
      {"D3D_FontCache", 0, ""}, {"DD_FontCache", 1, ""},    {"DD_VideoStretch", 0, ""},
      {"ShowFps", 1, ""},       {"FreeStage", 0, ""},       {"English", 0, ""},
  };
  return keys;
}

void ApplySystemIni(SysIni& ini, std::span<const IniKey> keys) {
  for (size_t i = 0; i < kFreeStageKey; ++i) *IntField(ini, i) = KeyAt(keys, i).nDefault;
  os::SjisCopyBounded(ini.FreeStage, sizeof ini.FreeStage, KeyAt(keys, kFreeStageKey).strDefault);
  ini.English = 0;
}

bool LoadSystemIni(const char* fileName, SysIni& ini, std::span<const IniKey> keys,
                   std::vector<std::string>* blankValues, std::string* stageTooLong) {
  if (stageTooLong) stageTooLong->clear();
  FILE* fp = os::OpenFile(fileName, "rb");
  if (!fp) return false;
  IniText key, value;
  for (int line = 0; line < 10000; ++line) {
    key.Clear();
    bool hasValue = false;
    for (;;) {
      int c = std::fgetc(fp);
      if (c == EOF) {  // the end (or a read error) before "Exit"
        std::fclose(fp);
        return false;
      }
      if (c == '=') {
        hasValue = true;
        break;
      }
      if (c == '\r' || c == ' ' || c == '\t') continue;
      if (c == 0) {
        std::fclose(fp);
        return true;
      }
      if (c == '\n') break;
      key.Add(c);
    }
    if (!hasValue) {
      if (std::strcmp(key.Str(), "Exit") == 0) {
        std::fclose(fp);
        return true;
      }
      continue;  // a line without '=' is a note
    }
    // The value runs to the first blank, tab, '/', line feed or NUL; what
    // follows on the line is read as the next line. A carriage return is
    // dropped, so that a name at the end of a CR LF line is the name alone.
    // The stage's value is a path, whose '/' parts folders as '\' does: only
    // "//" ends it, so that a note may still follow it so.
    const bool path = IsStageKey(keys, key.Str());
    value.Clear();
    int end = 0;
    for (;;) {
      int c = std::fgetc(fp);
      if (c == EOF) {
        std::fclose(fp);
        return false;
      }
      if (c == '/' && path) {
        const int next = std::fgetc(fp);
        if (next != EOF) std::ungetc(next, fp);
        if (next != '/') {
          value.Add(c);
          continue;
        }
      }
      if (c == ' ' || c == '\t' || c == '/' || c == '\n' || c == 0) {
        end = c;
        break;
      }
      if (c == '\r') continue;
      value.Add(c);
    }
    if (SetKey(ini, keys, key.Str(), value, stageTooLong) && value.Length() == 0 && (end == ' ' || end == '\t') &&
        blankValues)
      blankValues->push_back(key.Str());
  }
  std::fclose(fp);
  return true;
}

bool SetFreeStage(SysIni& ini, const char* cmdLine) {
  if (!cmdLine || !*cmdLine) return true;
  const size_t length = std::strlen(cmdLine);
  if (length >= sizeof ini.FreeStage) {
    ini.FreeStage[0] = '\0';
    return false;
  }
  std::memcpy(ini.FreeStage, cmdLine, length + 1);
  return true;
}

void SetStartupDialog(StartupDialogFn dialog) { g_pfnStartupDialog.store(dialog); }

int RunStartupDialog(cBootData& boot) {
  StartupDialogFn dialog = g_pfnStartupDialog.load();
  return dialog ? dialog(boot) : StandInStartupDialog(boot);
}

bool ChooseBackEnd(SysIni& ini) {
  if (ini.Direct3D < 2) {
    if (ini.Direct3D != 0) ini.Direct3D = 1;
    return true;
  }
  // A missing or damaged file leaves the defaults: Direct3D, and ask.
  g_BootData = cBootData();
  LoadBootData(g_BootData);
  if (g_BootData.m_bNoAsk == 0 && RunStartupDialog(g_BootData) == 0) return false;
  ini.Direct3D = g_BootData.m_nChoice == 1 ? 1 : 0;
  return true;
}

bool LoadStartupSettings(std::span<const IniKey> keys, std::string* stageTooLong) {
  ApplySystemIni(g_SysIni, keys);
  std::vector<std::string> blankValues;
  if (!LoadSystemIni("System.ini", g_SysIni, keys, &blankValues, stageTooLong)) {
    LogPrintfMsg("System.ini の読み込みに失敗しました！");
    ApplySystemIni(g_SysIni, keys);
    // The defaults are taken: the file's stage is no longer asked for.
    if (stageTooLong) stageTooLong->clear();
  } else if (!blankValues.empty()) {
    // Read as the file is read ("Key = 1" gives the key no value), and said,
    // so that the author sees why the settings are not those written.
    std::string names;
    std::vector<std::string> said;
    for (const std::string& name : blankValues) {
      if (std::find(said.begin(), said.end(), name) != said.end()) continue;
      said.push_back(name);
      names += (names.empty() ? "" : "、") + name;
    }
    LogPrintfMsg("System.ini の %s の値が空です！\n「=」の後の空白で値が終わるため、値のない設定として読みました。\n"
                 "「キー=値」のように、空白を入れずに書いて下さい。",
                 names.c_str());
  }
  return ChooseBackEnd(g_SysIni);
}

const char* const kScreenModeWindowDepthMessage =
    "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！";
const char* const kScreenModeMessage = "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！";

ScreenMode ChooseScreenMode(const ScreenModeQuery& q) {
  ScreenMode m{};
  const bool d3d = q.direct3D != 0;
  m.vsync = q.vsync;
  if (d3d) {
    m.windowed = q.windowMode != 0;
    if (m.vsync >= 2) m.vsync = 1;
  } else if (q.windowMode != 0) {
    m.windowed = 1;
    m.vsync = 0;
  } else {
    // Full-screen DirectDraw: from version 6.0 on, the system composes the
    // desktop and waiting for the vertical blank only slows the frame.
    m.windowed = 0;
    if (m.vsync >= 2) m.vsync = q.vistaOrLater ? 0 : 1;
  }

  m.bpp = q.bpp;
  if (m.bpp == 0) {
    if (m.windowed)
      m.bpp = q.desktopBpp;
    else if (d3d)
      m.bpp = q.defaults.depthD3D == 1 ? 16 : 32;
    else if (q.defaults.depthDD == 1)
      m.bpp = 16;
    else if (q.defaults.depthDD == 2)
      m.bpp = q.defaults.explicitColorKey ? 32 : 8;
    else
      m.bpp = 32;
  }

  // 8 bits only for DirectDraw in full screen, and not when the project keys
  // its own transparent colour; a window must take the desktop's depth.
  const bool eightAllowed = !d3d && !m.windowed && !q.defaults.explicitColorKey;
  const bool allowed = m.bpp == 16 || m.bpp == 32 || (m.bpp == 8 && eightAllowed);
  if (!allowed)
    m.refusal = kScreenModeMessage;
  else if (m.windowed && m.bpp != q.desktopBpp)
    m.refusal = kScreenModeWindowDepthMessage;
  m.resizable = !m.refusal && d3d && m.windowed && q.windowMode == 2;
  return m;
}

bool SetScreenMode(HWND hwnd, const ScreenDefaults& defaults, int32_t* windowed) {
  ScreenModeQuery q{g_SysIni.Direct3D, g_SysIni.WindowMode, g_SysIni.Bpp,          g_SysIni.VSync,
                    os::GetDesktopBpp(), IsWindowsVersionAtLeast(6, 0), defaults};
  ScreenMode m = ChooseScreenMode(q);
  g_SysIni.VSync = m.vsync;
  g_SysIni.Bpp = m.bpp;
  if (m.refusal) {
    ErrBoxF("%s", m.refusal);
    return false;
  }
  if (m.bpp == 8) g_SysIni.DD_VideoStretch = 0;
  g_bDDVideoStretch.store(g_SysIni.DD_VideoStretch);
  // Every window has a maximise box: under Direct3D the desktop may maximise
  // a window that is not resized by its frame; under DirectDraw the window
  // keeps its 640 x 480.
  if (m.resizable) os::SetWindowResizable(hwnd, true);
  else if (q.direct3D != 0 && m.windowed) os::SetWindowMaximizable(hwnd);
  if (windowed) *windowed = m.windowed;
  return true;
}
