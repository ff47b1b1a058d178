// The command waveform of one sweep as played: each epoch with the sweep's
// level and duration (increments and user lists applied), the analog output
// sample by sample, and the digital outputs as bits.
//
//   std::vector<kymo::SweepEpoch> epochs;
//   std::string why;
//   if (kymo::sweep_epochs(p, out, 3, epochs)) show(epochs[0].first, epochs[0].level);
//   std::vector<float> cmd(p.samplesPerChannel);
//   if (kymo::Status st = kymo::command_waveform(p, out, 3, cmd); !st) report(st.message());
//
// Timing: a sweep opens with samples-per-channel / 64 samples at the level
// between sweeps (the holding level, or the previous sweep's last level when
// the output keeps it); the epochs follow in order; after the last one the
// output returns to the level between sweeps. Epochs that run past the end of
// the sweep are cut there. Each epoch starts from where the output is:
//   step        the level for the whole epoch;
//   ramp        straight from the starting value, reaching the level on its last sample;
//   pulse train each period starts with pulse-width samples at the level, the rest at the starting value;
//   biphasic    the first half of each pulse at the level, the second mirrored about the starting value;
//   triangle    up from the starting value to the level over the pulse width, back down over the rest of the period;
//   cosine      a raised cosine per period, from the starting value up to the level and back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/stimulus_protocol.h"

namespace kymo {

// One epoch as a sweep plays it.
struct SweepEpoch {
  int number = 0;               // 0-based: A = 0
  std::int16_t type = 0;        // EpochShape
  float level = 0.0f;           // with increment or user-list value
  std::int64_t duration = 0;    // samples, as stated for this sweep
  std::uint32_t first = 0;      // first sample (0-based, one channel)
  std::uint32_t last = 0;       // last sample played (cut at the end of the sweep)
  bool played = false;          // false when it starts after the end of the sweep
  std::int32_t pulsePeriod = 0;
  std::int32_t pulseWidth = 0;
  bool levelFromList = false;
};

// "A".."Z", then "E26", "E27", ... for the high epoch numbers of ABF 2.x.
std::string epoch_name(int number);

// The epochs of output `output` (an index into protocol.outputs) in 1-based
// `sweep`. Not done for a sweep outside 1..sweepCount, an output
// not played from its table, a duration that becomes negative, or a train
// without a usable period.
Status sweep_epochs(const StimulusProtocol& protocol, int output, std::uint32_t sweep,
                    std::vector<SweepEpoch>& epochs);

// The analog command of output `output` in 1-based `sweep`, one value per
// sample of a channel, filled up to waveform.size() (the sweep's own length
// where that is shorter). A holding-only output fills its holding level.
Status command_waveform(const StimulusProtocol& protocol, int output, std::uint32_t sweep,
                        std::span<float> waveform);

// The value the output holds between sweeps after `sweep` (0: before the first).
Status level_between_sweeps(const StimulusProtocol& protocol, int output, std::uint32_t sweep, float& level);

// The digital outputs of 1-based `sweep` as bits (bit n = output n), one
// value per sample. Not done when the recording's digital outputs are off.
Status digital_waveform(const StimulusProtocol& protocol, std::uint32_t sweep, std::span<std::uint16_t> bits);

}  // namespace kymo
