// The demo's window on a display of the test's own, under a window manager
// that decides the window's size and keeps it when the program asks for
// 640 x 480 back: i3 gives every window a tile; openbox makes a window full
// screen by its own action (the one key of many desktops). Whatever size the
// window has, whether or not the program agreed to it, the whole picture
// shows over its whole client area, on both back-ends, read back from the
// display server's own pixels of the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "demo_player.h"
#include "own_display.h"
#include "player_process.h"
#include "record_bytes.h"
#include "test_util.h"
#include "x_desktop.h"

// Last: Xlib's names are macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

using q4test::OwnDisplay;
using q4test::Picture;
using q4test::Player;

// A program on the PATH, or empty.
std::string Program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

// A window that goes while it is looked at (a frame the window manager
// drops, a window read while it is being moved) is a failed call, not the
// end of the test process.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The test's own connection to the display.
class XConnection {
 public:
  explicit XConnection(const std::string& name)
      : oldHandler_(XSetErrorHandler(&IgnoreError)), d_(XOpenDisplay(name.c_str())) {}
  ~XConnection() {
    if (d_) XCloseDisplay(d_);
    XSetErrorHandler(oldHandler_);
  }
  Display* get() const { return d_; }
  ::Window Root() const { return DefaultRootWindow(d_); }
  Atom AtomOf(const char* name) const { return XInternAtom(d_, name, False); }

  // A window manager has started once it names itself on the root window.
  bool ManagerRuns() const { return Property(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1; }

  // The window of process `pid` (its _NET_WM_PID), under whatever frame the
  // window manager put around it; 0 when there is none.
  ::Window WindowOf(pid_t pid) const { return Find(Root(), pid); }

  // The window's size, when it is shown.
  bool Size(::Window w, int* width, int* height) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return false;
    *width = a.width, *height = a.height;
    return true;
  }

  // The display server's pixels of the window's whole client area.
  bool Read(::Window w, Picture* out) const {
    int width = 0, height = 0;
    if (!Size(w, &width, &height)) return false;
    XImage* image = XGetImage(d_, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return false;
    const bool rgb = image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    out->w = width, out->h = height;
    out->px.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; rgb && y < height; ++y)
      for (int x = 0; x < width; ++x)
        out->px[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return rgb;
  }

  // The window manager's full-screen action on the window, as a desktop's key
  // (or wmctrl -b add,fullscreen) asks for it; with `on` false, the action
  // that takes full screen off again.
  void AskFullScreen(::Window w, bool on = true) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = AtomOf("_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add or remove
    e.xclient.data.l[1] = long(AtomOf("_NET_WM_STATE_FULLSCREEN"));
    e.xclient.data.l[3] = 2;  // asked by a pager, not by the program
    XSendEvent(d_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d_);
  }

  // Whether the window manager has made the window full screen.
  bool FullScreen(::Window w) const {
    const Atom full = AtomOf("_NET_WM_STATE_FULLSCREEN");
    for (unsigned long a : Property(w, "_NET_WM_STATE", XA_ATOM))
      if (a == full) return true;
    return false;
  }

 private:
  // A property of 32-bit items (Xlib hands them over as longs).
  std::vector<unsigned long> Property(::Window w, const char* name, Atom type) const {
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(d_, w, AtomOf(name), 0, 64, False, type, &got, &format, &count, &after, &data) ==
            Success &&
        data && got == type && format == 32)
      items.assign(reinterpret_cast<const unsigned long*>(data), reinterpret_cast<const unsigned long*>(data) + count);
    if (data) XFree(data);
    return items;
  }

  ::Window Find(::Window w, pid_t pid) const {
    const std::vector<unsigned long> owner = Property(w, "_NET_WM_PID", XA_CARDINAL);
    if (owner.size() == 1 && pid_t(owner[0]) == pid) return w;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    ::Window found = 0;
    if (XQueryTree(d_, w, &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n && !found; ++i) found = Find(children[i], pid);
      if (children) XFree(children);
    }
    return found;
  }

