// The reading of a whole file that ReadWholeFile and ReadFileOnDisk share.
#pragma once
#include <cstdint>
#include <string>

namespace os {

// Reads the whole file open at `fd` (and closes it), as ReadWholeFile reads
// one: only a regular file of at most `maxBytes`, in pieces, stopping at the
// program's end. `host` is its path on disk, for the tests' slow disk and
// their notes of the files read.
bool ReadWholeOpenFile(int fd, const std::string& host, std::string& out, uint64_t maxBytes, std::string* why);

}  // namespace os
