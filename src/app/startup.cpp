// Start-up brings the subsystems up in a fixed order: the project data before
// the settings, the settings before the drawing back-end, the back-end before
// the palette, surfaces and fonts, then input, options, music, sound, the
// world map and the common palette, and last the direct start of a stage.
// Shut-down releases in its own fixed order.
#include "app/startup.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/checked_at.h"
#include "common/draw_state.h"
#include "common/frame_timing.h"
#include "common/log.h"
#include "app/dialog.h"
#include "app/file_select_dlg.h"
#include "app/main_window.h"
#include "app/rank_name_dlg.h"
#include "app/startup_dlg.h"
#include "common/save_data.h"
#include "common/state_digest.h"
#include "play/game_start.h"
#include "play/hbt_palette.h"
#include "play/menu_scene.h"
#include "play/play_settings.h"
#include "play/play_scene.h"
#include "play/replay.h"
#include "play/stage_images.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "app/system_ini.h"
#include "common/thread.h"
#include "common/util.h"
#include "app/window_data.h"
#include "media/bgm.h"
#include "media/blit.h"
#include "media/device_restore.h"
#include "media/draw_core.h"
#include "media/draw_d3d.h"
#include "media/font.h"
#include "media/input.h"
#include "media/mesbox.h"
#include "media/sound.h"
#include "media/surface.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/window.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/database_view.h"
#include "project/globals.h"
#include "project/options.h"
#include "project/paths.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "runtime/effect_run.h"
#include "stage/cmd_param_table.h"
#include "stage/palette_common.h"
#include "stage/stage_record.h"

int32_t g_bNoFlip = 0;

namespace {

// The frame step. Without a drawing layer the frames are paced here as the
// DirectDraw back-end paces them.
bool RunGameFrame() {
  if (DrawBackEnd() == kBackEndNone)
    while (!IsFrameDue(g_SceneMgr.m_nFps)) os::Sleep(1);
  return g_SceneMgr.GameFrame();
}

// The stage's own frame rate is above 60: the frame is not held for the
// vertical blank.
bool FastStage() {
  const cGameSceneBase* game = g_pGameScene.load();
  return game && g_SceneMgr.m_nFps > 60;
}

void PresentDirectDraw() {
  if (!PrimarySD.lpDDData || !PrimarySD.lpDDData->lpSurface || !BackBuffer.lpDDData) return;
  os::DirectDrawSurface* primary = PrimarySD.lpDDData->lpSurface;
  if (g_DDWindowMode.load() != 0) {
    if (!FastStage() && lpDD) lpDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    RECT rc = ClientScreenRect();
    primary->Blt(&rc, BackBuffer.lpDDData->lpSurface, nullptr, DDBLT_WAIT, nullptr);
  } else if (g_bNoFlip == 0 && !FastStage()) {
    primary->Flip(nullptr, DDFLIP_WAIT);
  } else {
    DDBltFast(&PrimarySD, 0, 0, 640, 480, &BackBuffer, 0, 0, 0);
  }
}

void PresentFrameNow() {
  switch (DrawBackEnd()) {
    case kBackEndDirect3D:
      // A lost device in a window is restored by the window thread at once;
      // in full screen it comes back with the next activation.
      if (DDFlip(g_SceneMgr.m_nFps, 0, 0) == 0 && g_DDWindowMode.load() != 0)
        os::SendMessage(g_hWnd.load(), WM_USER + 100, 0, 0);
      break;
    case kBackEndDirectDraw:
      PresentDirectDraw();
      break;
    case kBackEndNone:
      break;
  }
}

// WM_PAINT under DirectDraw: the window shows the back buffer as it was
// last presented again. The back buffer itself is not read here: the game
// thread may be drawing into it at this moment.
void RepaintLastFrame() {
  if (PrimarySD.lpDDData && PrimarySD.lpDDData->lpSurface) os::DisplayInvalidate();
}

// WM_QUERYNEWPALETTE and WM_PALETTECHANGED under DirectDraw: the primary
// surface takes its 8-bit palette again.
void SetPrimaryPaletteNow() {
  if (PrimarySD.lpDDData && PrimarySD.lpDDData->lpSurface && lpDDPal) PrimarySD.lpDDData->lpSurface->SetPalette(lpDDPal);
}

void PlaySoundNow(WPARAM index) {
  // With the digest switch the trace also says which sounds were asked for.
  if (StateDigestOn()) TracePrintf("Sound %d", int(index));
  if (g_SoundObjs.empty()) return;
  DS_Play(CheckedAt(g_SoundObjs, int32_t(index)), 0);
}

// The music switch of the options: music off releases the music manager,
// music on sets it up again when it is not.
void ApplyBgmOptionNow() {
  if (g_Bgm.m_bInit != 0 && g_OptionData.m_bBgm == 0) {
    g_Bgm.Release();
  } else if (g_Bgm.m_bInit == 0 && g_OptionData.m_bBgm != 0) {
    g_Bgm.Release();
    g_Bgm.Init(1, g_SysBgmOgg, g_SysBgmMid, kSysBgmCount);
  }
}

}  // namespace

