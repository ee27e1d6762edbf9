/*
 * Builds file-name parts from stage names and shows the error boxes for failed saves and
 * unreadable story slots. SafeFileComponent makes two passes: one finds the last separator, then a
 * copy from there replaces reserved bytes.
 */
#include "play/player_file.h"

#include <cstring>

#include "common/util.h"

namespace {

bool IsReserved(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr(":*?\"<>|", c) != nullptr;
}

}  // namespace

std::string SafeFileComponent(const std::string& name, size_t maxBytes) {
  // The last separator, walking characters from the start.
  size_t start = 0;
  // Skipping over each two-byte pair keeps a trail byte equal to '\' or '/' from being taken as a
  // separator.
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsSjisPair(name.c_str() + i)) {
      ++i;
      continue;
    }
    if (name[i] == '\\' || name[i] == '/') start = i + 1;
  }
  std::string out;
  for (size_t i = start; i < name.size();) {
    const size_t width = IsSjisPair(name.c_str() + i) ? 2 : 1;
    // A pair that would pass maxBytes is dropped whole, so no character is split. For example,
    // with maxBytes 3, "ab" followed by a pair stops at "ab", because 2 + 2 > 3.
    if (out.size() + width > maxBytes) break;
    if (width == 2) {
      out.append(name, i, 2);
    } else {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      out += IsReserved(c) ? '_' : char(c);
    }
    i += width;
  }
  return out;
}

void ShowSaveFailed(const std::string& path, bool newerKept) {
  if (newerKept)
    ErrBoxF("%s に保存できませんでした！\nソフトより上位のバージョンのファイルは上書きできません。", path.c_str());
  else
    ErrBoxF("%s に保存できませんでした！", path.c_str());
}

void ShowCannotContinue(const std::string& path, bool newer) {
  if (newer)
    ErrBoxF("%s を読み込めません！\nソフトより上位のバージョンのファイルのため、続きから遊べません。", path.c_str());
  else
    ErrBoxF("%s を読み込めません！\nファイルが壊れているため、続きから遊べません。", path.c_str());
}
