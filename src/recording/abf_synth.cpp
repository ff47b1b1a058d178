// Builds the traces of a SynthRecording sample by sample and hands them to
// the ABF writer.
#include "recording/abf_synth.h"

#include <algorithm>
#include <cmath>

namespace kymo {

namespace {

// splitmix64: small, fast and identical on every platform, unlike the
// standard distributions, whose output the library may choose.
struct SeededStream {
  // This counter is the whole state of the generator: equal states give equal draws, and a copy of
  // the struct repeats the sequence from that point.
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1): never 0, so the logarithm below stays finite.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
  double gaussian() {
    // Box–Muller; one of the pair is enough here.
    const double u1 = uniform();
    // The two draws are separate statements so that their order is fixed. Inside one expression
    // the compiler could evaluate either call first, and the same seed could then give different
    // traces.
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
};

// Independent streams per (seed, sweep, purpose), so a trace does not depend
// on the order in which others were generated.
SeededStream stream_for(std::uint64_t seed, int sweep, std::uint64_t purpose) {
  SeededStream s{seed};
  // The seed is scrambled once before sweep and purpose are mixed in, and the result serves only
  // as a starting state, which next() scrambles again for each draw. The products wrap modulo
  // 2^64, which unsigned arithmetic defines.
  const std::uint64_t mixed = s.next() ^ (static_cast<std::uint64_t>(sweep) * 0xD6E8FEB86659FD93ull) ^
                              (purpose * 0xA0761D6478BD642Full);
  return SeededStream{mixed};
}

// Noise streams use the channel position (at most 15) as their purpose, jitter streams use this
// value plus the pair index. The gap keeps the two apart: position 3 draws from purpose 3, pair 3
// from 0x10003.
constexpr std::uint64_t kJitterPurpose = 0x10000;

// Shape value at t ms after onset; peak = 1.
double shape_at(SynthShape shape, double t, double tauRise, double tauDecay) {
  // Before the onset the formulas below would give large values of the wrong sign instead of
  // silence.
  if (t < 0.0) return 0.0;
  // Equal time constants would make both the peak time and the scale below 0/0. The alpha function
  // is the limit of the scaled bi-exponential there, so the shape stays continuous.
  if (shape == SynthShape::Alpha || tauRise == tauDecay) {
    const double x = t / tauRise;
    return x * std::exp(1.0 - x);
  }
  // The peak lies where the derivative of the difference is zero. With a rise of 0.5 ms and a
  // decay of 5 ms that is 0.556 · ln 10 = 1.28 ms, where the raw difference is about 0.697;
  // dividing by it brings the peak to 1. If the decay is shorter than the rise, both differences
  // turn negative and the quotient stays positive.
  const double tPeak = tauRise * tauDecay / (tauDecay - tauRise) * std::log(tauDecay / tauRise);
  const double peak = std::exp(-tPeak / tauDecay) - std::exp(-tPeak / tauRise);
  return (std::exp(-t / tauDecay) - std::exp(-t / tauRise)) / peak;
}

double gaussian_spike(double t, double peakTime, double halfWidth) {
  // The half-width is the full width at half height: for 1 ms sigma is about 0.425 ms, and the
  // value 0.5 ms from the peak is 0.5.
  const double sigma = halfWidth / 2.3548200450309493;  // 2·sqrt(2·ln 2)
  const double d = (t - peakTime) / sigma;
  return std::exp(-0.5 * d * d);
}

bool finite_all(std::initializer_list<float> v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

}  // namespace

std::string check_synth(const SynthRecording& r) {
  // The file part comes first because the channel count it vouches for bounds every position
  // tested below. The first problem found is the one reported.
  if (std::string why = check_abf_spec(r.file); !why.empty()) return why;
  const int nch = static_cast<int>(r.file.channels.size());
  // synth_trace compares channels for equality only, so without this test an entry with a bad
  // position would vanish from the recording without a message.
  auto bad_channel = [&](int c) { return c < 0 || c >= nch; };
  auto channel_text = [](int c) { return "channel position " + std::to_string(c) + " is not sampled"; };
  for (float b : r.baseline)
    if (!std::isfinite(b)) return "a baseline must be a number";
  for (float n : r.noiseRms)
    if (!std::isfinite(n) || n < 0.0f) return "a noise level must be 0 or positive";
  for (const SynthEvent& e : r.events) {
    if (bad_channel(e.channel)) return channel_text(e.channel);
    if (!finite_all({e.timeMs, e.amplitude, e.tauRiseMs, e.tauDecayMs, e.amplitudeStep}))
      return "event values must be numbers";
    // The rise divides in both shapes, the decay only in BiExp, so an alpha event may leave its
    // decay at 0 as long as it is finite.
    if (e.tauRiseMs <= 0.0f || (e.shape == SynthShape::BiExp && e.tauDecayMs <= 0.0f))
      return "event time constants must be positive";
  }
  for (const SynthSpikePair& s : r.spikes) {
    if (bad_channel(s.preChannel)) return channel_text(s.preChannel);
    if (bad_channel(s.postChannel)) return channel_text(s.postChannel);
    if (!finite_all({s.timeMs, s.spikeAmplitude, s.spikeHalfWidthMs, s.latencyMs, s.responseAmplitude,
                     s.tauRiseMs, s.tauDecayMs, s.jitterMs}))
      return "spike values must be numbers";
    if (s.spikeHalfWidthMs <= 0.0f) return "the spike half-width must be positive";
    if (s.tauRiseMs <= 0.0f || s.tauDecayMs <= 0.0f) return "response time constants must be positive";
    if (s.latencyMs < 0.0f || s.jitterMs < 0.0f) return "latency and jitter must not be negative";
  }
  for (const SynthStep& s : r.steps) {
    if (bad_channel(s.channel)) return channel_text(s.channel);
    if (!finite_all({s.startMs, s.durationMs, s.amplitude, s.amplitudeStep}))
      return "step values must be numbers";
    // A duration of 0 is accepted: the step covers a half-open interval, which is then empty. A
    // ramp divides by its duration and must have a positive one.
    if (s.durationMs < 0.0f) return "a step duration must not be negative";
  }
  for (const SynthRamp& s : r.ramps) {
    if (bad_channel(s.channel)) return channel_text(s.channel);
    if (!finite_all({s.startMs, s.durationMs, s.from, s.to})) return "ramp values must be numbers";
    if (s.durationMs <= 0.0f) return "a ramp duration must be positive";
  }
  return {};
}

std::vector<double> synth_time_base(const AbfWriteSpec& file) {
  const auto n = static_cast<std::size_t>(std::max(file.samplesPerChannel, 0));
  const auto nch = static_cast<double>(std::max<std::size_t>(file.channels.size(), 1));
  std::vector<double> t(n);
  // Readers round the multiplexed interval so that channels × interval is a
  // whole multiple of 0.1 µs; follow them so that event times line up.
  auto per_channel_ms = [&](float perChannelUs) {
    // ABF 2.x keeps the interval of one channel as it is.
    if (file.headerStyle == AbfHeaderStyle::Abf2) return static_cast<double>(perChannelUs) / 1000.0;
    // This is the same single-precision division that write_header stores, so the rounding below
    // starts from the value a reader finds. For 3 channels at 50 µs it is 16.6667 µs; times 3 and
    // 10 it rounds to 500, which gives back 0.05 ms per channel.
    const double mux = static_cast<double>(perChannelUs / static_cast<float>(nch));
    return std::round(nch * mux * 10.0) / (nch * 10.0) * nch / 1000.0;
  };
  const double first = per_channel_ms(file.sampleIntervalUs);
  const double second = per_channel_ms(file.secondIntervalUs);
  // With the change at n, each index takes the first branch below and the second interval is never
  // used.
  std::size_t change = n;
  if (file.operationMode == 5 && file.secondIntervalUs > 0.0f &&
      file.secondIntervalUs != file.sampleIntervalUs) {
    const std::uint64_t perSweep = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(nch);
    // The clock change counts multiplexed samples, hence the division by the channel count; 0
    // stands for the middle of the sweep. With 2 channels of 1000 samples that is 1000 / 2 = 500:
    // sample 500 still ends a first interval, and 501 follows one second interval later.
    std::uint64_t mux = file.clockChange > 0 ? static_cast<std::uint64_t>(file.clockChange) : perSweep / 2;
    change = static_cast<std::size_t>(mux / static_cast<std::uint64_t>(nch));
  }
  // Each time from its index, so that long sweeps do not drift by summed
  // rounding (and agree with the reader's time base).
  for (std::size_t j = 0; j < n; ++j) {
    t[j] = j <= change ? static_cast<double>(j) * first
                       : static_cast<double>(change) * first + static_cast<double>(j - change) * second;
  }
  return t;
}

double synth_spike_time_ms(const SynthRecording& r, std::size_t index, int sweep) {
  if (index >= r.spikes.size()) return 0.0;
  const SynthSpikePair& pair = r.spikes[index];
  if (pair.jitterMs <= 0.0f) return pair.timeMs;
  // A fresh stream on each call makes the result depend only on seed, sweep and index. The
  // presynaptic and postsynaptic traces are built in separate calls and rely on this to agree on
  // the spike time.
  SeededStream s = stream_for(r.seed, sweep, kJitterPurpose + index);
  return pair.timeMs + (2.0 * s.uniform() - 1.0) * pair.jitterMs;
}

// All parts add up in double precision and are narrowed once at the end, so overlapping events sum
// and their order matters only to rounding.
void synth_trace(const SynthRecording& r, int sweep, int position, std::span<float> out) {
  const std::vector<double> t = synth_time_base(r.file);
  const std::size_t n = std::min(out.size(), t.size());
  const double base = static_cast<std::size_t>(position) < r.baseline.size() ? r.baseline[position] : 0.0;
  std::vector<double> v(n, base);
  for (const SynthEvent& e : r.events) {
    if (e.channel != position) continue;
    const double a = e.amplitude + static_cast<double>(sweep) * e.amplitudeStep;
    for (std::size_t j = 0; j < n; ++j) v[j] += a * shape_at(e.shape, t[j] - e.timeMs, e.tauRiseMs, e.tauDecayMs);
  }
  for (std::size_t k = 0; k < r.spikes.size(); ++k) {
    const SynthSpikePair& s = r.spikes[k];
    const double spikeAt = synth_spike_time_ms(r, k, sweep);
    if (s.preChannel == position) {
      for (std::size_t j = 0; j < n; ++j) v[j] += s.spikeAmplitude * gaussian_spike(t[j], spikeAt, s.spikeHalfWidthMs);
    }
    if (s.postChannel == position) {
      const double onset = spikeAt + s.latencyMs;
      for (std::size_t j = 0; j < n; ++j)
        v[j] += s.responseAmplitude * shape_at(s.responseShape, t[j] - onset, s.tauRiseMs, s.tauDecayMs);
    }
  }
  for (const SynthStep& s : r.steps) {
    if (s.channel != position) continue;
    const double a = s.amplitude + static_cast<double>(sweep) * s.amplitudeStep;
    // The end is excluded, so two steps that follow each other directly never both count at the
    // shared sample. The ramp below includes its end, where it reaches its final value.
    for (std::size_t j = 0; j < n; ++j)
      if (t[j] >= s.startMs && t[j] < s.startMs + s.durationMs) v[j] += a;
  }
  for (const SynthRamp& s : r.ramps) {
    if (s.channel != position) continue;
    for (std::size_t j = 0; j < n; ++j) {
      if (t[j] < s.startMs || t[j] > s.startMs + s.durationMs) continue;
      v[j] += s.from + (s.to - s.from) * (t[j] - s.startMs) / s.durationMs;
    }
  }
  const double rms = static_cast<std::size_t>(position) < r.noiseRms.size() ? r.noiseRms[position] : 0.0;
  if (rms > 0.0) {
    SeededStream noise = stream_for(r.seed, sweep, static_cast<std::uint64_t>(position));
    for (std::size_t j = 0; j < n; ++j) v[j] += rms * noise.gaussian();
  }
  for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<float>(v[j]);
  // A buffer longer than the sweep gets zeros at the end, not the baseline.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0.0f);
}

AbfWriteStatus write_synth(const std::string& path, const SynthRecording& r) {
  if (std::string why = check_synth(r); !why.empty()) return {false, why};
  // The lambda holds references to the recording, which is enough because write_abf calls it only
  // before returning.
  return write_abf(path, r.file, AbfTraceFn([&](int sweep, int position, std::span<float> out) {
                     synth_trace(r, sweep, position, out);
                   }));
}

SynthRecording demo_recording() {
  SynthRecording r;
  r.file.sweeps = 20;
  // 2000 samples at 50 µs make 100 ms per sweep, so the 1 s between sweep starts leaves a gap of
  // 900 ms.
  r.file.samplesPerChannel = 2000;
  r.file.sampleIntervalUs = 50.0f;
  r.file.sweepIntervalS = 1.0f;
  // Powers of two as factors: ±128 mV and ±2048 pA in steps that decode
  // exactly in any reader.
  r.file.channels = {{0, "Vpre", "mV", 1.0f / 256, 0.0f, 0.0f}, {1, "Ipost", "pA", 1.0f / 16, 0.0f, 0.0f}};
  r.baseline = {-65.0f, 0.0f};
  r.noiseRms = {0.2f, 2.0f};
  r.seed = 1;
  SynthSpikePair pair;
  pair.preChannel = 0;
  pair.postChannel = 1;
  pair.timeMs = 20.0f;
  pair.spikeAmplitude = 100.0f;
  pair.spikeHalfWidthMs = 1.0f;
  pair.latencyMs = 2.0f;
  pair.responseAmplitude = -80.0f;
  pair.responseShape = SynthShape::BiExp;
  pair.tauRiseMs = 0.5f;
  pair.tauDecayMs = 5.0f;
  pair.jitterMs = 0.5f;
  r.spikes.push_back(pair);
  return r;
}

}  // namespace kymo
