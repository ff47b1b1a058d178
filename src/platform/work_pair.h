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
#pragma once

#include <condition_variable>
#include <type_traits>
#include <mutex>
#include <thread>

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
  PartFn fn_ = nullptr;    // set while part 1 is pending or running
  void* task_ = nullptr;
  bool finished_ = false;
  bool stop_ = false;
  std::thread helper_;
};

}  // namespace kymo
