// Command columns and epoch lists from the stimulus protocol; see stimulus_columns.h.
#include "app/cli/stimulus_columns.h"

namespace kymo::cli {

// Has to succeed before compute() is called, since it sizes the lists that compute() indexes. Both
// kinds of recording refused first are turned away before any member is changed.
bool StimulusColumns::open(RecordingInfo& info, const AnalysisSettings& settings, std::string& error) {
  if (info.continuous) {
    error = "a continuous recording plays no sweep protocol, so it has no command waveform";
    return false;
  }
  if (settings.overrideFrameLength == 'Y') {
    error = "the frame-length override cuts the recording into frames that are not the protocol's sweeps";
    return false;
  }
  if (const Status st = read_stimulus_protocol(info.file, info.header, protocol_); !st) {
    error = st.message();
    return false;
  }
  // These are indexes into protocol_.outputs, not DAC numbers; names() looks up the number to
  // print.
  outputs_ = stimulus_columns(protocol_);
  digital_ = protocol_.digitalEnabled;
  values_.assign(outputs_.size(), {});
  // count() depends on outputs_ and digital_, so both must be set by now. The digital column, when
  // on, is the last slot: with two outputs it is column 2. It has no entry in values_, because its
  // samples are kept in bits_.
  ok_.assign(count(), false);
  reported_.assign(count(), false);
  return true;
}

std::vector<std::string> StimulusColumns::names() const {
  std::vector<std::string> out;
  for (int k : outputs_) {
    const StimulusOutput& o = protocol_.outputs[std::size_t(k)];
    out.push_back("command " + std::to_string(o.dac) + " (" + o.unit + ")");
  }
  if (digital_) out.push_back("digital");
  return out;
}

// Overwrites the columns of the sweep before. A column that fails still has storage of full
// length, so has() must be asked before value() or bits() is used.
void StimulusColumns::compute(std::uint32_t sweep, std::size_t samples, std::vector<std::string>& problems) {
  for (std::size_t c = 0; c < outputs_.size(); ++c) {
    values_[c].resize(samples);
    const Status st = command_waveform(protocol_, outputs_[c], sweep, values_[c]);
    ok_[c] = st.ok();
    // ok_ is renewed for each sweep, while reported_ stays set until the next open(). An output
    // that fails in 20 sweeps thus adds one sentence, not 20.
    if (!ok_[c] && !reported_[c]) {
      reported_[c] = true;
      problems.push_back(st.message());
    }
  }
  if (digital_) {
    const std::size_t c = outputs_.size();
    bits_.resize(samples);
    const Status st = digital_waveform(protocol_, sweep, bits_);
    ok_[c] = st.ok();
    if (!ok_[c] && !reported_[c]) {
      reported_[c] = true;
      problems.push_back(st.message());
    }
  }
}

// `text` has to return a complete JSON string with its quotes, and `number` a JSON number or null,
// as their results are inserted unchanged.
std::string stimulus_json(const StimulusProtocol& p, std::uint32_t sweeps, std::string (*text)(const std::string&),
                          std::string (*number)(double)) {
  std::string s = "[";
  for (std::size_t k = 0; k < p.outputs.size(); ++k) {
    const StimulusOutput& o = p.outputs[k];
    if (k > 0) s += ", ";
    s += "{\"dac\": " + std::to_string(o.dac) + ", \"name\": " + text(o.name) + ", \"unit\": " + text(o.unit) +
         ", \"holding\": " + number(o.holding) + ", \"source\": " + text(stimulus_source_name(o.source));
    if (!o.note.empty()) s += ", \"note\": " + text(o.note);
    if (o.source == StimulusSource::Epochs) {
      s += ", \"sweeps\": [";
      for (std::uint32_t w = 1; w <= sweeps; ++w) {
        if (w > 1) s += ", ";
        std::vector<SweepEpoch> epochs;
        if (const Status st = sweep_epochs(p, int(k), w, epochs); !st) {
          // A sweep that fails puts an object where its array would be, so positions still match
          // sweep numbers: if sweep 2 of 3 fails, the result is an array, an error object and an
          // array.
          s += "{\"error\": " + text(st.message()) + "}";
          continue;
        }
        s += "[";
        for (std::size_t i = 0; i < epochs.size(); ++i) {
          const SweepEpoch& e = epochs[i];
          if (i > 0) s += ", ";
          s += "{\"epoch\": \"" + epoch_name(e.number) + "\", \"type\": " + text(epoch_shape_name(e.type)) +
               ", \"level\": " + number(e.level) + ", \"duration\": " + std::to_string(e.duration);
          // An epoch that is not played in this sweep has no sample range, so it is listed without
          // "first" and "last".
          if (e.played) s += ", \"first\": " + std::to_string(e.first) + ", \"last\": " + std::to_string(e.last);
          if (e.pulsePeriod > 0 && e.type >= 3)
            s += ", \"pulsePeriod\": " + std::to_string(e.pulsePeriod) +
                 ", \"pulseWidth\": " + std::to_string(e.pulseWidth);
          if (e.levelFromList) s += ", \"levelFromUserList\": true";
          s += "}";
        }
        s += "]";
      }
      s += "]";
    }
    s += "}";
  }
  return s + "]";
}

}  // namespace kymo::cli
