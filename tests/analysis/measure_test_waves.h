// Waveforms with known answers for the measurement tests: every sweep is
// sampled at 0.1 ms, so sample i lies at i / 10 ms.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "analysis/measure_primitives.h"

namespace kymo::test {

inline constexpr float kDt = 0.1f;

inline SampleClock clock_of(int samples) {
  return SampleClock{.sampleIntervalMs = kDt,
                     .secondIntervalMs = 0.0f,
                     .clockChangeIndex = samples / 2,
                     .samplesPerChannel = samples,
                     .sweepDurationMs = static_cast<float>(samples) * kDt};
}

// i / 10 is exact for the whole milliseconds the tests put cursors on.
inline std::vector<float> time_base(int samples) {
  std::vector<float> t(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) t[static_cast<std::size_t>(i)] = static_cast<float>(i) / 10.0f;
  return t;
}

inline std::vector<float> wave(int samples, const std::function<double(double)>& f) {
  std::vector<float> x(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(f(i / 10.0));
  return x;
}

// A triangle of height `amplitude` from `startMs` to `startMs + 2 * halfMs`.
inline std::function<double(double)> triangle(double startMs, double halfMs, double amplitude) {
  return [=](double t) {
    const double d = std::fabs(t - (startMs + halfMs));
    return d < halfMs ? amplitude * (1.0 - d / halfMs) : 0.0;
  };
}

}  // namespace kymo::test
