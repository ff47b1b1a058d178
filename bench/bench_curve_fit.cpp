// Curve fits: two exponentials fitted to 1,000 noisy sweeps of 2,000 samples
// (0.05 ms apart), the work of `kymo run --fit exp2` on such a recording, and
// one fit of each model for scale. The sweeps are those curve_fit_scipy.py
// fits with scipy for the side-by-side figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/curve_fit.h"

namespace {

constexpr int kSweeps = 1000;
constexpr int kSamples = 2000;
constexpr double kDt = 0.05;

struct Sweeps {
  std::vector<double> x;
  std::vector<std::vector<double>> y;
};

// -60 (e^{-t/5} - e^{-t/0.5}) scaled to a -80 peak... as a sum of two
// exponentials: A1 = 120, tau1 = 0.5 ms; A2 = -120, tau2 = 5 ms; noise 2 rms.
const Sweeps& sweeps() {
  static const Sweeps s = [] {
    Sweeps r;
    r.x.resize(kSamples);
    for (int i = 0; i < kSamples; ++i) r.x[std::size_t(i)] = i * kDt;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    r.y.assign(kSweeps, std::vector<double>(kSamples));
    for (auto& y : r.y)
      for (int i = 0; i < kSamples; ++i) {
        const double t = r.x[std::size_t(i)];
        y[std::size_t(i)] = 120.0 * std::exp(-t / 0.5) - 120.0 * std::exp(-t / 5.0) + noise(rng);
      }
    return r;
  }();
  return s;
}

void BM_FitTwoExponentialsThousandSweeps(benchmark::State& state) {
  const Sweeps& s = sweeps();
  kymo::FitRequest req;
  req.model = kymo::FitModel::Exp2;
  int failed = 0;
  long evaluations = 0, fits = 0;
  for (auto _ : state) {
    for (const auto& y : s.y) {
      const kymo::FitResult f = kymo::fit_curve(s.x, y, req);
      if (!f.ok()) ++failed;
      evaluations += f.iterations;
      ++fits;
      benchmark::DoNotOptimize(f.parameters.data());
    }
  }
  state.counters["failed"] = failed;
  state.counters["evaluations/fit"] = double(evaluations) / double(std::max(fits, 1L));
  state.counters["fits/s"] = benchmark::Counter(double(kSweeps), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FitTwoExponentialsThousandSweeps)->Unit(benchmark::kMillisecond);

void BM_FitOneSweep(benchmark::State& state) {
  const Sweeps& s = sweeps();
  kymo::FitRequest req;
  req.model = kymo::FitModel(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kymo::fit_curve(s.x, s.y[0], req).parameters.data());
  state.SetLabel(kymo::fit_model_key(req.model));
}
BENCHMARK(BM_FitOneSweep)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
