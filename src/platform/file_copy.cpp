// Copying a file's first bytes; see file_copy.h.
#include "platform/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kymo {

namespace {

// Reads errno, so nothing that may change it can come between the failed call and this one.
bool fail(std::string* error, const char* what) {
  if (error) *error = std::string(what) + ": " + std::strerror(errno);
  return false;
}

// Errors after which the next, plainer way of copying is tried.
bool unsupported(int e) { return e == EOPNOTSUPP || e == ENOSYS || e == EXDEV || e == EINVAL || e == ENOTTY || e == EBADF || e == EPERM; }

}  // namespace

// Tries a clone, then copy_file_range, then pread with pwrite. Both loops pass explicit offsets,
// so the file positions of the two descriptors are neither used nor moved, and `done` alone
// records progress.
bool copy_file_prefix(int in, int out, std::uint64_t bytes, std::string* error) {
  // A clone shares every block; what is behind `bytes` is cut off again.
  if (::ioctl(out, FICLONE, in) == 0) {
    if (::ftruncate(out, static_cast<off_t>(bytes)) == 0) return true;
    return fail(error, "cannot cut the copy to length");
  }
  std::uint64_t done = 0;
  bool kernelCopy = true;
  while (done < bytes && kernelCopy) {
    // The call advances these, so they are set afresh from `done`, which counts short copies too.
    loff_t from = static_cast<loff_t>(done), to = static_cast<loff_t>(done);
    const ssize_t n = ::copy_file_range(in, &from, out, &to, static_cast<std::size_t>(bytes - done), 0);
    if (n > 0) {
      done += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && unsupported(errno)) {
      // `done` stays, so the block loop goes on where the kernel stopped.
      kernelCopy = false;
    } else if (n == 0) {
      errno = EIO;  // the file ended early
      return fail(error, "the recording ended while it was copied");
    } else {
      return fail(error, "cannot copy the recording");
    }
  }
  std::vector<char> block(std::size_t(4) << 20);
  while (done < bytes) {
    // For 10 MiB from the start, full reads take 4, 4 and 2 MiB, so none goes past `bytes`.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done));
    const ssize_t n = ::pread(in, block.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return fail(error, "cannot read the recording");
    }
    // pwrite may take only part of a block; `w` resumes after what it took.
    for (ssize_t w = 0; w < n;) {
      const ssize_t m = ::pwrite(out, block.data() + w, static_cast<std::size_t>(n - w), static_cast<off_t>(done) + w);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return fail(error, "cannot write the copy");
      w += m;
    }
    done += static_cast<std::uint64_t>(n);
  }
  // When `bytes` is 0 neither loop runs and this alone sets the length.
  if (::ftruncate(out, static_cast<off_t>(bytes)) != 0) return fail(error, "cannot cut the copy to length");
  return true;
}

}  // namespace kymo
