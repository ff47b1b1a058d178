// SHA-256 of recordings for the sidecars: bytes per second of the digest
// alone (the processor's SHA instructions where it has them).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sha256.h"

static void BM_Sha256(benchmark::State& state) {
  std::vector<unsigned char> data(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
  for (auto _ : state) {
    kymo::Sha256 h;
    h.update(data.data(), data.size());
    benchmark::DoNotOptimize(h.finish());
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
