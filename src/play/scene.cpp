#include "play/scene.h"

#include <exception>
#include <new>

#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "play/scene_manager.h"

void ReportSceneException(const char* where) {
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // No memory: its own box, and the game ends on it.
    EndOnCaughtError(where);
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  // The text may name a file (a filesystem error does): it cannot break the line.
  const std::string text = LogName(what);
  LogPrintf("%s : %s", where, text.c_str());
  TraceFatal(g_hWnd.load(), "%s : %s", where, text.c_str());
}

void cScene::RunPhases() {
  FrameSteps().PrepareKeyRepeat();
  if (m_nPhase == -1) {
    try {
      Enter();
    } catch (...) {
      ReportSceneException("Enter");
    }
    m_nPhase = 0;
  }
  if (m_nPhase < 0 || m_nPhase >= int32_t(m_Phases.size()) || !m_Phases[m_nPhase]) {
    // A phase outside the table is broken scene state: end the game in order
    // instead of calling through a wild entry.
    LogPrintf("err Phase[%d] ( %d )", m_nPhase, int32_t(m_Phases.size()));
    TraceFatal(g_hWnd.load(), "err Phase[%d] ( %d )", m_nPhase, int32_t(m_Phases.size()));
    return;
  }
  (this->*m_Phases[m_nPhase])();
}
