/*
 * Registers the name dialog's template and binds a 7-byte buffer to its edit box. On OK it copies
 * the edited buffer to the string that RankNameTarget chose; Cancel and the close box leave that
 * string unchanged. RankNameDialog runs the dialog modally over the main window.
 */
#include "app/rank_name_dlg.h"


#include "app/main_window.h"
#include "app/system_ini.h"
#include "common/draw_state.h"
#include "common/util.h"
#include "platform/text.h"
#include "platform/window.h"
#include "play/scene_manager.h"
#include "project/options.h"

namespace {

void RegisterRankNameTemplate() {
  os::DlgTemplate t;
  t.id = kRankNameDlgId;
  t.caption = "名前の入力";
  t.cx = 140, t.cy = 48;
  t.cancelId = kRankNameCancel;
  t.items = {
      {kRankNameLabel, os::DlgItemKind::Static, 6, 8, 34, 10, "名前"},
      {kRankNameEdit, os::DlgItemKind::Edit, 42, 6, 60, 13, ""},
      {kRankNameOk, os::DlgItemKind::DefButton, 20, 26, 48, 14, "OK"},
      {kRankNameCancel, os::DlgItemKind::Button, 74, 26, 48, 14, "キャンセル"},
  };
  os::RegisterDialogTemplate(t);
}

}  // namespace

std::string* RankNameTarget() {
  if (g_SceneMgr.m_nStartMode == 5) return &g_OptionData.m_strRankName;
  if (cGameSceneBase* game = g_pGameScene.load()) return &game->m_strRankName;
  return nullptr;
}

cRankNameDlg::cRankNameDlg(int32_t resId, cWnd* parent, int32_t owner, std::string* name) : m_pName(name) {
  RegisterRankNameTemplate();
  cDlgThunk<cRankNameDlg>::Bind(this);
  SetTemplate(resId, parent, nullptr);
  // The main window, as its procedure last saw it.
  if (HWND main = g_MainWnd.m_hWnd.load()) m_hParent = main;
  m_bOwner = owner;
  SetDlgLayout(0, 0, 100, 100, 640, 480, WS_CAPTION, 0, 0, 0, 0, 0);
  // In a window the dialog sits 240, 220 from the main window's corner, so a window at 100, 50
  // gives 340, 270. Full screen uses the same offsets from the screen origin.
  if (g_DDWindowMode.load() != 0) {
    RECT main{0, 0, 0, 0};
    os::GetWindowRect(m_hParent, &main);
    m_nX = main.left + 240, m_nY = main.top + 220;
  } else {
    m_nX = 240, m_nY = 220;
  }
  m_bPositionSet = true;
  // The cursor lands 80 right and 65 down inside the dialog, at 320, 285 in full screen.
  os::SetCursorPos(m_nX + 80, m_nY + 65);
  if (m_pName) {
    // The current name seeds the buffer, bounded by the buffer's size.
    os::SjisCopyBounded(m_szName, sizeof m_szName, *m_pName);
    m_vEdit.push_back(RankNameEntry{nullptr, EditBinding{kRankNameEdit, m_szName, 4, 3, 1, 1}});
  }
}

cRankNameDlg::~cRankNameDlg() {
  cDlgThunk<cRankNameDlg>::Unbind(this);
}

LRESULT cRankNameDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
  cDlg::OnInitDialog(wParam, lParam);
  for (RankNameEntry& entry : m_vEdit) {
    // Each edit control is made here, once the dialog window exists, and handed to the child list,
    // which owns it.
    entry.pCtrl = new cEditCtrl(entry.bind);
    entry.pCtrl->Attach(this, entry.bind.nID);
    AddChild(entry.pCtrl);
  }
  UpdateChildren();
  if (!m_vEdit.empty()) {
    os::SetFocus(m_vEdit.front().pCtrl->m_hWnd);
    // A selection from 0 to 2147483647 covers the whole text, so typing replaces the old name.
    os::SendMessage(m_vEdit.front().pCtrl->m_hWnd, os::EM_SETSEL, 0, 2147483647);
  }
  if (g_SysIni.English != 0) SetDlgItemString(m_hWnd, kRankNameLabel, "     Name");
  return 1;
}

void cRankNameDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  cDlg::OnCommand(wParam, lParam);
  if (((wParam >> 16) & 0xFFFF) != os::BN_CLICKED) return;
  switch (int32_t(wParam & 0xFFFF)) {
    case kRankNameOk:
      // UpdateFromChildren pulls the edit box's text into m_szName before it is copied to the
      // bound string.
      UpdateFromChildren();
      if (m_pName && !m_vEdit.empty()) *m_pName = m_szName;
      EndDlg(1);
      break;
    case kRankNameCancel:
      EndDlg(0);
      break;
    default:
      break;
  }
}

LRESULT cRankNameDlg::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = DlgProc(hwnd, msg, wParam, lParam);
  // WM_DESTROY and WM_CLOSE answer 1 after the framework's own handling; a close ends the dialog
  // with 0, as Cancel does.
  if (msg == WM_DESTROY) return 1;
  if (msg == WM_CLOSE) {
    EndDlg(0);
    return 1;
  }
  return r;
}

int32_t RankNameDialog() {
  // A null target still shows the dialog; OK then returns 1 without storing anything.
  return RunNewDialog<cRankNameDlg>(kRankNameDlgId, &g_MainWndObject, 0, RankNameTarget()) == 1 ? 1 : 0;
}
