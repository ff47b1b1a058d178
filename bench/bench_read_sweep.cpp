// Speed of read_sweep over a 100 MB episodic recording in the page cache:
// 500 sweeps x 2 channels x 50,000 int16 samples, 20 us per sample.
//
//   build/reader-rel/bench/bench_read_sweep
//
// BM_ReadAllSweeps reads every sweep without offset or filter (target: 5 GB/s
// of file data, 20 ms for the file); BM_ReadAllSweepsFiltered adds the
// Gaussian filter at 1 kHz on the first channel. The InHalves variants read
// and condition each sweep in two halves on two threads, as a run does.
// None allocates per sweep.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/sweep_conditioning.h"
#include "recording/abf_header.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"
#include "run/sweep_pipeline.h"

namespace {

constexpr int kSweeps = 500;
constexpr int kChannels = 2;
constexpr int kPerChannel = 50000;

// Writes the recording once per process; returns its path.
const std::string& bench_file() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "kymo_bench_read_sweep.abf").string();
    kymo::AbfHeader h;
    kymo::abf_init_header(h);
    unsigned char* b = h.bytes.data();
    const std::int32_t perSweep = kChannels * kPerChannel;
    kymo::abf_put<std::int16_t>(b, kymo::abf_field("nADCNumChannels"), kChannels);
    kymo::abf_put<std::int16_t>(b, kymo::abf_field("nADCSamplingSeq"), 1, 1);
    kymo::abf_put<float>(b, kymo::abf_field("fADCSampleInterval"), 10.0f);  // 20 us per channel
    kymo::abf_put<std::int32_t>(b, kymo::abf_field("lNumSamplesPerEpisode"), perSweep);
    kymo::abf_put<std::int32_t>(b, kymo::abf_field("lActualEpisodes"), kSweeps);
    kymo::abf_put<std::int32_t>(b, kymo::abf_field("lActualAcqLength"), perSweep * kSweeps);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(b, 1, h.bytes.size(), f);
    std::vector<std::int16_t> sweep(perSweep);
    for (int k = 0; k < kSweeps; ++k) {
      for (int i = 0; i < perSweep; ++i) sweep[i] = std::int16_t((i * 7 + k * 13) % 4000 - 2000);
      std::fwrite(sweep.data(), 2, sweep.size(), f);
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

void read_all(benchmark::State& state, float filterHz, bool inHalves) {
  kymo::AnalysisSettings settings;
  auto reader = kymo::AbfReader::open(bench_file(), kymo::read_request(settings));
  if (!reader) {
    state.SkipWithError("cannot open the benchmark recording");
    return;
  }
  // The pipeline reads through a kept recording, as the run does.
  kymo::RecordingInfo info = std::move(*reader).release();
  settings.filterHz = filterHz;
  kymo::SweepData data;
  kymo::prepare_sweep_data(info, data);
  kymo::GaussianFilter filter;
  kymo::SweepPipeline halves(2);
  auto read = [&](int k) {
    if (inHalves) {
      halves.read(info, settings, k, data, filter);
    } else if (kymo::read_sweep(info, data, k) == kymo::AbfError::None) {
      kymo::condition_sweep(settings, info, data, filter);
    }
  };
  for (int k = 1; k <= info.sweepCount; ++k) read(k);  // warm
  for (auto _ : state) {
    for (int k = 1; k <= info.sweepCount; ++k) {
      read(k);
      benchmark::DoNotOptimize(data.channel[0].data());
    }
    benchmark::ClobberMemory();
  }
  const std::int64_t samples = std::int64_t(kSweeps) * kChannels * kPerChannel;
  state.SetBytesProcessed(state.iterations() * samples * 2);
  state.SetItemsProcessed(state.iterations() * samples);
  state.counters["samples_per_s"] =
      benchmark::Counter(double(samples), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadAllSweeps(benchmark::State& state) { read_all(state, 0.0f, false); }
void BM_ReadAllSweepsFiltered(benchmark::State& state) { read_all(state, 1000.0f, false); }
void BM_ReadAllSweepsInHalves(benchmark::State& state) { read_all(state, 0.0f, true); }
void BM_ReadAllSweepsFilteredInHalves(benchmark::State& state) { read_all(state, 1000.0f, true); }

BENCHMARK(BM_ReadAllSweeps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllSweepsFiltered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllSweepsInHalves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllSweepsFilteredInHalves)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
