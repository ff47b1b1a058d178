// Averaging and error envelope: see averaging.h.
#include "analysis/averaging.h"

#include <algorithm>
#include <cmath>

#include "params/sweep_list.h"
#include "platform/vector_clones.h"

namespace kymo {

namespace {

bool has_trace_arithmetic(const AnalysisSettings& s) {
  return s.traceArithmetic == 'S' || s.traceArithmetic == 'A';
}

std::string cut56(std::string text) {
  if (text.size() > 56) text.resize(56);
  return text;
}

// The mean, variance and envelope of each sample from its sums over
// `over[i]` sweeps, one pass each so that they run on whole vectors.
KYMO_VECTOR_CLONES
void mean_of(const double* __restrict sum, const double* __restrict over, float* __restrict mean,
             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) mean[i] = static_cast<float>(sum[i] / over[i]);
}

KYMO_VECTOR_CLONES
void variance_of(const double* __restrict sum, const double* __restrict sumSq,
                 const double* __restrict over, double* __restrict var, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    var[i] = (sumSq[i] - sum[i] * sum[i] / over[i]) / (over[i] - 1.0);
}

// The standard deviation, or with `sem` the standard error of the mean.
KYMO_VECTOR_CLONES
void spread_of(const double* __restrict var, const double* __restrict over, bool sem,
               float* __restrict sd, std::size_t n) {
  if (sem) {
    for (std::size_t i = 0; i < n; ++i)
      sd[i] = static_cast<float>(std::sqrt(var[i]) / std::sqrt(over[i]));
  } else {
    for (std::size_t i = 0; i < n; ++i) sd[i] = static_cast<float>(std::sqrt(var[i]));
  }
}

std::string joined(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(n);
  }
  return text;
}

}  // namespace

AverageAccumulator make_accumulator(int channelCount, int samplesPerChannel) {
  AverageAccumulator acc;
  acc.channelCount = std::max(channelCount, 0);
  acc.samplesPerChannel = std::max(samplesPerChannel, 0);
  const auto channels = static_cast<std::size_t>(acc.channelCount);
  const auto samples = static_cast<std::size_t>(acc.samplesPerChannel);
  acc.sum.resize(channels);
  acc.sumSq.resize(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    acc.sum[c].resize(samples);
    acc.sumSq[c].resize(samples);
  }
  acc.lengthCount.resize(samples + 1);
  return acc;
}

namespace {

// sum[i] += sign[k] * x[k][i] and sumSq[i] += x[k][i]^2 for k = 0 .. K-1 in
// turn, over [from, to) of one channel: K sweeps in one pass, each sum taking
// the same additions in the same order as in one pass per sweep. The sums
// never overlap the samples: said so, the loop runs on whole vector
// registers (each sum is still its own, so nothing rounds differently).
template <int K>
[[gnu::always_inline]] inline void add_in_turn(double* __restrict sum, double* __restrict sumSq,
                                               const float* const* x, const double* sign,
                                               std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    double s = sum[i];
    double q = sumSq[i];
    for (int k = 0; k < K; ++k) {
      const double v = x[k][i];
      s = s + sign[k] * v;
      q = q + v * v;
    }
    sum[i] = s;
    sumSq[i] = q;
  }
}

// add_in_turn for `count` (1 to 4) sweeps.
KYMO_VECTOR_CLONES
void add_sweeps(int count, double* sum, double* sumSq, const float* const* x, const double* sign,
                std::size_t from, std::size_t to) {
  switch (count) {
    case 1: return add_in_turn<1>(sum, sumSq, x, sign, from, to);
    case 2: return add_in_turn<2>(sum, sumSq, x, sign, from, to);
    case 3: return add_in_turn<3>(sum, sumSq, x, sign, from, to);
    case 4: return add_in_turn<4>(sum, sumSq, x, sign, from, to);
    default: return;
  }
}

// The sweeps held in the ring, then x (when given, with `sign`), added to
// the sums of channel c over [from, to).
void add_held(AverageAccumulator& acc, std::size_t c, const float* x, double sign,
              std::size_t from, std::size_t to) {
  const float* in[AverageAccumulator::kMaxHeld + 1] = {};
  double signs[AverageAccumulator::kMaxHeld + 1] = {};
  int k = 0;
  for (; k < acc.held; ++k) {
    in[k] = acc.ring[std::size_t(k)][c].data();
    signs[k] = acc.heldSign[std::size_t(k)];
  }
  if (x) {
    in[k] = x;
    signs[k++] = sign;
  }
  add_sweeps(k, acc.sum[c].data(), acc.sumSq[c].data(), in, signs, from, to);
}

// Adds what the ring holds to the sums, on the calling thread.
void settle(AverageAccumulator& acc) {
  if (acc.held == 0) return;
  for (std::size_t c = 0; c < acc.heldChannels; ++c) add_held(acc, c, nullptr, 0.0, 0, acc.heldLength);
  acc.held = 0;
  acc.heldLength = 0;
}

