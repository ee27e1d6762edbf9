#include "common/util.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "common/main_window.h"
#include "common/draw_state.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/thread.h"

const double g_Sqrt2 = std::sqrt(2.0);
const double g_InvSqrt2 = 1.0 / std::sqrt(2.0);

int32_t RandRange(int32_t a, int32_t b) {
  const int64_t low = a < b ? a : b;
  const int64_t high = a < b ? b : a;
  const int64_t span = high - low + 1;
  return int32_t(low + int64_t(os::rand()) % span);
}

size_t FormatBounded(char* buffer, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  int n = std::vsnprintf(buffer, size, format, args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  size_t len = size_t(n) < size ? size_t(n) : size - 1;
  if (size_t(n) >= size) {
    // cut: drop a lead byte left without its trail byte
    size_t i = 0;
    while (i < len) {
      if (os::IsSjisLead((unsigned char)buffer[i])) {
        if (i + 1 >= len) {
          len = i;
          break;
        }
        i += 2;
      } else {
        ++i;
      }
    }
    buffer[len] = 0;
  }
  return len;
}

void Format(std::string& out, const char* format, ...) {
  char buf[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  size_t n = FormatBounded(buf, sizeof buf, format, args);
  va_end(args);
  out.assign(buf, n);
}

bool IsSjisPair(const char* p) {
  return os::IsSjisLead((unsigned char)p[0]) && os::IsSjisTrail((unsigned char)p[1]);
}

int32_t SjisStrLen(const char* text) {
  int32_t count = 0;
  const char* p = text;
  while (*p) {
    if (IsSjisPair(p)) {
      ++count;
      p += 2;
    } else {
      if (*p != '\n') ++count;
      ++p;
    }
  }
  return count;
}

std::string SubStr(const std::string& text, size_t position, size_t count) {
  if (position >= text.size()) return {};
  return text.substr(position, count);
}

void RecalcStringLength(std::string& text) { text.resize(::strnlen(text.data(), text.size())); }

int MesBox(const char* text, const char* caption, UINT type) {
  // A thread the close gave up on has no window left to show a box over: it
  // gets the box's close answer at once (the failure it meets is logged by
  // its caller, as the program's end allows).
  if (ThreadGivenUp(os::GetCurrentThreadId())) return os::CloseAnswer(type);
  // Nor is a box shown once the program ends: the close answers it.
  if (os::Ending()) return os::CloseAnswer(type);
  if (g_bDDInit.load() && g_DDWindowMode.load() == 0) {
    if (cFullScreenMesBox* box = g_pFullScreenMesBox.load()) return box->Show(text, caption, type);
  }
  return os::MessageBox(g_hWnd.load(), text, caption, type);
}

int ErrBox(const char* text) {
  CountErrorBoxTold();
  return MesBox(text, "エラー", MB_OK);
}

int ErrBoxF(const char* format, ...) {
  char buf[kMessageBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  return ErrBox(buf);
}

namespace {

// Position of the last folder separator: a backslash that is not the trail
// byte of a double-byte character. The text is read from the start, so that
// characters are paired as they run: a backslash after a character whose
// trail byte happens to be a lead-byte value (メ\ is 83 81 5C) is still a
// separator. -1 when there is none.
long LastSeparator(const char* path) {
  long last = -1;
  for (long i = 0; path[i]; ++i) {
    if (IsSjisPair(path + i)) {
      ++i;
      continue;
    }
    if (path[i] == '\\') last = i;
  }
  return last;
}

// Position of the dot that starts the extension: the last dot of the file
// name (after the last separator). -1 when the file name has none.
long ExtensionDot(const char* path) {
  long sep = LastSeparator(path);
  long dot = -1;
  for (long i = sep + 1; path[i]; ++i) {
    if (IsSjisPair(path + i)) {
      ++i;
      continue;
    }
    if (path[i] == '.') dot = i;
  }
  return dot;
}

bool CopyPath(char* destination, const std::string& text) {
  if (text.size() >= size_t(MAX_PATH)) return false;
  std::memcpy(destination, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

bool NameStaysInGameFolder(const char* name) {
  if (!name) return false;
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (separator(name[0])) return false;  // the root of a drive, or a network share
  const char first = name[0];
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && name[1] == ':') return false;  // a drive, with or without its root
  int32_t depth = 0;  // folders below the game folder
  for (size_t i = 0; name[i];) {
    const size_t start = i;
    while (name[i] && !separator(name[i])) i += IsSjisPair(name + i) ? 2 : 1;
    const size_t length = i - start;
    if (length == 2 && name[start] == '.' && name[start + 1] == '.') {
      if (--depth < 0) return false;
    } else if (length > 0 && !(length == 1 && name[start] == '.')) {
      ++depth;
    }
    if (name[i]) ++i;
  }
  return true;
}

bool IsInsideGameFolder(const char* name) {
  // The name stays inside; the file must too: a link in the folder may lead
  // anywhere, and is judged by where it leads.
  return NameStaysInGameFolder(name) && os::LiesInWorkingFolder(name);
}

std::string LogName(const char* name) { return LogName(std::string(name ? name : "")); }

namespace {
// One byte of a name as the log writes it, into `out` (at most 4 bytes); the
// count written.
size_t LogNameByte(unsigned char b, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (b >= 0x20 && b != 0x7F) {
    out[0] = char(b);
    return 1;
  }
  out[0] = '\\';
  if (b == '\n' || b == '\r' || b == '\t') {
    out[1] = b == '\n' ? 'n' : b == '\r' ? 'r' : 't';
    return 2;
  }
  out[1] = 'x';
  out[2] = kHex[b >> 4];
  out[3] = kHex[b & 15];
  return 4;
}
}  // namespace

std::string LogName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  char piece[4];
  for (const char c : name) out.append(piece, LogNameByte(static_cast<unsigned char>(c), piece));
  return out;
}

size_t LogNameBounded(char* out, size_t size, const char* name) {
  if (size == 0) return 0;
  size_t n = 0;
  for (size_t i = 0; name && name[i];) {
    char piece[4];
    // A double-byte character goes whole or not at all.
    const size_t bytes = IsSjisPair(name + i) ? 2 : 1;
    size_t len = 0;
    for (size_t k = 0; k < bytes; ++k) len += LogNameByte(static_cast<unsigned char>(name[i + k]), piece + len);
    if (n + len >= size) break;
    std::memcpy(out + n, piece, len);
    n += len;
    i += bytes;
  }
  out[n] = 0;
  return n;
}

bool ToRelativePath(char* path) {
  std::string text = path;
  return ToRelativePathStr(text) && CopyPath(path, text);
}

bool ToRelativePathStr(std::string& path) {
  if (os::PathIsRelative(path)) return true;
  std::string cwd, rel;
  if (!os::GetCurrentDirectory(cwd)) return false;
  if (!os::PathRelativePathTo(rel, cwd, path)) return false;
  path = rel;
  return true;
}

bool ToFullPath(char* path) {
  std::string text = path;
  return ToFullPathStr(text) && CopyPath(path, text);
}

bool ToFullPathStr(std::string& path) {
  if (!os::PathIsRelative(path)) return true;
  std::string full;
  if (!os::GetFullPathName(path, full)) return false;
  path = full;
  return true;
}

std::string GameFolderName(const std::string& path) {
  std::string name = path;
  // By the name alone: a name for a message is no reason to walk the disk,
  // and whoever reads the file judges where it really lies.
  if (!ToRelativePathStr(name) || !NameStaysInGameFolder(name.c_str())) return path;
  // The folder's own files, without the ".\" the relative form starts with.
  if (name.compare(0, 2, ".\\") == 0) name.erase(0, 2);
  return name;
}

void StripDirectory(char* path) {
  long sep = LastSeparator(path);
  if (sep < 0) return;
  std::memmove(path, path + sep + 1, std::strlen(path + sep + 1) + 1);
}

bool ChangeExtension(char* destination, const char* source, const char* extension) {
  std::string text = source;
  long dot = ExtensionDot(text.c_str());
  if (dot < 0) {
    CopyPath(destination, text);
    return false;
  }
  if (extension) text = text.substr(0, size_t(dot) + 1) + extension;
  else text.resize(size_t(dot));
  return CopyPath(destination, text);
}

bool RemoveExtension(char* path) {
  long dot = ExtensionDot(path);
  if (dot < 0) return false;
  path[dot] = 0;
  return true;
}

bool RemoveExtensionStr(std::string& path) {
  long dot = ExtensionDot(path.c_str());
  if (dot < 0) return false;
  path.resize(size_t(dot));
  return true;
}

bool GetExtension(char* destination, const char* path) {
  long dot = ExtensionDot(path);
  if (dot < 0) return false;
  os::SjisCopyBounded(destination, MAX_PATH, path + dot + 1);
  return true;
}

bool MakeNumberedNameStr(std::string& out, const std::string& source, int number) {
  const long dot = ExtensionDot(source.c_str());
  if (dot < 0) {
    out = source;
    return false;
  }
  const std::string ext = source.substr(size_t(dot) + 1);
  if (ext.size() >= 32) return false;
  out = source.substr(0, size_t(dot)) + " (" + std::to_string(number) + ")." + ext;
  return true;
}

bool MakeNumberedName(char* destination, const char* source, int number) {
  std::string out;
  const bool made = MakeNumberedNameStr(out, source, number);
  if (!made) {
    if (ExtensionDot(source) < 0) CopyPath(destination, out);
    return false;
  }
  return CopyPath(destination, out);
}

bool FindLastNumberedFileStr(std::string& out, const std::string& path, const char* extension) {
  std::string base = path;
  // The name may be a path whose '/' parts folders as '\' does (a stage
  // named on the command line): a dot before the last '/', as in "../x" or
  // "a.d/x", starts no extension. ('/' is never a double-byte character's
  // trail byte.)
  long dot = ExtensionDot(base.c_str());
  if (const size_t slash = base.rfind('/'); slash != std::string::npos && dot >= 0 && size_t(dot) < slash) dot = -1;
  if (dot >= 0) base = extension ? base.substr(0, size_t(dot) + 1) + extension : base.substr(0, size_t(dot));
  // The newest file has the highest number.
  const int n = os::LastNumberedName(base);
  if (n < 0) return false;
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%d%d%d", n / 100, n / 10 % 10, n % 10);
  out = base + digits;
  return true;
}

bool FindLastNumberedFile(char* destination, const char* path, const char* extension) {
  std::string found;
  return FindLastNumberedFileStr(found, path, extension) && CopyPath(destination, found);
}

void InitWaitRequest(WaitRequest* request, int32_t mode, int32_t a, int32_t b, int32_t c) {
  request->mode = mode;
  request->step = (a != 0 && mode == 1 && c == 0) ? 10 : 0;
  request->a = a;
  request->b = b;
  request->last = 0;
}
