// Sweeps read and conditioned ahead of the loop (see sweep_prefetch.h).
#include "run/sweep_prefetch.h"

#include <system_error>
#include <utility>

#include "analysis/sweep_conditioning.h"

namespace kymo {

SweepPrefetch::SweepPrefetch(RecordingInfo& info, BeepHook beep) : info_(info) {
  filter_.beep = beep;
  filter_.shareWork = false;  // this thread is the second one already
  for (Slot& slot : slots_) prepare_sweep_data(info_, slot.data);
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

SweepPrefetch::Conditioning SweepPrefetch::conditioning_of(const AnalysisSettings& settings) {
  return {settings.offsetStartMs, settings.offsetLengthMs, settings.filterHz};
}

bool SweepPrefetch::reading() const {
  for (const Slot& slot : slots_)
    if (slot.state == SlotState::reading) return true;
  return false;
}

void SweepPrefetch::start(std::vector<int> sweeps, const AnalysisSettings& settings) {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  active_ = false;
  // A sweep being read is finished first: its slot is in use.
  changed_.wait(lock, [this] { return !reading(); });
  for (Slot& slot : slots_) slot.state = SlotState::free;
  sweeps_ = std::move(sweeps);
  nextToRead_ = nextToTake_ = head_ = inFlight_ = 0;
  settings_.offsetStartMs = settings.offsetStartMs;
  settings_.offsetLengthMs = settings.offsetLengthMs;
  settings_.filterHz = settings.filterHz;
  conditioning_ = conditioning_of(settings);
  active_ = !sweeps_.empty();
  lock.unlock();
  changed_.notify_all();
}

bool SweepPrefetch::take(int sweepNumber, const AnalysisSettings& settings, SweepData& sweep,
                         AbfError& error) {
  if (!thread_.joinable()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!active_ || nextToTake_ >= sweeps_.size()) return false;
  if (sweeps_[nextToTake_] != sweepNumber || !(conditioning_ == conditioning_of(settings))) {
    active_ = false;  // the loop goes another way: start() gives the new order
    return false;
  }
  Slot& slot = slots_[head_];
  changed_.wait(lock, [&] { return inFlight_ > 0 && slot.state == SlotState::ready; });
  std::swap(slot.data, sweep);
  error = slot.error;
  slot.state = SlotState::free;
  head_ = (head_ + 1) % kDepth;
  --inFlight_;
  ++nextToTake_;
  lock.unlock();
  changed_.notify_all();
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
    // The order's settings and this slot change only while no slot is being
    // read (start() waits), and the loop takes a slot only once it is ready.
    AbfError e = ReadSweep(info_, slot.data, sweepNumber);
    if (e == AbfError::None) condition_sweep(settings_, info_, slot.data, filter_);
    lock.lock();
    slot.error = e;
    slot.state = SlotState::ready;
    changed_.notify_all();
  }
}

}  // namespace kymo
