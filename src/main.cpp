// The player. Everything is in q4core; this only starts it.
#include <cstring>

#include "app/log.h"
#include "app/util.h"
#include "app/version.h"

int main(int argc, char** argv) {
  char logPath[MAX_PATH] = "Report_Game.txt";
  ToFullPath(logPath);
  if (!OpenLogFile(logPath)) return 1;
  SetTraceFile(0, "DU_Vadi.txt");
  LogPrintf("App : ver %s", Q4_VERSION_TEXT);
  LogSystemInfo();
  (void)argc;
  (void)argv;
  return 0;
}
