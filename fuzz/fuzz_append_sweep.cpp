// libFuzzer target: arbitrary bytes as a recording to which a sweep is
// appended, in memory. Any input must be refused with a message or give a
// recording that our reader opens with one more sweep and that takes a
// second append as well.
//
//   build/fuzz-writer/fuzz/fuzz_append_sweep -max_total_time=600 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recording/abf_header.h"
#include "recording/abf_library.h"
#include "recording/append_sweep.h"

namespace {

bool geometry(const std::string& image, kymo::AbfHeader& h, std::uint32_t& perChannel, std::uint32_t& sweeps) {
  kymo::AbfInitHeader(h);
  perChannel = 0;
  sweeps = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(image.data());
  return kymo::parse_abf_header(b, image.size(), h) == kymo::AbfError::None &&
         kymo::abf_check_geometry(h, image.size(), 0, perChannel, sweeps) == kymo::AbfError::None;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image(reinterpret_cast<const char*>(data), size);
  kymo::AbfHeader h;
  std::uint32_t perChannel = 0, sweeps = 0;
  std::vector<std::vector<float>> traces;
  if (geometry(image, h, perChannel, sweeps)) {
    // Values from the input itself, including NaN and huge ones.
    traces.assign(static_cast<std::size_t>(h.adcNumChannels), std::vector<float>(perChannel));
    std::size_t at = 0;
    for (auto& trace : traces)
      for (float& v : trace) {
        if (size >= 4) std::memcpy(&v, data + (at++ % (size / 4)) * 4, 4);
      }
  } else {
    traces.assign(1, std::vector<float>(16, 1.0f));
  }
  std::string out;
  const kymo::AppendStatus st = kymo::append_sweep_to_image(image, "fuzz", traces, "fuzzed comment", out);
  if (!st) {
    if (st.message.empty()) __builtin_trap();
    return 0;
  }
  kymo::AbfHeader after;
  std::uint32_t perChannelAfter = 0, sweepsAfter = 0;
  if (!geometry(out, after, perChannelAfter, sweepsAfter)) __builtin_trap();
  if (sweepsAfter != sweeps + 1 || perChannelAfter != perChannel || st.sweepCount != static_cast<int>(sweepsAfter))
    __builtin_trap();
  if (out.size() % 512 != 0) __builtin_trap();
  std::string again;
  if (!kymo::append_sweep_to_image(out, "fuzz", traces, "again", again)) __builtin_trap();
  return 0;
}
