/*
 * A flag under a mutex holds the signal, so a set() before any wait() is kept.
 */
#include "platform/auto_reset_event.h"

namespace kymo {

void AutoResetEvent::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  signalled_.notify_one();
}

void AutoResetEvent::wait() {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wakeups and skips sleeping when already set.
  signalled_.wait(lock, [this] { return set_; });
  set_ = false;
}

bool AutoResetEvent::try_wait() {
  std::lock_guard lock(mutex_);
  const bool was_set = set_;
  set_ = false;
  return was_set;
}

}  // namespace kymo