void MusicControlNow(WPARAM slot, LPARAM number) {
  if (slot < WPARAM(kSceneBgmCount)) {
    const int32_t k = int32_t(slot);
    const int32_t n = CheckedAt(g_SystemData.m_vSceneBgm, k);
    const bool loop = CheckedAt(g_SystemData.m_vSceneBgmKeep, k) != 0;
    if (StateDigestOn()) TracePrintf("Music %d %d %d", int(k), int(n), loop ? 1 : 0);
    if (n == 0) {
      g_Bgm.Stop();
      return;
    }
    const cBgmData& bgm = CheckedAt(g_Database.m_vBgm, n);
    g_Bgm.SetFile(k, bgm.m_strFile.c_str(), bgm.m_nVolume);
    g_Bgm.Play(0, k, loop, 0, true);
    return;
  }
  // A stage's music. The number becomes the game state's music playing (so
  // that a retry of the stage knows its tune is already on, and the
  // carry-over and the saves keep it); it loops by the play option that the
  // game thread stored in the game state before it sent the request. The game
  // thread waits for this message, so it reads both only after.
  const int32_t n = int32_t(number);
  g_StoryData.m_nBgm = n;
  const bool loop = g_StoryData.m_nBgmOption != 0;
  if (StateDigestOn()) TracePrintf("Music 4 %d %d", int(n), loop ? 1 : 0);
  const cBgmData& bgm = CheckedAt(g_Database.m_vBgm, n);
  g_Bgm.SetFile(4, bgm.m_strFile.c_str(), bgm.m_nVolume);
  if (n == 0)
    g_Bgm.Stop();
  else
    g_Bgm.Play(0, 4, loop, 0, true);
}

