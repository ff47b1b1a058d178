// Speed of a whole run_file over the 100 MB recording (500 sweeps x 2
// channels x 50,000 samples, 20 us per sample, in the page cache) with an
// offset period, the 1 kHz filter and averaging with SD, no picture.
//
//   build/run-rel/bench/bench_run
//
// BM_RunAverageSd is the analysis part of the `kymo run` target of 0.25 s for
// the whole process; BM_RunHalfWidth measures an event in every sweep.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/abf_synth.h"
#include "run/run_file.h"
#include "run/session.h"

namespace {

const std::string& bench_file() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "kymo_bench_run.abf").string();
    kymo::SynthRecording r;
    r.file.sweeps = 500;
    r.file.samplesPerChannel = 50000;
    r.file.sampleIntervalUs = 20.0f;
    r.file.channels = {{0, "Im", "pA", 1.0f / 16}, {1, "Vm", "mV", 1.0f / 256}};
    r.noiseRms = {2.0f, 0.5f};
    r.events.push_back({.channel = 0, .shape = kymo::SynthShape::BiExp, .timeMs = 200,
                        .amplitude = -50, .tauRiseMs = 0.5f, .tauDecayMs = 5});
    const auto status = kymo::write_synth(p, r);
    if (!status) std::fprintf(stderr, "cannot write %s\n", p.c_str());
    return p;
  }();
  return path;
}

void run(benchmark::State& state, void (*setup)(kymo::AnalysisSettings&)) {
  bench_file();  // written once, outside the timing
  for (auto _ : state) {
    kymo::Session s;
    s.drawing = false;
    auto reader = kymo::AbfReader::open(bench_file(), kymo::read_request(s.settings));
    if (!reader) {
      state.SkipWithError("cannot open the benchmark recording");
      return;
    }
    s.info = std::move(*reader).release();
    kymo::apply_recording_defaults(s.info.defaults, s.settings);
    setup(s.settings);
    const bool ok = kymo::run_file(s, bench_file());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(state.iterations() * 500LL * 2 * 50000 * 2);
}

void BM_RunAverageSd(benchmark::State& state) {
  run(state, [](kymo::AnalysisSettings& s) {
    s.offsetStartMs = 0;
    s.offsetLengthMs = 50;
    s.filterHz = 1000;
    s.averageMode = 'Y';
    s.errorEnvelope = 'S';
  });
}
BENCHMARK(BM_RunAverageSd)->Unit(benchmark::kMillisecond);

void BM_RunHalfWidth(benchmark::State& state) {
  run(state, [](kymo::AnalysisSettings& s) {
    s.analysisType = 'H';
    s.cursorCount = 2;
    s.cursorEndMs = {100, 300};
    s.cursorWidthMs = {50, 300};
    s.autoScaleMode = 'K';
  });
}
BENCHMARK(BM_RunHalfWidth)->Unit(benchmark::kMillisecond);

}  // namespace
