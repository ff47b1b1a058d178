// The settings a freshly read recording suggests, and their application.
// The reader fills a RecordingDefaults from the header; whoever opened the
// recording applies them when it wants them (the desktop at open, a run of a
// file named on the command line), never the reader itself.
//
//   std::vector<std::string> dropped = kymo::apply_recording_defaults(info.defaults, settings);
//   // settings.sweepListText is now "1..<sweeps>"; `dropped` names cursor sets
//   // that start after this recording's sweeps end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "params/analysis_settings.h"

namespace kymo {

// Every sweep, every channel, the recording's frame length, and how long a
// sweep lasts (for the cursor sets).
struct RecordingDefaults {
  std::int32_t scopePointsPerSweep = 0;
  std::string displayChannelsText;        // "0,1" from the sampling sequence
  std::string sweepListText;              // "1..<sweepCount>"
  std::int32_t firstSweep = 1;
  std::int32_t lastSweep = 0;
  float sweepDurationMs = 0.0f;           // cursor sets starting at or after it are dropped
};

// Writes the defaults into the settings: scopePointsPerSweep,
// displayChannelsText, sweepListText, firstSweep, lastSweep. The cursor sets
// in use are kept, but for those whose window starts at or after the end of
// this recording's sweeps: they are dropped (later sets move up), and the
// returned lines say which ("Cursor set 3 (40 to 50 ms) starts after the
// sweeps of this recording end (20 ms) and was dropped"). With no set in use,
// a first set that fits the sweep becomes the one set.
std::vector<std::string> apply_recording_defaults(const RecordingDefaults& defaults,
                                                  AnalysisSettings& settings);

}  // namespace kymo