  int (*oldHandler_)(Display*, XErrorEvent*);
  Display* d_;
};

// How the window shows the 640 x 480 frame, scaled over its whole client
// area (window dot x shows frame dot x * 640 / width): of every third dot
// each way, how many differ; and of the dots along its four edges, where a
// picture left in a corner or an old picture left beside the new one shows.
struct Coverage {
  int off = 0, looked = 0;
  int edgeOff = 0, edgeLooked = 0;
  bool Whole() const { return off * 50 < looked && edgeOff == 0; }  // the title's hero and cursor move inside
};
Coverage CompareScaled(const Picture& window, const Picture& frame) {
  Coverage c;
  auto same = [&](int x, int y) {
    const int fx = int(int64_t(x) * frame.w / window.w), fy = int(int64_t(y) * frame.h / window.h);
    return q4test::Near(window.At(x, y), frame.At(fx, fy));
  };
  for (int y = 0; y < window.h; y += 3)
    for (int x = 0; x < window.w; x += 3) ++c.looked, c.off += same(x, y) ? 0 : 1;
  for (int x = 0; x < window.w; ++x)
    for (int y : {0, window.h - 1}) ++c.edgeLooked, c.edgeOff += same(x, y) ? 0 : 1;
  for (int y = 0; y < window.h; ++y)
    for (int x : {0, window.w - 1}) ++c.edgeLooked, c.edgeOff += same(x, y) ? 0 : 1;
  return c;
}

// A window manager of the test's own on `display`, run in `folder`.
class WindowManager {
 public:
  WindowManager(const std::string& exe, std::vector<std::string> args, const fs::path& folder,
                const std::string& display)
      : command_(exe, std::move(args), folder.string(), {{"DISPLAY", display}}, {}), pid_(command_.Start()) {}
  ~WindowManager() { q4test::KillChild(pid_); }

 private:
  q4test::ChildCommand command_;
  pid_t pid_;
};

// The size the window manager leaves the window.
enum class Given { kTile, k640x480, kScreen };

struct Case {
  const char* what;
  int d3d, windowMode;
  bool fullScreenAction;  // the window manager's full-screen action, once the title shows
  Given size;
};

