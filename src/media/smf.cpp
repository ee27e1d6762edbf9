#include "media/smf.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "common/refused_file.h"
#include "common/util.h"
#include "platform/ending.h"
#include "platform/files.h"

int ReadVarLen(const uint8_t* data, size_t size, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (size_t(i) >= size) return 0;
    v = (v << 7) | (data[i] & 0x7F);
    if (!(data[i] & 0x80)) {
      *value = v;
      return i + 1;
    }
  }
  return 0;
}

int WriteVarLen(uint8_t* out, uint32_t value) {
  if (value > kSmfMaxVarLen) return 0;
  int n = 1;
  while (n < 4 && (value >> (7 * n))) ++n;
  for (int i = 0; i < n; ++i) {
    uint8_t b = uint8_t((value >> (7 * (n - 1 - i))) & 0x7F);
    if (i < n - 1) b |= 0x80;
    out[i] = b;
  }
  return n;
}

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// One event of a source track: its absolute tick, its status byte and the
// bytes after the status as they stand in the file (for a meta event the type,
// the length and the payload; for a system exclusive the length and payload).
struct SmfEvent {
  uint32_t tick;
  uint8_t status;
  uint32_t data;  // offset in the raw file
  uint32_t size;
};

// Reads the events of one track chunk [pos, end) into `events`. The track's
// end tick goes to *endTick. False when the track is damaged: a length, a
// quantity or a data byte that the chunk cannot hold or that is not MIDI.
bool ParseSmfTrack(const uint8_t* raw, size_t pos, size_t end, std::vector<SmfEvent>& events,
                   uint32_t* endTick, size_t* badAt) {
  uint64_t tick = 0;
  uint8_t running = 0;
  while (pos < end) {
    *badAt = pos;
    uint32_t delta;
    int n = ReadVarLen(raw + pos, end - pos, &delta);
    if (!n) return false;
    pos += size_t(n);
    tick += delta;
    // Every tick of the merged track must be a delta a quantity can hold.
    if (tick > kSmfMaxVarLen || pos >= end) return false;
    uint8_t status = raw[pos];
    if (status & 0x80) {
      ++pos;
      if (status < 0xF0) running = status;
    } else if (running) {
      status = running;
    } else {
      return false;  // a data byte with no status before it
    }
    size_t data = pos;
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      if (status == 0xFF) {
        if (pos >= end) return false;
        ++pos;  // the meta type
      }
      uint32_t length;
      n = ReadVarLen(raw + pos, end - pos, &length);
      if (!n) return false;
      pos += size_t(n);
      if (length > end - pos) return false;
      pos += length;
      if (status == 0xFF && raw[data] == 0x2F) {
        *endTick = uint32_t(tick);
        return true;
      }
    } else if (status >= 0xF0) {
      return false;  // system common and real-time messages have no place in a file
    } else {
      size_t count = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (count > end - pos) return false;
      for (size_t i = 0; i < count; ++i)
        if (raw[pos + i] & 0x80) return false;
      pos += count;
    }
    events.push_back(SmfEvent{uint32_t(tick), status, uint32_t(data), uint32_t(pos - data)});
  }
  // A track without its end-of-track event ends with its last event.
  *endTick = uint32_t(tick);
  return true;
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 24);
  out[at + 1] = uint8_t(v >> 16);
  out[at + 2] = uint8_t(v >> 8);
  out[at + 3] = uint8_t(v);
}

// The events of every track of a file whose header was checked, one list per
// track in file order (`name` is the file as the log writes it), and the latest end tick of all tracks. Each track is
// read within its own chunk length; chunks of other kinds between the tracks
// are passed over, as the format asks of readers. False (logged) when a track
// is damaged or missing.
bool ParseSmfTracks(const uint8_t* raw, size_t size, const char* name, std::vector<std::vector<SmfEvent>>& tracks,
                    uint32_t* lastTick) {
  const uint16_t count = Be16(raw + 10);
  // The count is not trusted: a list is made for each track found.
  tracks.clear();
  tracks.reserve(std::min<size_t>(count, (size - 14) / 8));
  *lastTick = 0;
  size_t pos = 14;
  for (int track = 0; track < count;) {
    // The program's end stops a long tune between its tracks, without a word.
    if (os::Ending()) return false;
    if (size - pos < 8) {
      LogPrintfTrace("Midi %s Init トラック%dが壊れています(%zu)", name, track + 1, pos);
      return false;
    }
    uint32_t length = Be32(raw + pos + 4);
    bool isTrack = std::memcmp(raw + pos, "MTrk", 4) == 0;
    pos += 8;
    if (length > size - pos) {
      LogPrintfTrace("Midi %s Init トラック%dが壊れています(%zu)", name, track + 1, pos - 4);
      return false;
    }
    if (isTrack) {
      uint32_t endTick = 0;
      size_t badAt = pos;
      tracks.emplace_back();
      if (!ParseSmfTrack(raw, pos, pos + length, tracks.back(), &endTick, &badAt)) {
        LogPrintfTrace("Midi %s Init トラック%dが壊れています(%zu)", name, track + 1, badAt);
        return false;
      }
      *lastTick = std::max(*lastTick, endTick);
      ++track;
    }
    pos += length;
  }
  return true;
}