// Long sweeps are worth holding: a pass over their samples costs less than
// one over the sums.
constexpr std::size_t kMinHeldSamples = 16384;

}  // namespace

SweepSum begin_sweep_sum(AverageAccumulator& acc, std::span<const std::span<const float>> channels,
                         int sweepNumber, const AnalysisSettings& s, AccumulateResult& r) {
  SweepSum sum;
  ++acc.averagedCount;
  r.progressText = "Adding # " + std::to_string(sweepNumber) + " to ave. N = " +
                   std::to_string(acc.averagedCount) + ", swps:" + s.sweepListText;
  if (has_trace_arithmetic(s) && acc.averagedCount > 2) return sum;
  sum.add = true;
  sum.sign = (s.traceArithmetic == 'S' && acc.averagedCount == 2) ? -1.0 : 1.0;
  const auto longest = static_cast<std::size_t>(acc.samplesPerChannel);
  const std::size_t count = std::min(channels.size(), acc.sum.size());
  sum.length = count > 0 ? std::min(channels[0].size(), longest) : 0;
  sum.end = longest;
  // Only a sweep whose channels all add as many samples as the first is
  // held, so that one length says what each holds.
  bool even = count > 0;
  for (std::size_t c = 0; c < count; ++c)
    even = even && std::min(channels[c].size(), longest) == sum.length;
  if (acc.held > 0 && (!even || count != acc.heldChannels || sum.length != acc.heldLength))
    settle(acc);
  if (even && sum.length >= kMinHeldSamples && acc.held < AverageAccumulator::kMaxHeld) {
    sum.holdSlot = acc.held;
    const auto slot = static_cast<std::size_t>(sum.holdSlot);
    if (acc.ring.size() <= slot) acc.ring.resize(slot + 1);
    acc.ring[slot].resize(count);
    for (auto& channel : acc.ring[slot]) channel.resize(longest);
  }
  if (acc.held > 0 || sum.holdSlot >= 0) sum.end = sum.length;
  return sum;
}

void add_sweep_sum(AverageAccumulator& acc, std::span<const std::span<const float>> channels,
                   const SweepSum& sum, std::size_t from, std::size_t to) {
  if (!sum.add) return;
  const std::size_t count = std::min(channels.size(), acc.sum.size());
  if (sum.holdSlot >= 0) {
    // Copied by the thread that read this part of the sweep.
    auto& slot = acc.ring[static_cast<std::size_t>(sum.holdSlot)];
    for (std::size_t c = 0; c < count; ++c)
      std::copy(channels[c].begin() + static_cast<std::ptrdiff_t>(from),
                channels[c].begin() + static_cast<std::ptrdiff_t>(to),
                slot[c].begin() + static_cast<std::ptrdiff_t>(from));
    return;
  }
  if (acc.held > 0) {
    // The held sweeps and this one in one pass over the sums.
    for (std::size_t c = 0; c < count; ++c) add_held(acc, c, channels[c].data(), sum.sign, from, to);
    return;
  }
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t n = std::min(channels[c].size(), to);
    const float* x = channels[c].data();
    add_sweeps(1, acc.sum[c].data(), acc.sumSq[c].data(), &x, &sum.sign, from, n);
  }
}

void end_sweep_sum(AverageAccumulator& acc, const SweepSum& sum, int sweepNumber,
                   AccumulateResult& r) {
  if (!sum.add) return;
  if (sum.holdSlot >= 0) {
    acc.heldSign[static_cast<std::size_t>(sum.holdSlot)] = sum.sign;
    acc.heldChannels = std::min(acc.sum.size(), acc.ring[static_cast<std::size_t>(sum.holdSlot)].size());
    acc.heldLength = sum.length;
    ++acc.held;
  } else {
    acc.held = 0;  // added with this sweep
    acc.heldLength = 0;
  }
  ++acc.lengthCount[sum.length];
  acc.addedSweeps.push_back(sweepNumber);
  r.added = true;
}

AccumulateResult accumulate_sweep(AverageAccumulator& acc,
                                  std::span<const std::span<const float>> channels,
                                  int sweepNumber, const AnalysisSettings& s) {
  AccumulateResult r;
  const SweepSum sum = begin_sweep_sum(acc, channels, sweepNumber, s, r);
  add_sweep_sum(acc, channels, sum, 0, sum.end);
  end_sweep_sum(acc, sum, sweepNumber, r);
  settle(acc);  // the sums hold every sweep given in one call
  return r;
}

std::vector<int> covered_counts(const AverageAccumulator& acc) {
  const std::size_t samples = acc.lengthCount.empty() ? 0 : acc.lengthCount.size() - 1;
  std::vector<int> covered(samples);
  int longer = 0;
  for (std::size_t i = samples; i-- > 0;) {
    longer += acc.lengthCount[i + 1];
    covered[i] = longer;
  }
  return covered;
}

