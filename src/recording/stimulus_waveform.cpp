// Per-sweep epochs and command waveforms; see stimulus_waveform.h.
#include "recording/stimulus_waveform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kymo {
namespace {

// The shapes that repeat with the pulse period. epoch_value takes a remainder by that period for
// each of them, so a type added there must be added here too for its period to be checked.
bool is_train(std::int16_t type) {
  return type == std::int16_t(EpochShape::PulseTrain) || type == std::int16_t(EpochShape::Triangle) ||
         type == std::int16_t(EpochShape::Cosine) || type == std::int16_t(EpochShape::Biphasic);
}

// The first matching list wins. Digital holding belongs to no epoch and is looked up with epoch
// -1, the value decode_parameter leaves for it.
const StimulusUserList* list_for(const StimulusProtocol& p, int dac, UserListTarget target, int epoch) {
  for (const StimulusUserList& l : p.userLists)
    if (l.dac == dac && l.target == target && l.epoch == epoch) return &l;
  return nullptr;
}

// The list's value for 1-based `sweep`; a list shorter than the run repeats.
double list_value(const StimulusUserList& l, std::uint32_t sweep) {
  // Needs sweep >= 1 and a list that is not empty. With three values, sweep 5 takes index 4 % 3 =
  // 1, the second value.
  return l.values[(sweep - 1) % l.values.size()];
}

std::string output_name(const StimulusOutput& o) { return "output " + std::to_string(o.dac); }

// The epochs of `o` in `sweep` without asking where the waveform comes from
// (the digital outputs follow an output's timing even when its analog
// waveform is off).
bool epochs_of(const StimulusProtocol& p, const StimulusOutput& o, std::uint32_t sweep,
               std::vector<SweepEpoch>& out, std::string& error) {
  out.clear();
  if (sweep < 1) {
    error = "sweep numbers start at 1";
    return false;
  }
  const std::int64_t k = std::int64_t(sweep) - 1;
  // Epochs begin after the first 64th of the sweep, rounded down: sample 156 of 10000. The
  // waveform functions fill exactly this stretch with the level between sweeps, so the three
  // places must stay in step.
  std::int64_t start = p.samplesPerChannel / 64;
  const std::int64_t end = p.samplesPerChannel;
  for (const StimulusEpochDef& d : o.epochs) {
    SweepEpoch e;
    e.number = d.number;
    e.type = d.type;
    // Computed in double and rounded once. A first level of -80 with an increment of 10 gives -60
    // in sweep 3, where k is 2.
    e.level = float(double(d.initLevel) + double(k) * double(d.levelInc));
    if (const StimulusUserList* l = list_for(p, o.dac, UserListTarget::EpochLevel, d.number)) {
      e.level = float(list_value(*l, sweep));
      e.levelFromList = true;
    }
    // 64 bits keep the increment times the sweep index from overflowing. A negative result fails
    // the sweep, while a duration of zero is allowed and yields an epoch that is listed but not
    // played.
    e.duration = std::int64_t(d.initDuration) + k * std::int64_t(d.durationInc);
    if (e.duration < 0) {
      error = "epoch " + epoch_name(d.number) + " of " + output_name(o) + " lasts " + std::to_string(e.duration) +
              " samples in sweep " + std::to_string(sweep);
      return false;
    }
    e.pulsePeriod = d.pulsePeriod;
    e.pulseWidth = d.pulseWidth;
    if (is_train(d.type)) {
      const bool widthNeeded = d.type != std::int16_t(EpochShape::Cosine);
      // These limits keep the remainders and divisions in epoch_value valid. A cosine uses only
      // its period, so its width is not checked. A width equal to the period is allowed.
      if (d.pulsePeriod <= 0 || (widthNeeded && (d.pulseWidth <= 0 || d.pulseWidth > d.pulsePeriod))) {
        error = "the " + epoch_shape_name(d.type) + " of epoch " + epoch_name(d.number) + " of " + output_name(o) +
                " has period " + std::to_string(d.pulsePeriod) + " and pulse width " + std::to_string(d.pulseWidth) +
                " samples";
        return false;
      }
    }
    // An epoch that is empty or starts at or beyond the sweep's end is not played. Its first and
    // last then mark no real samples and first can equal the sample count, so callers must test
    // `played` before using them.
    e.played = e.duration > 0 && start < end;
    e.first = std::uint32_t(std::min(start, end));
    // `last` is inclusive and clipped to the sweep. With 10000 samples, a first epoch of 1000
    // covers 156 to 1155 and the next one starts at 1156.
    e.last = e.played ? std::uint32_t(std::min(start + e.duration, end) - 1) : e.first;
    start += e.duration;
    out.push_back(e);
  }
  return true;
}

// Sample j (0-based) of an epoch that starts from `from`.
float epoch_value(const SweepEpoch& e, float from, std::int64_t j) {
  // Trains divide by the period and ramps by the duration, so `e` must come from epochs_of and be
  // a played epoch.
  const double level = e.level;
  switch (EpochShape(e.type)) {
    case EpochShape::Step:
      return e.level;
    case EpochShape::Ramp:
      // Using j + 1 makes the last sample land on the level: from 0 to 8 in 4 samples gives 2, 4,
      // 6, 8. The divisor is the full duration, so a ramp cut off by the sweep's end stops short
      // of its level.
      return float(from + (level - from) * double(j + 1) / double(e.duration));
    case EpochShape::PulseTrain:
      return j % e.pulsePeriod < e.pulseWidth ? e.level : from;
    case EpochShape::Biphasic: {
      const std::int64_t t = j % e.pulsePeriod;
      if (t >= e.pulseWidth) return from;
      // The second phase mirrors the level about the starting value: from -70 with level -50 gives
      // -50, then -90. An odd width gives the extra sample to the second phase.
      return t < e.pulseWidth / 2 ? e.level : float(2.0 * from - level);
    }
    case EpochShape::Triangle: {
      const std::int64_t t = j % e.pulsePeriod;
      if (t < e.pulseWidth) return float(from + (level - from) * double(t) / double(e.pulseWidth));
      const std::int64_t fall = e.pulsePeriod - e.pulseWidth;
      // With period 10, width 4 and a rise from 0 to 8, the rise gives 0, 2, 4, 6 and the fall
      // starts at 8 when t is 4. If the width equals the period, the rise covers every t and this
      // line is not reached.
      return float(level - (level - from) * double(t - e.pulseWidth) / double(std::max<std::int64_t>(fall, 1)));
    }
    case EpochShape::Cosine: {
      // Starts at `from`, reaches the level half a period later and returns, so each period is one
      // smooth bump.
      const double phase = 2.0 * std::numbers::pi * double(j % e.pulsePeriod) / double(e.pulsePeriod);
      return float(from + (level - from) * (1.0 - std::cos(phase)) / 2.0);
    }
    default:
      return from;
  }
}

// The value of the output at the end of `epochs` played from `from`.
float final_value(const std::vector<SweepEpoch>& epochs, float from) {
  // Each played epoch starts from where the one before it ended, so a pulse train that ends
  // between pulses hands on its own starting value.
  float cur = from;
  for (const SweepEpoch& e : epochs)
    if (e.played) cur = epoch_value(e, cur, std::int64_t(e.last - e.first));
  return cur;
}

// `output` is an index into p.outputs, as stimulus_output_index returns it, and not a DAC number.
bool check_output(const StimulusProtocol& p, int output, std::string& error) {
  if (output < 0 || std::size_t(output) >= p.outputs.size()) {
    error = "the recording has no stimulus output " + std::to_string(output);
    return false;
  }
  return true;
}

bool check_played(const StimulusOutput& o, std::string& error) {
  if (o.source == StimulusSource::Epochs || o.source == StimulusSource::Holding) return true;
  error = "the command of " + output_name(o) + " cannot be reconstructed: " + o.note;
  return false;
}

}  // namespace

