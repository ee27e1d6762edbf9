#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "app/system_ini.h"
#include "common/draw_state.h"
#include "common/numeric.h"
#include "media/blit.h"
#include "media/d3d_fixture.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/effect_obj.h"
#include "runtime/game_obj.h"
#include "runtime/shot_fixture.h"
#include "runtime/shot_obj.h"

namespace {

const std::string kWindowDepth =
    "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！";
const std::string kOther = "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！";

enum Refusal { kNone, kByWindowDepth, kByOther };

struct ModeCase {
  const char* what;
  int32_t d3d, windowMode, bpp, vsync, desktop;
  bool vista;
  int32_t depthD3D, depthDD, colorKey;
  // expected
  int32_t windowed, wantBpp, wantVSync;
  bool resizable;
  Refusal refusal;
};

std::string RefusalText(const char* r) { return r ? r : ""; }
std::string WantText(Refusal r) { return r == kByWindowDepth ? kWindowDepth : r == kByOther ? kOther : ""; }

TEST(app_ScreenMode, ChoiceAndCheckOverSettingsAndDesktops) {
  // clang-format off
  const std::vector<ModeCase> cases = {
    // what                                        d3d wm bpp vs desk vista dD3D dDD key   W  bpp vs  rsz  refusal
    {"D3D full screen, depth choice 0",             1, 0,  0, 2, 32, true,  0,   2,  0,    0, 32, 1, false, kNone},
    {"D3D full screen, depth choice 1",             1, 0,  0, 2, 32, true,  1,   2,  0,    0, 16, 1, false, kNone},
    {"D3D full screen, another depth choice",       1, 0,  0, 2, 32, true,  2,   2,  0,    0, 32, 1, false, kNone},
    {"D3D full screen keeps sync off",              1, 0, 16, 0, 32, true,  0,   2,  0,    0, 16, 0, false, kNone},
    {"D3D full screen ignores the desktop",         1, 0, 32, 2,  8, true,  0,   2,  0,    0, 32, 1, false, kNone},
    {"D3D never 8 bits",                            1, 0,  8, 2, 32, true,  0,   2,  0,    0,  8, 1, false, kByOther},
    {"D3D never 24 bits",                           1, 0, 24, 2, 32, true,  0,   2,  0,    0, 24, 1, false, kByOther},
    {"D3D window takes the desktop's depth",        1, 1,  0, 2, 32, true,  1,   2,  0,    1, 32, 1, false, kNone},
    {"D3D window on a 16-bit desktop",              1, 1,  0, 2, 16, true,  0,   2,  0,    1, 16, 1, false, kNone},
    {"D3D resizable window",                        1, 2,  0, 2, 32, true,  0,   2,  0,    1, 32, 1, true,  kNone},
    {"D3D window of 16 bits on a 32-bit desktop",   1, 2, 16, 2, 32, true,  0,   2,  0,    1, 16, 1, false, kByWindowDepth},
    {"D3D window of 32 bits on a 16-bit desktop",   1, 1, 32, 1, 16, true,  0,   2,  0,    1, 32, 1, false, kByWindowDepth},
    {"D3D window on an 8-bit desktop",              1, 1,  0, 2,  8, true,  0,   2,  0,    1,  8, 1, false, kByOther},
    {"D3D window of 8 bits on an 8-bit desktop",    1, 1,  8, 2,  8, true,  0,   2,  0,    1,  8, 1, false, kByOther},
    {"D3D window on a 24-bit desktop",              1, 3,  0, 5, 24, true,  0,   2,  0,    1, 24, 1, false, kByOther},
    {"DD full screen, choice 2: 8 bits",            0, 0,  0, 2, 32, true,  0,   2,  0,    0,  8, 0, false, kNone},
    {"DD full screen before 6.0 syncs",             0, 0,  0, 2, 32, false, 0,   2,  0,    0,  8, 1, false, kNone},
    {"DD full screen keeps sync as set",            0, 0,  0, 1, 32, true,  0,   2,  0,    0,  8, 1, false, kNone},
    {"DD full screen keeps sync off",               0, 0,  0, 0, 32, false, 0,   2,  0,    0,  8, 0, false, kNone},
    {"DD choice 2 with its own colour key: 32",     0, 0,  0, 2, 32, true,  0,   2,  1,    0, 32, 0, false, kNone},
    {"DD full screen, depth choice 1",              0, 0,  0, 2, 32, true,  1,   1,  0,    0, 16, 0, false, kNone},
    {"DD full screen, depth choice 0",              0, 0,  0, 2, 32, true,  1,   0,  0,    0, 32, 0, false, kNone},
    {"DD full screen, another depth choice",        0, 0,  0, 2, 32, true,  0,   3,  0,    0, 32, 0, false, kNone},
    {"DD full screen ignores the desktop",          0, 0, 32, 2, 16, true,  0,   2,  0,    0, 32, 0, false, kNone},
    {"DD 8 bits set with its own colour key",       0, 0,  8, 2, 32, true,  0,   2,  1,    0,  8, 0, false, kByOther},
    {"DD 16 bits with its own colour key",          0, 0, 16, 2, 32, true,  0,   2,  1,    0, 16, 0, false, kNone},
    {"DD 15 bits",                                  0, 0, 15, 2, 32, true,  0,   2,  0,    0, 15, 0, false, kByOther},
    {"DD window: the desktop's depth, no sync",     0, 1,  0, 1, 32, false, 0,   2,  0,    1, 32, 0, false, kNone},
    {"DD window on a 16-bit desktop",               0, 1,  0, 2, 16, true,  0,   2,  0,    1, 16, 0, false, kNone},
    {"DD window on an 8-bit desktop",               0, 1,  0, 2,  8, true,  0,   2,  0,    1,  8, 0, false, kByOther},
    {"DD window of 8 bits on an 8-bit desktop",     0, 1,  8, 2,  8, true,  0,   2,  0,    1,  8, 0, false, kByOther},
    {"DD window of 8 bits on a 32-bit desktop",     0, 1,  8, 2, 32, true,  0,   2,  0,    1,  8, 0, false, kByOther},
    {"DD window of 16 bits on a 32-bit desktop",    0, 1, 16, 2, 32, true,  0,   2,  0,    1, 16, 0, false, kByWindowDepth},
    {"DD window of 32 bits on a 16-bit desktop",    0, 1, 32, 2, 16, true,  0,   2,  1,    1, 32, 0, false, kByWindowDepth},
    {"DD window mode 2 is not resizable",           0, 2,  0, 2, 32, true,  0,   2,  0,    1, 32, 0, false, kNone},
  };
  // clang-format on
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModeQuery q{c.d3d, c.windowMode, c.bpp, c.vsync, c.desktop, c.vista, {c.depthD3D, c.depthDD, c.colorKey}};
    ScreenMode m = ChooseScreenMode(q);
    EXPECT_EQ(m.windowed, c.windowed);
    EXPECT_EQ(m.bpp, c.wantBpp);
    EXPECT_EQ(m.vsync, c.wantVSync);
    EXPECT_EQ(m.resizable, c.resizable);
    EXPECT_EQ(RefusalText(m.refusal), WantText(c.refusal));
  }
}