namespace {

// Set when the player chose Cancel in the start-up dialog: start-up ended
// by choice, not by a failure.
bool g_bStartupCancelled = false;
// Set when the program was asked to end (SIGINT, SIGTERM, SIGHUP) while start-up
// ran: a question or the dialog was closed by it, not answered, or a step
// stopped (its reads stop at the end) or ended; start-up ends there.
bool g_bStartupClosed = false;

bool EndedByClose() {
  g_bStartupClosed = true;
  return false;
}

// Set when a step of start-up failed: its line is the log's last.
bool g_bStartupFailed = false;
// The count of failures told when start-up last looked for the end.
uint64_t g_nToldAtLook = 0;

// Start-up looks for the end between its steps: a close asked for meanwhile
// stops it there, before the window is shown or the next files are read.
bool Closing() {
  g_nToldAtLook = FailuresTold();
  return os::Ending();
}

// A step of start-up that failed: its number and name go to the log and the
// trace, so that no start-up ends without a word. A step that failed because
// the program ends (its reads stop) is the close, not a failure; a step whose
// failure was told in its box since start-up last looked is a failure, even
// when a close signal ended the box's wait.
bool StepFailed(int32_t step, const char* what) {
  if (os::Ending() && FailuresTold() == g_nToldAtLook) return EndedByClose();
  g_bStartupFailed = true;
  LogPrintfTrace("InitApp %d : %s失敗", int(step), what);
  return false;
}

// Loads a record file; on failure shows "<path> <message>", logs the step
// and answers false.
bool LoadOrReport(bool loaded, int32_t step, const char* path, const char* message) {
  if (loaded) return true;
  if (Closing()) return EndedByClose();
  LogPrintfMsg(message, LogName(path).c_str());
  return StepFailed(step, LogName(path).c_str());
}

// The messages of the steps whose own failure is only a trace line.
const char kDrawInitFailedText[] =
    "画面の初期化に失敗しました！\n\n"
    "The screen could not be opened for drawing.";
const char kTransparentFailedText[] =
    "「%s」から透過色を読み込めませんでした！\n\n"
    "The transparent colour could not be read from %s.";
const char kSoundFailedText[] =
    "サウンドの初期化に失敗しました！\n"
    "音声の出力先が見つかりません。\n\n"
    "No sound output could be opened. Without a sound device, start the player with "
    "SDL_AUDIODRIVER=dummy to play without sound.";

const char kFolderLeadsOutText[] =
    "「%s」フォルダに書き込めません！\n%s\n\n"
    "このフォルダはゲームフォルダの外（%s）を指しています。\n"
    "ゲームフォルダの外には書き込みません。リンクを普通のフォルダに置き換えてから起動して下さい。\n\n"
    "The folder %s leads out of the game folder (to %s), and the player writes only inside the game folder: "
    "put a folder of its own in its place and start the game again.";
const char kUserFolderUnwritableText[] =
    "ゲームフォルダに書き込めません！\n%s\n\n"
    "「%s」フォルダにファイルを作成できませんでした（%s）。\n"
    "書き込みのできるフォルダにゲームフォルダをコピーして、そこから起動して下さい。\n\n"
    "The game folder cannot be written: copy it to a folder you may write in and start the game there.";

// The folders the player writes in, before anything is written there: one
// that leads out of the game folder, in any spelling a lookup may take, is
// never written through, and start-up ends on it with a box naming it and
// where it leads.
bool PlayerFoldersStayInside() {
  std::string folder, shown, where;
  if (!FindFolderLeadingOut(folder, shown, where)) return true;
  if (where.empty()) where = "?";
  const std::string name = LogName(folder), to = LogName(where);
  LogPrintfMsg(kFolderLeadsOutText, name.c_str(), LogName(shown).c_str(), to.c_str(), name.c_str(), to.c_str());
  return false;
}

// The player's own folders must be ones it can write in, or every save
// fails later: that is told at start, in the box of a game folder that
// cannot be written. The game may still be played; each save that fails is
// told again as it fails.
void TellUnwritableUserFolder() {
  std::string folder, why;
  if (!FindUnwritableUserFolder(folder, why)) return;
  LogPrintfMsg(kUserFolderUnwritableText, LogName(os::ShownPath(folder)).c_str(), LogName(folder).c_str(),
               why.c_str());
}

void SetUpSoundTables() {
  const int32_t count = int32_t(g_Database.m_vSound.size());
  g_SoundObjs.clear();
  g_SoundDefs.clear();
  g_SoundObjs.resize(size_t(count + 16));
  g_SoundDefs.resize(size_t(count + 16));
  for (int32_t i = 0; i < kSystemSoundCount; ++i) {
    DSSOUNDDEF& def = CheckedAt(g_SoundDefs, i);
    std::snprintf(def.szFileName, sizeof def.szFileName, "%s",
                  CheckedAt(g_SystemData.m_vSystemSounds, i).c_str());
    def.bSystem = 1;
  }
  for (int32_t k = 1; k < count; ++k) {
    DSSOUNDDEF& def = CheckedAt(g_SoundDefs, 16 + k);
    std::snprintf(def.szFileName, sizeof def.szFileName, "%s", CheckedAt(g_Database.m_vSound, k).m_strFile.c_str());
  }
  for (DSSOUNDDEF& def : g_SoundDefs) {
    def.nBuffers = 1;
    def.nVolume = 0;
  }
}

// The palette and the transparent colour: under Direct3D, or when the
// DirectDraw back-end made its 8-bit palette object (it makes one at every
// depth, so the palette numbers have colours there too).
bool SetUpPalette() {
  if (!lpDTCon && !lpDDPal) return true;
  const char* file = g_BmpTable[0].szFile;
  if (!DDLoadPaletteFromFile(g_Palette, file)) {
    TraceWrite("DDLoadPaletteFromFile失敗");
    LogPrintfMsg(kPaletteFailedText, LogName(file).c_str(), LogName(file).c_str());
    return false;
  }
  std::memcpy(g_WorkPalette, g_Palette, sizeof g_WorkPalette);
  const bool explicitKey = g_SystemData.m_nColorMode != 0;
  if (!explicitKey || g_DDBpp == 16) {
    if (!SetTrans(file)) {
      TraceWrite("DDSetTransmit失敗");
      LogPrintfMsg(kTransparentFailedText, LogName(file).c_str(), LogName(file).c_str());
      return false;
    }
  }
  if (!explicitKey) return true;
  const RGBTRIPLE key{g_SystemData.m_byTransB, g_SystemData.m_byTransG, g_SystemData.m_byTransR};
  if (g_DDBpp == 16) {
    if (lpDTCon) lpDTCon->rgbConfigured = key;
    else if (lpDDCon) lpDDCon->rgbConfigured = key;
  } else {
    DDSetTransmit(g_SystemData.m_byTransR, g_SystemData.m_byTransG, g_SystemData.m_byTransB);
  }
  return true;
}

void SetNoFlip() {
  if (lpDTCon) {
    g_bNoFlip = 0;
  } else if (g_DDWindowMode.load() != 0) {
    g_bNoFlip = 1;
  } else {
    DWORD hz = 0;
    if (!lpDD || lpDD->GetMonitorFrequency(&hz) != 0) hz = 0;
    g_bNoFlip = (g_SysIni.VSync == 0 || int32_t(hz) < g_SceneMgr.m_nFps) ? 1 : 0;
  }
}

bool SetUpFonts() {
  const char* face = g_FontNames[(g_SystemData.m_nFontIndex >= 0 && g_SystemData.m_nFontIndex < kFontNameCount)
                                     ? g_SystemData.m_nFontIndex
                                     : kDefaultFontIndex];
  for (FontTableEntry& entry : g_FontTable) {
    std::snprintf(entry.szFaceName, sizeof entry.szFaceName, "%s", face);
    if (entry.nGlyphCache == 2) entry.nGlyphCache = lpDTCon ? g_SysIni.D3D_FontCache : g_SysIni.DD_FontCache;
  }
  if (!FontInitTable(g_Font, g_FontTable, kFontCount)) return false;
  g_Font[1].m_bIcon = g_SystemData.m_bFontStyle;
  g_Font[1].m_bCentre = g_SystemData.m_nFontParam;
  return InitDigitSurfaces(g_DigitSurfs, g_DigitDescs, kFontCount, g_Font, g_FontTable) != 0;
}

// The window placement kept from the last run in a window.
void PlaceWindow(HWND hwnd, int* show) {
  if (g_SysIni.WindowMode == 0 || !LoadWindowData(g_WindowData)) return;
  RECT outer{0, 0, 640, 480}, client{0, 0, 640, 480};
  os::GetWindowRect(hwnd, &outer);
  os::GetClientRect(hwnd, &client);
  int32_t w = client.right, h = client.bottom;
  const bool sized = lpDTCon && g_SysIni.WindowMode == 2 && g_WindowData.width > 0 && g_WindowData.height > 0;
  if (sized) w = g_WindowData.width, h = g_WindowData.height;
  // The whole window where it can be seen, its frame too, on this screen.
  g_WindowData.KeepOnScreen(w + (outer.right - outer.left) - client.right, h + (outer.bottom - outer.top) - client.bottom);
  os::SetWindowPosition(hwnd, g_WindowData.x, g_WindowData.y);
  os::KeepInSightWhenFramed(hwnd);
  if (lpDTCon && g_SysIni.WindowMode == 2) os::SetClientSize(hwnd, g_WindowData.width, g_WindowData.height);
  if (g_WindowData.maximised) *show = SW_SHOWMAXIMIZED;
}

// A stage named by FreeStage or the command line that is not there: the
// player is told which and why, then the game starts at the title. A name
// far longer than a path is shown by its start, so that the box has room
// to say why.
void TellFreeStageMissing(const std::string& stage, const char* why) {
  constexpr size_t kShownBytes = 256;
  std::string shown = stage;
  if (shown.size() > kShownBytes) {
    char start[kShownBytes + 1];
    os::SjisCopyBounded(start, sizeof start, stage);
    shown = std::string(start) + "…";
  }
  LogPrintfMsg("「%s」の読み込みに失敗しました！\n%s", LogName(shown).c_str(), why);
}

const char kFreeStageNotFound[] =
    "ステージファイルが見つかりません（番号の付いたファイルもありません）。\n\n"
    "No stage file of that name was found, nor a numbered one.";
const char kFreeStageIsAFolder[] =
    "ステージファイルではなくフォルダです。\n\n"
    "That is a folder, not a stage file.";
const char kFreeStageTooLong[] =
    "パスが長すぎます。\n\n"
    "The path is longer than any path the system takes.";

// A stage named by FreeStage or the command line. False only when the stage
// was found and could not be started.
bool StartFreeStage() {
  if (g_SysIni.FreeStage[0] == '\0') return true;
  std::string stage = g_SysIni.FreeStage;
  FindLastNumberedFileStr(stage, stage, g_ExtTable[kExtStage]);
  // A stage whose way leads out of the game folder is there all the same:
  // the loader refuses it and says where it lies.
  const bool there = os::FileExists(stage) || errno == EXDEV;
  if (!there || os::DirectoryExists(stage)) {
    TellFreeStageMissing(stage, os::DirectoryExists(stage) ? kFreeStageIsAFolder : kFreeStageNotFound);
    g_SysIni.FreeStage[0] = '\0';
    return true;
  }
  if (stage.size() < sizeof g_SysIni.FreeStage) std::memcpy(g_SysIni.FreeStage, stage.c_str(), stage.size() + 1);
  // The stage is loaded here; the play scene plays it from the first frame.
  // The file read is the one found above, the newest numbered one: looked
  // for again from its own name, a stage named without the stage extension
  // ("x" for "x_001") or a plain "x.stg4" would be found no more.
  g_bFreeStage = 1;
  if (!WindowThreadWork().StartGame(stage.c_str(), 0)) return false;
  g_SceneMgr.m_nPlayMode = 2;
  g_SceneMgr.m_bRanking = 1;
  g_SceneMgr.m_nStartMode = 3;
  g_SceneMgr.m_nScene = kScenePlay;
  g_SceneMgr.m_nPrevScene = 0;
  return true;
}

}  // namespace

