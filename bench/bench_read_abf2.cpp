// Speed of read_sweep over a 100 MB episodic ABF 2.x recording in the page
// cache: 500 sweeps x 2 channels x 50,000 int16 samples, 20 us per sample,
// the same geometry as bench_read_sweep's ABF 1.x file.
//
//   build/rel/bench/bench_read_abf2
//
// BM_ReadAllAbf2Sweeps reads every sweep without offset or filter (target: as
// fast as ABF 1.x, at least 5 GB/s of file data). The counter reader_bytes is
// what the reader holds for the file: one sweep's read buffer, its channels
// and its time base, whatever the number of sweeps.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "recording/abf_writer.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace {

constexpr int kSweeps = 500;
constexpr int kChannels = 2;
constexpr int kPerChannel = 50000;

const std::string& bench_file() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "kymo_bench_read_abf2.abf").string();
    kymo::AbfWriteSpec spec;
    spec.headerStyle = kymo::AbfHeaderStyle::Abf2;
    spec.sweeps = kSweeps;
    spec.samplesPerChannel = kPerChannel;
    spec.sampleIntervalUs = 20.0f;
    spec.channels = {{0, "I", "pA", 1.0f / 16}, {1, "V", "mV", 1.0f / 256}};
    (void)kymo::write_abf(p, spec, kymo::AbfTraceFn([](int k, int c, std::span<float> out) {
                            for (std::size_t i = 0; i < out.size(); ++i)
                              out[i] = float(int((i * 7 + std::size_t(k) * 13 + std::size_t(c)) % 4000) - 2000) / 16.0f;
                          }));
    return p;
  }();
  return path;
}

void BM_ReadAllAbf2Sweeps(benchmark::State& state) {
  auto reader = kymo::AbfReader::open(bench_file(), kymo::read_request(kymo::AnalysisSettings{}));
  if (!reader || reader->info().header.majorVersion != 2) {
    state.SkipWithError("cannot open the benchmark recording");
    return;
  }
  const kymo::RecordingInfo& info = reader->info();
  kymo::SweepData data;
  kymo::prepare_sweep_data(info, data);
  for (int k = 1; k <= info.sweepCount; ++k) (void)reader->read(k, data);  // warm
  for (auto _ : state) {
    for (int k = 1; k <= info.sweepCount; ++k) {
      (void)reader->read(k, data);
      benchmark::DoNotOptimize(data.channel[0].data());
    }
    benchmark::ClobberMemory();
  }
  const std::int64_t samples = std::int64_t(kSweeps) * kChannels * kPerChannel;
  state.SetBytesProcessed(state.iterations() * samples * 2);
  std::size_t held = data.readBuffer.capacity() + data.timeBase.capacity() * sizeof(float);
  for (const auto& c : data.channel) held += c.capacity() * sizeof(float);
  state.counters["reader_bytes"] = double(held);
}

BENCHMARK(BM_ReadAllAbf2Sweeps)->Unit(benchmark::kMillisecond);

}  // namespace
