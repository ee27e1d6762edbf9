#include "platform/file_list.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <set>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace os {

namespace {

// A pattern or a name under a folder ("." is the working directory).
std::string Join(const std::string& folder, const std::string& name) {
  if (!PathIsRelative(name)) return name;
  return folder == "." ? name : folder + "\\" + name;
}

// A character in lower case, in every script that has case, as the C
// library's Unicode locale has it (ASCII only where that locale is missing).
char32_t LowerCase(char32_t c) {
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (unicode) return char32_t(::towlower_l(wint_t(c), unicode));
  return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// The value of an ASCII or full-width digit, else -1.
int DigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'０' && c <= U'９') return int(c - U'０');
  return -1;
}

// The characters of a name on disk: UTF-8, or else CP932 bytes (what neither
// reads becomes U+FFFD).
std::u32string NameChars(std::string_view name) {
  std::u32string chars;
  if (!DecodeUtf8(name, &chars)) chars = Cp932ToUtf32(name);
  return chars;
}

// What a name is sorted by: each character in lower case, and each run of
// digits as the character '0', then the count of its digits after its leading
// zeros, then those digits' values. A number so sorts where '0' does among
// the other characters, a shorter number before a longer one, and numbers of
// one length digit by digit.
std::u32string SortKey(std::string_view name) {
  const std::u32string chars = NameChars(name);
  std::u32string key;
  for (size_t i = 0; i < chars.size();) {
    if (DigitValue(chars[i]) < 0) {
      key += LowerCase(chars[i++]);
      continue;
    }
    size_t first = i, end = i;
    while (end < chars.size() && DigitValue(chars[end]) >= 0) ++end;
    while (first < end && DigitValue(chars[first]) == 0) ++first;
    key += U'0';
    key += char32_t(end - first);
    for (size_t k = first; k < end; ++k) key += char32_t(DigitValue(chars[k]));
    i = end;
  }
  return key;
}

// The name of a path on disk without its folder.
std::string_view LastName(std::string_view onDisk) {
  const size_t slash = onDisk.rfind('/');
  return slash == std::string_view::npos ? onDisk : onDisk.substr(slash + 1);
}

// Orders files by key, then by the text shown, then by the bytes on disk.
struct Keyed {
  std::u32string key;
  const FoundFile* file;
  bool operator<(const Keyed& other) const {
    if (key != other.key) return key < other.key;
    if (file->name != other.file->name) return file->name < other.file->name;
    return file->onDisk < other.file->onDisk;
  }
};

}  // namespace

std::vector<FoundFile> ListMatchingFiles(const std::string& folder, const std::string& patterns) {
  // What an interrupted save left here goes now; temporaries are never listed.
  RemoveStaleTemporaries(folder);
  std::vector<FoundFile> found;
  std::set<std::string> listed;  // a file that two patterns match is one row
  size_t pos = 0;
  while (pos <= patterns.size()) {
    size_t end = patterns.find(';', pos);
    if (end == std::string::npos) end = patterns.size();
    const std::string p = patterns.substr(pos, end - pos);
    pos = end + 1;
    if (p.empty()) continue;
    for (FoundFile& f : FindFilesOnDisk(Join(folder, p)))
      if (listed.insert(f.onDisk).second) found.push_back(std::move(f));
  }
  // Each key once: a folder of thousands of replays sorts at once.
  std::vector<Keyed> keyed;
  keyed.reserve(found.size());
  for (const FoundFile& f : found) keyed.push_back({SortKey(LastName(f.onDisk)), &f});
  std::sort(keyed.begin(), keyed.end());
  std::vector<FoundFile> rows;
  rows.reserve(found.size());
  for (const Keyed& k : keyed) rows.push_back(*k.file);
  return rows;
}

}  // namespace os
