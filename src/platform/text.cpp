#include "platform/text.h"
#include "platform/utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace os {
namespace {

// A converter of each direction, opened once and kept: opening one loads
// the system's conversion module and takes memory, which may be short when
// a failure is told (the error output is UTF-8 even then). One at a time
// uses it; another thread meanwhile opens its own when it can.
struct KeptConverter {
  const char* to;
  const char* from;
  std::mutex mutex;
  iconv_t cd = nullptr;
  bool open = false;
};
KeptConverter g_toUtf8{"UTF-8", "CP932"};
KeptConverter g_toCp932{"CP932", "UTF-8"};

void Open(KeptConverter& kept) {
  if (kept.open) return;
  kept.cd = iconv_open(kept.to, kept.from);
  kept.open = kept.cd != iconv_t(-1);
}

// Opened as the program loads, before anything may have run short.
[[maybe_unused]] const bool g_convertersOpened = [] {
  for (KeptConverter* k : {&g_toUtf8, &g_toCp932}) Open(*k);
  return true;
}();

// Converts with `cd`; an invalid or incomplete input sequence is replaced by
// `bad` in the output and skipped by `skip` bytes.
std::string ConvertWith(iconv_t cd, std::string_view in, const std::string& bad, size_t skip) {
  std::string out;
  out.reserve(in.size() * 2);
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  char buf[1024];
  while (inleft > 0) {
    char* outp = buf;
    size_t outleft = sizeof buf;
    size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf, outp - buf);
    if (r == (size_t)-1) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one bad unit
      out += bad;
      size_t step = skip < inleft ? skip : inleft;
      inp += step;
      inleft -= step;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return out;
}

// With no converter at all: the input's ASCII as it is, and `bad` for each
// other character (a lead byte and its trail byte in code page 932, one
// sequence in UTF-8), so that the output is still of the kind asked for.
std::string KeepAscii(bool fromCp932, std::string_view in, const std::string& bad) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = (unsigned char)in[i];
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    out += bad;
    if (fromCp932) i += (IsSjisLead(c) && i + 1 < in.size()) ? 2 : 1;
    else for (++i; i < in.size() && ((unsigned char)in[i] & 0xC0) == 0x80;) ++i;
  }
  return out;
}

std::string Convert(KeptConverter& kept, std::string_view in, const std::string& bad, size_t skip) {
  if (in.empty()) return std::string();
  std::unique_lock<std::mutex> lock(kept.mutex, std::try_to_lock);
  if (lock.owns_lock() && kept.open) return ConvertWith(kept.cd, in, bad, skip);
  if (!lock.owns_lock()) {
    // In use: a converter of this call's own, or the kept one once free.
    const iconv_t cd = iconv_open(kept.to, kept.from);
    if (cd != iconv_t(-1)) {
      struct Close {
        iconv_t cd;
        ~Close() { iconv_close(cd); }
      } close{cd};
      return ConvertWith(cd, in, bad, skip);
    }
    lock.lock();
  }
  Open(kept);
  if (kept.open) return ConvertWith(kept.cd, in, bad, skip);
  return KeepAscii(&kept == &g_toUtf8, in, &kept == &g_toUtf8 ? "\xEF\xBF\xBD" : "?");
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  return Convert(g_toUtf8, cp932, "\xEF\xBF\xBD", 1);
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  // Convert character by character where iconv refuses one, so that a single
  // unmappable character becomes '?' rather than ending the conversion.
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = (unsigned char)utf8[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > utf8.size()) len = utf8.size() - i;
    if (len == 1 && c < 0x80) {
      out += (char)c;
    } else {
      std::string one = Convert(g_toCp932, utf8.substr(i, len), std::string(1, '\x01'), len);
      if (one.empty() || one.find('\x01') != std::string::npos) out += '?';
      else out += one;
    }
    i += len;
  }
  return out;
}

std::u32string Cp932ToUtf32(std::string_view cp932) {
  std::string u8 = Cp932ToUtf8(cp932);
  std::u32string out;
  for (size_t i = 0; i < u8.size();) {
    unsigned char c = (unsigned char)u8[i];
    char32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else { cp = c & 0x07; len = 4; }
    for (size_t k = 1; k < len && i + k < u8.size(); ++k) cp = (cp << 6) | ((unsigned char)u8[i + k] & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

bool DecodeUtf8(std::string_view s, std::u32string* out) {
  if (out) out->clear();
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = (unsigned char)s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (out) *out += cp;
    i += len;
  }
  return true;
}

size_t SjisCopyBounded(char* dst, size_t dstSize, std::string_view src) {
  if (dstSize == 0) return 0;
  size_t n = 0;
  while (n < src.size()) {
    unsigned char c = (unsigned char)src[n];
    size_t w = (IsSjisLead(c) && n + 1 < src.size()) ? 2 : 1;
    if (n + w > dstSize - 1) break;
    n += w;
  }
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
  return n;
}

}  // namespace os
