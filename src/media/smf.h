// Standard MIDI files. A file of format 0 or 1 is read whole and rewritten in
// memory as one format-0 track in which every event carries its status byte,
// so that the player walks a single track in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Offsets in the converted image.
constexpr uint32_t kSmfDivisionOffset = 12;
constexpr uint32_t kSmfTrackLengthOffset = 18;
constexpr uint32_t kSmfFirstEvent = 22;
// The largest delta time a variable-length quantity can hold.
constexpr uint32_t kSmfMaxVarLen = 0x0FFFFFFF;

// Reads a variable-length quantity from at most `size` bytes: the number of
// bytes used (1..4), or 0 when the quantity runs past `size` or past 4 bytes.
int ReadVarLen(const uint8_t* data, size_t size, uint32_t* value);
// Writes `value` (up to 0x0FFFFFFF) as 1..4 bytes: the number written, or 0
// (nothing written) for a larger value.
int WriteVarLen(uint8_t* out, uint32_t value);

// The converted image of a raw file, or empty when the file is refused (the
// reason is logged with `name`).
std::vector<uint8_t> ConvertSmf(const uint8_t* raw, size_t size, const char* name);

class cSmf {
 public:
  explicit cSmf(const char* file);
  virtual ~cSmf();
  cSmf(const cSmf&) = delete;
  cSmf& operator=(const cSmf&) = delete;

  bool LoadFile(const char* file);
  bool HasImage() const { return !m_vImage.empty(); }
  const std::vector<uint8_t>& Image() const { return m_vImage; }
  const std::string& FileName() const { return m_strFile; }
  // Position just past the last event of the image.
  uint32_t TrackEnd() const;

 protected:
  std::vector<uint8_t> m_vImage;  // empty: no image
  std::string m_strFile;
};
