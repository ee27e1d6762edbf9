#include "platform/chosen_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/beneath.h"
#include "platform/files.h"
#include "platform/internal/whole_file.h"

namespace os {

bool ReadFileOnDisk(const std::string& onDisk, std::string& out, uint64_t maxBytes, std::string* why) {
  out.clear();
  // Not blocked by a pipe in the file's place; ReadWholeOpenFile refuses it.
  const int fd = onDisk.empty() ? -1 : OpenOnDisk(onDisk, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (why) *why = error == EXDEV ? kOutsideTheGameFolder : error == ENOENT ? "" : "cannot be opened";
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ReadWholeOpenFile(fd, onDisk, out, maxBytes, why);
}

bool WriteFileOnDisk(const std::string& onDisk, const void* data, size_t size) {
  const size_t slash = onDisk.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : onDisk.substr(0, slash);
  const std::string name = slash == std::string::npos ? onDisk : onDisk.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || folder.empty()) {
    errno = EINVAL;
    return false;
  }
  const int dir = OpenOnDisk(folder, O_PATH | O_DIRECTORY);
  if (dir < 0) return false;
  // The temporary is made new in the folder so opened: never through a link
  // planted at its name; what an earlier process of the same number left
  // there is taken away first.
  const std::string tmp = TemporaryName(name, long(::getpid()));
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir, tmp.c_str(), kCreate, 0666);
  if (fd < 0 && errno == EEXIST && ::unlinkat(dir, tmp.c_str(), 0) == 0) fd = ::openat(dir, tmp.c_str(), kCreate, 0666);
  bool ok = fd >= 0;
  for (const char* p = static_cast<const char*>(data); ok && p != static_cast<const char*>(data) + size;) {
    const ssize_t w = ::write(fd, p, size_t(static_cast<const char*>(data) + size - p));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) ok = false;
    else p += w;
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) ok = false;
  const int error = errno;  // why it failed, for the caller's words
  if (!ok && fd >= 0) ::unlinkat(dir, tmp.c_str(), 0);
  ::close(dir);
  errno = error;
  return ok;
}

}  // namespace os
