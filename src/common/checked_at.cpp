#include "common/checked_at.h"

#include <string>

#include "common/log.h"
#include "common/main_window.h"
#include "common/player_file_scope.h"
#include "common/save_data.h"
#include "common/util.h"

void ReportBadIndex(char kind, int32_t index, int32_t size, int32_t elementSize) {
  std::string report;
  if (kind == 'L')
    Format(report, "err L[%d] ( %d , %d )", index, size, elementSize);
  else
    Format(report, "err V[%d] ( %d , %d )", index, size, elementSize);
  // In a player's own file the bad index is that file's damage: the reader
  // refuses the file and the game goes on.
  if (cDataFile* file = PlayerFileBeingRead()) {
    file->MarkDamaged(report.c_str());
    return;
  }
  // The report is text, never a format: it goes out as it stands.
  TraceWrite(report.c_str());
  LogPrintf("%s", report.c_str());
  // The program goes on until the window thread takes the close request; a
  // request made before the window exists waits for it.
  PostFailureClose(report.c_str());
}
