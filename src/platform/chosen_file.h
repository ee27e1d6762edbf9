// A file a person chose in a file dialog, and the reading and writing of a
// file named by its path on disk.
//
// A name in the system's form is looked up (without regard to case, matched
// in CP932 and in UTF-8), and names on disk whose bytes CP932 cannot read all
// show as '?': such a name may stand for several files. A file chosen as a
// row of the dialog's list is named by its path on disk instead, byte for
// byte, which stands for that file alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

struct ChosenFile {
  // Full, in the system's form, as the dialog names the file (a character
  // CP932 lacks shows as '?'); relative to the working directory when the
  // working directory's own path cannot be had. Callers may make it the
  // file's name relative to the game folder.
  std::string path;
  // Chosen as a row of the list: the file's path on disk byte for byte,
  // relative to the game folder (a full path when the dialog's folder lies
  // outside it). Empty for a name typed, which `path` names.
  std::string onDisk;
};

// Reads the whole regular file at `onDisk`, a path on disk relative to the
// game folder, as ReadWholeFile reads a file (at most `maxBytes`; a device, a
// pipe or a folder refused). Every name on the way is resolved from the game
// folder by the kernel in the same call that opens the file, which refuses
// every way out of it: "..", a link leading out, a full path. False with
// `why` (when given): "outside the game folder", ReadWholeFile's reasons, or
// empty when there is no such file.
bool ReadFileOnDisk(const std::string& onDisk, std::string& out, uint64_t maxBytes, std::string* why = nullptr);

// Writes a whole file at `onDisk` (relative to the game folder, resolved as
// ReadFileOnDisk resolves it) as WriteFileAtomic writes one: a temporary made
// new beside it, then renamed over the name (a link at the name is replaced,
// never written through). False on any failure, errno saying why
// (EXDEV: the folder lies outside the game folder).
bool WriteFileOnDisk(const std::string& onDisk, const void* data, size_t size);

}  // namespace os