// The desktop's depth, the system's version and the message boxes, put back.
struct DisplayEnv {
  SysIni saved = g_SysIni;
  int savedStretch = g_bDDVideoStretch.load();
  DisplayEnv() {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    os::TakeMessageBoxRecords();
  }
  ~DisplayEnv() {
    os::SetTestDesktopBpp(0);
    os::SetTestVersion(nullptr);
    os::SetMessageBoxResponder(nullptr);
    os::TakeMessageBoxRecords();
    g_SysIni = saved;
    g_bDDVideoStretch.store(savedStretch);
  }
};

struct StartCase {
  const char* what;
  int desktop;  // 0: the desktop as it is (32 bits headless)
  DWORD major, minor;  // 0: the system as it is (6.0 or later)
  int32_t d3d, windowMode, bpp, vsync;
  ScreenDefaults defaults;
  // expected
  bool ok;
  int32_t windowed, wantBpp, wantVSync, wantStretch;
  Refusal refusal;
};

TEST(app_ScreenMode, StartUpStepOnTheDisplay) {
  const std::vector<StartCase> cases = {
      {"headless desktop, D3D window", 0, 0, 0, 1, 1, 0, 2, {}, true, 1, 32, 1, 1, kNone},
      {"headless desktop, D3D resizable window", 0, 0, 0, 1, 2, 0, 2, {}, true, 1, 32, 1, 1, kNone},
      {"headless desktop, DD window of 16 bits", 0, 0, 0, 0, 1, 16, 2, {}, false, 1, 16, 0, 1, kByWindowDepth},
      {"16-bit desktop, DD window", 16, 0, 0, 0, 1, 0, 2, {}, true, 1, 16, 0, 1, kNone},
      {"16-bit desktop, D3D window of 32 bits", 16, 0, 0, 1, 1, 32, 2, {}, false, 1, 32, 1, 1, kByWindowDepth},
      {"8-bit desktop, DD window", 8, 0, 0, 0, 1, 0, 2, {}, false, 1, 8, 0, 1, kByOther},
      {"8-bit desktop, D3D window", 8, 0, 0, 1, 1, 0, 2, {}, false, 1, 8, 1, 1, kByOther},
      {"8-bit desktop, DD full screen at 8 bits: no stretch", 8, 0, 0, 0, 0, 0, 2, {0, 2, 0}, true, 0, 8, 0, 0,
       kNone},
      {"DD full screen at 8 bits on Windows XP syncs", 0, 5, 1, 0, 0, 0, 2, {0, 2, 0}, true, 0, 8, 1, 0, kNone},
      {"DD full screen at 8 bits on Vista does not", 0, 6, 0, 0, 0, 0, 2, {0, 2, 0}, true, 0, 8, 0, 0, kNone},
      {"DD full screen with its own colour key", 16, 0, 0, 0, 0, 0, 2, {0, 2, 1}, true, 0, 32, 0, 1, kNone},
      {"D3D full screen, depth choice 1", 8, 0, 0, 1, 0, 0, 2, {1, 2, 0}, true, 0, 16, 1, 1, kNone},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayEnv env;
    os::SetTestDesktopBpp(c.desktop);
    os::OSVERSIONINFO v{};
    if (c.major) {
      v.dwOSVersionInfoSize = sizeof v;
      v.dwMajorVersion = c.major;
      v.dwMinorVersion = c.minor;
      v.dwPlatformId = 2;
      os::SetTestVersion(&v);
    }
    g_SysIni.Direct3D = c.d3d;
    g_SysIni.WindowMode = c.windowMode;
    g_SysIni.Bpp = c.bpp;
    g_SysIni.VSync = c.vsync;
    g_SysIni.DD_VideoStretch = 1;
    int32_t windowed = -1;
    EXPECT_EQ(SetScreenMode(nullptr, c.defaults, &windowed), c.ok);
    EXPECT_EQ(windowed, c.ok ? c.windowed : -1);
    EXPECT_EQ(g_SysIni.Bpp, c.wantBpp);
    EXPECT_EQ(g_SysIni.VSync, c.wantVSync);
    EXPECT_EQ(g_SysIni.DD_VideoStretch, c.wantStretch);
    EXPECT_EQ(g_SysIni.WindowMode, c.windowMode);  // the setting itself is kept
    auto boxes = os::TakeMessageBoxRecords();
    if (c.refusal == kNone) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, WantText(c.refusal));
      EXPECT_EQ(boxes[0].caption, "エラー");
    }
  }
}

