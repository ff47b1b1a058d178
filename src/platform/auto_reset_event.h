// An auto-reset event: set() wakes exactly one wait() (or the next one to come,
// when nobody waits yet) and the event resets itself as that wait returns.
// This is how a button press on the user-interface thread reaches the
// analysis thread, which sleeps until the user answers.
//
//   AutoResetEvent pressed;
//   ui thread:        pressed.set();
//   analysis thread:  pressed.wait();   // returns once per set()
#pragma once

#include <condition_variable>
#include <mutex>

namespace kymo {

class AutoResetEvent {
 public:
  // Signals the event; several sets before a wait count as one, so a burst of
  // presses wakes the waiting run once and it then reads the latest press.
  void set();
  // Blocks until the event is signalled, then resets it.
  void wait();
  // Resets and returns true when signalled, returns false at once otherwise.
  bool try_wait();

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool set_ = false;
};

}  // namespace kymo
