// Appends sweeps to one recording until it is killed; the kill test runs it.
//
//   append_loop_helper FILE.abf [pairs]
//
// With "pairs", each append adds two sweeps in one step, as an average and
// its envelope are appended.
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
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "pairs")) {
    std::fprintf(stderr, "usage: append_loop_helper FILE.abf [pairs]\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::uint32_t each = argc == 3 ? 2 : 1;
  bool announced = false;
  for (;;) {
    std::uint32_t perChannel = 0, sweeps = 0;
    kymo::AbfHeader h;
    {
      const auto opened = kymo::abf_open_read(path, 0);
      if (!opened) {
        std::printf("error: cannot open %s (%d)\n", path.c_str(), static_cast<int>(opened.error()));
        return 1;
      }
      h = opened->header;
      perChannel = opened->geometry.samplesPerChannel;
      sweeps = opened->geometry.sweepCount;
    }
    if (!announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
    std::vector<std::vector<std::vector<float>>> traces(
        each, std::vector<std::vector<float>>(static_cast<std::size_t>(h.adcNumChannels), std::vector<float>(perChannel)));
    std::vector<std::string> comments;
    std::vector<kymo::AppendItem> items;
    for (std::uint32_t n = 0; n < each; ++n) {
      for (std::size_t p = 0; p < traces[n].size(); ++p) {
        float factor = 1, shift = 0;
        kymo::abf_adc_to_user_factors(h, h.adcSamplingSeq[p], factor, shift);
        for (std::uint32_t j = 0; j < perChannel; ++j)
          traces[n][p][j] =
              static_cast<float>(kymo::testing::loop_helper_count(sweeps + n, static_cast<int>(p), j)) * factor + shift;
      }
      comments.push_back("loop " + std::to_string(sweeps + n + 1));
    }
    for (std::uint32_t n = 0; n < each; ++n) items.push_back({traces[n], comments[n]});
    const kymo::AppendStatus st = kymo::append_sweeps_to_file(path, items);
    if (!st) {
      std::printf("error: %s\n", st.message.c_str());
      return 1;
    }
    std::printf("%d\n", st.sweepCount);
    std::fflush(stdout);
  }
}
