#include "platform/work_pair.h"

#include <system_error>

namespace kymo {

WorkPair::WorkPair() {
  try {
    helper_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread to be had: run() does both parts itself.
  }
}

WorkPair::~WorkPair() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  helper_.join();
}

void WorkPair::run_parts(PartFn fn, void* task) {
  if (!helper_.joinable()) {
    fn(task, 0);
    fn(task, 1);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = fn;
    task_ = task;
    finished_ = false;
  }
  wake_.notify_one();
  fn(task, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return finished_; });
  fn_ = nullptr;
  task_ = nullptr;
}

void WorkPair::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (task_ != nullptr && !finished_); });
    if (stop_) return;
    const PartFn fn = fn_;
    void* task = task_;
    lock.unlock();
    fn(task, 1);
    lock.lock();
    finished_ = true;
    done_.notify_one();
  }
}

}  // namespace kymo
