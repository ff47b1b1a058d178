/*
 * Shares a task between the owner and one helper thread by ticket numbers. The owner stores the
 * task and raises posted_; the helper runs part 1 and copies the ticket to finished_, which the
 * owner awaits. Each side spins briefly, then sleeps on a condition variable. The empty lock
 * before a notify keeps it from falling between a sleeper's last check and its sleep.
 */
#include "platform/work_pair.h"

#include <system_error>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace kymo {

namespace {

inline void pause() {
#if defined(__x86_64__) || defined(_M_X64)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Watches `ready` for up to WorkPair::kSpin; true when it came true.
template <class Ready>
bool spin_for(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + WorkPair::kSpin;
  for (;;) {
    // The clock is read once per 64 looks, so a pass may overrun the limit slightly.
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      pause();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace

WorkPair::WorkPair() {
  try {
    helper_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread to be had: run() does both parts itself.
  }
}

WorkPair::~WorkPair() {
  if (!helper_.joinable()) return;
  stop_.store(true, std::memory_order_release);
  // Taking the lock orders the store against a helper about to sleep.
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_one();
  helper_.join();
}

void WorkPair::run_parts(PartFn fn, void* task) {
  if (!helper_.joinable()) {
    fn(task, 0);
    fn(task, 1);
    return;
  }
  fn_ = fn;
  task_ = task;
  const std::uint64_t ticket = posted_.load(std::memory_order_relaxed) + 1;
  // Release pairs with the helper's acquire, so fn_ and task_ must be set before this.
  posted_.store(ticket, std::memory_order_release);
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_one();
  fn(task, 0);
  auto done = [&] { return finished_.load(std::memory_order_acquire) == ticket; };
  // Returning earlier would let the caller's task go while the helper still uses it.
  if (!spin_for(done)) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, done);
  }
}

void WorkPair::await(const std::atomic<bool>& flag) {
  if (!spin_for([&] { return flag.load(std::memory_order_acquire); }))
    flag.wait(false, std::memory_order_acquire);
}

void WorkPair::serve() {
  std::uint64_t seen = 0;
  for (;;) {
    auto given = [&] {
      return stop_.load(std::memory_order_acquire) ||
             posted_.load(std::memory_order_acquire) != seen;
    };
    if (!spin_for(given)) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, given);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    // Remembering the ticket keeps the same task from running twice.
    seen = posted_.load(std::memory_order_acquire);
    fn_(task_, 1);
    finished_.store(seen, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(mutex_); }
    done_.notify_one();
  }
}

}  // namespace kymo
