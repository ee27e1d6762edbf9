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
bool g_dirty = false;
std::function<void()> g_notify;
std::vector<std::string> g_snapNames;  // written with the next frame submitted
// Drawn over the picture before it is shown (the dialog host's dialogs).
std::function<void(uint32_t*, int, int)> g_overlay;

std::atomic<bool> g_fullScreen{false};
std::atomic<bool> g_stretch{false};
std::atomic<int> g_cursorCount{0};
std::atomic<int> g_testDesktopBpp{0};
std::atomic<DWORD> g_testRefresh{0};
std::atomic<uint64_t> g_presented{0};
std::atomic<std::thread::id> g_windowThread{};

// Window-thread state.
SDL_Window* g_window = nullptr;
bool g_ownWindow = false;
bool g_sdlVideoInitedHere = false;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_texW = 0, g_texH = 0;
bool g_shownFullScreen = false;
int g_windowedX = SDL_WINDOWPOS_CENTERED, g_windowedY = SDL_WINDOWPOS_CENTERED;
bool g_shownStretch = false;
int g_shownOutW = 0, g_shownOutH = 0;
int g_shownCursor = 0;
std::vector<uint32_t> g_convert;

// The frame in 0x00RRGGBB with the current palette (under g_mutex).
void ConvertFrame(std::vector<uint32_t>& out) {
  const Frame& f = g_frame;
  out.resize(size_t(f.width) * f.height);
  uint32_t pal[256];
  if (f.bpp == 8)
    for (int i = 0; i < 256; ++i)
      pal[i] = uint32_t(g_palette[i].peRed) << 16 | uint32_t(g_palette[i].peGreen) << 8 | g_palette[i].peBlue;
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = f.bytes.data() + size_t(y) * f.pitch;
    uint32_t* o = out.data() + size_t(y) * f.width;
    if (f.bpp == 32) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(row);
      for (int x = 0; x < f.width; ++x) o[x] = s[x] & 0xFFFFFF;
    } else if (f.bpp == 16) {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(row);
      for (int x = 0; x < f.width; ++x) {
        uint32_t v = s[x];
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        o[x] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
      }
    } else {
      for (int x = 0; x < f.width; ++x) o[x] = pal[row[x]];
    }
  }
}

void DestroyRenderer() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_texW = g_texH = 0;
}

}  // namespace

bool DisplayOpen(SDL_Window* window) {
  DisplayClose();
  g_windowThread.store(std::this_thread::get_id());
  if (!window) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;  // headless
      g_sdlVideoInitedHere = true;
    }
    window = SDL_CreateWindow("Quorvel4", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                              SDL_WINDOW_RESIZABLE);
    if (!window) return true;
    g_ownWindow = true;
  }
  g_window = window;
  Uint32 flags = IsHeadless() ? SDL_RENDERER_SOFTWARE : 0;
  g_renderer = SDL_CreateRenderer(window, -1, flags);
  if (!g_renderer) g_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dirty = true;
  return true;
}

