// The player's technical settings: "System.ini" beside the program, read once
// at start-up into g_SysIni; the drawing back-end (asked in the start-up
// dialog, whose answer is kept in "user_data\Boot.dat"); and the screen mode
// derived from the settings, with the combinations the display cannot show
// refused.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

class cBootData;

// The settings block. Start-up writes back into Direct3D, Bpp and VSync the
// values it used.
struct SysIni {
  int32_t Direct3D;         // 1 Direct3D, 0 DirectDraw, 2 or more: ask
  int32_t WindowMode;       // 0 full screen; non-zero a window; 2 with Direct3D: resizable
  int32_t Bpp;              // colour depth; 0: chosen at start-up
  int32_t VSync;            // 0 off, 1 on, 2 or more: chosen at start-up
  int32_t D3D_FontCache;    // glyph-cache mode of fonts whose mode is 2, Direct3D
  int32_t DD_FontCache;     // the same under DirectDraw
  int32_t DD_VideoStretch;  // 0 at 8 bits per pixel
  int32_t ShowFps;          // 0 none, 2 first font, others second font
  int32_t English;          // English captions in the dialogs
  char FreeStage[kMaxPathBytes];  // a stage file to start directly (a path as long as the system takes)
};
extern SysIni g_SysIni;

// One key of the file: its name and the defaults of its field. The keys come
// in a fixed order, which gives each its field: Direct3D, WindowMode, Bpp,
// VSync, D3D_FontCache, DD_FontCache, DD_VideoStretch, ShowFps, FreeStage,
// English.
struct IniKey {
  std::string key;
  int32_t nDefault = 0;
  std::string strDefault;
};
// The keys with the defaults a project has when it sets none.
const std::vector<IniKey>& DefaultIniKeys();

// The same view over any list of key records with m_strKey, m_nDefault and
// m_strDefault, such as the project's own.
template <class Records>
std::vector<IniKey> IniKeysOf(const Records& records) {
  std::vector<IniKey> keys;
  for (const auto& r : records) keys.push_back(IniKey{r.m_strKey, r.m_nDefault, r.m_strDefault});
  return keys;
}

// The defaults: Direct3D .. ShowFps from the integer defaults of keys 0 .. 7,
// FreeStage from key 8's text default, English 0. A key the list lacks gives
// the default of DefaultIniKeys().
void ApplySystemIni(SysIni& ini, std::span<const IniKey> keys);
// Reads "key=value" lines into the block. True when the file ended properly:
// a line "Exit" ended by a line feed, a NUL byte, or 10000 lines read. False
// when the file cannot be opened or ends first (what was read stays).
// A value ends at the first blank, tab or '/' (the stage's, a path, at the
// first blank, tab or "//"), so a line written "Key = 1" gives its key
// the empty value (0, or no stage) and its "1" is read as a note: the keys
// that took an empty value ended by a blank or tab are added to
// `blankValues`, for start-up to tell the game's author. A stage name of
// 2 .. 4095 bytes (a path as long as the system takes) is taken; a longer
// one, which no path can be, empties FreeStage and its first 4095 bytes are
// put in `stageTooLong` (emptied when a later FreeStage line is taken), for
// start-up to tell as it tells such a name on the command line.
bool LoadSystemIni(const char* fileName, SysIni& ini, std::span<const IniKey> keys,
                   std::vector<std::string>* blankValues = nullptr, std::string* stageTooLong = nullptr);
// Replaces FreeStage with a stage named on the command line. False, with
// FreeStage empty, for a name longer than the field holds (no path the
// system takes is): a name cut short would be another file's. An empty or
// null line changes nothing.
bool SetFreeStage(SysIni& ini, const char* cmdLine);

// The start-up dialog: answers 1 for "start" (having saved Boot.dat) and 0 for
// "cancel". Until the dialog exists, the stand-in answers as a player who
// accepted the settings shown: Boot.dat saved as it is, and 1.
using StartupDialogFn = int (*)(cBootData& boot);
void SetStartupDialog(StartupDialogFn dialog);  // null: the stand-in again
int RunStartupDialog(cBootData& boot);

// The back-end choice, when Direct3D is 2 or more: Boot.dat is read (missing or
// damaged: Direct3D, ask), the dialog asked unless Boot.dat says not to, and
// Direct3D becomes 1 for the Direct3D choice, else 0. False when the player
// cancelled. A negative Direct3D is taken as 1, as the drawing layer reads it.
bool ChooseBackEnd(SysIni& ini);

// Start-up's settings step: the defaults, System.ini (a failed read shows its
// message and leaves the defaults), then the back-end choice. False when the
// player cancelled in the start-up dialog. `stageTooLong` receives a
// FreeStage of System.ini too long to be a path, as LoadSystemIni gives it.
bool LoadStartupSettings(std::span<const IniKey> keys, std::string* stageTooLong = nullptr);

// What the project data says of the screen: the full-screen depth choices
// (Direct3D: 0 32 bits, 1 16 bits; DirectDraw: 0 32, 1 16, 2 8) and whether
// it sets the transparent colour itself (then never 8 bits).
struct ScreenDefaults {
  int32_t depthD3D = 0;
  int32_t depthDD = 2;
  int32_t explicitColorKey = 0;
};

// The screen mode of a set of settings on a given desktop.
struct ScreenModeQuery {
  int32_t direct3D;    // the back-end: non-zero Direct3D
  int32_t windowMode;  // the WindowMode setting
  int32_t bpp;         // the Bpp setting
  int32_t vsync;       // the VSync setting
  int32_t desktopBpp;  // the desktop's colour depth
  bool vistaOrLater;   // the system's version is 6.0 or later
  ScreenDefaults defaults;
};
struct ScreenMode {
  int32_t windowed;       // W: 1 in a window
  int32_t bpp;            // the depth used
  int32_t vsync;          // 0 or 1 (or the setting as given when it was below 2)
  bool resizable;         // a window the player can resize
  const char* refusal;    // null when accepted, else the message shown
};
extern const char* const kScreenModeWindowDepthMessage;  // a window on a desktop of another depth
extern const char* const kScreenModeMessage;             // any other refused mode
ScreenMode ChooseScreenMode(const ScreenModeQuery& query);

// Start-up's screen-mode step over g_SysIni and the desktop of `hwnd`: on a
// refusal the message is shown and the answer is false; otherwise Bpp and VSync
// are written back, DD_VideoStretch is 0 at 8 bits and goes to the drawing of
// the game objects (g_bDDVideoStretch), a resizable window is made so, and
// *windowed receives W for the drawing layer.
bool SetScreenMode(HWND hwnd, const ScreenDefaults& defaults, int32_t* windowed);
