#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/png.h"
#include "platform/internal/display_server.h"
#include "platform/internal/window_size.h"
#include "platform/window.h"

namespace os {
namespace {

struct Frame {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0, pitch = 0, bpp = 32;
};

std::mutex g_mutex;  // guards everything below up to the window-thread state
Frame g_frame;
PALETTEENTRY g_palette[256];
uint64_t g_submitted = 0;
uint64_t g_unseen = 0;       // frames replaced by the next before they were shown
bool g_frameShown = true;    // the frame held has been shown (or there is none)
bool g_dirty = false;
std::function<void()> g_notify;
std::vector<std::string> g_snapNames;  // written with the next frame submitted
// Drawn over the picture before it is shown (the dialog host's dialogs).
std::function<void(uint32_t*, int, int)> g_overlay;

std::atomic<bool> g_fullScreen{false};
std::atomic<int> g_cursorCount{0};
std::atomic<int> g_testDesktopBpp{0};
std::atomic<DWORD> g_testRefresh{0};
std::atomic<uint64_t> g_presented{0};
std::atomic<std::thread::id> g_windowThread{};

// Window-thread state.
SDL_Window* g_window = nullptr;
bool g_ownWindow = false;
bool g_sdlVideoInitedHere = false;
bool g_shownFullScreen = false;
int g_windowedX = SDL_WINDOWPOS_CENTERED, g_windowedY = SDL_WINDOWPOS_CENTERED;
int g_shownOutW = 0, g_shownOutH = 0;
// The monitor that full screen last covered, and when it was last looked
// at: without a window manager nothing else makes the window follow the
// monitor when its size changes. In a window, when the desktop's full-screen
// state was last looked at.
RECT g_covered{};
Uint32 g_screenLookedAt = 0;
constexpr Uint32 kScreenLookMs = 250;
int g_shownCursor = 0;
std::vector<uint32_t> g_convert;

// The ground a dialog is drawn on before the first frame.
constexpr uint32_t kNoFrameGround = 0x00202830u;

// A fill for ConvertFrameInto: 32-bit frames are copied as they are, their
// fourth byte (alpha under Direct3D) kept, for a surface that ignores it.
constexpr uint32_t kKeepFourthByte = 0xFFFFFFFFu;

// The frame in 0x00RRGGBB with the current palette, rows `stride` pixels
// apart, each pixel or-ed with `fill` (under g_mutex).
void ConvertFrameInto(uint32_t* out, size_t stride, uint32_t fill) {
  const Frame& f = g_frame;
  const bool keep = fill == kKeepFourthByte;
  if (keep) fill = 0;
  uint32_t pal[256];
  if (f.bpp == 8)
    for (int i = 0; i < 256; ++i)
      pal[i] = uint32_t(g_palette[i].peRed) << 16 | uint32_t(g_palette[i].peGreen) << 8 | g_palette[i].peBlue;
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = f.bytes.data() + size_t(y) * f.pitch;
    uint32_t* o = out + size_t(y) * stride;
    if (f.bpp == 32 && keep) {
      std::memcpy(o, row, size_t(f.width) * 4);
    } else if (f.bpp == 32) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(row);
      for (int x = 0; x < f.width; ++x) o[x] = (s[x] & 0xFFFFFF) | fill;
    } else if (f.bpp == 16) {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(row);
      for (int x = 0; x < f.width; ++x) {
        uint32_t v = s[x];
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        o[x] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) | fill;
      }
    } else {
      for (int x = 0; x < f.width; ++x) o[x] = pal[row[x]] | fill;
    }
  }
}

void ConvertFrame(std::vector<uint32_t>& out) {
  out.resize(size_t(g_frame.width) * g_frame.height);
  ConvertFrameInto(out.data(), size_t(g_frame.width), 0);
}

