// Standard MIDI file bytes written by hand from the file layout, and a log
// opened in a test folder so that tests can read the lines written.
#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "common/log.h"
#include "test_util.h"

namespace q4test {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

inline std::string Be32(uint32_t v) { return Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
inline std::string Be16(uint16_t v) { return Bytes({v >> 8, v & 0xFF}); }

inline std::string SmfHeader(int format, int tracks, int division) {
  return "MThd" + Be32(6) + Be16(uint16_t(format)) + Be16(uint16_t(tracks)) + Be16(uint16_t(division));
}
inline std::string Chunk(const std::string& id, const std::string& body) { return id + Be32(uint32_t(body.size())) + body; }
inline std::string Track(const std::string& events) { return Chunk("MTrk", events); }

// The converted image: the 22-byte format-0 header and the events.
inline std::string SmfImage(int division, const std::string& events) {
  return "MThd" + Be32(6) + Be16(0) + Be16(1) + Be16(uint16_t(division)) + "MTrk" + Be32(uint32_t(events.size())) +
         events;
}

// The log "Report_Game.txt" in a fresh folder (which becomes the working
// directory) for the life of the object.
class LogCapture {
 public:
  LogCapture() : dir_(true) {
    g_LogPath[0] = 0;
    SetTraceFile(0, "");
    WriteFile(dir_.path() / "Report_Game.txt", "");
    char path[MAX_PATH] = "Report_Game.txt";
    ToFullPath(path);
    OpenLogFile(path);
  }
  ~LogCapture() { g_LogPath[0] = 0; }
  std::string Text() const { return ReadFile(dir_.path() / "Report_Game.txt"); }
  bool Has(const std::string& line) const { return Text().find(line + "\r\n") != std::string::npos; }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
};

}  // namespace q4test
