// Reads and conditions the next sweep of the sweep loop on a second thread
// while the loop works on the current one, so that a long run keeps both
// processor cores busy. A sweep read ahead is the same, bit for bit, as the
// sweep the loop would read and condition itself: the same reader and
// conditioning run on it, with the conditioning settings of the moment it
// was asked for, and it is only taken when those still hold.
//
//   SweepPrefetch ahead(s.info, s.settings, s.filter.beep);
//   for each sweep number k of the list:
//     if (!ahead.take(k, s.settings, s.sweep, e)) { e = ReadSweep(...); condition ...; }
//     ahead.request(next, s.settings);     // read while k is processed
//
// The recording must not change while sweeps are read ahead (nothing is
// appended in the loop); `usable` says when a loop may use one.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "analysis/gaussian_filter.h"
#include "params/analysis_settings.h"
#include "recording/abf_error.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

class SweepPrefetch {
 public:
  SweepPrefetch(RecordingInfo& info, BeepHook beep);
  ~SweepPrefetch();  // waits for a read in progress
  SweepPrefetch(const SweepPrefetch&) = delete;
  SweepPrefetch& operator=(const SweepPrefetch&) = delete;

  // Whether a sweep loop with these settings may read ahead: nothing in it
  // appends to the recording or moves a sweep's time base.
  static bool usable(const AnalysisSettings& settings);

  // Starts reading `sweepNumber` and conditioning it with `settings` as they
  // are now; a sweep read ahead before and not taken is dropped.
  void request(int sweepNumber, const AnalysisSettings& settings);

  // When the sweep read ahead is `sweepNumber` and the conditioning settings
  // still hold: waits for it, exchanges it with `sweep`, sets `error` (the
  // reader's answer; the sweep is conditioned when it is None) and returns
  // true. Otherwise false, and nothing changes.
  bool take(int sweepNumber, const AnalysisSettings& settings, SweepData& sweep, AbfError& error);

  // False when no second thread could be started: take() never succeeds.
  bool running() const { return thread_.joinable(); }

 private:
  struct Conditioning {
    float offsetStartMs = 0.0f;
    float offsetLengthMs = 0.0f;
    float filterHz = 0.0f;
    bool operator==(const Conditioning&) const = default;
  };
  static Conditioning conditioning_of(const AnalysisSettings& settings);
  void serve();

  RecordingInfo& info_;  // only read, by both threads
  std::mutex mutex_;
  std::condition_variable changed_;
  enum class State { idle, asked, ready } state_ = State::idle;
  bool stop_ = false;
  int sweepNumber_ = 0;
  AnalysisSettings settings_;  // the conditioning settings of the request
  Conditioning conditioning_;
  SweepData data_;
  AbfError error_ = AbfError::None;
  GaussianFilter filter_;  // this thread's own
  std::thread thread_;
};

}  // namespace kymo