void DisplayClose() {
  DestroyRenderer();
  if (g_window && g_ownWindow) SDL_DestroyWindow(g_window);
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
    f.width = width, f.height = height, f.bpp = bpp, f.pitch = rowBytes;
    f.bytes.resize(size_t(rowBytes) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(f.bytes.data() + size_t(y) * rowBytes, static_cast<const uint8_t*>(pixels) + size_t(y) * pitch,
                  size_t(rowBytes));
    ++g_submitted;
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

RECT DisplayPictureRect(int outW, int outH, int picW, int picH, bool fill) {
  if (picW <= 0 || picH <= 0 || outW <= 0 || outH <= 0) return RECT{0, 0, outW, outH};
  int w, h;
  int whole = std::min(outW / picW, outH / picH);
  if (!fill && whole >= 1) {
    w = picW * whole, h = picH * whole;
  } else if (int64_t(outW) * picH <= int64_t(outH) * picW) {  // width decides
    w = outW, h = int(int64_t(picH) * outW / picW);
  } else {
    h = outH, w = int(int64_t(picW) * outH / picH);
  }
  int x = (outW - w) / 2, y = (outH - h) / 2;
  return RECT{x, y, x + w, y + h};
}

bool DisplayPresentLatest() {
  ParkIfSuspended();
  bool full = g_fullScreen.load();
  bool stretch = g_stretch.load();
  if (g_window && full != g_shownFullScreen) {
    if (full) {
      // Cover the display first: without a window manager to honour the
      // full-screen request the window would keep its place and size.
      SDL_GetWindowPosition(g_window, &g_windowedX, &g_windowedY);
      SDL_Rect b;
      int index = SDL_GetWindowDisplayIndex(g_window);
      if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &b) == 0) {
        SDL_SetWindowPosition(g_window, b.x, b.y);
        SDL_SetWindowSize(g_window, b.w, b.h);
      }
      SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_SetWindowFullscreen(g_window, 0);
      SDL_SetWindowSize(g_window, 640, 480);
      SDL_SetWindowPosition(g_window, g_windowedX, g_windowedY);
    }
    g_shownFullScreen = full;
  }
  int cursor = g_cursorCount.load();
  if (g_window && (cursor >= 0) != (g_shownCursor >= 0)) SDL_ShowCursor(cursor >= 0 ? SDL_ENABLE : SDL_DISABLE);
  g_shownCursor = cursor;
  int outW = 0, outH = 0;
  if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &outW, &outH);
  bool changed = stretch != g_shownStretch || outW != g_shownOutW || outH != g_shownOutH;
  g_shownStretch = stretch;
  g_shownOutW = outW, g_shownOutH = outH;

  int w, h;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_dirty && !changed) return false;
    if (g_frame.width == 0 && !g_overlay) return false;
    g_dirty = false;
    // Before the first frame an overlay is drawn on a plain ground of the
    // picture's size (a dialog shown before the drawing layer exists).
    w = g_frame.width ? g_frame.width : 640, h = g_frame.width ? g_frame.height : 480;
    if (!g_renderer) {
      g_presented.fetch_add(1);
      return true;
    }
    if (!g_texture || g_texW != w || g_texH != h) {
      if (g_texture) SDL_DestroyTexture(g_texture);
      g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      g_texW = w, g_texH = h;
      if (!g_texture) return false;
    }
    if (g_frame.width) ConvertFrame(g_convert);
    else g_convert.assign(size_t(w) * h, 0x00202830u);
    if (g_overlay) g_overlay(g_convert.data(), w, h);
  }
  void* texPixels;
  int texPitch;
  if (SDL_LockTexture(g_texture, nullptr, &texPixels, &texPitch) != 0) return false;
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(texPixels) + size_t(y) * texPitch, g_convert.data() + size_t(y) * w,
                size_t(w) * 4);
  SDL_UnlockTexture(g_texture);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  RECT r = DisplayPictureRect(outW, outH, w, h, stretch || full);
  SDL_Rect dst{r.left, r.top, r.right - r.left, r.bottom - r.top};
  SDL_RenderCopy(g_renderer, g_texture, nullptr, &dst);
  SDL_RenderPresent(g_renderer);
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

bool DisplayStretch() { return g_stretch.load(); }

void DisplaySetFullScreen(bool on) { g_fullScreen.store(on); }
bool DisplayFullScreen() { return g_fullScreen.load(); }
void DisplaySetStretch(bool on) { g_stretch.store(on); }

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

bool DisplayReadFrame(std::vector<uint32_t>& out, int* width, int* height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_frame.width == 0) return false;
  ConvertFrame(out);
  if (width) *width = g_frame.width;
  if (height) *height = g_frame.height;
  return true;
}

uint64_t DisplaySubmittedFrames() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_submitted;
}
uint64_t DisplayPresentedFrames() { return g_presented.load(); }

void DisplaySnapNextFrame(std::string name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_snapNames.push_back(std::move(name));
}

}  // namespace os
