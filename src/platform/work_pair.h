// A second thread that shares work with the thread that owns it. run() gives
// part 1 of a task to the helper, does part 0 itself, and returns when both
// are done, so the caller sees a plain function call.
//
//   kymo::WorkPair pair;                       // starts the helper
//   pair.run([&](int part) { half(part); });   // half(0) here, half(1) there
//
// When no helper thread can be started, run() does both parts in turn on the
// calling thread; callers split work so that the result never depends on
// which thread did which part. One WorkPair serves one owning thread.
//
// A run hands work over several times per sweep. Each side therefore waits
// for the other by watching a counter for a short while (kSpin) before it
// sleeps: a hand-over between two busy threads then costs well under a
// microsecond instead of a wake-up through the system. A helper given
// nothing to do sleeps after that short while.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/halves.h"

namespace kymo {

class WorkPair {
 public:
  WorkPair();
  ~WorkPair();
  WorkPair(const WorkPair&) = delete;
  WorkPair& operator=(const WorkPair&) = delete;

  // Calls task(0) and task(1), the second on the helper when there is one.
  // The task must not throw. Nothing is allocated.
  template <class Task>
  void run(Task&& task) {
    run_parts(&call<std::remove_reference_t<Task>>, &task);
  }
  // Whether a helper thread is running.
  bool shared() const { return helper_.joinable(); }

  // Where work over `count` items splits between the two parts: near the
  // middle, on a multiple of 64 items so that neither part's writes share a
  // cache line with the other's.
  static std::size_t half_point(std::size_t count) { return kymo::half_point(count); }

  // Work over fewer items (samples of a sweep) stays on one thread: handing
  // half of it over would cost more than it saves.
  static constexpr std::size_t kMinSharedItems = kMinHalvedItems;

  static constexpr std::chrono::microseconds kSpin{20};

  // Waits until `flag` is true, which the other part raises (store, then
  // notify_one) while both run: it is watched for kSpin before sleeping, as
  // a hand-over between parts is a matter of microseconds.
  static void await(const std::atomic<bool>& flag);

 private:
  using PartFn = void (*)(void* task, int part);
  template <class Task>
  static void call(void* task, int part) {
    (*static_cast<Task*>(task))(part);
  }
  void run_parts(PartFn fn, void* task);
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Written by the owner before `posted_` is raised, read by the helper after.
  PartFn fn_ = nullptr;
  void* task_ = nullptr;
  std::atomic<std::uint64_t> posted_{0};    // tasks given to the helper
  std::atomic<std::uint64_t> finished_{0};  // tasks the helper has done
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

}  // namespace kymo