namespace {

// The frame step's work around the scene, done by the drawing, input and
// settings layers.
class cGameFrameSteps : public cFrameSteps {
 public:
  bool RestoreLostSurfaces() override { return ::RestoreLostSurfaces(); }
  void UpdateInput() override { ::UpdateInput(g_InputRecs); }
  void PrepareKeyRepeat() override {
    if (!g_InputRecs.empty()) UpdateKeyRepeat(g_InputRecs[0]);
  }
  int32_t ShowFps() const override { return g_SysIni.ShowFps; }
  void DrawFpsText(int32_t font, int32_t x, int32_t y, bool rect, const char* text) override {
    if (font < 0 || font >= kFontCount || g_bDDInit.load() == 0) return;
    Font& f = g_Font[font];
    if (!rect) {
      f.DrawTextF(&BackBuffer, x, y, "%s", text);
      return;
    }
    // The box's ground is the font's window picture, which the scenes load.
    // Without it the box is cleared first, else the digits of the frames
    // before would show through the new ones.
    if (!f.HasWindowPicture()) {
      int32_t w = 0, h = 0;
      f.MeasureBox(&BackBuffer, text, &w, &h);
      DDFillRect(&BackBuffer, x, y, w, h, 0);
    }
    f.DrawTextRectF(&BackBuffer, x, y, 0, 0, "%s", text);
  }
  void PresentFrame() override { PresentFrameNow(); }
  void SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
    os::SendMessage(g_hWnd.load(), message, wParam, lParam);
  }
} g_GameFrameSteps;