std::vector<float> running_mean(AverageAccumulator& acc, int channel) {
  settle(acc);
  if (acc.addedSweeps.empty() || channel < 0 || channel >= static_cast<int>(acc.sum.size())) return {};
  const auto& sum = acc.sum[static_cast<std::size_t>(channel)];
  const std::vector<int> covered = covered_counts(acc);
  std::vector<float> mean;
  for (std::size_t i = 0; i < sum.size() && i < covered.size() && covered[i] > 0; ++i)
    mean.push_back(static_cast<float>(sum[i] / covered[i]));
  return mean;
}

std::optional<AverageResult> finish_average(AverageAccumulator& acc, AnalysisSettings& s,
                                            int sweepsInFile) {
  settle(acc);
  const bool arithmetic = has_trace_arithmetic(s);
  const int listed = parse_sweep_list(s.sweepListText, 0, 1, std::max(sweepsInFile, 1));
  if (listed == 0) s.sweepListText.assign(1, '1');
  if (acc.addedSweeps.empty()) return std::nullopt;

  AverageResult r;
  r.sweepsText = s.sweepListText;
  const int added = static_cast<int>(acc.addedSweeps.size());
  if (arithmetic) {
    r.divisor = 1;
  } else if (listed == added) {
    r.divisor = listed;
  } else {
    // Dividing the sum of `added` sweeps by the listed count would scale the
    // mean down; the average is of what was summed, and its title says so.
    r.divisor = added;
    std::string text = joined(acc.addedSweeps);
    if (compact_sweep_list(text, std::max(sweepsInFile, 1)) > 0) r.sweepsText = text;
    else r.sweepsText = joined(acc.addedSweeps);
  }

  const auto N = static_cast<double>(r.divisor);
  const bool wantEnvelope = !arithmetic && (s.errorEnvelope == 'S' || s.errorEnvelope == 'M');
  const bool envelopeDefined = wantEnvelope && r.divisor >= 2;
  const std::size_t channels = acc.sum.size();
  // As long as the longest sweep summed; where fewer sweeps reached a
  // sample, its mean and envelope are over those (no missing sample counts
  // as zero). With sweeps of one length every sample has N.
  const std::vector<int> covered = covered_counts(acc);
  std::size_t length = 0;
  while (length < covered.size() && covered[length] > 0) ++length;
  // The number of sweeps each sample's mean and envelope are over.
  std::vector<double> over(length);
  for (std::size_t i = 0; i < length; ++i)
    over[i] = arithmetic || covered[i] == added ? N : static_cast<double>(covered[i]);
  r.mean.assign(channels, {});
  Traces sd(channels);
  std::vector<double> var;
  for (std::size_t c = 0; c < channels; ++c) {
    const std::size_t n = std::min(acc.sum[c].size(), length);
    r.mean[c].resize(n);
    sd[c].resize(n, 0.0f);
    mean_of(acc.sum[c].data(), over.data(), r.mean[c].data(), n);
    if (!envelopeDefined) continue;
    var.resize(n);
    variance_of(acc.sum[c].data(), acc.sumSq[c].data(), over.data(), var.data(), n);
    double previousVar = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (over[i] < 2.0) {
        var[i] = 0.0;  // one sweep reached this sample: no spread to show
        continue;
      }
      if (var[i] < 0.0) var[i] = previousVar;  // rounding; never into the square root
      previousVar = var[i];
    }
    spread_of(var.data(), over.data(), s.errorEnvelope == 'M', sd[c].data(), n);
  }
  // Clipping is left to the drawing, which knows the limits its axis shows.
  if (envelopeDefined) {
    Traces lower = r.mean;
    envelope_line(lower, sd, -1.0f, 0.0f);
    Traces upper = r.mean;
    envelope_line(upper, sd, +1.0f, 0.0f);
    r.lower = std::move(lower);
    r.upper = std::move(upper);
    r.envelope = std::move(sd);
  }
  return r;
}

void envelope_line(Traces& traces, const Traces& sd, float factor, float offset) {
  const std::size_t channels = std::min(traces.size(), sd.size());
  for (std::size_t c = 0; c < channels; ++c) {
    const std::size_t n = std::min(traces[c].size(), sd[c].size());
    for (std::size_t i = 0; i < n; ++i) traces[c][i] = factor * sd[c][i] + traces[c][i] + offset;
  }
}

std::vector<AppendTrace> average_append_traces(const AverageResult& average,
                                               const AnalysisSettings& s,
                                               const std::string& arithmeticText) {
  std::vector<AppendTrace> out;
  const bool arithmetic = has_trace_arithmetic(s);
  out.push_back({cut56(arithmetic ? arithmeticText : "average of sweeps " + average.sweepsText),
                 average.mean, arithmetic ? "trace" : "average"});
  if (!arithmetic && average.envelope) {
    const bool sem = s.errorEnvelope == 'M';
    out.push_back({cut56(std::string(sem ? "s.e.m." : "S.D.") + " of sweeps " + average.sweepsText),
                   *average.envelope, sem ? "s.e.m." : "SD"});
  }
  return out;
}

}  // namespace kymo