// Whether the window's surface takes 0x00RRGGBB words as they are (the
// X8R8G8B8 and A8R8G8B8 layouts; the alpha byte, if any, made opaque).
bool PlainSurface(const SDL_Surface* s, uint32_t* fill) {
  const SDL_PixelFormat* f = s->format;
  if (f->BytesPerPixel != 4 || f->Rmask != 0xFF0000 || f->Gmask != 0xFF00 || f->Bmask != 0xFF) return false;
  *fill = f->Amask;
  return true;
}

// The picture (w x h, 0x00RRGGBB) into the rectangle r of a plain 32-bit
// surface, each dot taken from the nearest picture dot, and black around
// the rectangle. At a whole multiple of its size every dot becomes a block.
void ScaleInto(const uint32_t* src, int w, int h, uint32_t* dst, size_t stride, int outW, int outH, const RECT& r,
               uint32_t fill) {
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  for (int y = 0; y < outH; ++y) {
    uint32_t* row = dst + size_t(y) * stride;
    if (y < r.top || y >= r.bottom) {
      std::fill(row, row + outW, fill);
      continue;
    }
    std::fill(row, row + r.left, fill);
    std::fill(row + r.right, row + outW, fill);
  }
  if (rw <= 0 || rh <= 0) return;
  static std::vector<int> cols;  // window thread only
  cols.resize(size_t(rw));
  for (int x = 0; x < rw; ++x) cols[size_t(x)] = int(int64_t(x) * w / rw);
  int lastSource = -1;
  const uint32_t* lastRow = nullptr;
  for (int y = 0; y < rh; ++y) {
    const int sy = int(int64_t(y) * h / rh);
    uint32_t* row = dst + size_t(r.top + y) * stride + r.left;
    if (sy == lastSource) {
      std::memcpy(row, lastRow, size_t(rw) * 4);  // the same picture row again
      continue;
    }
    const uint32_t* s = src + size_t(sy) * w;
    for (int x = 0; x < rw; ++x) row[x] = s[cols[size_t(x)]] | fill;
    lastSource = sy;
    lastRow = row;
  }
}

// The picture's place: full screen, as large as it fits in its own shape; in
// a window, the whole back buffer onto the whole client area, whatever its
// size and shape, as both back-ends present it.
RECT ShownRect(int outW, int outH, int picW, int picH, bool full) {
  if (!full) return RECT{0, 0, outW, outH};
  return DisplayPictureRect(outW, outH, picW, picH);
}

// The picture's size: the frame's, or before the first frame the 640 x 480
// ground that a dialog is drawn on (under g_mutex).
void PictureSize(int* w, int* h) {
  *w = g_frame.width ? g_frame.width : 640;
  *h = g_frame.width ? g_frame.height : 480;
}

// The picture as shown before it is scaled: the frame, or the ground, with
// the overlay drawn over it (under g_mutex).
void ComposePicture(std::vector<uint32_t>& out, int w, int h) {
  if (g_frame.width) ConvertFrame(out);
  else out.assign(size_t(w) * h, kNoFrameGround);
  if (g_overlay) g_overlay(out.data(), w, h);
}

// Full screen takes the monitor the window is on (the one that holds the most
// of it), whole. The window is placed over that monitor, at the size it has
// now: without a window manager nothing else puts it there, and a window
// manager makes a window full screen on the monitor it finds it on (window
// thread).
void CoverScreen() {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(g_window, &x, &y);
  SDL_GetWindowSize(g_window, &w, &h);
  const RECT m = internal::MonitorOf(internal::MonitorRects(g_window), RECT{x, y, x + w, y + h});
  if (m.right <= m.left || m.bottom <= m.top) return;
  g_covered = m;
  g_screenLookedAt = SDL_GetTicks();
  SDL_SetWindowPosition(g_window, m.left, m.top);
  internal::AskClientSize(g_window, m.right - m.left, m.bottom - m.top);
}

}  // namespace

bool DisplayOpen(SDL_Window* window) {
  DisplayClose();
  g_windowThread.store(std::this_thread::get_id());
  if (!window) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      if (!internal::StartVideo()) return true;  // no display: nothing is shown
      g_sdlVideoInitedHere = true;
    }
    window = SDL_CreateWindow("Quorvel4", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                              SDL_WINDOW_RESIZABLE);
    if (!window) return true;
    g_ownWindow = true;
  }
  g_window = window;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dirty = true;
  return true;
}

