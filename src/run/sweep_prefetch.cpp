// A sweep read and conditioned ahead of the loop (see sweep_prefetch.h).
#include "run/sweep_prefetch.h"

#include <system_error>
#include <utility>

#include "analysis/sweep_conditioning.h"

namespace kymo {

SweepPrefetch::SweepPrefetch(RecordingInfo& info, BeepHook beep) : info_(info) {
  filter_.beep = beep;
  filter_.shareWork = false;  // this thread is the second one already
  prepare_sweep_data(info_, data_);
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

void SweepPrefetch::request(int sweepNumber, const AnalysisSettings& settings) {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // A request still being read is finished first: the buffer is in use.
  changed_.wait(lock, [this] { return state_ != State::asked; });
  sweepNumber_ = sweepNumber;
  settings_.offsetStartMs = settings.offsetStartMs;
  settings_.offsetLengthMs = settings.offsetLengthMs;
  settings_.filterHz = settings.filterHz;
  conditioning_ = conditioning_of(settings);
  state_ = State::asked;
  lock.unlock();
  changed_.notify_all();
}

bool SweepPrefetch::take(int sweepNumber, const AnalysisSettings& settings, SweepData& sweep,
                         AbfError& error) {
  if (!thread_.joinable()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (state_ == State::idle || sweepNumber_ != sweepNumber ||
      !(conditioning_ == conditioning_of(settings)))
    return false;
  changed_.wait(lock, [this] { return state_ == State::ready; });
  std::swap(data_, sweep);
  error = error_;
  state_ = State::idle;
  return true;
}

void SweepPrefetch::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || state_ == State::asked; });
    if (stop_) return;
    const int sweepNumber = sweepNumber_;
    lock.unlock();
    // The request's fields are only written while no request is asked.
    AbfError e = ReadSweep(info_, data_, sweepNumber);
    if (e == AbfError::None) condition_sweep(settings_, info_, data_, filter_);
    lock.lock();
    error_ = e;
    state_ = State::ready;
    changed_.notify_all();
  }
}

}  // namespace kymo
