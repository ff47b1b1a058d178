// Sweeps read ahead of the loop (see sweep_prefetch.h).
#include "run/sweep_prefetch.h"

#include <system_error>
#include <utility>

namespace kymo {

SweepPrefetch::SweepPrefetch(RecordingInfo& info) : info_(info) {
  // Every buffer that reaches the second thread holds any sweep already, so
  // that thread never allocates (a failure is reported here instead).
  for (Slot& slot : slots_) resize_or_exit(slot.bytes, sweep_buffer_bytes(info_));
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread: the loop reads every sweep itself.
  }
}

SweepPrefetch::~SweepPrefetch() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool SweepPrefetch::usable(const AnalysisSettings& settings) {
  // Spike-triggered traces are appended while the loop runs, and offset
  // traces move the time base of the sweep they are drawn from.
  const bool appends = settings.staChannel != 0 && settings.appendStaTraces == 'Y';
  return !appends && settings.offsetTracesMode == 'N';
}

bool SweepPrefetch::reading() const {
  for (const Slot& slot : slots_)
    if (slot.state == SlotState::reading) return true;
  return false;
}

void SweepPrefetch::start(std::vector<int> sweeps) {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  active_ = false;
  // A sweep being read is finished first: its slot is in use.
  changed_.wait(lock, [this] { return !reading(); });
  for (Slot& slot : slots_) slot.state = SlotState::free;
  sweeps_ = std::move(sweeps);
  nextToRead_ = nextToTake_ = head_ = inFlight_ = 0;
  active_ = !sweeps_.empty();
  lock.unlock();
  changed_.notify_all();
}

bool SweepPrefetch::take(int sweepNumber, SweepData& sweep, AbfError& error) {
  if (!thread_.joinable()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!active_ || nextToTake_ >= sweeps_.size()) return false;
  if (sweeps_[nextToTake_] != sweepNumber) {
    active_ = false;  // the loop goes another way: start() gives the new order
    return false;
  }
  Slot& slot = slots_[head_];
  changed_.wait(lock, [&] { return inFlight_ > 0 && slot.state == SlotState::ready; });
  // As ReadSweep, a sweep that could not be read changes nothing.
  error = slot.error;
  const std::size_t samples = slot.samples;
  if (error == AbfError::None) {
    if (sweep.readBuffer.size() < slot.bytes.size()) resize_or_exit(sweep.readBuffer, slot.bytes.size());
    std::swap(slot.bytes, sweep.readBuffer);
  }
  slot.state = SlotState::free;
  head_ = (head_ + 1) % kDepth;
  --inFlight_;
  ++nextToTake_;
  lock.unlock();
  changed_.notify_all();
  if (error == AbfError::None) decode_sweep_bytes(info_, sweep.readBuffer, samples, sweep);
  return true;
}

void SweepPrefetch::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return stop_ || (active_ && nextToRead_ < sweeps_.size() && inFlight_ < kDepth);
    });
    if (stop_) return;
    Slot& slot = slots_[(head_ + inFlight_) % kDepth];
    const int sweepNumber = sweeps_[nextToRead_++];
    ++inFlight_;
    slot.state = SlotState::reading;
    lock.unlock();
    // The order and this slot change only while no slot is being read
    // (start() waits), and the loop takes a slot only once it is ready.
    const AbfError e = read_sweep_bytes(info_, slot.bytes, sweepNumber, slot.samples);
    lock.lock();
    slot.error = e;
    slot.state = SlotState::ready;
    changed_.notify_all();
  }
}

}  // namespace kymo
