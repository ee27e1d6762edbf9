/*
 * Moves bound ints into check boxes and radio buttons and back through the button check messages,
 * and finds a check box by its control id.
 */
#include "app/dialog_ctrls.h"

#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "platform/messages.h"

int32_t cCheckCtrl::ToCtrl() {
  if (m_pData) os::SendMessage(m_hWnd, os::BM_SETCHECK, *m_pData != 0 ? 1 : 0, 0);
  return 0;
}

int32_t cCheckCtrl::FromCtrl() {
  // Nothing is read while the owning dialog has m_bUpdating set, so the int keeps its value during
  // that pass.
  if (!m_pData || (m_pDlg && m_pDlg->m_bUpdating)) return 0;
  *m_pData = int32_t(os::SendMessage(m_hWnd, os::BM_GETCHECK, 0, 0));
  return 0;
}

int32_t cRadioCtrl::ToCtrl() {
  if (m_pData) os::SendMessage(m_hWnd, os::BM_SETCHECK, *m_pData == m_nValue ? 1 : 0, 0);
  return 0;
}

int32_t cRadioCtrl::FromCtrl() {
  if (!m_pData || (m_pDlg && m_pDlg->m_bUpdating)) return 0;
  // Only a checked button writes, so the group's shared int ends on the value of whichever button
  // is checked.
  if (os::SendMessage(m_hWnd, os::BM_GETCHECK, 0, 0) != 0) *m_pData = m_nValue;
  return 0;
}

cCheckCtrl* FindCheckCtrl(const std::vector<cCheckCtrl*>& list, int32_t id) {
  for (cCheckCtrl* c : list)
    if (c && c->m_nID == id) return c;
  DebugBoxF("コントロールID 【%u】 が見つかりません！", unsigned(id));
  PostMainWindowClose();
  return nullptr;
}
