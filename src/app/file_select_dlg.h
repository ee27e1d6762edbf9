// The file-selection dialog: a carrier that, while it is being initialised,
// shows the open or save dialog for a stage file (mode 0), a replay to watch
// (mode 1) or the name to save a replay under (mode 2), keeps the chosen path
// and ends at once, so that it is never seen itself.
#pragma once
#include <cstdint>
#include <string>

#include "app/dialog.h"
#include "platform/chosen_file.h"

constexpr int32_t kFileSelectDlgId = 104;

class cFileSelectDlg : public cDlg {
 public:
  // `result` holds the proposed name on entry (mode 2, in its path) and the
  // chosen file (its full path, and a row of the list by its path on disk
  // too), or nothing, on return.
  cFileSelectDlg(int32_t resId, cWnd* parent, int32_t owner, os::ChosenFile* result, int32_t mode);
  ~cFileSelectDlg() override;
  LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override { return RunFileDialog(wParam, lParam); }
  LRESULT RunFileDialog(WPARAM wParam, LPARAM lParam);
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  os::ChosenFile* m_pResult;
  int32_t m_nMode;  // 0 load a stage, 1 load a replay, 2 save a replay
};

// The window procedure's file dialog: `file.path` holds the proposed name in
// mode 2, and `file` receives the chosen file (a path as long as the system
// takes), or nothing. 1 when a file was chosen, else 0.
int32_t FileSelectDialog(int32_t mode, os::ChosenFile& file);