// Epoch 0 is "A" and 25 is "Z"; later ones are named by their 0-based number, so 26 is "E26".
std::string epoch_name(int number) {
  if (number >= 0 && number < 26) return std::string(1, char('A' + number));
  return "E" + std::to_string(number);
}

static bool sweep_epochs_why(const StimulusProtocol& p, int output, std::uint32_t sweep, std::vector<SweepEpoch>& epochs,
                  std::string& error) {
  if (!check_output(p, output, error)) return false;
  const StimulusOutput& o = p.outputs[std::size_t(output)];
  // An output at holding succeeds with an empty list, even if its table has entries. The other
  // sources without a playable table fail with their note.
  if (o.source != StimulusSource::Epochs) {
    epochs.clear();
    if (o.source == StimulusSource::Holding) return true;
    return check_played(o, error);
  }
  return epochs_of(p, o, sweep, epochs, error);
}

static bool level_between_sweeps_why(const StimulusProtocol& p, int output, std::uint32_t sweep, float& level,
                          std::string& error) {
  if (!check_output(p, output, error)) return false;
  const StimulusOutput& o = p.outputs[std::size_t(output)];
  if (!check_played(o, error)) return false;
  // Gives the level after `sweep` has ended; sweep 0 therefore means the holding level before the
  // first one.
  level = o.holding;
  if (o.source != StimulusSource::Epochs || !o.lastLevelBetweenSweeps) return true;
  std::vector<SweepEpoch> epochs;
  // Every sweep from the first is replayed, because an epoch such as a pulse train can end on the
  // value it started from, which is the result of the sweep before. The cost grows with the sweep
  // number.
  for (std::uint32_t k = 1; k <= sweep; ++k) {
    if (!epochs_of(p, o, k, epochs, error)) return false;
    level = final_value(epochs, level);
  }
  return true;
}

