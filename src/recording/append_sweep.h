// Appends one computed sweep (a triggered sweep, an average, its error
// envelope) to an episodic ABF 1.x recording, with a synch-array entry and a
// comment tag that names it, so that the program and other readers open the
// file with one more sweep.
//
//   std::vector<std::vector<float>> traces = {average0, average1};  // by sampling position
//   kymo::AppendStatus st = kymo::append_sweep_to_file("cell.abf", traces, "average of sweeps 1..20");
//   if (!st) show_error(st.message);            // nothing was changed
//   else use(st.sweepCount);                    // the new number of sweeps
//
// The recording is never left damaged: the new file is built beside the old
// one and renamed over it in one step, so a crash or a kill at any moment
// leaves either the old recording or the new one. The new file keeps the
// old one's owner, group and mode. Only the new sweep and the sections
// behind the samples pass through memory; the rest is copied by the file
// system (shared blocks where it can). The append holds an advisory lock on
// the recording from its first read to the rename, so that concurrent
// appends follow one another (or one is refused after waiting
// kAppendLockWait); copies that an append killed before its rename left
// beside the file are removed by the next one (only our own, see
// output_file.h). ABF 2.x recordings are appended to as abf2_append.h says.
// An append is refused, with the file untouched, when it cannot be done
// without risk:
//   - recordings whose permission bits give us no write access (also for a
//     superuser);
//   - recordings with more than one name (hard links): the other names
//     would keep the old content;
//   - float-format recordings (the new sweep would be 2-byte counts);
//   - recordings that are not episodic;
//   - recordings holding data behind their samples other than the synch
//     array and the tags (those sections would have to move, and their
//     header pointers are not all known);
//   - inconsistent headers (sample count not sweeps × sweep length, a synch
//     array whose size is neither 0 nor the number of sweeps);
//   - traces of the wrong number or length.
// A recording without a synch array keeps having none (readers then place
// sweeps one after the other); the tag's time is extrapolated from the sweep
// interval (header 178), or from the sweep duration when that is longer or 0.
// A recording with one synch entry gets its second entry the same way. Tag
// comments are padded with blanks, and the file never gets shorter (a small
// ABF 1.x file keeps the zero padding of its extended header).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/analysis_settings.h"
#include "recording/recording_info.h"

namespace kymo {

// How long an append waits for another append to the same recording to end.
inline constexpr std::chrono::milliseconds kAppendLockWait{10000};

struct AppendStatus {
  bool ok = true;
  std::string message;          // why nothing was appended
  std::int32_t sweepCount = 0;  // sweeps in the file after the append
  // Values beyond the int16 range, held at its end (appended_clipping_text).
  std::uint64_t clippedSamples = 0;
  // The same for each sweep of a several-sweep append, in their order.
  std::vector<std::uint64_t> clippedEach;
  explicit operator bool() const { return ok; }
};

// One sweep to append: its traces and the comment of its tag.
struct AppendItem {
  std::span<const std::vector<float>> traces;
  std::string_view comment;
};

// Appends the sweep whose values (user units) are traces[p] for sampling
// position p < the recording's channel count (further entries are ignored),
// each of the recording's samples per channel. Values are converted to counts
// as trunc((value − shift) / factor), held within −32768 … 32767. `comment`
// names the sweep in its tag (first 56 characters).
AppendStatus append_sweep_to_file(const std::string& path, std::span<const std::vector<float>> traces,
                                  std::string_view comment);

// Appends several sweeps in one step: either all of them or none (an
// average and its error envelope are one result). sweepCount is the count
// after the last; the first is sweep sweepCount − items.size() + 1.
AppendStatus append_sweeps_to_file(const std::string& path, std::span<const AppendItem> items);

// The same without touching the disk: `image` is the recording's whole
// content, `name` names it in messages; on success `out` is the new content.
AppendStatus append_sweep_to_image(const std::string& image, const std::string& name,
                                   std::span<const std::vector<float>> traces, std::string_view comment,
                                   std::string& out);

// The run's append to the current recording: closes info.file, appends to
// info.path, counts the new sweep in info.sweepCount, and opens info.file
// again (on the new file) whether the append worked or not, so that the sweep
// loop reads on. info.sweepStartTimes is not extended: the new sweep gets a
// start time when the recording is opened again. With the frame-length override on and a
// frame other than the recorded sweep, the traces do not fit and the append is
// refused.
//
//   kymo::AppendStatus st = kymo::append_sweep(info, settings, sweep.channel, "spike triggered ave");
AppendStatus append_sweep(RecordingInfo& info, const AnalysisSettings& settings,
                          std::span<const std::vector<float>> traces, std::string_view comment);
// Several sweeps in one step, as append_sweeps_to_file.
AppendStatus append_sweeps(RecordingInfo& info, const AnalysisSettings& settings, std::span<const AppendItem> items);

}  // namespace kymo
