// The ranking-name dialog: up to three characters, for a new ranking entry
// after a stage or for the default name in the options. It edits a buffer
// of its own and gives the bound name its text only on OK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/dialog.h"

constexpr int32_t kRankNameDlgId = 102;
constexpr int32_t kRankNameEdit = 1003;
constexpr int32_t kRankNameOk = 1000;
constexpr int32_t kRankNameCancel = 1001;
constexpr int32_t kRankNameLabel = 1007;

// An edit control with its binding.
struct RankNameEntry {
  cEditCtrl* pCtrl = nullptr;  // made at initialisation, owned by the child list
  EditBinding bind;
};

class cRankNameDlg : public cDlg {
 public:
  // `name` is the bound name (null: the dialog edits nothing). Placed over
  // the main window and the mouse moved onto it at once.
  cRankNameDlg(int32_t resId, cWnd* parent, int32_t owner, std::string* name);
  ~cRankNameDlg() override;
  LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override;
  void OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  std::vector<RankNameEntry> m_vEdit;
  std::string* m_pName;
  // Three characters of up to two bytes each, and the NUL.
  char m_szName[7] = {};
};

// The name the dialog edits: the options' default name when the options
// asked for it (start mode 5); otherwise the running play scene's ranking
// name; with no play scene, none.
std::string* RankNameTarget();

// WM_USER+1's dialog on the name RankNameTarget() chooses: 1 after OK, 0 otherwise.
int32_t RankNameDialog();
