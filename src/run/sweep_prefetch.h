// Reads the bytes of the coming sweeps of the sweep loop on a second thread,
// a few sweeps ahead, while the loop works on the current one: the copy out
// of the file is the largest single cost of a long run, and it is taken off
// the loop's thread. The loop decodes and conditions each sweep itself, on
// its own thread with its own settings and filter, so a sweep taken is the
// same, bit for bit, as the sweep it would read; only the bytes (half the
// size of the decoded samples) cross between threads.
//
//   SweepPrefetch ahead(s.info);
//   ahead.start(list);                              // the sweeps to come, in order
//   for each sweep number k of the list:
//     if (!ahead.take(k, s.sweep, e)) {             // not the one read ahead
//       e = ReadSweep(...);
//       ahead.start(rest of the list);
//     }
//     condition ...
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

#include "params/analysis_settings.h"
#include "recording/abf_error.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

class SweepPrefetch {
 public:
  static constexpr std::size_t kDepth = 3;

  explicit SweepPrefetch(RecordingInfo& info);
  ~SweepPrefetch();  // waits for a read in progress
  SweepPrefetch(const SweepPrefetch&) = delete;
  SweepPrefetch& operator=(const SweepPrefetch&) = delete;

  // Whether a sweep loop with these settings may read ahead: nothing in it
  // appends to the recording or moves a sweep's time base.
  static bool usable(const AnalysisSettings& settings);

  // Reads `sweeps` in this order from now on; whatever was read ahead before
  // and not taken is dropped.
  void start(std::vector<int> sweeps);

  // When the next sweep in the order is `sweepNumber`: waits for its bytes,
  // exchanges them with `sweep`, decodes them on the calling thread, sets
  // `error` (the reader's answer, as ReadSweep gives it; the sweep is
  // decoded when it is None) and returns true. Otherwise false, nothing
  // changes, and reading ahead stops until the next start().
  bool take(int sweepNumber, SweepData& sweep, AbfError& error);

  // False when no second thread could be started: take() never succeeds.
  bool running() const { return thread_.joinable(); }

 private:
  enum class SlotState { free, reading, ready };
  struct Slot {
    std::vector<unsigned char> bytes;
    std::size_t samples = 0;
    AbfError error = AbfError::None;
    SlotState state = SlotState::free;
  };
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
  std::thread thread_;
};

}  // namespace kymo
