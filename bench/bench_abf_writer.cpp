// Speed of writing synthetic recordings and of appending sweeps.
//
//   build/writer-rel/bench/bench_abf_writer
//
// BM_BuildDemoImage: the demo recording (20 sweeps x 2 channels x 2000
// samples, noise and events) built in memory. BM_AppendToImage: one sweep
// appended in memory to recordings of 1, 16 and 64 MB (the copy of the
// recording dominates). BM_AppendToFile: the same through the disk, with the
// flush and the rename that make it crash-safe.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording/abf_synth.h"
#include "recording/abf_writer.h"
#include "recording/append_sweep.h"

namespace {

constexpr int kChannels = 2;
constexpr int kPerChannel = 50000;  // 200 kB per sweep

// A recording of about `megabytes` MB: sweeps of 2 x 50,000 int16 samples.
std::string recording_image(int megabytes) {
  kymo::AbfWriteSpec spec;
  spec.sweeps = std::max(1, megabytes * 1000000 / (kChannels * kPerChannel * 2));
  spec.samplesPerChannel = kPerChannel;
  spec.sampleIntervalUs = 20.0f;
  spec.channels = {{0, "Im", "pA", 1.0f / 16}, {1, "Vm", "mV", 1.0f / 256}};
  std::string image;
  kymo::build_abf_image(spec, [](int s, int p, std::span<float> out) {
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = static_cast<float>((j * 7 + s * 13 + p) % 4000) * 0.01f;
  }, image);
  return image;
}

std::vector<std::vector<float>> sweep_values() {
  std::vector<std::vector<float>> traces(kChannels, std::vector<float>(kPerChannel));
  for (int p = 0; p < kChannels; ++p)
    for (int j = 0; j < kPerChannel; ++j) traces[p][j] = 10.0f * std::sin(0.001f * j + p);
  return traces;
}

void BM_BuildDemoImage(benchmark::State& state) {
  const kymo::SynthRecording demo = kymo::demo_recording();
  std::string image;
  for (auto _ : state) {
    kymo::build_abf_image(demo.file, [&](int s, int p, std::span<float> out) { kymo::synth_trace(demo, s, p, out); },
                          image);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_BuildDemoImage)->Unit(benchmark::kMillisecond);

void BM_AppendToImage(benchmark::State& state) {
  const std::string image = recording_image(static_cast<int>(state.range(0)));
  const auto traces = sweep_values();
  std::string out;
  for (auto _ : state) {
    const kymo::AppendStatus st = kymo::append_sweep_to_image(image, "bench", traces, "average", out);
    if (!st) state.SkipWithError(st.message.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_AppendToImage)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_AppendToFile(benchmark::State& state) {
  const std::string image = recording_image(static_cast<int>(state.range(0)));
  const auto traces = sweep_values();
  const std::string path = (std::filesystem::temp_directory_path() / "kymo_bench_append.abf").string();
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(image.size()));
    state.ResumeTiming();
    const kymo::AppendStatus st = kymo::append_sweep_to_file(path, traces, "average");
    if (!st) state.SkipWithError(st.message.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_AppendToFile)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