// The window procedure's work, done by the sound, music, drawing and dialog
// layers, the game's dialogs, the game start and the replay files.
class cGameWindowWork : public cWindowThreadWork {
 public:
  int32_t RankNameDialog() override { return ::RankNameDialog(); }
  int32_t FileSelectDialog(int32_t mode, os::ChosenFile& file) override { return ::FileSelectDialog(mode, file); }
  bool StartGame(const char* path, int32_t flag) override { return ::StartGame(path, flag) != 0; }
  bool LoadReplayFile(const os::ChosenFile& file) override {
    return ::LoadReplayFile(g_Replay1, file, g_Stage, g_StageOrg, g_StoryData) != 0;
  }
  bool SaveReplayFile(const os::ChosenFile& file, int32_t previous) override {
    if (previous) return ::SaveReplayFile(g_Replay2, file, g_Stage, g_StageOrg, g_StorySnap2) != 0;
    return ::SaveReplayFile(g_Replay1, file, g_Stage, g_StageOrg, g_StorySnap1) != 0;
  }
  bool MakeReplayFileName(std::string& name) override {
    return ::MakeReplayFileName(name, g_StageFilePath.c_str()) != 0;
  }
  void SetStageFilePath(const char* path) override { g_StageFilePath = GameFolderName(path); }
  void PlaySound(WPARAM index) override { PlaySoundNow(index); }
  void MusicControl(WPARAM slot, LPARAM number) override { MusicControlNow(slot, number); }
  void StopMusic() override { g_Bgm.Stop(); }
  void ApplyBgmOption() override { ApplyBgmOptionNow(); }
  void RequestPlayQuit() override {
    if (cGameSceneBase* scene = g_pGameScene.load()) scene->m_bQuitRequest.store(1);
  }
  void RestoreDevice() override { DDRestoreSurface(); }
  void SetDialogMode(int32_t on) override { DDSetDialogMode(on); }
  void PaintBackBuffer(const RECT&) override { RepaintLastFrame(); }
  void SetPrimaryPalette() override { SetPrimaryPaletteNow(); }
  int32_t WindowModeSetting() const override { return g_SysIni.WindowMode; }
  void UpdateMouse() override { MainWndUpdateMouse(); }
  void LayoutChanged(WPARAM wParam, LPARAM lParam) override { MainWndLayoutChanged(wParam, lParam); }
} g_GameWindowWork;

}  // namespace