// Runs the demo in each case on `display` under the window manager already
// started there: the whole client area, whatever size the window has, shows
// the whole title picture (the frame the player wrote as it showed it). After
// the full-screen action the whole screen, as a person sees it, shows the
// picture; the action taken off again, the window is 640 x 480 again and
// shows the picture over it.
void PlayAndCompare(const std::string& display, const std::vector<Case>& cases) {
  XConnection x(display);
  ASSERT_NE(x.get(), nullptr);
  ASSERT_TRUE(q4test::WaitUntil([&] { return x.ManagerRuns(); }, 10000)) << "the window manager did not start";
  const int number = DefaultScreen(x.get());
  const std::pair screen{DisplayWidth(x.get(), number), DisplayHeight(x.get(), number)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), c.d3d);
    q4test::HideFrameRate(game.path());
    // data\ made as the first start makes it, whose question would wait here.
    fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
    std::string ini = q4test::ReadFile(game.path() / "System.ini");
    const size_t at = ini.find("WindowMode=1");
    ASSERT_NE(at, std::string::npos);
    q4test::WriteFile(game.path() / "System.ini", ini.replace(at, 12, "WindowMode=" + std::to_string(c.windowMode)));
    Player p(game.path(), runtime.path().string(),
             {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#90:snap:title"}}, false);
    ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
    const Picture frame = q4test::ReadPicture(game.path() / "title.png");
    ASSERT_EQ(frame.w, 640);
    ASSERT_EQ(frame.h, 480);
    ::Window w = 0;
    ASSERT_TRUE(q4test::WaitUntil([&] { return (w = x.WindowOf(p.pid())) != 0; }, 10000));
    if (c.fullScreenAction) x.AskFullScreen(w);
    // The window manager's answer and the present after it come in their
    // own time: the window is read until it shows the picture as it should,
    // and what it showed last is judged.
    Picture shown;
    Coverage cover;
    q4test::WaitUntil(
        [&] {
          if (c.fullScreenAction && !x.FullScreen(w)) return false;
          if (!x.Read(w, &shown)) return false;
          if (c.size == Given::kScreen && std::pair(shown.w, shown.h) != screen) return false;
          cover = CompareScaled(shown, frame);
          return cover.Whole();
        },
        8000);
    ASSERT_GT(shown.w, 0) << "the window was never shown";
    const std::pair size{shown.w, shown.h};
    if (c.size == Given::kTile) {
      EXPECT_TRUE(size != std::pair(640, 480) && size != screen) << shown.w << "x" << shown.h;
    } else {
      EXPECT_EQ(size, c.size == Given::k640x480 ? std::pair(640, 480) : screen);
    }
    EXPECT_EQ(x.FullScreen(w), c.fullScreenAction);
    EXPECT_TRUE(cover.Whole()) << cover.off << " of " << cover.looked << " dots and " << cover.edgeOff << " of "
                               << cover.edgeLooked << " along the edges differ from the picture scaled over a "
                               << shown.w << "x" << shown.h << " window";
    if (c.fullScreenAction) {
      const Picture screenshot = q4test::Screenshot(display, game.path() / "screen.png");
      ASSERT_EQ(std::pair(screenshot.w, screenshot.h), screen);
      const Coverage seen = CompareScaled(screenshot, frame);
      EXPECT_TRUE(seen.Whole()) << seen.off << " of " << seen.looked << " dots of the screen differ from the picture "
                                << "scaled over it";
      x.AskFullScreen(w, false);
      const bool back = q4test::WaitUntil(
          [&] {
            if (x.FullScreen(w) || !x.Read(w, &shown) || std::pair(shown.w, shown.h) != std::pair(640, 480))
              return false;
            cover = CompareScaled(shown, frame);
            return cover.Whole();
          },
          8000);
      EXPECT_TRUE(back) << "out of full screen: " << shown.w << "x" << shown.h << ", " << cover.off << " of "
                        << cover.looked << " dots off the picture";
    }
    ::kill(p.pid(), SIGTERM);
    EXPECT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
  }
}

}  // namespace

// i3 tiles the demo's Direct3D window and keeps the tile when the window
// asks for 640 x 480 back; the DirectDraw window, held at 640 x 480, floats
// at that size; the resizable Direct3D window takes the tile.
TEST(e2e_WindowSize, ATilingWindowManagerKeepsItsTileAndThePictureCoversIt) {
  const std::string i3 = Program("i3");
  if (i3.empty()) GTEST_SKIP() << "no i3 (scripts/deps installs it)";
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the window on";
  q4test::TempDir home;
  // No bar, no key bindings: a window manager that only tiles.
  q4test::WriteFile(home.path() / "config", "# i3 config file (v4)\nfont pango:monospace 8\n");
  WindowManager wm(i3, {i3, "-c", (home.path() / "config").string()}, home.path(), display.name());
  PlayAndCompare(display.name(), {
                                     {"Direct3D, WindowMode 1", 1, 1, false, Given::kTile},
                                     {"DirectDraw, WindowMode 1", 0, 1, false, Given::k640x480},
                                     {"Direct3D, WindowMode 2", 1, 2, false, Given::kTile},
                                 });
}

// openbox's full-screen action on the window, once it shows: the window
// takes the whole screen on either back-end (the DirectDraw window, held at
// 640 x 480 as a window, too) and shows the whole picture over it, with
// nothing stale left; taken off, the window is 640 x 480 again.
TEST(e2e_WindowSize, TheWindowManagersFullScreenActionAndThePictureCoversTheWindow) {
  const std::string openbox = Program("openbox");
  if (openbox.empty()) GTEST_SKIP() << "no openbox (scripts/deps installs it)";
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the window on";
  q4test::TempDir home;
  WindowManager wm(openbox, {openbox, "--sm-disable"}, home.path(), display.name());
  PlayAndCompare(display.name(), {
                                     {"Direct3D, WindowMode 1", 1, 1, true, Given::kScreen},
                                     {"DirectDraw, WindowMode 1", 0, 1, true, Given::kScreen},
                                 });
}