namespace {
LRESULT PlainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_CLOSE ? 0 : os::DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

// Every window has a maximise box. Under Direct3D the desktop may maximise
// the window; its frame resizes it only with WindowMode 2, so a size the
// desktop gives a WindowMode 1 window that is not maximised is put back.
// Under DirectDraw the window keeps 640 x 480.
TEST(app_ScreenMode, TheDesktopMayMaximiseADirect3DWindowAndResizeItOnlyInWindowMode2) {
  struct Case {
    const char* what;
    int32_t d3d, windowMode;
    bool resizable, maximisable;
  } const cases[] = {
      {"Direct3D, WindowMode 1", 1, 1, false, true},
      {"Direct3D, WindowMode 2", 1, 2, true, true},
      {"DirectDraw, WindowMode 1", 0, 1, false, false},
      {"DirectDraw, WindowMode 2", 0, 2, false, false},
  };
  os::RegisterClass(os::WNDCLASS{"Q4ScreenModeWindow", &PlainWindowProc, 0});
  auto pump = [] {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
  };
  auto clientSize = [](HWND hwnd) {
    RECT rc{};
    os::GetClientRect(hwnd, &rc);
    return std::pair{rc.right - rc.left, rc.bottom - rc.top};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayEnv env;
    HWND hwnd = os::CreateWindow("Q4ScreenModeWindow", "screen mode", 0, 100, 100, 640, 480);
    ASSERT_NE(hwnd, nullptr);
    g_SysIni.Direct3D = c.d3d;
    g_SysIni.WindowMode = c.windowMode;
    g_SysIni.Bpp = 0;
    int32_t windowed = -1;
    EXPECT_TRUE(SetScreenMode(hwnd, ScreenDefaults{}, &windowed));
    EXPECT_EQ(windowed, 1);
    EXPECT_EQ(os::IsWindowResizable(hwnd), c.resizable);
    EXPECT_EQ(os::IsWindowMaximizable(hwnd), c.maximisable);
    os::ShowWindow(hwnd, SW_SHOW);
    pump();
    // The desktop sizes the window by its frame (or a desktop that keeps
    // no size hints does).
    ASSERT_TRUE(os::SetClientSize(hwnd, 1000, 700));
    pump();
    if (c.resizable || !c.maximisable) {
      EXPECT_EQ(clientSize(hwnd), (std::pair{1000, 700}));  // resized, or a DirectDraw window shown scaled
    } else {
      EXPECT_EQ(clientSize(hwnd), (std::pair{640, 480}));  // put back
    }
    // Maximised, the window takes the size the desktop gives it.
    os::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(os::SetClientSize(hwnd, 1280, 960));
    pump();
    EXPECT_EQ(clientSize(hwnd), (std::pair{1280, 960}));
    os::DestroyWindow(hwnd);
    pump();
  }
  os::UnregisterClass("Q4ScreenModeWindow");
}

// DD_VideoStretch, read from System.ini, goes with the screen mode to the
// drawing of the game objects: under DirectDraw an enlarged shot, sword or
// effect is drawn stretched from its plain picture when the key is 1, and
// from the copy loaded for stretching when it is 0, absent, or the mode has
// 256 colours; under Direct3D the key does nothing. In a game both come from
// one bitmap and look the same; here each surface has a colour of its own,
// so that the picture tells which one was drawn.
class app_ScreenModeDrawing : public q4test::D3DDrawTest {
 protected:
  // A 16 x 16 picture of one colour on the back-end that is open.
  void Picture(DDSURFACEDATA* sd, uint32_t colour) {
    ASSERT_TRUE(DDCreateSurface(sd, 16, 16, 1, 1, 0, 0, 0));
    D3DClear(sd, Direct3D() ? 0xFF000000u | colour : colour);
  }
  // The colour of a dot of the target, whichever the back-end.
  static uint32_t Dot(DDSURFACEDATA* target, int x, int y) {
    return Direct3D() ? q4test::TexPixel(target, x, y) & 0xFFFFFFu : q4test::Pixel(target, x, y);
  }
  static bool Direct3D() { return DrawBackEnd() == kBackEndDirect3D; }
};

TEST_F(app_ScreenModeDrawing, TheIniKeyDecidesWhereEnlargedShotsSwordsAndEffectsAreStretchedFrom) {
  DisplayEnv env;
  // The colours of the plain pictures and of the copies for stretching,
  // for an object facing right. At 8 bits a colour is a palette index.
  constexpr uint32_t kPlain = 0x20, kCopy = 0x40;
  struct Case {
    const char* ini;
    int32_t bpp;       // the depth the mode takes
    bool fromPlain;    // the plain picture (else the copy for stretching)
  } const cases[] = {
      {"Direct3D=0\nWindowMode=1\nDD_VideoStretch=1\nExit\n", 32, true},
      {"Direct3D=0\nWindowMode=1\nDD_VideoStretch=0\nExit\n", 32, false},
      {"Direct3D=0\nWindowMode=1\nExit\n", 32, false},
      {"Direct3D=0\nWindowMode=0\nBpp=8\nDD_VideoStretch=1\nExit\n", 8, false},
      {"Direct3D=0\nWindowMode=0\nBpp=16\nDD_VideoStretch=1\nExit\n", 16, true},
      {"Direct3D=1\nWindowMode=1\nDD_VideoStretch=1\nExit\n", 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    q4test::WriteFile(std::filesystem::current_path() / "System.ini", c.ini);
    ASSERT_TRUE(LoadStartupSettings(DefaultIniKeys()));
    int32_t windowed = -1;
    ASSERT_TRUE(SetScreenMode(nullptr, ScreenDefaults{}, &windowed));
    ASSERT_EQ(g_SysIni.Bpp, c.bpp);
    if (g_SysIni.Direct3D) {
      Open3D(c.bpp, windowed != 0);
    } else {
      Open(c.bpp, windowed != 0);
    }
    {
      q4test::ShotWorld w;
      cStageChara& actor = w.Actor(200, 200, 1);
      DDSURFACEDATA& target = table_[0];
      ASSERT_TRUE(DDCreateSurface(&target, 64, 64, 0, 1, 0, 0, 0));
      auto clear = [&] { D3DClear(&target, Direct3D() ? 0xFF000000u : 0u); };
      ShotLaunch launch;
      launch.nCurX = 320 + 10;  // on screen at (10, 20)
      launch.nCurY = 320 + 20;
      // Sword type 1: surfaces 0 and 1 the plain pictures facing left and
      // right, 2 and 3 the copies for stretching.
      cSwordTypeData type;
      type.m_vElem.assign(1, cSwordTypeElem{});
      type.m_vElem[0].m_nSizeX = type.m_vElem[0].m_nSizeY = 8;
      type.m_vElem[0].m_nTime = 1;
      g_Database.m_vSwordType = {cSwordTypeData{}, type};
      g_SwordSurfs.resize(4);
      for (int32_t i = 0; i < 4; ++i) Picture(&g_SwordSurfs[size_t(i)], i == 1 ? kPlain : i == 3 ? kCopy : 0x10);
      cEdShot swordDef = q4test::ShotDef(q4test::kFormStraightA, 1);
      ShotSwordType(swordDef) = 1;
      ShotScale(swordDef) = 2;
      cShotObj sword;
      sword.Setup(actor, kCmdSword, swordDef, launch);
      sword.m_nFacing = 1;
      clear();
      sword.Draw(&target, 0);
      ASSERT_EQ(sword.m_nWidth, 16);
      EXPECT_EQ(Dot(&target, sword.m_nScreenLeft + 12, sword.m_nScreenTop + 12), c.fromPlain ? kPlain : kCopy)
          << "sword";
      // The shot sheet facing right is slot 21, its copy for stretching
      // slot 39 (18 further), which the slot choice takes when asked for it.
      g_nIconPair = 1;
      Picture(&g_SurfaceTable[21], kPlain);
      Picture(&g_SurfaceTable[39], kCopy);
      cEdShot shotDef = q4test::ShotDef(q4test::kFormStraightA, 1);
      ShotScale(shotDef) = 2;
      cShotObj shot;
      shot.Setup(actor, kCmdShot, shotDef, launch);
      shot.m_nFacing = 1;
      clear();
      shot.Draw(&target, 0);
      ASSERT_EQ(shot.m_nWidth, 32);
      EXPECT_EQ(Dot(&target, shot.m_nScreenLeft + 24, shot.m_nScreenTop + 24), c.fromPlain ? kPlain : kCopy)
          << "shot";
      // Effect 1 (drawn larger, as its record allows): surface 0 its plain
      // picture, 2 the copy for stretching.
      g_EffectSurfs.resize(4);
      for (int32_t i = 0; i < 4; ++i) Picture(&g_EffectSurfs[size_t(i)], i == 0 ? kPlain : i == 2 ? kCopy : 0x10);
      cEffectObj effect;
      effect.Create(1, {330, 340, 361, 371}, {330, 340, 361, 371}, 2);
      ASSERT_EQ(effect.m_nWidth, 32);
      clear();
      effect.Draw(&target, 0);
      const int x = DoubleToInt32(effect.m_dX - g_ObjAxisX.dScroll), y = DoubleToInt32(effect.m_dY - g_ObjAxisY.dScroll);
      EXPECT_EQ(Dot(&target, x + 24, y + 24), c.fromPlain ? kPlain : kCopy) << "effect";
      for (DDSURFACEDATA* sd : {&g_SurfaceTable[21], &g_SurfaceTable[39]}) DDReleaseSurface(sd);
      for (DDSURFACEDATA& sd : g_SwordSurfs) DDReleaseSurface(&sd);
      for (DDSURFACEDATA& sd : g_EffectSurfs) DDReleaseSurface(&sd);
      g_SwordSurfs.clear();
      g_EffectSurfs.clear();
      DDReleaseSurface(&target);
    }
    DDEnd();
  }
}

// Direct3D chosen for a window on a machine where it cannot start: start-up
// goes on with DirectDraw, shows the window for it, and holds it at 640 x 480
// as every DirectDraw window is held. The window that the screen mode had
// made maximisable (WindowMode 1) or resizable (WindowMode 2) for Direct3D
// is neither any more: the desktop is told it may not size it.
TEST_F(app_ScreenModeDrawing, AWindowLeftByDirect3DForDirectDrawIsHeldAtItsSize) {
  os::RegisterClass(os::WNDCLASS{"Q4FallbackWindow", &PlainWindowProc, 0});
  for (const int32_t windowMode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "WindowMode " << windowMode);
    DisplayEnv env;
    HWND hwnd = os::CreateWindow("Q4FallbackWindow", "fallback", 0, 100, 100, 640, 480);
    ASSERT_NE(hwnd, nullptr);
    g_SysIni.Direct3D = 1;
    g_SysIni.WindowMode = windowMode;
    g_SysIni.Bpp = 0;
    int32_t windowed = -1;
    ASSERT_TRUE(SetScreenMode(hwnd, ScreenDefaults{}, &windowed));
    ASSERT_TRUE(os::IsWindowMaximizable(hwnd));  // as the Direct3D window it was to be
    os::D3DTestSettings noDirect3D;
    noDirect3D.refuseCreate = true;
    os::SetD3DTestSettings(noDirect3D);
    const bool started = StartDrawBackEnd(hwnd, windowed, SW_SHOW);
    os::SetD3DTestSettings(os::D3DTestSettings{});
    ASSERT_TRUE(started);
    EXPECT_EQ(DrawBackEnd(), kBackEndDirectDraw);
    EXPECT_EQ(g_SysIni.Direct3D, 0);
    EXPECT_TRUE(os::IsWindowVisible(hwnd));
    EXPECT_FALSE(os::IsWindowMaximizable(hwnd));
    EXPECT_FALSE(os::IsWindowResizable(hwnd));
    DDEnd();
    os::DestroyWindow(hwnd);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
  }
  os::UnregisterClass("Q4FallbackWindow");
}

}  // namespace