void ConnectFrameSteps() {
  SetFrameSteps(&g_GameFrameSteps);
  // The restore of lost surfaces and of the device (WM_USER+100). The stage's
  // and the scenes' own surface lists register there once they exist.
  g_RestoreSources.digits = g_DigitSurfs;
  g_RestoreSources.digitFonts = g_Font;
  g_RestoreSources.digitCount = kFontCount;
  g_RestoreSources.sceneImages = &g_SceneSurfs;
}

void ConnectWindowWork() { SetWindowThreadWork(&g_GameWindowWork); }

bool StartDrawBackEnd(HWND hwnd, int32_t windowed, int nCmdShow) {
  auto initDraw = [&] {
    return DDInit(g_SysIni.Direct3D, hwnd, 640, 480, g_SysIni.Bpp, g_SysIni.VSync, windowed, 1, 60, g_SysIni.VSync,
                  g_SurfaceTable, g_BmpTable.data(), kSurfaceCount);
  };
  if (initDraw()) return true;
  if (g_SysIni.Direct3D == 0) return false;
  DDEnd();
  g_SysIni.Direct3D = 0;
  // DirectDraw holds the window at 640 x 480.
  os::SetWindowResizable(hwnd, false);
  os::ShowWindow(hwnd, windowed ? nCmdShow : SW_SHOWMAXIMIZED);
  return initDraw();
}

