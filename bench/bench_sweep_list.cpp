// Speed of the sweep-list readers on a text of the longest accepted length.
//
//   build/formats-rel/bench/bench_sweep_list
//
// The run asks for the count first, so a count must stay far below a
// millisecond even for a 16,384-character list.
#include <benchmark/benchmark.h>

#include <string>

#include "params/sweep_list.h"

namespace {

constexpr int kMax = 200000;

// "1,3..7,9,11..15,..." up to the longest length, the last quarter excluding.
std::string long_text() {
  std::string t;
  bool excluding = false;
  for (int v = 1;; v += 8) {
    std::string piece = std::to_string(v) + ".." + std::to_string(v + 4) + "," + std::to_string(v + 6);
    if (!t.empty()) piece.insert(0, !excluding && t.size() > 3 * kymo::kSweepListMaxLength / 4 ? ",X" : ",");
    if (piece.find('X') != std::string::npos) excluding = true;
    if (t.size() + piece.size() > kymo::kSweepListMaxLength) break;
    t += piece;
  }
  return t;
}

void BM_CountLenient(benchmark::State& state) {
  std::string text = long_text();
  for (auto _ : state) benchmark::DoNotOptimize(kymo::parse_sweep_list(text, 0, 1, kMax));
  state.SetLabel(std::to_string(text.size()) + " chars, " +
                 std::to_string(kymo::parse_sweep_list(text, 0, 1, kMax)) + " entries");
}
BENCHMARK(BM_CountLenient)->Unit(benchmark::kMicrosecond);

void BM_CountStrict(benchmark::State& state) {
  std::string text = long_text();
  for (auto _ : state) {
    int index = 0;
    benchmark::DoNotOptimize(kymo::parse_sweep_list_strict(text, index, 1, kMax));
  }
  state.SetLabel(std::to_string(text.size()) + " chars");
}
BENCHMARK(BM_CountStrict)->Unit(benchmark::kMicrosecond);

// The same list with many single exclusions: every odd number of a long range.
void BM_CountStrictManyExclusions(benchmark::State& state) {
  std::string text = "1..100000,X";
  for (int v = 1; text.size() + 7 < kymo::kSweepListMaxLength; v += 2) text += std::to_string(v) + ",";
  text.pop_back();
  for (auto _ : state) {
    int index = 0;
    benchmark::DoNotOptimize(kymo::parse_sweep_list_strict(text, index, 1, kMax));
  }
  state.SetLabel(std::to_string(text.size()) + " chars");
}
BENCHMARK(BM_CountStrictManyExclusions)->Unit(benchmark::kMicrosecond);

void BM_Compact(benchmark::State& state) {
  const std::string text = long_text();
  for (auto _ : state) {
    std::string t = text;
    benchmark::DoNotOptimize(kymo::compact_sweep_list(t, kMax));
  }
}
BENCHMARK(BM_Compact)->Unit(benchmark::kMicrosecond);

}  // namespace