static bool command_waveform_why(const StimulusProtocol& p, int output, std::uint32_t sweep, std::span<float> waveform,
                      std::string& error) {
  if (!check_output(p, output, error)) return false;
  const StimulusOutput& o = p.outputs[std::size_t(output)];
  if (!check_played(o, error)) return false;
  // Must come before sweep - 1 is formed below, which would wrap round for sweep 0.
  if (sweep < 1) {
    error = "sweep numbers start at 1";
    return false;
  }
  // Samples beyond the protocol's sweep (event-driven sweeps run longer)
  // hold the level between sweeps.
  const std::size_t n = waveform.size();
  if (o.source == StimulusSource::Holding) {
    std::fill(waveform.begin(), waveform.begin() + std::ptrdiff_t(n), o.holding);
    return true;
  }
  float between = 0.0f;
  if (!level_between_sweeps_why(p, output, sweep - 1, between, error)) return false;
  std::vector<SweepEpoch> epochs;
  if (!epochs_of(p, o, sweep, epochs, error)) return false;
  // `pos` is the next sample to write. The buffer may be shorter or longer than the protocol's
  // sweep, so every fill is limited by n.
  std::size_t pos = std::min<std::size_t>(n, p.samplesPerChannel / 64);
  std::fill(waveform.begin(), waveform.begin() + std::ptrdiff_t(pos), between);
  float cur = between;
  for (const SweepEpoch& e : epochs) {
    if (!e.played) continue;
    // The starting value is kept apart because `cur` changes with every sample written below,
    // while the whole epoch is computed from the level at its start.
    const float from = cur;
    if (e.type == std::int16_t(EpochShape::Step)) {
      // A step is one level: filled at once (most protocols are all steps).
      const std::size_t end = std::min<std::size_t>(n, std::size_t(e.last) + 1);
      if (pos < end) {
        std::fill(waveform.begin() + std::ptrdiff_t(pos), waveform.begin() + std::ptrdiff_t(end), e.level);
        pos = end;
        cur = e.level;
      }
    } else {
      for (std::uint32_t i = e.first; i <= e.last && pos < n; ++i, ++pos)
        waveform[pos] = cur = epoch_value(e, from, std::int64_t(i - e.first));
    }
    if (e.last >= n) break;
  }
  // Fills whatever follows the last epoch, both inside the protocol's sweep and beyond it. If the
  // buffer ended within an epoch, pos equals n and nothing is written.
  const float after = o.lastLevelBetweenSweeps ? cur : o.holding;
  std::fill(waveform.begin() + std::ptrdiff_t(pos), waveform.begin() + std::ptrdiff_t(n), after);
  return true;
}