bool InitApp(const char* lpCmdLine, int nCmdShow) {
  HWND hwnd = g_MainWnd.m_hWnd.load();

  os::timeBeginPeriod(1);
  os::srand(os::timeGetTime());
  g_DataVersion = 833;
  g_bStripCR.store(1);
  g_bNewerFile.store(0);

  BuildCmdParamTable();

  g_bStartupCancelled = false;
  g_bStartupClosed = false;
  g_bStartupFailed = false;
  g_nToldAtLook = FailuresTold();
  if (!PlayerFoldersStayInside()) return StepFailed(3, "PlayerFoldersStayInside");
  bool diskFull = false;
  if (!CreateDefaultData(hwnd, &diskFull)) {
    if (Closing()) return EndedByClose();
    LogPrintfMsg("%s", DefaultDataFailureMessage(diskFull));
    return StepFailed(3, "CreateDefaultData");
  }
  MakeDataFolders();
  TellUnwritableUserFolder();
  GetElapsedTime(1);
  if (Closing()) return EndedByClose();

  if (!g_Database.LoadAll()) {
    if (Closing()) return EndedByClose();
    LogPrintfMsg("データベースの読み込みに失敗…");
    return StepFailed(6, "cDatabase::LoadAll");
  }
  g_Database.MakeEffectWorkCopies();
  ResizeAnimeTables(g_AnimeRun);
  ResizeEffectTables(g_EffectRun);
  BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
  BuildScrEffectTables(g_ScrEffFwd, g_ScrEffRev);

  if (!LoadOrReport(LoadSystemData(g_DataPath[kPathSystemData]), 9, g_DataPath[kPathSystemData],
                    "%s の読み込みに失敗…"))
    return false;
  if (Closing()) return EndedByClose();

  // System.ini (a failed read is shown and the defaults stay), then the
  // back-end choice; Cancel in the start-up dialog ends start-up silently.
  const std::vector<IniKey> keys = IniKeysOf(g_SystemData.m_vIniKeys);
  SetStartupDialog(&StartupDialog);
  std::string iniStageTooLong;
  if (!LoadStartupSettings(keys, &iniStageTooLong)) {
    if (Closing()) return EndedByClose();
    g_bStartupCancelled = true;
    return false;
  }
  // A stage named on the command line or by FreeStage that no path can be
  // is missing, as a stage named that is not there. A stage on the command
  // line takes FreeStage's place, and FreeStage is not asked for.
  if (!SetFreeStage(g_SysIni, lpCmdLine)) TellFreeStageMissing(lpCmdLine, kFreeStageTooLong);
  else if (!(lpCmdLine && *lpCmdLine) && !iniStageTooLong.empty())
    TellFreeStageMissing(iniStageTooLong, kFreeStageTooLong);
  g_bEnglish = g_SysIni.English;

  g_SceneMgr.m_nFps = 60;
  g_SceneMgr.m_nFadeSpeed = 10;
  for (cInputRec& rec : g_InputRecs) SetKeyRepeat(rec, 18, 6);

  int32_t windowed = 1;
  const ScreenDefaults defaults{g_SystemData.m_nDepthD3D, g_SystemData.m_nDepthDD, g_SystemData.m_nColorMode};
  if (!SetScreenMode(hwnd, defaults, &windowed)) return StepFailed(14, "SetScreenMode");
  if (Closing()) return EndedByClose();

  g_MainWnd.HookWndProc();
  SetMainWindow(hwnd);
  os::SetWindowText(hwnd, g_SystemData.m_strTitle.c_str());
  GetElapsedTime(1);

  ConnectFrameSteps();
  ConnectWindowWork();
  SetGameFrame(&RunGameFrame);

  // The picture of every frame goes to the main window.
  os::DisplayOpen(os::GetSdlWindow(hwnd));
  if (!StartDrawBackEnd(hwnd, windowed, nCmdShow)) {
    TraceWrite("DDInit失敗");
    LogPrintfMsg("%s", kDrawInitFailedText);
    return StepFailed(19, "DDInit");
  }
  if (lpDTCon) {
    lpDTCon->strTextureAdvice = kTextureAdviceText;
    InitGlobalTableLinks();
  }

  // Not shown at all when the end came while the back-end was made.
  if (Closing()) return EndedByClose();
  int show = nCmdShow;
  PlaceWindow(hwnd, &show);
  os::ShowWindow(hwnd, (lpDTCon || windowed) ? show : SW_SHOWMAXIMIZED);

  LogVideoInfo();
  TraceWrite("DDInit成功");

  if (!SetUpPalette()) return StepFailed(24, "SetUpPalette");
  TraceWrite("1");
  SetNoFlip();

  const int32_t firstSurfaces[] = {1, 2};
  if (!DDLoadSurfaceTable(g_SurfaceTable, firstSurfaces, 2)) return StepFailed(26, "DDLoadSurfaceTable");
  if (!SetUpFonts()) return StepFailed(27, "FontInitTable");
  TraceWrite("3");
  if (Closing()) return EndedByClose();

  for (cInputRec& rec : g_InputRecs) InitJoyButtonMasks(rec);
  // The player never writes the key configuration; without one the fixed keys hold.
  if (!LoadKeyConfig(g_DataPath[kPathKeyConfig], g_KeyConfig)) SetDefaultKeyConfig(g_KeyConfig);
  LoadOptionData(g_DataPath[kPathOptionData]);  // missing or unreadable: the default options
  // At 8 bits per pixel: the colour table the options chose, with its blend table.
  if (g_DDBpp == 8 && !LoadHbtPalette(g_OptionData.m_nPaletteNo)) return StepFailed(30, "LoadHbtPalette");

  if (g_OptionData.m_bBgm != 0) {
    g_Bgm.Init(1, g_SysBgmOgg, g_SysBgmMid, kSysBgmCount);
    // No memory for the music ends start-up on that failure (its box and its
    // line told); a close while the music's box waited is a close.
    if (ClosedOnFailure()) return false;
    if (Closing()) return EndedByClose();
  }

  SetUpSoundTables();
  if (!DS_Init(hwnd, 22050, 8, 1)) {
    // A close while the output was waited for ends start-up without a box.
    if (Closing()) return EndedByClose();
    TraceWrite("DS_Init失敗！");
    // An output that could not be opened while no thread can be made was
    // refused for want of room (its driver's thread), not for want of an
    // output: no memory, with its one line, as anywhere in start-up.
    if (os::SoundOpenFailedForRoom() || !RoomForAThread()) {
      MemoryErr();
      return false;
    }
    LogPrintfMsg("%s", kSoundFailedText);
    return StepFailed(33, "DS_Init");
  }
  TracePrintf("DSCreate");
  DS_LoadSounds(g_SoundObjs, g_SoundDefs, SoundVolumeForOption(g_OptionData.m_nSeVolume));
  if (Closing()) return EndedByClose();

  RegisterMenuScenes();

  if (!LoadOrReport(LoadWorldMapData(g_DataPath[kPathWorldMap]), 34, g_DataPath[kPathWorldMap],
                    "%s のロードに失敗！"))
    return false;
  if (!LoadOrReport(LoadCommonPalette(g_DataPath[kPathCommonPalette]), 34, g_DataPath[kPathCommonPalette],
                    "%s のロードに失敗！"))
    return false;
  TraceWrite("4");
  if (Closing()) return EndedByClose();

  // The first scene is made by the frame step from the scene factories.
  RegisterPlayScene();
  if (!StartFreeStage()) return StepFailed(36, "StartGame");
  if (Closing()) return EndedByClose();
  return true;
}

