// Measurement primitives: see measure_primitives.h.
#include "analysis/measure_primitives.h"

#include <algorithm>
#include <cmath>

namespace kymo {

namespace {

// Clamp a window to the samples that exist.
struct Bounds {
  std::int64_t first;
  std::int64_t end;
};

// The result keeps 0 <= first <= end <= size, so callers index without further checks. With 100
// samples, [-5, 20) becomes [0, 20), [150, 200) becomes [100, 100), and a reversed window comes
// out empty rather than negative.
Bounds clamp_window(std::size_t size, std::int64_t first, std::int64_t end) {
  const auto n = static_cast<std::int64_t>(size);
  first = std::clamp<std::int64_t>(first, 0, n);
  end = std::clamp<std::int64_t>(end, 0, n);
  return {first, std::max(first, end)};
}

// `upper` is itself a possible result, because callers use the index as an exclusive end.
int truncate_to_index(float value, std::int32_t upper) {
  // NaN and huge values must not reach the integer conversion (undefined).
  if (!(value > 0.0f)) return 0;
  if (value >= static_cast<float>(upper)) return upper;
  return std::clamp(static_cast<int>(value), 0, upper);
}

}  // namespace

int index_of_time(const SampleClock& clock, float timeMs) {
  const std::int32_t upper = std::max<std::int32_t>(clock.samplesPerChannel, 0);
  if (!(clock.sampleIntervalMs > 0.0f)) return 0;
  // Past the clock change the index counts on from clockChangeIndex in steps of the second
  // interval. With 0.5 ms, a change at index 100 (50 ms) and then 2 ms, a time of 60 ms gives 10 /
  // 2 + 100 = 105.
  if (clock.secondIntervalMs != 0.0f) {
    const float changeMs = static_cast<float>(clock.clockChangeIndex) * clock.sampleIntervalMs;
    if (timeMs >= changeMs) {
      return truncate_to_index(
          (timeMs - changeMs) / clock.secondIntervalMs + static_cast<float>(clock.clockChangeIndex),
          upper);
    }
  }
  return truncate_to_index(timeMs / clock.sampleIntervalMs, upper);
}

int first_sample_at_or_after(const SampleClock& clock, float timeMs) {
  const std::int32_t upper = std::max<std::int32_t>(clock.samplesPerChannel, 0);
  // A zero, negative or NaN time gives sample 0.
  if (!(clock.sampleIntervalMs > 0.0f) || !(timeMs > 0.0f)) return 0;
  double position = double(timeMs) / clock.sampleIntervalMs;
  if (clock.secondIntervalMs > 0.0f) {
    const double changeMs = double(clock.clockChangeIndex) * clock.sampleIntervalMs;
    if (timeMs >= changeMs)
      position = (timeMs - changeMs) / clock.secondIntervalMs + double(clock.clockChangeIndex);
  }
  constexpr double kSameTime = 1.0e-3;  // of an interval
  // Division may land a hair above a whole number, where a bare ceil would skip a sample: 200.0001
  // becomes 200 here, while 200.4 still goes up to 201.
  const double index = std::ceil(position - kSameTime);
  // Bounding before the cast keeps huge positions out of the integer conversion; the negated test
  // sends NaN to `upper` as well.
  if (!(index < double(upper))) return upper;
  return std::max(0, static_cast<int>(index));
}

// Both edges follow the same rule, so a window ending at 10 ms and one starting there neither
// share a sample nor leave one out.
SampleSpan window_samples(const SampleClock& clock, float startMs, float endMs) {
  return {first_sample_at_or_after(clock, startMs), first_sample_at_or_after(clock, endMs)};
}

double time_of_index(const SampleClock& clock, std::int64_t index) {
  double t = static_cast<double>(index) * clock.sampleIntervalMs;
  // With 0.5 ms, a change at index 100 and then 2 ms, index 105 gives 5 * 2 + 50 = 60 ms.
  if (clock.secondIntervalMs != 0.0f && index >= clock.clockChangeIndex) {
    t = static_cast<double>(index - clock.clockChangeIndex) * clock.secondIntervalMs +
        static_cast<double>(clock.clockChangeIndex) * clock.sampleIntervalMs;
  }
  // A negative duration counts as zero, since std::clamp needs its lower bound not to exceed the
  // upper.
  return std::clamp(t, 0.0, static_cast<double>(std::max(clock.sweepDurationMs, 0.0f)));
}

std::optional<float> window_mean(std::span<const float> x, std::int64_t first, std::int64_t end) {
  const Bounds w = clamp_window(x.size(), first, end);
  if (w.end <= w.first) return std::nullopt;
  float sum = 0.0f;
  for (std::int64_t i = w.first; i < w.end; ++i) sum += x[static_cast<std::size_t>(i)];
  // The divisor is the number of samples left after clamping: [90, 120) on 100 samples averages
  // ten values.
  return sum / static_cast<float>(w.end - w.first);
}

std::optional<Peak> find_peak(std::span<const float> x, int sign, std::int64_t first,
                              std::int64_t end) {
  const Bounds w = clamp_window(x.size(), first, end);
  // Multiplying both sides by s turns the search for a minimum into one for a maximum; a sign of 0
  // counts as upward.
  const float s = sign < 0 ? -1.0f : 1.0f;
  float extreme = s * -1.0e10f;
  std::optional<Peak> peak;
  for (std::int64_t i = w.first; i < w.end; ++i) {
    const float v = x[static_cast<std::size_t>(i)];
    // NaN fails this comparison and is passed over, so a window holding nothing else gives no
    // peak.
    if (s * v > s * extreme) {
      extreme = v;
      peak = Peak{static_cast<int>(i), v};
    }
  }
  return peak;
}

float interpolate_crossing(float va, float vb, float level, float ta, float tb) {
  if (vb == va) return (ta + tb) / 2.0f;
  // From 2 at 1 ms to 6 at 2 ms, level 5 is reached at 1 + 3/4 = 1.75 ms. The result is not
  // clamped, so a level outside va..vb gives a time outside the segment.
  return ta + (level - va) / (vb - va) * (tb - ta);
}

CrossingTimes find_crossings(std::span<const float> x, float dtMs, const CrossingSearch& search) {
  const auto n = static_cast<std::int64_t>(x.size());
  const float s = search.sign < 0 ? -1.0f : 1.0f;
  const float amplitude = search.peakValue - search.baseline;
  const auto value = [&](std::int64_t i) { return x[static_cast<std::size_t>(i)] - search.baseline; };
  const auto time = [&](std::int64_t i) { return static_cast<float>(i) * dtMs; };

  CrossingTimes out;
  // Sized before the early return, so slot j always belongs to fraction j and stays empty when no
  // crossing is found.
  out.before.assign(search.beforeFractions.size(), std::nullopt);
  out.after.assign(search.afterFractions.size(), std::nullopt);
  if (n == 0 || search.peakIndex < 0 || search.peakIndex >= n) return out;

  // Before the peak: scanning backwards, the crossing lies between i and i + 1.
  {
    std::vector<float> levels;
    for (float f : search.beforeFractions) levels.push_back(amplitude * f);
    std::vector<bool> found(levels.size(), false);
    const std::int64_t last = std::max<std::int64_t>(search.stopIndex + 1, 0);
    for (std::int64_t i = search.peakIndex; i >= last; --i) {
      const float v = value(i);
      // A crossing on the last sample has no right-hand neighbour; treat its
      // segment as flat rather than read past the channel.
      const float vNext = i + 1 < n ? value(i + 1) : v;
      for (std::size_t j = 0; j < levels.size(); ++j) {
        // With level 5, a value of 2 at i = 3 followed by 6 gives index 3.75. The comparison is
        // strict: a sample exactly on the level does not end the search, the next one below it
        // does.
        if (s * v < s * levels[j] && !found[j]) {
          found[j] = true;
          out.before[j] = interpolate_crossing(v, vNext, levels[j], time(i), time(i + 1));
        }
        // Only the flag is cleared. The stored time stays until a farther crossing overwrites it,
        // so it survives if the scan ends without another.
        if (search.finalCrossing && s * v > s * levels[j]) found[j] = false;
      }
    }
  }

  // After the peak: scanning forwards, the crossing lies between i - 1 and i,
  // so that is the segment interpolated (the segment after i would place the
  // fall of a step up to a sample and a half late).
  {
    std::vector<float> levels;
    for (float f : search.afterFractions) levels.push_back(amplitude * f);
    std::vector<bool> found(levels.size(), false);
    // An endIndex at or before the peak leaves the falling side empty.
    const std::int64_t end = std::min<std::int64_t>(search.endIndex, n);
    for (std::int64_t i = search.peakIndex; i < end; ++i) {
      const float v = value(i);
      const float vPrev = i > 0 ? value(i - 1) : v;
      for (std::size_t j = 0; j < levels.size(); ++j) {
        if (s * v < s * levels[j] && !found[j]) {
          found[j] = true;
          // With level 5, a fall from 8 at i - 1 = 10 to 4 at i = 11 gives index 10.75.
          out.after[j] = interpolate_crossing(vPrev, v, levels[j], time(i - 1), time(i));
        }
        if (search.finalCrossing && s * v > s * levels[j]) found[j] = false;
      }
    }
  }
  return out;
}

std::vector<float> derivative_trace(std::span<const float> x, std::span<const float> timeBase) {
  const std::size_t n = std::min(x.size(), timeBase.size());
  // The output has the length of x even when the time base is shorter; the samples beyond it stay
  // 0.
  std::vector<float> out(x.size(), 0.0f);
  for (std::size_t i = 1; i < n; ++i) {
    const float dt = timeBase[i] - timeBase[i - 1];
    out[i] = dt != 0.0f ? (x[i] - x[i - 1]) / dt : 0.0f;
  }
  return out;
}

namespace {

template <typename T>
std::optional<int> position_of(int number, std::span<const T> sequence, int channelCount) {
  if (number < 0 || number > 15 || channelCount <= 0) return std::nullopt;
  // The search stays within both the channel count and the sequence, and the first match wins if a
  // number occurs twice.
  const int count = std::min<int>(channelCount, static_cast<int>(sequence.size()));
  for (int p = 0; p < count; ++p) {
    if (static_cast<int>(sequence[static_cast<std::size_t>(p)]) == number) return p;
  }
  // Reached only when no position matched. The range check above keeps this at 0 or more, and it
  // is compared with channelCount alone, so it works with an empty sequence too: with four
  // channels, 15 gives position 0 and 12 gives 3, but 11 gives none.
  const int fallback = 15 - number;
  if (fallback < channelCount) return fallback;
  return std::nullopt;
}

}  // namespace

std::optional<int> channel_position(int number, std::span<const int> samplingSequence,
                                    int channelCount) {
  return position_of(number, samplingSequence, channelCount);
}

std::optional<int> channel_position(int number, std::span<const std::int16_t> samplingSequence,
                                    int channelCount) {
  return position_of(number, samplingSequence, channelCount);
}

}  // namespace kymo