void DisplayClose() {
  if (g_window && g_ownWindow && !DisplayLost()) SDL_DestroyWindow(g_window);
  if (g_sdlVideoInitedHere) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_sdlVideoInitedHere = false;
  g_window = nullptr;
  g_ownWindow = false;
  g_shownFullScreen = false;
}

SDL_Window* DisplayWindow() { return g_window; }

bool DisplayIsWindowThread() { return g_windowThread.load() == std::this_thread::get_id(); }

void DisplaySubmitFrame(const void* pixels, int pitch, int width, int height, int bpp) {
  std::function<void()> notify;
  std::vector<std::string> snaps;
  std::vector<uint32_t> shown;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Frame& f = g_frame;
    int rowBytes = width * (bpp / 8);
    // The buffer grows first: a growth that fails (no memory) leaves the
    // frame held as it was, its size with it, for the window thread to show.
    f.bytes.resize(size_t(rowBytes) * height);
    f.width = width, f.height = height, f.bpp = bpp, f.pitch = rowBytes;
    for (int y = 0; y < height; ++y)
      std::memcpy(f.bytes.data() + size_t(y) * rowBytes, static_cast<const uint8_t*>(pixels) + size_t(y) * pitch,
                  size_t(rowBytes));
    ++g_submitted;
    if (!g_frameShown) ++g_unseen;
    g_frameShown = false;
    g_dirty = true;
    notify = g_notify;
    if (!g_snapNames.empty()) {
      snaps.swap(g_snapNames);
      ConvertFrame(shown);
    }
  }
  // The files are written outside the lock: the window thread goes on showing.
  for (const std::string& name : snaps) WritePngFile(name + ".png", shown.data(), width, height);
  if (notify) notify();
}

void DisplaySetPalette(int first, int count, const PALETTEENTRY* entries) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < count && first + i < 256; ++i)
    if (first + i >= 0) g_palette[first + i] = entries[i];
  if (g_frame.bpp == 8) g_dirty = true;
}

void DisplaySetFrameNotify(std::function<void()> notify) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_notify = std::move(notify);
}

RECT DisplayPictureRect(int outW, int outH, int picW, int picH) {
  if (picW <= 0 || picH <= 0 || outW <= 0 || outH <= 0) return RECT{0, 0, outW, outH};
  int w, h;
  if (int64_t(outW) * picH <= int64_t(outH) * picW) {  // width decides
    w = outW, h = int(int64_t(picH) * outW / picW);
  } else {
    h = outH, w = int(int64_t(picW) * outH / picH);
  }
  int x = (outW - w) / 2, y = (outH - h) / 2;
  return RECT{x, y, x + w, y + h};
}

