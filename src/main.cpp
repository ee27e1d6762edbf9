// The player. Everything is in q4core; this hands the command line and the
// show command to the entry.
#include <string>

#include "app/winmain.h"
#include "platform/instance.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  os::ShareAllocatorArenasUnderACap();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  commandLine = os::Utf8ToCp932(commandLine);
  os::InstallCloseSignals();
  return WinMain(nullptr, nullptr, commandLine.data(), os::GetStartupShowCommand());
}
