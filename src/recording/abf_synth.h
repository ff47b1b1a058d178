// Synthetic recordings with known content: baselines, Gaussian noise from a
// seed, evoked currents of alpha or bi-exponential shape at given times, a
// presynaptic spike on one channel answered after a latency on another,
// rectangular steps and ramps. Written through abf_writer.h, so every layout
// choice of AbfWriteSpec (channels, format, sampling sequence, header style,
// synch array, tags, epoch table) is available.
//
//   kymo::SynthRecording r;
//   r.file.sweeps = 10;
//   r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
//   r.noiseRms = {2.0f};
//   r.events.push_back({.channel = 0, .shape = kymo::SynthShape::BiExp,
//                       .timeMs = 20, .amplitude = -50, .tauRiseMs = 0.5f, .tauDecayMs = 5});
//   auto status = kymo::write_synth("epsc.abf", r);
//
// Everything is deterministic: the same SynthRecording gives the same bytes.
// Channels are named by sampling position (0 = first channel sampled).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/abf_writer.h"

namespace kymo {

// Alpha: a·(t/τ)·e^(1−t/τ), peak a at t = τ (τ = tauRiseMs).
// BiExp: a·(e^(−t/τd) − e^(−t/τr)) scaled so that its peak is a.
enum class SynthShape { Alpha, BiExp };

struct SynthEvent {
  int channel = 0;
  SynthShape shape = SynthShape::Alpha;
  float timeMs = 0.0f;         // onset
  float amplitude = 0.0f;      // peak, user units (negative for inward currents)
  float tauRiseMs = 1.0f;      // the alpha time constant, or the rise of BiExp
  float tauDecayMs = 5.0f;     // BiExp only
  float amplitudeStep = 0.0f;  // added per sweep: sweep k has amplitude + k·step
};

// A presynaptic spike (Gaussian, of the given half-width, peak at timeMs) on
// `preChannel` and a postsynaptic response starting `latencyMs` after the
// spike's peak on `postChannel`. With jitterMs > 0 the spike of each sweep
// moves by a seeded amount within ±jitterMs, and the response moves with it.
struct SynthSpikePair {
  int preChannel = 0;
  int postChannel = 1;
  float timeMs = 20.0f;
  float spikeAmplitude = 100.0f;
  float spikeHalfWidthMs = 1.0f;
  float latencyMs = 2.0f;
  float responseAmplitude = -50.0f;
  SynthShape responseShape = SynthShape::BiExp;
  float tauRiseMs = 0.5f;
  float tauDecayMs = 5.0f;
  float jitterMs = 0.0f;
};

// `amplitude` from startMs for durationMs; sweep k adds k·amplitudeStep.
struct SynthStep {
  int channel = 0;
  float startMs = 0.0f;
  float durationMs = 0.0f;
  float amplitude = 0.0f;
  float amplitudeStep = 0.0f;
};

// A line from `from` at startMs to `to` at startMs + durationMs, 0 elsewhere.
struct SynthRamp {
  int channel = 0;
  float startMs = 0.0f;
  float durationMs = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
};

struct SynthRecording {
  AbfWriteSpec file;
  std::vector<float> baseline;   // per position; missing entries are 0
  std::vector<float> noiseRms;   // per position; missing entries are 0
  std::uint64_t seed = 1;
  std::vector<SynthEvent> events;
  std::vector<SynthSpikePair> spikes;
  std::vector<SynthStep> steps;
  std::vector<SynthRamp> ramps;
};

// An empty message when `r` can be written, else why not.
std::string check_synth(const SynthRecording& r);

// The time of each sample of a channel in ms from the sweep start, with the
// clock change applied as readers apply it.
std::vector<double> synth_time_base(const AbfWriteSpec& file);

// Sweep `sweep` (0-based) of position `position` in user units, before the
// conversion to the file's sample format.
void synth_trace(const SynthRecording& r, int sweep, int position, std::span<float> out);

// The peak time (ms) of spike pair `index` of `r` in sweep `sweep`, jitter
// included.
double synth_spike_time_ms(const SynthRecording& r, std::size_t index, int sweep);

AbfWriteStatus write_synth(const std::string& path, const SynthRecording& r);

// The demo recording: 20 sweeps of 100 ms, 2 channels at 20 kHz. Position 0
// ("Vpre", mV): rest −65 mV, a spike of 100 mV and 1 ms half-width at
// 20 ms ± 0.5 ms (seeded jitter), noise 0.2 mV rms. Position 1 ("Ipost", pA):
// an inward current of −80 pA peak starting 2 ms after each spike's peak,
// bi-exponential with 0.5 ms rise and 5 ms decay, noise 2 pA rms. Sweeps start
// 1 s apart; seed 1.
SynthRecording demo_recording();

}  // namespace kymo
