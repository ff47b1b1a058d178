// Speed of the Gaussian sweep filter on one 50,000-sample sweep, the sweep of
// the 100 MB test recording (500 sweeps x 2 channels), at 1 kHz.
//
//   build/rel/bench/bench_gaussian_filter
//
// Arguments: the sample interval in us (50: n = 10, 20: n = 26) and the number
// of threads (1, or 2 with the second thread's half). items_per_second counts
// filtered samples; 500 sweeps a file means 25 M samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/gaussian_filter.h"
#include "platform/work_pair.h"

namespace {

void BM_FilterSweep(benchmark::State& state) {
  const float intervalUs = float(state.range(0));
  constexpr std::size_t kCount = 50000;
  std::vector<float> x(kCount);
  for (std::size_t i = 0; i < kCount; ++i) x[i] = float(std::sin(double(i) * 0.01) * 50 + (i % 13));
  kymo::GaussianFilter f;
  std::vector<float> y = x;
  kymo::gaussian_filter(f, y.data(), y.size(), 1000.0f, intervalUs);  // coefficients, buffers
  std::unique_ptr<kymo::WorkPair> pair;
  if (state.range(1) > 1) pair = std::make_unique<kymo::WorkPair>();
  for (auto _ : state) {
    if (pair) {
      // As the sweep pipeline filters with its second thread.
      const int n = kymo::gaussian_filter_begin(f, kCount, 1000.0f, intervalUs);
      const std::size_t mid = kymo::WorkPair::half_point(kCount);
      pair->run([&](int part) { kymo::gaussian_filter_half(f, y.data(), kCount, n, mid, part); });
      kymo::gaussian_filter_seam(f, y.data(), kCount, n, mid);
    } else {
      kymo::gaussian_filter(f, y.data(), y.size(), 1000.0f, intervalUs);
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kCount));
  state.counters["halfWidth"] = f.halfWidth;
}
BENCHMARK(BM_FilterSweep)->ArgsProduct({{50, 20}, {1, 2}})->UseRealTime();

}  // namespace