// A failure found at a train epoch comes after earlier samples have been written, so `bits` may be
// partly filled when this returns false.
static bool digital_waveform_why(const StimulusProtocol& p, std::uint32_t sweep, std::span<std::uint16_t> bits,
                      std::string& error) {
  if (!p.digitalEnabled) {
    error = "the recording's digital outputs are off";
    return false;
  }
  const int k = stimulus_output_index(p, p.digitalDac);
  if (k < 0) {
    error = "the digital outputs follow output " + std::to_string(p.digitalDac) + ", which the header does not describe";
    return false;
  }
  const StimulusOutput& o = p.outputs[std::size_t(k)];
  const auto value_of = [&](const SweepEpoch& e, std::uint32_t s) {
    if (const StimulusUserList* l = list_for(p, o.dac, UserListTarget::DigitalValue, e.number))
      return std::uint16_t(list_value(*l, s));
    return e.number < int(p.digitalValue.size()) ? p.digitalValue[std::size_t(e.number)] : std::uint16_t(0);
  };
  const auto holding_of = [&](std::uint32_t s) {
    if (const StimulusUserList* l = list_for(p, o.dac, UserListTarget::DigitalHolding, -1))
      return std::uint16_t(list_value(*l, s));
    return p.digitalHolding;
  };
  std::vector<SweepEpoch> epochs;
  // The maximum keeps sweep 0 away from list_value, which needs sweep >= 1; epochs_of then refuses
  // sweep 0 with a message.
  std::uint16_t between = holding_of(std::max<std::uint32_t>(sweep, 1));
  if (p.digitalLastBetweenSweeps && sweep > 1) {
    if (!epochs_of(p, o, sweep - 1, epochs, error)) return false;
    // Leaves the value of the last epoch played in the sweep before. If none was played, the
    // holding bits stay.
    for (const SweepEpoch& e : epochs)
      if (e.played) between = value_of(e, sweep - 1);
  }
  if (!epochs_of(p, o, sweep, epochs, error)) return false;
  const std::size_t n = bits.size();
  std::size_t pos = std::min<std::size_t>(n, p.samplesPerChannel / 64);
  std::fill(bits.begin(), bits.begin() + std::ptrdiff_t(pos), between);
  std::uint16_t cur = between;
  for (const SweepEpoch& e : epochs) {
    if (!e.played) continue;
    const std::uint16_t v = value_of(e, sweep);
    const std::uint16_t train = e.number < int(p.digitalTrain.size()) ? p.digitalTrain[std::size_t(e.number)] : 0;
    // Any epoch type can carry train bits, even a step, whose period epochs_of does not check. The
    // remainder below needs a period above zero.
    if (train != 0 && (e.pulsePeriod <= 0 || e.pulseWidth <= 0)) {
      error = "digital train of epoch " + epoch_name(e.number) + " has no pulse period";
      return false;
    }
    for (std::uint32_t i = e.first; i <= e.last && pos < n; ++i, ++pos) {
      // Train bits are cleared first and set again only in their active phase; the other bits keep
      // the epoch's value throughout. With v = 0101 and train = 0010, active high gives 0111
      // during a pulse and 0101 between pulses, and active low gives the reverse.
      std::uint16_t out = std::uint16_t(v & ~train);
      if (train != 0) {
        const bool pulse = (i - e.first) % std::uint32_t(e.pulsePeriod) < std::uint32_t(e.pulseWidth);
        if (pulse == p.digitalTrainActiveHigh) out = std::uint16_t(out | train);
      }
      bits[pos] = out;
    }
    // The epoch's value is carried on, not the last bits written, so the phase in which a train
    // was cut off does not matter. The start of the next sweep uses the same value.
    cur = v;
    if (e.last >= n) break;
  }
  std::fill(bits.begin() + std::ptrdiff_t(pos), bits.begin() + std::ptrdiff_t(n),
            p.digitalLastBetweenSweeps ? cur : holding_of(sweep));
  return true;
}

// The public answers: done, or why not.
Status sweep_epochs(const StimulusProtocol& p, int output, std::uint32_t sweep, std::vector<SweepEpoch>& epochs) {
  std::string why;
  return sweep_epochs_why(p, output, sweep, epochs, why) ? Status{} : Status::failed(why);
}

Status level_between_sweeps(const StimulusProtocol& p, int output, std::uint32_t sweep, float& level) {
  std::string why;
  return level_between_sweeps_why(p, output, sweep, level, why) ? Status{} : Status::failed(why);
}

// Every check comes before the first write, so `waveform` is unchanged when this fails.
Status command_waveform(const StimulusProtocol& p, int output, std::uint32_t sweep, std::span<float> waveform) {
  std::string why;
  return command_waveform_why(p, output, sweep, waveform, why) ? Status{} : Status::failed(why);
}

Status digital_waveform(const StimulusProtocol& p, std::uint32_t sweep, std::span<std::uint16_t> bits) {
  std::string why;
  return digital_waveform_why(p, sweep, bits, why) ? Status{} : Status::failed(why);
}

}  // namespace kymo
