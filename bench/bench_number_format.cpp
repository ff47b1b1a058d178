// Speed of compact_number, the form every status text, dialog value, parameter
// file and tick label goes through.
//
//   build/formats-rel/bench/bench_number_format
#include <benchmark/benchmark.h>

#include <array>

#include "format/number_format.h"

namespace {

constexpr std::array<double, 8> kValues = {0.0123, -2.5, 1234.5678, 1e-7,
                                           3.0,    0.125, 98765.4321, -6.02e23};

void BM_CompactNumber(benchmark::State& state) {
  const int digits = static_cast<int>(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kymo::compact_number(kValues[i], digits));
    i = (i + 1) % kValues.size();
  }
}
BENCHMARK(BM_CompactNumber)->Arg(3)->Arg(6);

void BM_FormatWithPrefix(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    float result = 0;
    benchmark::DoNotOptimize(kymo::format_with_prefix("mV", kValues[i], 3, result));
    i = (i + 1) % kValues.size();
  }
}
BENCHMARK(BM_FormatWithPrefix);

}  // namespace
