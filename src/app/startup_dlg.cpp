#include "app/startup_dlg.h"


#include "app/main_window.h"
#include "app/system_ini.h"
#include "common/checked_at.h"
#include "common/log.h"
#include "common/util.h"
#include "platform/window.h"
#include "project/system_data.h"

namespace {

// The dialog's template, 222 x 171 dialog units. The texts are the Japanese
// ones; the English ones replace them when the settings ask for English.
// Top to bottom: the drawing mode beside the icon, the do-not-ask box, the
// two buttons (the start button under the point the mouse is moved to) and
// the note, spread over the whole height. Its caption is the game's title
// from the first moment, since the window shown for it bears the caption.
void RegisterStartupTemplate() {
  os::DlgTemplate t;
  t.id = kStartupDlgId;
  t.caption = g_SystemData.m_strTitle;
  t.cx = 222, t.cy = 171;
  t.cancelId = kStartupCancel;
  t.items = {
      {kStartupIcon, os::DlgItemKind::Icon, 10, 32, 21, 20, ""},
      {kStartupGroup, os::DlgItemKind::GroupBox, 40, 12, 172, 62, "描画モード"},
      {kStartupDirect3D, os::DlgItemKind::Radio, 56, 29, 100, 10, "Direct3D", true},
      {kStartupDirectDraw, os::DlgItemKind::Radio, 56, 51, 100, 10, "DirectDraw"},
      {kStartupNote, os::DlgItemKind::Static, 8, 142, 210, 20,
       "詳細な設定は環境設定ファイル「System.ini」で行って下さい。"},
      {kStartupNoAsk, os::DlgItemKind::CheckBox, 8, 88, 200, 10, "次回からこのダイアログを表示しない"},
      {kStartupStart, os::DlgItemKind::DefButton, 92, 110, 56, 20, "ゲーム開始"},
      {kStartupCancel, os::DlgItemKind::Button, 156, 110, 56, 20, "ゲーム中止"},
  };
  os::RegisterDialogTemplate(t);
}

// The labels in the order of the label list, with their English texts.
struct LabelText {
  int32_t id;
  const char* english;
};
constexpr LabelText kLabels[] = {
    {kStartupGroup, "Drawing mode"},
    {kStartupNote, "Configure the detail settings at \"System.ini\"."},
    {kStartupStart, "Start"},
    {kStartupCancel, "Cancel"},
};
const char* const kNoAskEnglish = "Do not ask this dialog again";

}  // namespace

cStartupDlg::cStartupDlg(cBootData& boot) : m_Boot(boot) {
  RegisterStartupTemplate();
  cDlgThunk<cStartupDlg>::Bind(this);
  SetTemplate(kStartupDlgId, &g_MainWndObject, &boot);
  // Before the game runs the framework's main window object does not know
  // its window yet.
  if (HWND main = g_MainWnd.m_hWnd.load()) m_hParent = main;
  SetDlgLayout(0, 0, 100, 100, 640, 480, WS_CAPTION, 0, 0, 0, 0, 0);
  PlaceOverMainWindow();
}

void cStartupDlg::PlaceOverMainWindow() {
  RECT main{0, 0, 0, 0};
  os::GetWindowRect(m_hParent, &main);
  m_nX = main.left + 320 - 187;
  m_nY = main.top + 240 - 136;
  m_bPositionSet = true;
  os::SetCursorPos(m_nX + 181, m_nY + 198);
}

cStartupDlg::~cStartupDlg() {
  cDlgThunk<cStartupDlg>::Unbind(this);
}

LRESULT cStartupDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
  // The main window was hidden until the dialog showed it, and a display
  // server may have put it elsewhere than asked.
  PlaceOverMainWindow();
  cDlg::OnInitDialog(wParam, lParam);
  m_vRadio.clear(), m_vCheck.clear(), m_vLabel.clear();
  for (auto [id, value] : {std::pair{kStartupDirect3D, 1}, std::pair{kStartupDirectDraw, 0}}) {
    auto* radio = new cRadioCtrl(&m_Boot.m_nChoice, value);
    radio->Attach(this, id);
    AddChild(radio);
    m_vRadio.push_back(radio);
  }
  auto* check = new cCheckCtrl(&m_Boot.m_bNoAsk);
  check->Attach(this, kStartupNoAsk);
  AddChild(check);
  m_vCheck.push_back(check);
  for (const LabelText& l : kLabels) {
    auto* label = new cLabelCtrl;
    label->Attach(this, l.id);
    AddChild(label);
    m_vLabel.push_back(label);
  }
  m_pGdi = new cGdiCtrl;
  m_pGdi->Attach(this, kStartupIcon);
  AddChild(m_pGdi);

  os::SetDialogCaption(m_hWnd, g_SystemData.m_strTitle.c_str());
  UpdateChildren();
  if (g_SysIni.English != 0) {
    for (int32_t i = 0; i < int32_t(std::size(kLabels)); ++i) SetCtrlText(CheckedAt(m_vLabel, i), kLabels[i].english);
    SetCtrlText(FindCheckCtrl(m_vCheck, kStartupNoAsk), kNoAskEnglish);
  }
  return 1;
}

void cStartupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  cDlg::OnCommand(wParam, lParam);
  if (((wParam >> 16) & 0xFFFF) != os::BN_CLICKED) return;
  switch (int32_t(wParam & 0xFFFF)) {
    case kStartupStart:
      for (cRadioCtrl* radio : m_vRadio) radio->FromCtrl();
      if (cCheckCtrl* check = FindCheckCtrl(m_vCheck, kStartupNoAsk)) check->FromCtrl();
      // The choice holds for this run even when it cannot be kept.
      SaveBootData(m_Boot);
      EndDlg(1);
      break;
    case kStartupCancel:
      EndDlg(0);
      break;
    default:
      break;
  }
}

LRESULT cStartupDlg::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = DlgProc(hwnd, msg, wParam, lParam);
  if (msg == WM_CLOSE) {
    EndDlg(0);
    return 1;
  }
  return r;
}

int StartupDialog(cBootData& boot) { return RunNewDialog<cStartupDlg>(boot) == 1 ? 1 : 0; }