bool DisplayPresentLatest() {
  ParkIfSuspended();
  if (DisplayLost()) return false;  // nowhere to show it
  bool full = g_fullScreen.load();
  if (g_window && full != g_shownFullScreen) {
    if (full) {
      // Cover the display first: without a window manager to honour the
      // full-screen request the window would keep its place and size. The
      // size is asked for; the picture is shown over the size the window gets.
      SDL_GetWindowPosition(g_window, &g_windowedX, &g_windowedY);
      CoverScreen();
      SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_SetWindowFullscreen(g_window, 0);
      internal::AskClientSize(g_window, 640, 480);
      SDL_SetWindowPosition(g_window, g_windowedX, g_windowedY);
    }
    g_shownFullScreen = full;
  } else if (g_window && full && SDL_GetTicks() - g_screenLookedAt >= kScreenLookMs) {
    // The monitor changed (a new resolution): a window manager makes its
    // full-screen window follow; without one the window is made to cover the
    // monitor again.
    g_screenLookedAt = SDL_GetTicks();
    const std::vector<RECT> monitors = internal::MonitorRects(g_window);
    const RECT m = internal::MonitorOf(monitors, g_covered);
    if (!monitors.empty() && std::memcmp(&m, &g_covered, sizeof m) != 0 && !internal::ShownFullScreenByDesktop(g_window))
      CoverScreen();
  } else if (g_window && !full && SDL_GetTicks() - g_screenLookedAt >= kScreenLookMs) {
    // In a window held at 640 x 480, the desktop's own full screen gives
    // the window the screen, over which the picture is shown.
    g_screenLookedAt = SDL_GetTicks();
    internal::FollowDesktopFullScreen(g_window);
  }
  int cursor = g_cursorCount.load();
  if (g_window && (cursor >= 0) != (g_shownCursor >= 0)) SDL_ShowCursor(cursor >= 0 ? SDL_ENABLE : SDL_DISABLE);
  g_shownCursor = cursor;
  SDL_Surface* surface = g_window ? SDL_GetWindowSurface(g_window) : nullptr;
  const int outW = surface ? surface->w : 0, outH = surface ? surface->h : 0;
  bool changed = outW != g_shownOutW || outH != g_shownOutH;
  g_shownOutW = outW, g_shownOutH = outH;

  int w, h;
  RECT r{};
  uint32_t fill = 0;
  bool plain = false, done = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_dirty && !changed) return false;
    if (g_frame.width == 0 && !g_overlay) return false;
    g_dirty = false;
    // Before the first frame an overlay is drawn on a plain ground of the
    // picture's size (a dialog shown before the drawing layer exists).
    PictureSize(&w, &h);
    if (g_frame.width) g_frameShown = true;
    if (!surface) {
      g_presented.fetch_add(1);
      return true;
    }
    r = ShownRect(outW, outH, w, h, full);
    plain = PlainSurface(surface, &fill);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (plain && !g_overlay && g_frame.width && outW == w && outH == h) {
      // Shown 1:1: the frame is converted straight into the window's surface
      // (a surface without alpha ignores the fourth byte: rows are copied).
      ConvertFrameInto(static_cast<uint32_t*>(surface->pixels), size_t(surface->pitch / 4),
                       fill == 0 ? kKeepFourthByte : fill);
      done = true;
    } else {
      ComposePicture(g_convert, w, h);
    }
  }
  if (!done) {
    if (plain) {
      ScaleInto(g_convert.data(), w, h, static_cast<uint32_t*>(surface->pixels), size_t(surface->pitch / 4), outW, outH,
                r, fill);
    } else {
      // Another layout: SDL converts and scales.
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(g_convert.data(), w, h, 32, w * 4,
                                                                SDL_PIXELFORMAT_RGB888);
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_Rect dst{r.left, r.top, r.right - r.left, r.bottom - r.top};
      if (picture) {
        SDL_BlitScaled(picture, nullptr, surface, &dst);
        SDL_FreeSurface(picture);
      }
    }
  }
  if (SDL_MUSTLOCK(surface) && (plain || done)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(g_window);
  g_presented.fetch_add(1);
  return true;
}

void DisplaySetOverlay(std::function<void(uint32_t*, int, int)> overlay) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overlay = std::move(overlay);
  g_dirty = true;
}

void DisplayInvalidate() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dirty = true;
}

void DisplaySetFullScreen(bool on) { g_fullScreen.store(on); }
bool DisplayFullScreen() { return g_fullScreen.load(); }

RECT DisplayShownRect(int outW, int outH) {
  return ShownRect(outW, outH, 640, 480, g_fullScreen.load());
}

int ShowCursor(BOOL show) { return show ? g_cursorCount.fetch_add(1) + 1 : g_cursorCount.fetch_sub(1) - 1; }
int CursorDisplayCount() { return g_cursorCount.load(); }

int GetDesktopBpp() {
  int t = g_testDesktopBpp.load();
  return t ? t : 32;
}
void SetTestDesktopBpp(int bpp) { g_testDesktopBpp.store(bpp); }

