// What the message, window and instance services share inside the layer.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/messages.h"
#include "platform/types.h"

namespace os {

struct Window {
  DWORD owner = 0;           // the thread whose queue receives its messages
  WNDPROC proc = nullptr;    // null: a bare message target
  std::string className;     // CP932
  std::string title;         // CP932
  void* sdl = nullptr;       // SDL_Window* of a shown window
  // A window of another process, found by class and title: messages to it
  // travel as datagrams to `path`.
  bool foreign = false;
  std::string path;
  int pid = 0;
  std::string findablePath;  // our own window's socket, when it is findable
  int findableSocket = -1;
  std::atomic<bool> active{false};
  std::atomic<int> showState{0};  // 0 hidden, 1 normal, 2 minimised, 3 maximised
  // What the desktop was told (window thread): 0 held at its size, 1
  // maximisable only, 2 resizable by its frame.
  int sizing = 0;
  // The last two places the window had as a window of its own (shown, not
  // maximised, minimised or full screen), newest first: outer rectangle and
  // client size (window thread).
  struct Place {
    RECT outer{};
    int clientW = 0, clientH = 0;
  };
  int windowedPlaces = 0;
  Place windowed[2];
};

namespace internal {

// Queues (messages.cpp).
void CreateThreadQueue(DWORD thread);
// The calling thread's queue, made now if it has none: a thread that makes a
// window can be posted and sent to before it first looks at its messages.
void CreateOwnQueue();
void EndThreadQueue(DWORD thread);
bool IsLiveWindow(HWND hwnd);
void RegisterWindow(HWND hwnd);
void UnregisterWindow(HWND hwnd);
// Subclassing: the window's procedure becomes `proc`; returns the old one
// (null when the window is gone).
WNDPROC ReplaceWindowProc(HWND hwnd, WNDPROC proc);
// Posts to the calling thread's own queue.
void PostToSelf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window thread: its SDL events are pumped into its queue by `pump`, and
// `waitEvent` blocks until an SDL event or a wake-up arrives (window.cpp).
struct WindowThreadHooks {
  void (*pump)();
  void (*waitEvent)(int timeoutMs);
  void (*wake)();
  // A change of the input method's composition, posted as WM_IME_COMPOSITION
  // with its number, has come to be read.
  void (*composition)(uintptr_t number);
};
void SetWindowThread(DWORD thread, const WindowThreadHooks* hooks);
DWORD WindowThread();

// The 640 x 480 picture in a window's client area of clientW x clientH, as
// the display host shows it now (the whole area in a window, the 4:3 fit in
// full screen): a client point to the picture's dot it shows (false when the
// picture has no size there), and a picture dot to the client point in the
// middle of the dots that show it.
bool WindowToPicture(int clientW, int clientH, int x, int y, int* px, int* py);
void PictureToWindow(int clientW, int clientH, int px, int py, int* x, int* y);

// The left button's last press and last release on the main window, as the
// window thread translated them (client points, numbered in one sequence
// from 1; 0: none yet), for what waits on the mouse on another thread.
struct MouseButtonEdge {
  uint64_t seq = 0;
  int x = 0, y = 0;
};
void LeftButtonEdges(MouseButtonEdge* down, MouseButtonEdge* up);

// Text input, and so the input method, is on only while a dialog's control
// that takes typed text has the focus: every other key is the game's, read
// by its own state, and never goes into a composition. `at` is where the
// composition lies (picture coordinates of the main window): the input
// method opens its candidate list there. Null turns text input off and
// drops a composition under way. Window thread only.
void SetTextInput(const RECT* at);
bool TextInputOn();
// Called on the window thread each time the composition changes (the dialog
// host places the candidate list by it).
void SetCompositionListener(void (*listener)());

// Datagrams to windows of other processes, and our own windows made findable
// by class and title (instance.cpp).
LRESULT SendToForeignWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void MakeFindable(HWND hwnd);
void RenameFindable(HWND hwnd);
void EndFindable(HWND hwnd);

}  // namespace internal
}  // namespace os
