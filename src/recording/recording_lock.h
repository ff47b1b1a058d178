// An advisory lock on a recording, held across a whole append (read, build,
// write beside, rename), so that two appends to one file never lose one.
//
//   kymo::RecordingLock lock;
//   std::string why;
//   if (!lock.acquire("/data/cell.abf", std::chrono::seconds(10), why)) refuse(why);
//   ... read, build, write_file_atomically, rename ...
//   // released when `lock` goes out of scope
//
// The lock is taken on the file itself (flock). An append replaces the file
// by a rename, so a waiter that gets the lock of the replaced file lets go
// and locks the new one. Programs that do not take the lock are not held off.
#pragma once

#include <chrono>
#include <string>

namespace kymo {

class RecordingLock {
 public:
  RecordingLock() = default;
  RecordingLock(const RecordingLock&) = delete;
  RecordingLock& operator=(const RecordingLock&) = delete;
  ~RecordingLock();

  // Waits up to `wait` for the lock; false with `why` (plain words) when
  // the file cannot be opened or another append holds it all that time.
  bool acquire(const std::string& path, std::chrono::milliseconds wait, std::string& why);
  void release();

  // Removes hidden full-size copies that an append killed between writing
  // and renaming left beside the recording (".NAME.XXXXXX"). Only while the
  // lock is held, when no other append can be writing one. Returns how many.
  int remove_leftover_copies() const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace kymo
