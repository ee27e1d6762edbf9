// The main window object with its procedure, and the work the procedure hands
// to the rest of the program. The handle, the close request and the reply
// flags that the lower folders use are in common/main_window.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "common/main_window.h"
#include "platform/chosen_file.h"
#include "platform/types.h"

// What the window procedure asks of the other subsystems. Start-up installs
// the program's own work once, before the game thread runs; the tests install
// a fake. Every entry of this base does nothing (dialogs answer Cancel,
// requests fail), so a procedure with no work installed still replies to
// every request.
class cWindowThreadWork {
 public:
  virtual ~cWindowThreadWork() = default;
  virtual int32_t RankNameDialog() { return 0; }                      // WM_USER+1: the DoModal result
  virtual int32_t FileSelectDialog(int32_t mode, os::ChosenFile& file) { return 0; }  // modes 0..2; file in (the proposed name) and out; 1 OK, 0 Cancel
  virtual bool StartGame(const char* path, int32_t flag) { return false; }
  // The replay file chosen, its path named inside the game folder relative to it.
  virtual bool LoadReplayFile(const os::ChosenFile& file) { return false; }   // into the first replay, the stage records and the game state
  virtual bool SaveReplayFile(const os::ChosenFile& file, int32_t previous) { return false; }  // 0 the current attempt, 1 the previous one
  virtual bool MakeReplayFileName(std::string& name) { return false; }  // false when no name the system takes can be made
  virtual void SetStageFilePath(const char* path) {}
  virtual void PlaySound(WPARAM index) {}                           // WM_USER+5
  virtual void MusicControl(WPARAM slot, LPARAM number) {}          // WM_USER+6, slot 0..4
  virtual void StopMusic() {}
  virtual void ApplyBgmOption() {}                                  // kMsgApplyBgmOption
  virtual void RestoreDevice() {}                                   // WM_USER+100
  virtual void SetDialogMode(int32_t on) {}
  virtual void RequestPlayQuit() {}                                 // the play scene's quit request
  virtual void PaintBackBuffer(const RECT& client) {}               // WM_PAINT under DirectDraw
  virtual void SetPrimaryPalette() {}                               // WM_QUERYNEWPALETTE under DirectDraw
  // System.ini's WindowMode; this base answers the drawing layer's mode.
  virtual int32_t WindowModeSetting() const;
  virtual void UpdateMouse() {}                                     // the dialog framework's mouse record, at every message
  virtual void LayoutChanged(WPARAM wParam, LPARAM lParam) {}       // WM_SIZE: the framework lays the window out again
};

// Installs the work (null: the do-nothing base); returns the one it replaces.
cWindowThreadWork* SetWindowThreadWork(cWindowThreadWork* work);
cWindowThreadWork& WindowThreadWork();

class cMainWnd {
 public:
  LRESULT MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Attaches the window to the dialog framework's object of the main window,
  // which the program's dialogs take as their parent; once, by start-up.
  // The window's messages already reach MainWndProc through WndProcThunk,
  // the procedure its class was registered with.
  void HookWndProc();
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
