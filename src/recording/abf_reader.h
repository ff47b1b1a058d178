// The recording reader: open a file, look at what it holds, read its sweeps.
//
//   kymo::Expected<kymo::AbfReader, kymo::AbfError> r = kymo::AbfReader::open("cell.abf");
//   if (!r) return say(kymo::abf_error_text(r.error()));
//   kymo::SweepData sweep;
//   for (int k = 1; k <= r->info().sweepCount; ++k)
//     if (r->read(k, sweep) == kymo::AbfError::None) use(sweep.channel[0], sweep.timeBase);
//
// The open refuses, with a named error and before allocating anything sized
// by the file, every header whose fields the program uses would lead it
// astray; what it could read around is in info().warnings. The settings the
// recording suggests are in info().defaults, for the caller to apply
// (params/recording_defaults.h).
//
// A holder that keeps the open recording across passes and hands it to the
// analysis (the run's Session, the desktop) takes it with release() and
// reads with read_sweep (sweep_data.h), which is what read() calls.
#pragma once

#include <cstdint>
#include <string>

#include "params/analysis_settings.h"
#include "platform/result.h"
#include "recording/recording_error.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

// How the sweeps are to be cut, when the recording leaves it open.
struct ReadRequest {
  // Samples of all channels per chunk of continuous data (0: the default
  // chunk); with overrideFrameLength, the frame into which the sweeps of an
  // episodic recording are cut again.
  std::int32_t pointsPerSweep = 0;
  bool overrideFrameLength = false;
  // Files up to this size are read whole at the open and their sweeps served
  // from memory (0: every file is read a sweep at a time).
  std::uint64_t wholeReadMax = kAbfWholeReadMax;
};

// What the settings ask of the reader: "Scope mode # of points/swp" and
// "Override Frame Length?".
ReadRequest read_request(const AnalysisSettings& settings);

class AbfReader {
 public:
  static Expected<AbfReader, AbfError> open(const std::string& path, const ReadRequest& request = {});

  const RecordingInfo& info() const { return info_; }

  // Sweep `sweep` (1-based) into `data`, decoded into user units; see read_sweep.
  AbfError read(std::int32_t sweep, SweepData& data) { return read_sweep(info_, data, sweep); }

  // The recording with its open file, for a holder that keeps it.
  RecordingInfo release() && { return std::move(info_); }

 private:
  explicit AbfReader(RecordingInfo info) : info_(std::move(info)) {}
  RecordingInfo info_;
};

// Checks the header of `path` again with the sweeps cut as `request` asks
// (the file may have changed since `info` was read), and opens info.file
// again. `info` is otherwise unchanged.
AbfError reopen_recording(RecordingInfo& info, const ReadRequest& request);

}  // namespace kymo
