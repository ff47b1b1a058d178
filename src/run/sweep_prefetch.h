// Reads and conditions the coming sweeps of the sweep loop on a second
// thread, a few sweeps ahead, while the loop works on the current one, so
// that a long run keeps both processor cores busy and neither thread waits
// for the other at every sweep. A sweep read ahead is the same, bit for bit,
// as the sweep the loop would read and condition itself: the same reader and
// conditioning run on it, with the conditioning settings of the moment
// reading began, and it is only taken when those still hold.
//
//   SweepPrefetch ahead(s.info, s.filter.beep);
//   ahead.start(list, s.settings);                  // the sweeps to come, in order
//   for each sweep number k of the list:
//     if (!ahead.take(k, s.settings, s.sweep, e)) {  // not the one read ahead
//       e = ReadSweep(...); condition ...;
//       ahead.start(rest of the list, s.settings);
//     }
//
// The recording must not change while sweeps are read ahead (nothing is
// appended in the loop); `usable` says when a loop may use one. It holds
// kDepth sweeps besides the loop's own.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/gaussian_filter.h"
#include "params/analysis_settings.h"
#include "recording/abf_error.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

class SweepPrefetch {
 public:
  static constexpr std::size_t kDepth = 3;

  SweepPrefetch(RecordingInfo& info, BeepHook beep);
  ~SweepPrefetch();  // waits for a read in progress
  SweepPrefetch(const SweepPrefetch&) = delete;
  SweepPrefetch& operator=(const SweepPrefetch&) = delete;

  // Whether a sweep loop with these settings may read ahead: nothing in it
  // appends to the recording or moves a sweep's time base.
  static bool usable(const AnalysisSettings& settings);

  // Reads `sweeps` in this order from now on, conditioned with `settings` as
  // they are now; whatever was read ahead before and not taken is dropped.
  void start(std::vector<int> sweeps, const AnalysisSettings& settings);

  // When the next sweep in the order is `sweepNumber` and the conditioning
  // settings still hold: waits for it, exchanges it with `sweep`, sets
  // `error` (the reader's answer; the sweep is conditioned when it is None)
  // and returns true. Otherwise false, nothing changes, and reading ahead
  // stops until the next start().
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
  enum class SlotState { free, reading, ready };
  struct Slot {
    SweepData data;
    AbfError error = AbfError::None;
    SlotState state = SlotState::free;
  };
  static Conditioning conditioning_of(const AnalysisSettings& settings);
  bool reading() const;  // a slot is being read (mutex held)
  void serve();

  RecordingInfo& info_;  // only read, by both threads
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool active_ = false;          // reading the order below
  std::vector<int> sweeps_;      // the order of reading
  std::size_t nextToRead_ = 0;   // index into sweeps_
  std::size_t nextToTake_ = 0;   // index into sweeps_
  std::size_t head_ = 0;         // the slot of the next sweep to take
  std::size_t inFlight_ = 0;     // slots being read or ready, from head_ on
  std::array<Slot, kDepth> slots_;
  AnalysisSettings settings_;    // the conditioning settings of the order
  Conditioning conditioning_;
  GaussianFilter filter_;        // this thread's own
  std::thread thread_;
};

}  // namespace kymo
