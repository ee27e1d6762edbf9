// Feeds arbitrary bytes to the System.ini reader as the file: it must end,
// never write outside its buffers or the settings block, and leave FreeStage
// a terminated name of at most 259 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/system_ini.h"

namespace {

// A file of this run's own under the temporary folder, in the system's path form.
const std::string& FilePaths(std::string* hostPath) {
  static std::string host, system;
  if (host.empty()) {
    host = (std::filesystem::temp_directory_path() / ("q4fuzz-system-ini-" + std::to_string(std::random_device{}())))
               .string();
    system = host;
    for (char& c : system)
      if (c == '/') c = '\\';
  }
  *hostPath = host;
  return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string host;
  const std::string& name = FilePaths(&host);
  {
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  SysIni ini;
  ApplySystemIni(ini, DefaultIniKeys());
  LoadSystemIni(name.c_str(), ini, DefaultIniKeys());
  if (std::memchr(ini.FreeStage, 0, sizeof ini.FreeStage) == nullptr) __builtin_trap();
  return 0;
}
