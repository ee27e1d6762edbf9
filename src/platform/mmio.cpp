#include "platform/mmio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace os {

class MmioFile {
 public:
  MmioFile(FILE* file, uint64_t size) : file_(file), size_(size) {}
  MmioFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ~MmioFile() {
    if (file_) std::fclose(file_);
  }
  uint64_t Size() const { return size_; }
  uint64_t Pos() const { return pos_; }
  void Seek(uint64_t pos) { pos_ = pos < size_ ? pos : size_; }
  // Reads at the current position, never past the end; the count read.
  size_t Read(void* out, size_t n) {
    if (n > size_ - pos_) n = size_t(size_ - pos_);
    if (n == 0) return 0;
    size_t got;
    if (data_) {
      std::memcpy(out, data_ + pos_, n);
      got = n;
    } else {
      if (std::fseek(file_, long(pos_), SEEK_SET) != 0) return 0;
      got = std::fread(out, 1, n, file_);
    }
    pos_ += got;
    return got;
  }

 private:
  FILE* file_ = nullptr;
  const uint8_t* data_ = nullptr;
  uint64_t size_;
  uint64_t pos_ = 0;
};

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The end of the data of a chunk, past its pad byte.
uint64_t ChunkEnd(const MMCKINFO& ck) {
  return uint64_t(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
}

}  // namespace

HMMIO mmioOpen(std::string_view path, DWORD flags, uint64_t maxBytes) {
  if (flags != MMIO_READ) return nullptr;
  FILE* f = OpenFile(path, "rb");
  if (!f) return nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // Chunk offsets are 32-bit: a file beyond that is no RIFF file.
  if (size < 0 || uint64_t(size) > std::min<uint64_t>(maxBytes, 0xFFFFFFFFull) || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return new MmioFile(f, uint64_t(size));
}

HMMIO mmioOpenMemory(const void* data, size_t size) {
  if (!data && size) return nullptr;
  if (uint64_t(size) > 0xFFFFFFFFull) return nullptr;
  return new MmioFile(static_cast<const uint8_t*>(data), size);
}

MMRESULT mmioClose(HMMIO h, UINT) {
  if (!h) return MMSYSERR_INVALHANDLE;
  delete h;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
  if (!h || !ck) return MMSYSERR_INVALPARAM;
  // The region the chunk must lie in: the parent's data, or the whole file.
  uint64_t end = h->Size();
  if (parent) {
    uint64_t parentEnd = uint64_t(parent->dwDataOffset) + parent->cksize;
    if (parentEnd < end) end = parentEnd;
  }
  FOURCC wantId = ck->ckid;
  FOURCC wantType = ck->fccType;
  if (flags & MMIO_FINDRIFF) wantId = FOURCC_RIFF;
  if (flags & MMIO_FINDLIST) wantId = FOURCC_LIST;
  bool search = (flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;

  uint64_t pos = h->Pos();
  for (;;) {
    if (pos + 8 > end) return MMIOERR_CHUNKNOTFOUND;
    h->Seek(pos);
    uint8_t head[12];
    if (h->Read(head, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    MMCKINFO found{};
    found.ckid = Le32(head);
    found.cksize = Le32(head + 4);
    found.dwDataOffset = DWORD(pos + 8);
    bool isForm = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
    uint64_t room = end - (pos + 8);
    if (found.cksize > room) {
      // Only the outermost RIFF form is read up to the end of the file when
      // it claims more; everything inside must fit where it says it is.
      if (found.ckid != FOURCC_RIFF || parent) return MMIOERR_CHUNKNOTFOUND;
      found.cksize = DWORD(room);
    }
    if (isForm) {
      if (found.cksize < 4 || h->Read(head + 8, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
      found.fccType = Le32(head + 8);
    }
    bool match = !search || (found.ckid == wantId &&
                             (!(flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) || found.fccType == wantType));
    if (match) {
      *ck = found;
      h->Seek(uint64_t(found.dwDataOffset) + (isForm ? 4 : 0));
      return MMSYSERR_NOERROR;
    }
    pos = ChunkEnd(found);
  }
}

MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, UINT) {
  if (!h || !ck) return MMSYSERR_INVALPARAM;
  uint64_t next = ChunkEnd(*ck);
  if (next > h->Size()) next = h->Size();  // a last odd chunk without its pad byte
  h->Seek(next);
  return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO h, void* buffer, LONG size) {
  if (!h || size < 0 || (!buffer && size)) return -1;
  return LONG(h->Read(buffer, size_t(size)));
}

}  // namespace os
