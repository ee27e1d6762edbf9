// The main window: its handle, the close request that failures send it, the
// window object with its procedure, and the flags the procedure writes.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/types.h"

// The main window: the target of every WM_CLOSE the system posts and of the
// custom messages. Null before the window exists and after WM_DESTROY.
extern std::atomic<HWND> g_hWnd;

// Posts WM_CLOSE to a window. A close request for the main window made before
// the window exists is remembered and posted once it is set (SetMainWindow).
void PostCloseRequest(HWND hwnd);
void PostMainWindowClose();
// Sets g_hWnd and posts a close request remembered until then.
void SetMainWindow(HWND hwnd);
// True when a close request is waiting for the main window (and forgets it).
bool TakeRememberedClose();

// ---------------------------------------------------------------------------
// The main window object and its procedure.

// The work the window procedure hands to the other subsystems. Each entry is
// set once, at start-up, by the subsystem that does the work, before the game
// thread runs; an entry left unset does nothing (dialogs answer Cancel).
struct MainWndServices {
  int32_t (*RankNameDialog)();                     // WM_USER+1: the DoModal result
  int32_t (*FileSelectDialog)(int32_t mode, char* path);  // modes 0..2; path MAX_PATH, in and out; 1 OK, 0 Cancel
  bool (*StartGame)(const char* path, int32_t flag);
  bool (*LoadReplayFile)(const char* path);        // into the first replay, the stage records and the game state
  bool (*SaveReplayFile)(const char* path, int32_t previous);  // 0 the current attempt, 1 the previous one
  bool (*MakeReplayFileName)(char* name);          // MAX_PATH; false when none can be proposed
  void (*SetStageFilePath)(const char* path);
  void (*PlaySound)(WPARAM index);                 // WM_USER+5
  void (*MusicControl)(WPARAM slot, LPARAM number);  // WM_USER+6, slot 0..4
  void (*StopMusic)();
  void (*RestoreDevice)();                         // WM_USER+100
  void (*SetDialogMode)(int32_t on);
  void (*RequestPlayQuit)();                       // the play scene's quit request
  void (*PaintBackBuffer)(const RECT& client);     // WM_PAINT under DirectDraw
  void (*SetPrimaryPalette)();                     // WM_QUERYNEWPALETTE under DirectDraw
  int32_t (*WindowModeSetting)();                  // System.ini's WindowMode; unset: the drawing layer's mode
  void (*UpdateMouse)();                           // the dialog framework's mouse record, at every message
  void (*LayoutChanged)(WPARAM wParam, LPARAM lParam);  // WM_SIZE: the framework lays the window out again
};
extern MainWndServices g_MainWndServices;

class cMainWnd {
 public:
  LRESULT MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void NotifyEditorStart();
  void NotifyEditorEnd(int32_t result);

  std::atomic<HWND> m_hWnd{nullptr};
  bool m_bCreated = false;
  bool m_bFirstMessage = false;
  // The client size at the last WM_SIZE of a window that was not minimised.
  int32_t m_nClientWidth = 0;
  int32_t m_nClientHeight = 0;
};
extern cMainWnd g_MainWnd;

// The procedure registered with the window class.
LRESULT WndProcThunk(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Written by the window procedure (the last WM_ACTIVATEAPP wParam is
// g_bActive, app/thread.h; WM_MOVE keeps the drawing layer's g_rcClient).
extern std::atomic<int32_t> g_bRankReply;
extern std::atomic<int32_t> g_bFileSelReply;
extern std::atomic<int32_t> g_nFileSelResult;

// 1 when the editor started the player (show command SW_SHOW).
extern std::atomic<int32_t> g_bFromEditor;

// The window class and the editor's window.
extern const char* const kMainWndClass;    // "Quorvel4"
extern const char* const kEditorWndClass;  // "Quorvel4_Editor"
extern const char* const kEditorWndTitle;  // "Quorvel4"
