// The recording lock; see recording_lock.h.
#include "recording/recording_lock.h"

#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"

namespace kymo {

RecordingLock::~RecordingLock() { release(); }

void RecordingLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  fd_ = -1;
}

Status RecordingLock::acquire(const std::string& path, std::chrono::milliseconds wait) {
  release();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return Status::failed("the file cannot be opened");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file at `path`? An append that held the lock may have
      // renamed a new file over it while we waited.
      struct stat held {}, now {};
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
          held.st_ino == now.st_ino) {
        fd_ = fd;
        path_ = path;
        held_ = held;
        return {};
      }
      ::close(fd);
      continue;
    }
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK && err != EINTR) {
      return Status::failed("the file cannot be locked");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::failed("another program is appending to it; try again when it has finished");
    }
    sleep_ms(20);
  }
}

int RecordingLock::remove_leftover_copies() const {
  if (fd_ < 0) return 0;
  return remove_stale_temporaries(path_);
}

}  // namespace kymo
