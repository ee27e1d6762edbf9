// The start-up dialog: the drawing back-end (Direct3D or DirectDraw) and
// whether to ask again, kept in Boot.dat. Shown before the drawing layer
// exists, centred on the main window, with the mouse on "ゲーム開始".
#pragma once
#include <cstdint>
#include <vector>

#include "app/boot_data.h"
#include "app/dialog.h"
#include "app/dialog_ctrls.h"

constexpr int32_t kStartupDlgId = 103;
// Items of the dialog.
constexpr int32_t kStartupIcon = 1075;
constexpr int32_t kStartupGroup = 1006;
constexpr int32_t kStartupDirect3D = 1002;
constexpr int32_t kStartupDirectDraw = 1003;
constexpr int32_t kStartupNote = 1005;
constexpr int32_t kStartupNoAsk = 1004;
constexpr int32_t kStartupStart = 1000;
constexpr int32_t kStartupCancel = 1001;

class cStartupDlg : public cDlg {
 public:
  // Bound to the record's two fields; placed and the mouse moved at once.
  explicit cStartupDlg(cBootData& boot);
  ~cStartupDlg() override;
  LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override;
  void OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Over the middle of the main window, with the mouse on "ゲーム開始".
  void PlaceOverMainWindow();

  cBootData& m_Boot;
  // Views into the child list, which owns the controls.
  std::vector<cRadioCtrl*> m_vRadio;
  std::vector<cCheckCtrl*> m_vCheck;
  std::vector<cLabelCtrl*> m_vLabel;
  cGdiCtrl* m_pGdi = nullptr;
};

// Runs the dialog over the record: 1 after "ゲーム開始" (Boot.dat saved),
// 0 after "ゲーム中止". The start-up settings take it with SetStartupDialog.
int StartupDialog(cBootData& boot);
