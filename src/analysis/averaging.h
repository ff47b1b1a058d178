// Averaging of sweeps, channel by channel and sample by sample, with an error
// envelope of one SD or one s.e.m., and the traces to append to the recording.
//
//   kymo::AverageAccumulator acc = kymo::make_accumulator(channelCount, samplesPerChannel);
//   for each listed sweep:  kymo::accumulate_sweep(acc, channels, sweepNumber, settings);
//   auto avg = kymo::finish_average(acc, settings, sweepsInFile);
//   if (avg) { draw avg->mean, then avg->lower and avg->upper when present;
//              on "&AppendAve": for (auto& t : kymo::average_append_traces(*avg, settings, arith))
//                                   append_sweep(t.title, t.channels); }
//
// Sums are kept in double: a float sum of squares over many sweeps of large
// values loses the digits the variance is made of.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "params/analysis_settings.h"

namespace kymo {

struct AverageAccumulator {
  int channelCount = 0;
  int samplesPerChannel = 0;
  std::vector<std::vector<double>> sum;    // [channel][sample]
  std::vector<std::vector<double>> sumSq;  // [channel][sample]
  int averagedCount = 0;                   // sweeps offered to the average
  std::vector<int> addedSweeps;            // sweep numbers actually summed
  // Sweeps summed of each length, [0, samplesPerChannel]. Sweeps may be
  // shorter than the longest: a sweep adds to the samples it has, and each
  // sample's mean and envelope are over the sweeps that reached it (see
  // covered_counts). The average is as long as the longest sweep summed.
  std::vector<int> lengthCount;            // [length]
  // A small ring of the accumulator's own: up to kMaxHeld long sweeps are
  // copied here and added with the next one in one pass over the sums,
  // which are then read and written a quarter as often. Each sum takes the
  // same additions in the same order either way; finish_average and
  // running_mean add what is still held.
  static constexpr int kMaxHeld = 3;
  std::vector<std::vector<std::vector<float>>> ring;  // [slot][channel][sample]
  int held = 0;                                       // slots in use
  std::size_t heldChannels = 0, heldLength = 0;       // of each held sweep
  std::array<double, kMaxHeld> heldSign{};
};

AverageAccumulator make_accumulator(int channelCount, int samplesPerChannel);

struct AccumulateResult {
  bool added = false;        // false for the sweeps after the first two of trace arithmetic
  std::string progressText;  // "Adding # 3 to ave. N = 2, swps:1..20"
};

// Adds one sweep (one span per channel position). With trace arithmetic
// ("Subtract" S or A) only the first two sweeps enter: the second with sign -1
// for S. Channels or samples beyond the accumulator's size are ignored; a
// shorter sweep adds to its own samples only.
AccumulateResult accumulate_sweep(AverageAccumulator& acc,
                                  std::span<const std::span<const float>> channels,
                                  int sweepNumber, const AnalysisSettings& settings);

// accumulate_sweep in three steps, for a caller that adds the samples of a
// long sweep in parts (two halves at once): every sample's sums take the
// same additions whatever the parts. Long sweeps added this way may wait in
// the accumulator's ring: sum and sumSq are complete after finish_average,
// running_mean or accumulate_sweep.
//
//   kymo::SweepSum sum = kymo::begin_sweep_sum(acc, channels, sweepNumber, settings, result);
//   kymo::add_sweep_sum(acc, channels, sum, 0, mid);        // and, anywhere:
//   kymo::add_sweep_sum(acc, channels, sum, mid, sum.end);
//   kymo::end_sweep_sum(acc, sum, sweepNumber, result);
struct SweepSum {
  bool add = false;         // false: the sweep does not enter the sums
  double sign = 1.0;        // -1 for the second sweep of a subtraction
  std::size_t length = 0;   // samples of the first channel that are summed
  std::size_t end = 0;      // the samples the parts cover: [0, end)
  int holdSlot = -1;        // the ring's slot the sweep is copied to, or -1
};
SweepSum begin_sweep_sum(AverageAccumulator& acc, std::span<const std::span<const float>> channels,
                         int sweepNumber, const AnalysisSettings& settings,
                         AccumulateResult& result);
void add_sweep_sum(AverageAccumulator& acc, std::span<const std::span<const float>> channels,
                   const SweepSum& sum, std::size_t from, std::size_t to);
void end_sweep_sum(AverageAccumulator& acc, const SweepSum& sum, int sweepNumber,
                   AccumulateResult& result);

// Sweeps summed that reach each sample: [sample] = sweeps longer than it.
std::vector<int> covered_counts(const AverageAccumulator& acc);

// The mean so far of one channel (sum / sweeps summed), which the picking
// display shows in place of the first channel; empty before the first sweep.
std::vector<float> running_mean(AverageAccumulator& acc, int channel);

using Traces = std::vector<std::vector<float>>;  // [channel][sample]

struct AverageResult {
  int divisor = 1;          // N
  std::string sweepsText;   // names exactly the averaged sweeps (for titles)
  Traces mean;              // the mean, unclipped: what is appended and drawn
                            // (the drawing clips it at its axis)
  // SD (envelope S) or s.e.m. (envelope M). Absent without an envelope, with
  // trace arithmetic, and for fewer than two sweeps, where it is undefined.
  std::optional<Traces> envelope;
  std::optional<Traces> lower;  // mean - envelope
  std::optional<Traces> upper;  // mean + envelope
};

// Mean and envelope. N is the number of sweeps in "Sweeps" (lenient count);
// an empty or invalid text becomes "1" (and N 1). When the sweeps actually
// summed differ from the list (a cancelled run), N is the number summed and
// sweepsText names them. With trace arithmetic N is 1. No result when nothing
// was summed.
std::optional<AverageResult> finish_average(AverageAccumulator& acc,
                                            AnalysisSettings& settings, int sweepsInFile);

// traces[c][i] = factor * sd[c][i] + traces[c][i] + offset.
void envelope_line(Traces& traces, const Traces& sd, float factor, float offset);

struct AppendTrace {
  std::string title;  // at most 56 characters
  Traces channels;
  std::string what;   // what a report calls it: "average", "SD", "s.e.m.", "trace"
};

// The sweeps "&AppendAve" adds: the mean titled "average of sweeps <Sweeps>"
// (with trace arithmetic: the arithmetic text), then, when there is an
// envelope, "S.D. of sweeps <Sweeps>" or "s.e.m. of sweeps <Sweeps>".
std::vector<AppendTrace> average_append_traces(const AverageResult& average,
                                               const AnalysisSettings& settings,
                                               const std::string& arithmeticText);

}  // namespace kymo
