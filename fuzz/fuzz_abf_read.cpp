// Fuzzes the recording reader, ABF 1.x and 2.x: AbfReader::open (with and
// without the frame-length override), its sweep reads with offset period and
// filter over sweeps of their own lengths, the sections and the epoch
// operations, on arbitrary file contents.
//
//   build/fuzz-reader/fuzz/fuzz_abf_read -rss_limit_mb=512 -malloc_limit_mb=128 CORPUS
//
// Seeds: copies of real recordings (ABF 1.x and 2.x, whole or cut after their
// headers) and small `kymo synth` and `kymo synth --abf2` files (episodic,
// gap-free, event-driven) in a corpus folder outside the project.
// Nothing may crash, hang, or allocate much beyond the size of the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/sweep_conditioning.h"
#include "recording/abf_reader.h"
#include "recording/abf_sections.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace {

const std::string& scratch_path() {
  static const std::string path = [] {
    std::filesystem::path dir = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) dir = std::filesystem::temp_directory_path();
    return (dir / ("kymo_fuzz_abf_" + std::to_string(::getpid()) + ".abf")).string();
  }();
  return path;
}

void exercise(const std::string& path, char override, std::int32_t points) {
  kymo::AnalysisSettings settings;
  settings.overrideFrameLength = override;
  settings.scopePointsPerSweep = points;
  settings.filterHz = 1000.0f;
  settings.offsetStartMs = 1.0f;
  settings.offsetLengthMs = 2.0f;
  settings.cursorEndMs[0] = 10.0f;
  settings.cursorWidthMs[0] = 2.0f;
  auto reader = kymo::AbfReader::open(path, kymo::read_request(settings));
  if (!reader) return;
  const kymo::RecordingInfo& info = reader->info();
  kymo::SweepData data;
  const std::int32_t picks[] = {1, 2, info.sweepCount / 2, info.sweepCount, info.sweepCount + 1, 0};
  kymo::GaussianFilter filter;
  for (std::int32_t k : picks)
    if (reader->read(k, data) == kymo::AbfError::None)
      kymo::condition_sweep(settings, info, data, filter);
  // Sweeps of their own lengths: each read stays inside its sweep and its
  // channels hold exactly its samples.
  for (std::int32_t k = 1; k <= info.sweepCount && k <= 64; ++k) {
    const kymo::SweepExtent x = kymo::sweep_extent(info, k);
    if (reader->read(k, data) == kymo::AbfError::None && data.channel[0].size() != x.samples)
      __builtin_trap();
  }
  kymo::AbfFile file;
  if (file.open(path) == kymo::AbfError::None) (void)kymo::read_abf_tags(info.header, file);
  std::uint32_t first = 0, last = 0;
  for (int epoch = 0; epoch < 11; ++epoch) (void)kymo::abf_epoch_limits(info.header, 2, epoch, first, last);
  std::vector<float> wave(std::min<std::size_t>(info.samplesPerChannel, 1 << 16));
  (void)kymo::abf_waveform(info.header, 3, wave);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratch_path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  exercise(path, 'N', 16000);
  exercise(path, 'Y', static_cast<std::int32_t>(size % 5000) + 1);
  return 0;
}
