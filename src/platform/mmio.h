// RIFF files read chunk by chunk, as the multimedia file calls do: open a file
// for reading, descend into a chunk found by its id (or a RIFF form by its
// type), read, ascend past the chunk and its pad byte, close. Nothing in a file
// is trusted: a chunk whose size runs past its parent (or past the end of the
// file) is never found, so a reader never sees data that is not there.
// Unknown chunks are stepped over, odd-sized chunks with their pad byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/internal/mmresult.h"
#include "platform/types.h"

namespace os {

using FOURCC = DWORD;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return FOURCC(uint8_t(a)) | FOURCC(uint8_t(b)) << 8 | FOURCC(uint8_t(c)) << 16 |
         FOURCC(uint8_t(d)) << 24;
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

constexpr MMRESULT MMIOERR_CANNOTSEEK = 256 + 6;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 256 + 9;

constexpr DWORD MMIO_READ = 0x0;
constexpr UINT MMIO_FINDCHUNK = 0x10;
constexpr UINT MMIO_FINDRIFF = 0x20;
constexpr UINT MMIO_FINDLIST = 0x40;

struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;         // the size of the chunk's data (a RIFF form's: with its type)
  FOURCC fccType;       // the form type of a RIFF or LIST chunk
  DWORD dwDataOffset;   // where the chunk's data starts in the file
  DWORD dwFlags;
};

class MmioFile;
using HMMIO = MmioFile*;

// Opens a file (a path in the system's form) for reading; null when it cannot
// be opened. Only MMIO_READ is served.
HMMIO mmioOpen(std::string_view path, DWORD flags = MMIO_READ, uint64_t maxBytes = 0xFFFFFFFFull);
// Reads from bytes held by the caller, which must outlive the handle (the
// fuzz target and the tests use it).
HMMIO mmioOpenMemory(const void* data, size_t size);
MMRESULT mmioClose(HMMIO h, UINT flags = 0);

// Searches from the current position, within `parent` (null: the whole file),
// for the chunk `ck->ckid` (MMIO_FINDCHUNK), the RIFF form `ck->fccType`
// (MMIO_FINDRIFF) or the LIST `ck->fccType` (MMIO_FINDLIST); with no flag the
// chunk at the current position is taken. On success `ck` describes it and the
// position is at its data (past the form type of a RIFF or LIST). A RIFF
// form that claims more than the file holds is taken as ending with the file
// (its size is reported as what the file holds); any other chunk must fit.
MMRESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
// Moves past the end of a chunk that was descended into, and its pad byte.
MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, UINT flags = 0);
// Reads up to `size` bytes at the current position; the count read (fewer at
// the end of the file), or -1 on a bad handle or size.
LONG mmioRead(HMMIO h, void* buffer, LONG size);

}  // namespace os
