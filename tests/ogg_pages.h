// Ogg Vorbis tunes for tests: tones written by sox, and the Ogg pages of a
// file rewritten byte by byte (the stream's serial number, the rate its
// identification header declares), each page's checksum made again, so that
// chains of links and rates no encoder writes are files a decoder takes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace q4test {

// The page checksum: CRC-32 of polynomial 0x04C11DB7, not reflected, from 0,
// over the page with its checksum field zero.
inline uint32_t OggPageCrc(const std::string& bytes, size_t offset, size_t size) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = (i >= 22 && i < 26) ? 0 : uint8_t(bytes[offset + i]);
    crc = (crc << 8) ^ table[(crc >> 24) ^ b];
  }
  return crc;
}

struct OggPageSpan {
  size_t offset, size;
};
// The pages of a well-formed Ogg file, in order.
inline std::vector<OggPageSpan> OggPages(const std::string& bytes) {
  std::vector<OggPageSpan> pages;
  size_t at = 0;
  while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
    const size_t segments = uint8_t(bytes[at + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) size += uint8_t(bytes[at + 27 + i]);
    if (at + size > bytes.size()) break;
    pages.push_back({at, size});
    at += size;
  }
  return pages;
}

inline void PutLe32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

inline void SealOggPage(std::string& bytes, const OggPageSpan& page) {
  PutLe32(bytes, page.offset + 22, OggPageCrc(bytes, page.offset, page.size));
}

// Every page given the serial number `serial`: links of one chain must each
// have their own.
inline std::string OggWithSerial(std::string bytes, uint32_t serial) {
  for (const OggPageSpan& p : OggPages(bytes)) {
    PutLe32(bytes, p.offset + 14, serial);
    SealOggPage(bytes, p);
  }
  return bytes;
}

// The first page (the identification header: packet type 1, "vorbis", a
// 32-bit version, the channel count, then the rate) declares `rate`. The
// samples stay as encoded: a decoder plays them at the declared rate.
inline std::string OggWithRate(std::string bytes, uint32_t rate) {
  const std::vector<OggPageSpan> pages = OggPages(bytes);
  if (pages.empty()) return bytes;
  const size_t header = pages[0].offset + 27 + uint8_t(bytes[pages[0].offset + 26]);
  PutLe32(bytes, header + 12, rate);
  SealOggPage(bytes, pages[0]);
  return bytes;
}

// A stream of no audio: the pages of `bytes` that hold its three headers
// (a plain file's first two), then its last page with no packet in it.
inline std::string OggWithNoAudio(const std::string& bytes) {
  const std::vector<OggPageSpan> pages = OggPages(bytes);
  if (pages.size() < 3) return "";
  std::string out = bytes.substr(0, pages[2].offset);
  std::string last = out.substr(0, 27);  // the first page's header: capture pattern, version, serial
  last[5] = 4;                           // the end of the stream
  last.replace(6, 8, 8, '\0');           // granule position 0
  PutLe32(last, 18, 2);                  // the third page
  last[26] = 0;                          // no segments
  SealOggPage(last, {0, last.size()});
  return out + last;
}

// The comment header (packet type 3, "vorbis", then the vendor string's
// 32-bit length) claims a vendor string of `length` bytes.
inline std::string OggWithVendorLength(std::string bytes, uint32_t length) {
  const size_t comment = bytes.find("\x03vorbis");
  if (comment == std::string::npos) return "";
  PutLe32(bytes, comment + 7, length);
  for (const OggPageSpan& p : OggPages(bytes))
    if (p.offset <= comment && comment < p.offset + p.size) SealOggPage(bytes, p);
  return bytes;
}

// What begins like a page and is none: the capture pattern, version 0, no
// flags, `segments` segments of 255 bytes each claimed, a checksum of zero
// (which the bytes claimed do not have), then zeros up to `size` bytes. A
// decoder drops it and looks for the next page from its second byte on; a
// reader that takes a page's length on its header's word skips the bytes it
// claims.
inline std::string OggFakePageHeader(int segments, size_t size) {
  std::string h("OggS", 4);
  h.append(22, '\0');  // version, flags, granule position, serial, sequence, checksum
  h += char(uint8_t(segments));
  h.append(size_t(segments), char(255));
  if (h.size() < size) h.append(size - h.size(), '\0');
  return h;
}

// `links` hidden behind fake page headers: each header claims the 65307
// bytes from its start (255 segments of 255), which hold as many of the
// links as fit, then zeros up to the next header.
inline std::string OggLinksBehindFakePages(const std::vector<std::string>& links) {
  constexpr size_t kClaimed = 27 + 255 + 255 * 255;
  std::string out, block = OggFakePageHeader(255, 0);
  for (const std::string& link : links) {
    if (block.size() + link.size() > kClaimed) {
      block.resize(kClaimed, '\0');
      out += block;
      block = OggFakePageHeader(255, 0);
    }
    block += link;
  }
  return out + block;
}

// `links` one after another, each but the first behind junk that begins like
// a page claiming 255 bytes: its length reaches one byte into the link's
// first page.
inline std::string OggLinksBehindJunk(const std::vector<std::string>& links) {
  std::string out;
  for (size_t i = 0; i < links.size(); ++i) out += (i ? OggFakePageHeader(1, 27 + 1 + 255 - 1) : "") + links[i];
  return out;
}

// A chain that a reader going page by page takes for two links, and the
// decoding library for 1 + `links.size()`: `first` (a link long enough for
// the library's search to land past its first pages) with a group of pages
// beginning streams of the serials of `links` among its first pages (each a
// copy of the first page of a link), then `links`. Page by page, the group
// is a second link that holds every serial, and the links after it have
// serials of that link; the library bisects the file to find where a link
// ends, lands past the group and never reads it.
inline std::string OggLinksBehindADecoy(const std::string& first, const std::vector<std::string>& links) {
  const std::vector<OggPageSpan> pages = OggPages(first);
  if (pages.size() < 4) return "";
  std::string group;
  for (const std::string& link : links) group += link.substr(0, OggPages(link).at(0).size);
  std::string out = first;
  out.insert(pages[3].offset, group);
  for (const std::string& link : links) out += link;
  return out;
}

// A sine tone of `hz` written by sox as Ogg Vorbis; empty when sox cannot
// write Ogg here (libvorbisenc takes rates up to 200000 Hz).
inline std::string SoxOggTone(const std::filesystem::path& scratch, int rate, int channels, double seconds,
                              double hz) {
  std::filesystem::create_directories(scratch.parent_path());
  const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " '" +
                          scratch.string() + "' synth " + std::to_string(seconds) + " sine " + std::to_string(hz) +
                          " vol 0.5 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(scratch)) return "";
  std::string bytes = ReadFile(scratch);
  std::filesystem::remove(scratch);
  return bytes;
}

}  // namespace q4test