bool InitAppCancelled() { return g_bStartupCancelled; }

bool InitAppClosed() { return g_bStartupClosed; }

void ExitApp() {
  if (g_bDDInit.load() != 0) {
    // After a failure its line stays the log's last: the counts go to the
    // trace alone.
    const bool failed = g_bStartupFailed || ClosedOnFailure();
    for (int i = 0; i < 2; ++i) {
      const FastFont* cache = g_Font[i].m_lpFastFont_FullAdd;
      if (!cache) continue;
      const int size = i == 0 ? 10 : 16;
      if (failed)
        TracePrintf("Font%d : %d", size, int(cache->m_nCount));
      else
        LogPrintf("Font%d : %d", size, int(cache->m_nCount));
    }
  }
  os::timeEndPeriod(1);
  DS_End();
  g_Bgm.Release();
  g_SceneMgr.DeleteScenes();
  // The stage's own images and the view surfaces, kept from stage to stage.
  ReleaseStageImages();
  ReleaseViewSurfaces();
  for (Font& font : g_Font) font.Release();
  for (DDSURFACEDATA& sd : g_DigitSurfs) DDReleaseSurface(&sd);
  if (g_bDDInit.load() != 0) {
    TracePrintf("Frames shown : %llu", (unsigned long long)os::DisplaySubmittedFrames());
    TracePrintf("Frames not shown : %llu", (unsigned long long)os::DisplayUnseenFrames());
  }
  DDEnd();
  os::DisplayClose();
  RemoveHooks();
}
