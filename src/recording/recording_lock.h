// An advisory lock on a recording, held across a whole append (read, build,
// write beside, rename), so that two appends to one file never lose one.
//
//   kymo::RecordingLock lock;
//   if (kymo::Status st = lock.acquire("/data/cell.abf", std::chrono::seconds(10)); !st) refuse(st.message());
//   ... read through lock.fd(), build beside, rename ...
//   // released when `lock` goes out of scope
//
// The lock is taken on the file itself (flock). An append replaces the file
// by a rename, so a waiter that gets the lock of the replaced file lets go
// and locks the new one. Programs that do not take the lock are not held off.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/result.h"

namespace kymo {

class RecordingLock {
 public:
  RecordingLock() = default;
  RecordingLock(const RecordingLock&) = delete;
  RecordingLock& operator=(const RecordingLock&) = delete;
  ~RecordingLock();

  // Waits up to `wait` for the lock; not done, with the reason in plain
  // words, when the file cannot be opened or another append holds it all
  // that time.
  Status acquire(const std::string& path, std::chrono::milliseconds wait);
  void release();

  // Removes the temporary copies that appends killed on the way left beside
  // the recording: only files of our own temporary-name form that no living
  // writer holds (see output_file.h); a user's ".NAME.backup" stays. Returns
  // how many.
  int remove_leftover_copies() const;

  // The locked file, open for reading, and what it is.
  int fd() const { return fd_; }
  const struct stat& identity() const { return held_; }

 private:
  int fd_ = -1;
  struct stat held_ {};
  std::string path_;
};

}  // namespace kymo
