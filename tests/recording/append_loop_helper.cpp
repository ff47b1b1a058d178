// Appends sweeps to one recording until it is killed; the kill test runs it.
//
//   append_loop_helper FILE.abf
//
// Prints "ready" once it has opened the recording, then the new sweep count
// after each append it has finished. Sweep k (0-based) holds the ADC counts
// loop_helper_count(k, position, sample), so that the test can check every
// appended sweep whole. Exits 1 when an append fails.
#include <cstdio>
#include <string>
#include <vector>

#include "append_loop_pattern.h"
#include "recording/abf_file.h"
#include "recording/abf_header.h"
#include "recording/abf_library.h"
#include "recording/append_sweep.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: append_loop_helper FILE.abf\n");
    return 2;
  }
  const std::string path = argv[1];
  bool announced = false;
  for (;;) {
    kymo::AbfLibrary lib;
    kymo::AbfLibraryInit(lib);
    kymo::AbfHeader h;
    kymo::AbfInitHeader(h);
    kymo::AbfFile file;
    kymo::AbfError error{};
    std::uint32_t perChannel = 0, sweeps = 0;
    if (!kymo::AbfOpenRead(lib, path, file, 0, h, perChannel, sweeps, error)) {
      std::printf("error: cannot open %s (%d)\n", path.c_str(), static_cast<int>(error));
      return 1;
    }
    kymo::AbfClose(file, error);
    if (!announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
    std::vector<std::vector<float>> traces(static_cast<std::size_t>(h.adcNumChannels),
                                           std::vector<float>(perChannel));
    for (std::size_t p = 0; p < traces.size(); ++p) {
      float factor = 1, shift = 0;
      kymo::AbfAdcToUserFactors(h, h.adcSamplingSeq[p], factor, shift);
      for (std::uint32_t j = 0; j < perChannel; ++j)
        traces[p][j] = static_cast<float>(kymo::testing::loop_helper_count(sweeps, static_cast<int>(p), j)) *
                           factor + shift;
    }
    const kymo::AppendStatus st =
        kymo::append_sweep_to_file(path, traces, "loop " + std::to_string(sweeps + 1));
    if (!st) {
      std::printf("error: %s\n", st.message.c_str());
      return 1;
    }
    std::printf("%d\n", st.sweepCount);
    std::fflush(stdout);
  }
}
