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

// The sweeps held in acc, then x (when given, with `sign`), added to the sums
// of channel c over [from, to).
void add_held(AverageAccumulator& acc, std::size_t c, const float* x, double sign,
              std::size_t from, std::size_t to) {
  double* sum = acc.sum[c].data();
  double* sumSq = acc.sumSq[c].data();
  const float* in[AverageAccumulator::kMaxHeld + 1] = {};
  double signs[AverageAccumulator::kMaxHeld + 1] = {};
  int k = 0;
  for (; k < acc.heldCount; ++k) {
    in[k] = acc.held[std::size_t(k)][c].data();
    signs[k] = acc.heldSign[std::size_t(k)];
  }
  if (x) {
    in[k] = x;
    signs[k++] = sign;
  }
  add_sweeps(k, sum, sumSq, in, signs, from, to);
}

// Runs add(from, to) over [0, end): in two halves at once, split where the
// sweep was read in halves (at the pair's half point of `length`, the first
// channel's) so that each thread adds the samples it read, or on this thread
// alone.
template <class Add>
void over_halves(const AverageAccumulator& acc, std::size_t length, std::size_t end, Add&& add) {
  if (acc.pair && length >= WorkPair::kMinSharedItems) {
    const std::size_t mid = WorkPair::half_point(length);
    acc.pair->run([&](int part) { part == 0 ? add(0, mid) : add(mid, end); });
  } else {
    add(0, end);
  }
}

}  // namespace

void settle_sums(AverageAccumulator& acc) {
  if (!acc.holding()) return;
  const std::size_t channels = acc.held[0].size();
  over_halves(acc, acc.heldLength, acc.heldLength, [&](std::size_t from, std::size_t to) {
    for (std::size_t c = 0; c < channels; ++c) add_held(acc, c, nullptr, 0.0, from, to);
  });
  acc.heldCount = 0;
  acc.heldLength = 0;
}

namespace {

// accumulate_sweep; with `owners` (the vectors `channels` view), a sweep
// that is held is taken rather than copied.
AccumulateResult accumulate(AverageAccumulator& acc, std::span<const std::span<const float>> channels,
                            std::span<std::vector<float>> owners, int sweepNumber,
                            const AnalysisSettings& s) {
  AccumulateResult r;
  acc.lastTaken = -1;
  ++acc.averagedCount;
  r.progressText = "Adding # " + std::to_string(sweepNumber) + " to ave. N = " +
                   std::to_string(acc.averagedCount) + ", swps:" + s.sweepListText;
  const bool arithmetic = has_trace_arithmetic(s);
  if (arithmetic && acc.averagedCount > 2) return r;
  const double sign = (s.traceArithmetic == 'S' && acc.averagedCount == 2) ? -1.0 : 1.0;
  const std::size_t count = std::min(channels.size(), acc.sum.size());
  const auto longest = static_cast<std::size_t>(acc.samplesPerChannel);
  const std::size_t length = count > 0 ? std::min(channels[0].size(), longest) : 0;
  // A sweep is held only when every channel adds as many samples as the
  // first, so that one length says what each holds.
  bool even = count > 0;
  for (std::size_t c = 0; c < count; ++c)
    even = even && std::min(channels[c].size(), longest) == length;
  if (acc.holding() && (!even || count != acc.held[0].size() || length != acc.heldLength))
    settle_sums(acc);

  if (acc.pair && even && length >= WorkPair::kMinSharedItems &&
      acc.heldCount < AverageAccumulator::kMaxHeld) {
    // Held until kMaxHeld more sweeps have come, each half copied by the
    // thread that reads it.
    const auto slot = static_cast<std::size_t>(acc.heldCount);
    if (acc.held.size() <= slot) acc.held.resize(slot + 1);
    acc.held[slot].resize(count);
    if (owners.size() >= count) {
      // The caller's buffers become the slot's, and the slot's free ones
      // the caller's.
      for (std::size_t c = 0; c < count; ++c) acc.held[slot][c].swap(owners[c]);
      acc.lastTaken = static_cast<int>(slot);
    } else {
      for (auto& h : acc.held[slot]) h.resize(longest);
      over_halves(acc, length, length, [&](std::size_t from, std::size_t to) {
        for (std::size_t c = 0; c < count; ++c)
          std::copy(channels[c].begin() + static_cast<std::ptrdiff_t>(from),
                    channels[c].begin() + static_cast<std::ptrdiff_t>(to),
                    acc.held[slot][c].begin() + static_cast<std::ptrdiff_t>(from));
      });
    }
    acc.heldSign[slot] = sign;
    acc.heldLength = length;
    ++acc.heldCount;
  } else if (acc.holding()) {
    // The held sweeps and this one in one pass over the sums, which are read
    // and written a quarter as often.
    over_halves(acc, length, length, [&](std::size_t from, std::size_t to) {
      for (std::size_t c = 0; c < count; ++c) add_held(acc, c, channels[c].data(), sign, from, to);
    });
    acc.heldCount = 0;
    acc.heldLength = 0;
  } else {
    over_halves(acc, length, longest, [&](std::size_t from, std::size_t to) {
      for (std::size_t c = 0; c < count; ++c) {
        const std::size_t n = std::min(channels[c].size(), to);
        const float* x = channels[c].data();
        add_sweeps(1, acc.sum[c].data(), acc.sumSq[c].data(), &x, &sign, from, n);
      }
    });
  }
  ++acc.lengthCount[length];
  acc.addedSweeps.push_back(sweepNumber);
  r.added = true;
  return r;
}

}  // namespace

AccumulateResult accumulate_sweep(AverageAccumulator& acc,
                                  std::span<const std::span<const float>> channels,
                                  int sweepNumber, const AnalysisSettings& s) {
  return accumulate(acc, channels, {}, sweepNumber, s);
}

AccumulateResult accumulate_sweep_taking(AverageAccumulator& acc,
                                         std::span<std::vector<float>> channels,
                                         int sweepNumber, const AnalysisSettings& s) {
  std::vector<std::span<const float>> views(channels.begin(), channels.end());
  return accumulate(acc, views, channels, sweepNumber, s);
}

void give_back_last(AverageAccumulator& acc, std::span<std::vector<float>> channels) {
  if (acc.lastTaken < 0) return;
  settle_sums(acc);
  auto& slot = acc.held[static_cast<std::size_t>(acc.lastTaken)];
  for (std::size_t c = 0; c < slot.size() && c < channels.size(); ++c) slot[c].swap(channels[c]);
  acc.lastTaken = -1;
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
  settle_sums(acc);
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
  settle_sums(acc);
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
