// The command columns of `kymo export --stimulus` and the epochs of
// `kymo info --json`: the stimulus outputs of a recording, sweep by sweep.
//
//   kymo::cli::StimulusColumns cmd;
//   std::string why;
//   if (!cmd.open(info, why)) fail(why);
//   for (const std::string& name : cmd.names()) header(name);   // "command 0 (mV)"
//   cmd.compute(sweep, samples);                                // then cmd.value(c, j)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording_info.h"
#include "recording/stimulus_waveform.h"

namespace kymo::cli {

class StimulusColumns {
 public:
  // Reads the protocol. False for a recording whose sweeps are not the
  // protocol's (continuous data, frames cut by the frame-length override)
  // or whose protocol breaks the format.
  bool open(RecordingInfo& info, const AnalysisSettings& settings, std::string& error);

  // Column titles: "command N (unit)" per output, then "digital" when the
  // digital outputs are on.
  std::vector<std::string> names() const;
  std::size_t count() const { return outputs_.size() + (digital_ ? 1 : 0); }

  // Fills the columns for 1-based `sweep` of `samples` samples. Outputs that
  // cannot be played are left empty; `problems` gets one sentence for each,
  // once per recording.
  void compute(std::uint32_t sweep, std::size_t samples, std::vector<std::string>& problems);

  // False when column `c` has no value (the output cannot be reconstructed).
  bool has(std::size_t c) const { return ok_[c]; }
  bool is_digital(std::size_t c) const { return digital_ && c == outputs_.size(); }
  float value(std::size_t c, std::size_t j) const { return values_[c][j]; }
  std::uint16_t bits(std::size_t j) const { return bits_[j]; }

  const StimulusProtocol& protocol() const { return protocol_; }

 private:
  StimulusProtocol protocol_;
  std::vector<int> outputs_;
  bool digital_ = false;
  std::vector<std::vector<float>> values_;
  std::vector<std::uint16_t> bits_;
  std::vector<bool> ok_;
  std::vector<bool> reported_;
};

// The JSON array of a recording's outputs with their epochs per sweep, for
// `kymo info --json`: [{"dac": 0, "name": ..., "unit": ..., "holding": ...,
// "source": ..., "note": ..., "sweeps": [[{"epoch": "A", "type": "step",
// "level": ..., "first": ..., "last": ...}, ...], ...]}, ...].
// `text` is the program's JSON string form of header text.
std::string stimulus_json(const StimulusProtocol& protocol, std::uint32_t sweeps,
                          std::string (*text)(const std::string&), std::string (*number)(double));

}  // namespace kymo::cli