DWORD GetMonitorFrequency() {
  DWORD t = g_testRefresh.load();
  if (t) return t;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_DisplayMode mode;
    int index = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) == 0 && mode.refresh_rate > 0)
      return DWORD(mode.refresh_rate);
  }
  return 60;
}
void SetTestMonitorFrequency(DWORD hz) { g_testRefresh.store(hz); }

LONG ChangeDisplaySettings(const DEVMODE* mode, DWORD) {
  if (!mode) return DISP_CHANGE_SUCCESSFUL;  // back to the registry's mode: nothing changed
  DEVMODE now;
  GetDisplayMode(&now);
  if ((mode->dmFields & DM_BITSPERPEL) && mode->dmBitsPerPel != now.dmBitsPerPel) return DISP_CHANGE_BADMODE;
  if ((mode->dmFields & DM_PELSWIDTH) && mode->dmPelsWidth > now.dmPelsWidth) return DISP_CHANGE_BADMODE;
  if ((mode->dmFields & DM_PELSHEIGHT) && mode->dmPelsHeight > now.dmPelsHeight) return DISP_CHANGE_BADMODE;
  return DISP_CHANGE_SUCCESSFUL;
}

bool GetDisplayMode(DEVMODE* mode) {
  if (!mode) return false;
  mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode->dmBitsPerPel = DWORD(GetDesktopBpp());
  mode->dmPelsWidth = 640, mode->dmPelsHeight = 480;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_DisplayMode m;
    int index = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &m) == 0) {
      mode->dmPelsWidth = DWORD(m.w);
      mode->dmPelsHeight = DWORD(m.h);
    }
  }
  mode->dmDisplayFrequency = GetMonitorFrequency();
  return true;
}

void WaitForVerticalBlank() {
  DWORD hz = GetMonitorFrequency();
  if (hz == 0) hz = 60;
  // The blanks fall at whole multiples of 1/hz second on the millisecond clock.
  uint64_t now = timeGetTime();
  uint64_t k = now * hz / 1000 + 1;
  uint64_t next = (k * 1000 + hz - 1) / hz;
  Sleep(DWORD(next - now));
}

RECT DisplayClientScreenRect() {
  int x = 0, y = 0;
  if (g_window) SDL_GetWindowPosition(g_window, &x, &y);
  return RECT{x, y, x + 640, y + 480};
}

RECT DisplayClientArea() {
  int x = 0, y = 0, w = 640, h = 480;
  if (g_window) {
    SDL_GetWindowPosition(g_window, &x, &y);
    SDL_GetWindowSize(g_window, &w, &h);
  }
  return RECT{x, y, x + w, y + h};
}

bool DisplayReadFrame(std::vector<uint32_t>& out, int* width, int* height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_frame.width == 0) return false;
  ConvertFrame(out);
  if (width) *width = g_frame.width;
  if (height) *height = g_frame.height;
  return true;
}

bool DisplayReadPicture(std::vector<uint32_t>& out, int* width, int* height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_frame.width == 0 && !g_overlay) return false;
  int w, h;
  PictureSize(&w, &h);
  ComposePicture(out, w, h);
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

bool DisplayReadWindow(std::vector<uint32_t>& out, int* width, int* height) {
  SDL_Surface* surface = g_window ? SDL_GetWindowSurface(g_window) : nullptr;
  if (!surface) return false;
  out.assign(size_t(surface->w) * surface->h, 0);
  if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                        SDL_PIXELFORMAT_RGB888, out.data(), surface->w * 4) != 0)
    return false;
  for (uint32_t& v : out) v &= 0xFFFFFF;
  if (width) *width = surface->w;
  if (height) *height = surface->h;
  return true;
}

uint64_t DisplaySubmittedFrames() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_submitted;
}
uint64_t DisplayPresentedFrames() { return g_presented.load(); }

uint64_t DisplayUnseenFrames() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_unseen;
}

void DisplaySnapNextFrame(std::string name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_snapNames.push_back(std::move(name));
}

}  // namespace os