namespace {

// The outer rectangle of the window of process `pid` on the screen: its
// frame when a window manager put one around it (the child of the root that
// holds it), else the window itself.
bool OuterRect(const XConnection& x, pid_t pid, int* left, int* top, int* width, int* height) {
  ::Window w = x.WindowOf(pid);
  if (!w) return false;
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x.get(), w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    w = parent;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(x.get(), w, &a) || a.map_state != IsViewable) return false;
  *left = a.x, *top = a.y;
  *width = a.width + 2 * a.border_width, *height = a.height + 2 * a.border_width;
  return true;
}

}  // namespace

// A place saved on a larger screen (3000, 1500 on a 3840 x 2160 one) comes
// back in sight on an 800 x 600 screen: the whole window, its frame too, on
// the screen, with no window manager and under openbox, on both back-ends.
// Window.dat itself is left as it was until the game saves its new place.
TEST(e2e_WindowSize, ASavedPlaceOffTheScreenComesBackWhereItCanBeSeen) {
  const std::string openbox = Program("openbox");
  for (bool managed : {false, true}) {
    if (managed && openbox.empty()) GTEST_SKIP() << "no openbox (scripts/deps installs it)";
    OwnDisplay display("800x600x24");
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the window on";
    q4test::TempDir home;
    std::unique_ptr<WindowManager> wm;
    if (managed) wm = std::make_unique<WindowManager>(openbox, std::vector<std::string>{openbox, "--sm-disable"},
                                                      home.path(), display.name());
    XConnection x(display.name());
    ASSERT_NE(x.get(), nullptr);
    if (managed) {
      ASSERT_TRUE(q4test::WaitUntil([&] { return x.ManagerRuns(); }, 10000));
    }
    for (int d3d : {1, 0}) {
      SCOPED_TRACE(std::string(managed ? "openbox" : "no window manager") + (d3d ? ", Direct3D" : ", DirectDraw"));
      q4test::TempDir game, runtime;
      q4test::MakeDemoFolder(game.path(), d3d);
      fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
      const std::string saved = q4test::RecordBytes().I32(833).I32(5).I32(3000).I32(1500).I32(640).I32(480).I32(0).I32(0);
      q4test::WriteFile(game.path() / "user_data" / "Window.dat", saved);
      Player p(game.path(), runtime.path().string(),
               {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:title"}}, false);
      ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
      int left = 0, top = 0, width = 0, height = 0;
      // The window manager frames the window in its own time.
      const bool inSight = q4test::WaitUntil(
          [&] {
            return OuterRect(x, p.pid(), &left, &top, &width, &height) && left >= 0 && top >= 0 &&
                   left + width <= 800 && top + height <= 600 && width >= 640 && height >= 480;
          },
          5000);
      EXPECT_TRUE(inSight) << left << "," << top << " " << width << "x" << height;
      EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat"), saved);
      ::kill(p.pid(), SIGTERM);
      EXPECT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
    }
  }
}

// Full screen with no window manager, on a screen that changes its size
// while the game runs (a nested X server whose window is made smaller, as a
// monitor set to another resolution): the window follows the screen, and the
// whole picture shows on it, on both back-ends.
TEST(e2e_WindowSize, FullScreenWithoutAWindowManagerFollowsTheScreensSize) {
  if (Program("Xephyr").empty() || Program("xdotool").empty())
    GTEST_SKIP() << "no Xephyr or xdotool (scripts/deps installs them)";
  OwnDisplay host("2000x1200x24");
  if (host.name().empty()) GTEST_SKIP() << "no Xvfb";
  for (int d3d : {1, 0}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    OwnDisplay display("1920x1080", host.name());
    ASSERT_FALSE(display.name().empty());
    XConnection x(display.name());
    ASSERT_NE(x.get(), nullptr);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), d3d);
    q4test::HideFrameRate(game.path());
    fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
    std::string ini = q4test::ReadFile(game.path() / "System.ini");
    const size_t at = ini.find("WindowMode=1");
    ASSERT_NE(at, std::string::npos);
    q4test::WriteFile(game.path() / "System.ini", ini.replace(at, 12, "WindowMode=0"));
    Player p(game.path(), runtime.path().string(),
             {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:title"}}, false);
    ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
    ::Window w = 0;
    ASSERT_TRUE(q4test::WaitUntil([&] { return (w = x.WindowOf(p.pid())) != 0; }, 10000));
    int width = 0, height = 0;
    EXPECT_TRUE(q4test::WaitUntil([&] { return x.Size(w, &width, &height) && width == 1920 && height == 1080; }, 5000))
        << width << "x" << height;
    // The nested server's window made smaller: its screen becomes 1280 x 720.
    const std::string resize = "DISPLAY=" + host.name() + " xdotool search --class Xephyr windowsize 1280 720";
    ASSERT_EQ(std::system(resize.c_str()), 0);
    // The 4:3 picture as large as it fits, in the middle, black beside it:
    // window dot x shows picture dot (x - 160) * 2 / 3, dot y picture dot y * 2 / 3.
    const Picture frame = q4test::ReadPicture(game.path() / "title.png");
    Picture shown;
    auto covers = [&] {
      return q4test::Near(shown.At(640, 360), frame.At(320, 240)) && q4test::Near(shown.At(10, 360), 0) &&
             q4test::Near(shown.At(1270, 360), 0) && q4test::Near(shown.At(163, 3), frame.At(2, 2)) &&
             q4test::Near(shown.At(1117, 717), frame.At(638, 478));
    };
    // The window follows, and the next present shows the picture over it.
    const bool follows = q4test::WaitUntil(
        [&] { return x.Read(w, &shown) && shown.w == 1280 && shown.h == 720 && covers(); }, 8000);
    EXPECT_TRUE(follows) << shown.w << "x" << shown.h;
    ::kill(p.pid(), SIGTERM);
    EXPECT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
  }
}

namespace {

// Two monitors side by side on one desktop, of different sizes: the first
// 1920 x 1080, the second 1280 x 1024, so that 56 rows under the second
// belong to no monitor. `firstOnTheRight` puts the first one right of the
// second.
struct Area {
  int left, top, right, bottom;
};
struct Desktop {
  bool firstOnTheRight;
  Area first, second;
};
const Desktop kLeftFirst{false, {0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
const Desktop kRightFirst{true, {1280, 0, 3200, 1080}, {0, 0, 1280, 1024}};

std::unique_ptr<OwnDisplay> TwoMonitors(const Desktop& d, const std::string& host) {
  auto size = [](const Area& r) { return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top); };
  auto origin = [](const Area& r) { return std::to_string(r.left) + "," + std::to_string(r.top); };
  return std::make_unique<OwnDisplay>(
      std::vector<OwnDisplay::Monitor>{{size(d.first), origin(d.first)}, {size(d.second), origin(d.second)}}, host);
}

// A demo folder for `d3d` in `dir` with `windowMode`, its data made, whose
// title is written as "title.png" once it shows.
void MakeGame(const fs::path& dir, int d3d, int windowMode) {
  q4test::MakeDemoFolder(dir, d3d);
  q4test::HideFrameRate(dir);
  fs::copy(dir / "default", dir / "data", fs::copy_options::recursive);
  std::string ini = q4test::ReadFile(dir / "System.ini");
  const size_t at = ini.find("WindowMode=1");
  ASSERT_NE(at, std::string::npos);
  q4test::WriteFile(dir / "System.ini", ini.replace(at, 12, "WindowMode=" + std::to_string(windowMode)));
}

bool Within(int left, int top, int width, int height, const Area& m) {
  return left >= m.left && top >= m.top && left + width <= m.right && top + height <= m.bottom;
}

}  // namespace

// Full screen on a desktop of two monitors takes the first monitor (the
// window starts on it), whole, with the picture as large as its 4:3 shape
// fits in the middle of it and black beside it; nothing reaches the other
// monitor or the rows under the shorter one. With no window manager and
// under openbox, whichever side the first monitor is on, on both back-ends.
TEST(e2e_WindowSize, FullScreenTakesOneMonitorWhole) {
  const std::string openbox = Program("openbox");
  if (Program("Xephyr").empty()) GTEST_SKIP() << "no Xephyr (scripts/deps installs it)";
  OwnDisplay host("3400x1300x24");
  if (host.name().empty()) GTEST_SKIP() << "no Xvfb";
  for (const Desktop& desktop : {kLeftFirst, kRightFirst}) {
    std::unique_ptr<OwnDisplay> display = TwoMonitors(desktop, host.name());
    ASSERT_FALSE(display->name().empty());
    XConnection x(display->name());
    ASSERT_NE(x.get(), nullptr);
    ASSERT_EQ(DisplayWidth(x.get(), DefaultScreen(x.get())), 3200) << "the two monitors are not one desktop";
    q4test::TempDir home;
    std::unique_ptr<WindowManager> wm;
    for (bool managed : {false, true}) {
      if (managed) {
        if (openbox.empty()) break;
        wm = std::make_unique<WindowManager>(openbox, std::vector<std::string>{openbox, "--sm-disable"}, home.path(),
                                             display->name());
        ASSERT_TRUE(q4test::WaitUntil([&] { return x.ManagerRuns(); }, 10000));
      }
      for (int d3d : {1, 0}) {
        SCOPED_TRACE(std::string(desktop.firstOnTheRight ? "the first monitor on the right" : "the first on the left") +
                     (managed ? ", openbox" : ", no window manager") + (d3d ? ", Direct3D" : ", DirectDraw"));
        q4test::TempDir game, runtime;
        MakeGame(game.path(), d3d, 0);
        Player p(game.path(), runtime.path().string(),
                 {{"DISPLAY", display->name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:title"}},
                 false);
        ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
        const Picture frame = q4test::ReadPicture(game.path() / "title.png");
        const Area m = desktop.first;
        // 1920 x 1080: the picture 1440 x 1080 from x 240.
        const int fitX = 240, fitW = 1440, fitH = 1080;
        int left = 0, top = 0, width = 0, height = 0, off = 0, looked = 0;
        Picture shown;
        const bool whole = q4test::WaitUntil(
            [&] {
              if (!OuterRect(x, p.pid(), &left, &top, &width, &height) || left != m.left || top != m.top ||
                  width != m.right - m.left || height != m.bottom - m.top)
                return false;
              ::Window w = x.WindowOf(p.pid());
              if (!w || !x.Read(w, &shown) || shown.w != width || shown.h != height) return false;
              off = looked = 0;
              for (int y = 0; y < shown.h; y += 7)
                for (int dx = 0; dx < shown.w; dx += 7) {
                  const bool in = dx >= fitX && dx < fitX + fitW && y < fitH;
                  const uint32_t want = in ? frame.At((dx - fitX) * 640 / fitW, y * 480 / fitH) : 0;
                  ++looked, off += q4test::Near(shown.At(dx, y), want) ? 0 : 1;
                }
              return off * 50 < looked;
            },
            8000);
        EXPECT_TRUE(whole) << "the window at " << left << "," << top << " " << width << "x" << height << ", " << off
                           << " of " << looked << " dots off the picture fitted to the first monitor";
        ::kill(p.pid(), SIGTERM);
        EXPECT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
      }
    }
  }
}

// A place saved on a desktop of two monitors comes back on the monitor it
// was on, wholly on it: kept where the window fits there (the second
// monitor too), moved up out of the rows under the shorter monitor that
// belong to no monitor, and moved back onto the monitor that held the most
// of it when it reached over the seam. With no window manager and under
// openbox.
TEST(e2e_WindowSize, ASavedPlaceStaysOnTheMonitorItWasOn) {
  const std::string openbox = Program("openbox");
  if (Program("Xephyr").empty()) GTEST_SKIP() << "no Xephyr (scripts/deps installs it)";
  OwnDisplay host("3400x1300x24");
  if (host.name().empty()) GTEST_SKIP() << "no Xvfb";
  std::unique_ptr<OwnDisplay> display = TwoMonitors(kLeftFirst, host.name());
  ASSERT_FALSE(display->name().empty());
  XConnection x(display->name());
  ASSERT_NE(x.get(), nullptr);
  q4test::TempDir home;
  std::unique_ptr<WindowManager> wm;
  struct Case {
    const char* what;
    int x, y;
    Area monitor;
    bool kept;  // the place as saved, else only wholly on the monitor
  } cases[] = {
      {"on the second monitor", 2400, 100, kLeftFirst.second, true},
      {"on the second monitor, reaching under it", 2000, 700, kLeftFirst.second, false},
      {"over the seam, mostly on the first", 1500, 300, kLeftFirst.first, false},
      {"on the first monitor", 100, 500, kLeftFirst.first, true},
  };
  for (bool managed : {false, true}) {
    if (managed) {
      if (openbox.empty()) break;
      wm = std::make_unique<WindowManager>(openbox, std::vector<std::string>{openbox, "--sm-disable"}, home.path(),
                                           display->name());
      ASSERT_TRUE(q4test::WaitUntil([&] { return x.ManagerRuns(); }, 10000));
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (managed ? ", openbox" : ", no window manager"));
      q4test::TempDir game, runtime;
      MakeGame(game.path(), 1, 1);
      q4test::WriteFile(game.path() / "user_data" / "Window.dat",
                        q4test::RecordBytes().I32(833).I32(5).I32(c.x).I32(c.y).I32(640).I32(480).I32(0).I32(0));
      Player p(game.path(), runtime.path().string(),
               {{"DISPLAY", display->name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:title"}},
               false);
      ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
      int left = 0, top = 0, width = 0, height = 0;
      // The window manager frames the window in its own time.
      const bool placed = q4test::WaitUntil(
          [&] {
            return OuterRect(x, p.pid(), &left, &top, &width, &height) && width >= 640 && height >= 480 &&
                   Within(left, top, width, height, c.monitor) && (!c.kept || (left == c.x && top == c.y));
          },
          5000);
      EXPECT_TRUE(placed) << left << "," << top << " " << width << "x" << height;
      ::kill(p.pid(), SIGTERM);
      EXPECT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
    }
  }
}

// Closed while openbox holds the window full screen by its own action (on
// the second monitor, where the window was), the place saved is the one the
// window had as a window, its client size too: the next start shows it
// there, not at the monitor's corner.
TEST(e2e_WindowSize, ClosedWhileTheWindowManagerHoldsItFullScreenSavesItsPlaceAsAWindow) {
  const std::string openbox = Program("openbox");
  if (openbox.empty() || Program("Xephyr").empty()) GTEST_SKIP() << "no openbox or Xephyr (scripts/deps installs them)";
  OwnDisplay host("3400x1300x24");
  if (host.name().empty()) GTEST_SKIP() << "no Xvfb";
  std::unique_ptr<OwnDisplay> display = TwoMonitors(kLeftFirst, host.name());
  ASSERT_FALSE(display->name().empty());
  XConnection x(display->name());
  ASSERT_NE(x.get(), nullptr);
  q4test::TempDir home;
  WindowManager wm(openbox, {openbox, "--sm-disable"}, home.path(), display->name());
  ASSERT_TRUE(q4test::WaitUntil([&] { return x.ManagerRuns(); }, 10000));
  q4test::TempDir game, runtime;
  MakeGame(game.path(), 1, 1);
  q4test::WriteFile(game.path() / "user_data" / "Window.dat",
                    q4test::RecordBytes().I32(833).I32(5).I32(2200).I32(150).I32(640).I32(480).I32(0).I32(0));
  Player p(game.path(), runtime.path().string(),
           {{"DISPLAY", display->name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:title"}}, false);
  ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(q4test::WaitUntil(
      [&] { return OuterRect(x, p.pid(), &left, &top, &width, &height) && left == 2200 && top == 150; }, 5000))
      << left << "," << top;
  ::Window w = x.WindowOf(p.pid());
  ASSERT_NE(w, 0u);
  x.AskFullScreen(w);
  ASSERT_TRUE(q4test::WaitUntil(
      [&] {
        return x.FullScreen(w) && OuterRect(x, p.pid(), &left, &top, &width, &height) && left == 1920 && top == 0 &&
               width == 1280 && height == 1024;
      },
      8000))
      << "not full screen on the second monitor: " << left << "," << top << " " << width << "x" << height;
  ::kill(p.pid(), SIGTERM);
  EXPECT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
  const std::string asAWindow = q4test::RecordBytes().I32(833).I32(5).I32(2200).I32(150).I32(640).I32(480).I32(0).I32(0);
  EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat"), asAWindow);
}

// The place restored is the place saved, start after start, under a window
// manager that tells the size of its frame (openbox) and under one that
// frames its floating windows without a word (i3): five starts in a row
// show the frame where Window.dat puts it, and each close saves that place
// again, on both back-ends.
TEST(e2e_WindowSize, StartAfterStartTheWindowKeepsItsPlace) {
  const std::string i3 = Program("i3"), openbox = Program("openbox");
  struct Manager {
    const char* what;
    std::string exe;
    bool i3;
  } const managers[] = {{"i3, floating", i3, true}, {"openbox", openbox, false}};
  for (const Manager& m : managers) {
    if (m.exe.empty()) GTEST_SKIP() << "no " << m.what << " (scripts/deps installs it)";
    OwnDisplay display("1280x1024x24");
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the window on";
    q4test::TempDir home;
    std::vector<std::string> args{m.exe, "--sm-disable"};
    if (m.i3) {
      // Every window floats, as a window held at its size does by itself.
      q4test::WriteFile(home.path() / "config",
                        "# i3 config file (v4)\nfont pango:monospace 8\nfor_window [class=\".*\"] floating enable\n");
      args = {m.exe, "-c", (home.path() / "config").string()};
    }
    WindowManager wm(m.exe, args, home.path(), display.name());
    XConnection x(display.name());
    ASSERT_NE(x.get(), nullptr);
    ASSERT_TRUE(q4test::WaitUntil([&] { return x.ManagerRuns(); }, 10000));
    for (int d3d : {0, 1}) {
      q4test::TempDir game, runtime;
      MakeGame(game.path(), d3d, 1);
      const std::string saved = q4test::RecordBytes().I32(833).I32(5).I32(200).I32(150).I32(640).I32(480).I32(0).I32(0);
      q4test::WriteFile(game.path() / "user_data" / "Window.dat", saved);
      for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE(std::string(m.what) + (d3d ? ", Direct3D" : ", DirectDraw") + ", start " + std::to_string(start));
        fs::remove(game.path() / "title.png");
        Player p(game.path(), runtime.path().string(),
                 {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:title"}},
                 false);
        ASSERT_TRUE(p.WaitForFile("title.png")) << p.Stderr() << p.Trace();
        int left = 0, top = 0, width = 0, height = 0;
        // The window manager frames the window in its own time.
        EXPECT_TRUE(q4test::WaitUntil(
            [&] {
              return OuterRect(x, p.pid(), &left, &top, &width, &height) && width > 640 && height > 480 &&
                     left == 200 && top == 150;
            },
            5000))
            << "the frame at " << left << "," << top << " " << width << "x" << height;
        ::kill(p.pid(), SIGTERM);
        ASSERT_TRUE(q4test::ExitedWith(p.Wait(10000), 0)) << p.Stderr();
        ASSERT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat"), saved);
      }
    }
  }
}