// All events in tick order: events of one tick keep the order of their
// tracks, and a track's own order is kept.
std::vector<SmfEvent> MergeSmfTracks(const std::vector<std::vector<SmfEvent>>& tracks) {
  std::vector<SmfEvent> events;
  for (const std::vector<SmfEvent>& track : tracks) events.insert(events.end(), track.begin(), track.end());
  std::stable_sort(events.begin(), events.end(),
                   [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
  return events;
}

// The format-0 image: the 22-byte header with the file's time division, every
// event with its delta time and its status byte, the end of the track at the
// latest end tick, and the track's length at bytes 18..21.
std::vector<uint8_t> WriteSmfFormat0(const uint8_t* raw, const std::vector<SmfEvent>& events, uint32_t lastTick) {
  std::vector<uint8_t> image(kSmfFirstEvent);
  std::memcpy(image.data(), "MThd\0\0\0\x06\0\0\0\x01", 12);
  image[12] = raw[12];
  image[13] = raw[13];
  std::memcpy(image.data() + 14, "MTrk", 4);
  uint32_t prev = 0;
  uint8_t q[4];
  for (const SmfEvent& e : events) {
    int n = WriteVarLen(q, e.tick - prev);
    prev = e.tick;
    image.insert(image.end(), q, q + n);
    image.push_back(e.status);
    image.insert(image.end(), raw + e.data, raw + e.data + e.size);
  }
  int n = WriteVarLen(q, lastTick - prev);
  image.insert(image.end(), q, q + n);
  image.insert(image.end(), {0xFF, 0x2F, 0x00});
  Put32(image, kSmfTrackLengthOffset, uint32_t(image.size() - kSmfFirstEvent));
  return image;
}

}  // namespace

std::vector<uint8_t> ConvertSmf(const uint8_t* raw, size_t size, const char* file) {
  const std::string logged = LogName(file);
  const char* const name = logged.c_str();
  if (size < 4 || std::memcmp(raw, "MThd", 4) != 0) {
    LogPrintfTrace("Midi %s Init 標準MIDIでない(4)", name);
    return {};
  }
  if (size < 14 || Be32(raw + 4) != 6) {
    LogPrintfTrace("Midi %s Init 標準MIDIでない(6)", name);
    return {};
  }
  uint16_t format = Be16(raw + 8);
  if (format == 2) {
    LogPrintfTrace("Midi %s Init 対応フォーマットが2でない", name);
    return {};
  }
  if (format > 2) {
    LogPrintfTrace("Midi %s Init 対応フォーマットが0または1でない", name);
    return {};
  }
  if (size < 22 || std::memcmp(raw + 14, "MTrk", 4) != 0) {
    LogPrintfTrace("Midi %s Init 標準MIDIでない(4)", name);
    return {};
  }
  uint16_t tracks = Be16(raw + 10);
  uint16_t division = Be16(raw + 12);
  if (tracks == 0 || division == 0) {
    LogPrintfTrace("Midi %s Init トラックがありません", name);
    return {};
  }

  std::vector<std::vector<SmfEvent>> trackEvents;
  uint32_t lastTick = 0;
  if (!ParseSmfTracks(raw, size, name, trackEvents, &lastTick)) return {};
  return WriteSmfFormat0(raw, MergeSmfTracks(trackEvents), lastTick);
}

cSmf::cSmf(const char* file) { LoadFile(file); }

cSmf::~cSmf() = default;

bool cSmf::LoadFile(const char* file) {
  m_strFile = file ? file : "";
  m_vImage.clear();
  std::string raw, why;
  // A tune named outside the game folder, or lying outside it, is not opened.
  const bool inside = CheckGameFileInside(m_strFile.c_str());
  if (!inside || !os::ReadWholeFile(m_strFile, raw, os::kMaxTuneFileBytes, &why)) {
    if (inside) LogRefusedFile(m_strFile.c_str(), why);
    LogPrintfTrace("Midi %s Create ファイルが開けません", LogName(m_strFile).c_str());
    return false;
  }
  m_vImage = ConvertSmf(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), m_strFile.c_str());
  return HasImage();
}

uint32_t cSmf::TrackEnd() const {
  if (m_vImage.size() < kSmfFirstEvent) return kSmfFirstEvent;
  return kSmfFirstEvent + Be32(m_vImage.data() + kSmfTrackLengthOffset);
}
