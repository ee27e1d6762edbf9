// The display host: the 640 x 480 picture of the game shown in the main window
// or over the whole desktop. The thread that draws hands each finished frame
// over (DisplaySubmitFrame copies it into a buffer under a lock); the window
// thread alone shows it (DisplayPresentLatest), with the 8-bit palette that is
// current at that moment, through the window's own surface: shown 1:1 the
// frame is converted straight into it, larger it is scaled into it by the
// host's own nearest-dot scaler. No renderer is made, so no OpenGL driver is
// loaded for it. Headless, the frames are kept and counted and a test reads
// them back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

struct SDL_Window;

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

namespace os {

// Opens the host on the window thread over `window`; with null it makes a
// window of its own ("Quorvel4", 640 x 480), for tools and tests. Without SDL
// video (or when the window cannot be made) it opens headless and still
// takes frames. Opening twice closes the first.
bool DisplayOpen(SDL_Window* window);
void DisplayClose();
SDL_Window* DisplayWindow();  // null headless
// Whether the calling thread is the one that opened the host (the window thread).
bool DisplayIsWindowThread();

// Drawing side. `bpp` 8 (palette indices), 16 (R5G6B5) or 32 (X8R8G8B8);
// rows `pitch` bytes apart.
void DisplaySubmitFrame(const void* pixels, int pitch, int width, int height, int bpp);
// The colours of 8-bit frames; they apply to the frame on show as well.
void DisplaySetPalette(int first, int count, const PALETTEENTRY* entries);

// Window thread: shows the latest frame when a new one came, or the palette,
// the mode or the window size changed since; true when
// it presented. Cheap when nothing changed.
bool DisplayPresentLatest();
// Called (on the drawing thread) after each submitted frame, so that a window
// loop sleeping in its event wait can wake up and present it.
void DisplaySetFrameNotify(std::function<void()> notify);

// Window thread: `overlay` draws over the picture (0x00RRGGBB, width x
// height) each time it is shown, under the host's lock: it must not call the
// display host. Null removes it. DisplayInvalidate shows the picture again at
// the next present even when no new frame came.
void DisplaySetOverlay(std::function<void(uint32_t* pixels, int width, int height)> overlay);
void DisplayInvalidate();

// Full screen over the desktop (no real mode change) or in the window; taken
// over by the window thread at its next present.
void DisplaySetFullScreen(bool on);
bool DisplayFullScreen();
// Full screen, the picture is shown as large as it fits in its own shape, in
// the middle (DisplayPictureRect); in a window, both back-ends present the
// whole back buffer onto the whole client area, whatever its size and shape.
RECT DisplayPictureRect(int outW, int outH, int picW, int picH);
// Where the 640 x 480 picture lands in a drawable area of outW x outH as the
// host shows it now (full screen or in a window).
RECT DisplayShownRect(int outW, int outH);

// The cursor's display count: shown while it is 0 or more. Returns the count.
int ShowCursor(BOOL show);
int CursorDisplayCount();

// The desktop: its colour depth (32 unless a test sets another), its refresh
// rate (the monitor's, 60 when unknown), the client area in screen terms.
int GetDesktopBpp();
void SetTestDesktopBpp(int bpp);  // 0: the real answer again
DWORD GetMonitorFrequency();
void SetTestMonitorFrequency(DWORD hz);  // 0: the real answer again
// Display settings: a request is answered as accepted but never changes the
// desktop; the desktop keeps its own mode (GetMonitorFrequency still tells
// its real rate), so a caller that checks the rate afterwards sees the truth.
struct DEVMODE {
  DWORD dmFields;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFrequency;
};
constexpr DWORD DM_BITSPERPEL = 0x40000;
constexpr DWORD DM_PELSWIDTH = 0x80000;
constexpr DWORD DM_PELSHEIGHT = 0x100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x400000;
constexpr DWORD CDS_FULLSCREEN = 0x4;
constexpr DWORD CDS_TEST = 0x2;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_BADMODE = -2;
// DISP_CHANGE_BADMODE for a depth or size other than the desktop's.
LONG ChangeDisplaySettings(const DEVMODE* mode, DWORD flags);
// The desktop's mode: its size, depth and refresh rate.
bool GetDisplayMode(DEVMODE* mode);
// Waits for the start of the next vertical blank (the next 1/refresh of a second).
void WaitForVerticalBlank();
// The picture's client area in screen coordinates: the window's position and
// 640 x 480 (0, 0 headless).
RECT DisplayClientScreenRect();
// The window's client area in screen coordinates as it is now: its position
// and its size, whatever the desktop made it (0, 0, 640, 480 headless).
RECT DisplayClientArea();

// The frame on show, as shown: 0x00RRGGBB per pixel with the palette of now.
// False before any frame.
bool DisplayReadFrame(std::vector<uint32_t>& out, int* width, int* height);
// Window thread: the picture as the window shows it before it is scaled:
// the frame on show with the overlay (the dialogs) drawn over it. False
// before any frame and without an overlay.
bool DisplayReadPicture(std::vector<uint32_t>& out, int* width, int* height);
// Window thread: the window's whole drawable area as last presented
// (0x00RRGGBB), the picture with what lies around it. False without a window.
bool DisplayReadWindow(std::vector<uint32_t>& out, int* width, int* height);
uint64_t DisplaySubmittedFrames();
uint64_t DisplayPresentedFrames();
// Frames that were replaced by the next one before the window thread showed them.
uint64_t DisplayUnseenFrames();
// The next frame submitted is also written as `<name>.png` (as it is shown:
// 0x00RRGGBB with the palette of that moment); several names may wait.
void DisplaySnapNextFrame(std::string name);

}  // namespace os
