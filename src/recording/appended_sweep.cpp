#include "recording/appended_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "recording/abf_layout.h"
#include "recording/abf_library.h"

namespace kymo {
namespace {

// Trunc toward zero as the program has always stored computed sweeps, but held
// within the int16 range: wrapping would turn a large value into its opposite.
std::int16_t count_of(float value, float factor, float shift) {
  const double c = std::trunc((static_cast<double>(value) - shift) / factor);
  if (std::isnan(c)) return 0;
  return static_cast<std::int16_t>(std::clamp(c, -32768.0, 32767.0));
}

}  // namespace

std::string appended_kind_problem(const AbfHeader& h) {
  if (h.dataFormat != 0)
    return "its samples are stored as floats, and an appended sweep would be "
           "2-byte integers that do not fit such a file";
  if (h.operationMode != kAbfModeEpisodic)
    return "only episodic recordings (fixed-length sweeps) take appended sweeps";
  return {};
}

std::string appended_sweep_problem(const AbfHeader& h, std::span<const std::vector<float>> traces,
                                   std::uint64_t perChannel, AppendScaling& scaling) {
  const std::uint64_t channels = static_cast<std::uint64_t>(h.adcNumChannels);
  if (traces.size() < channels) return "the sweep has fewer channels than the recording";
  for (std::uint64_t p = 0; p < channels; ++p) {
    if (traces[p].size() != perChannel)
      return "the sweep is not " + std::to_string(perChannel) + " samples long";
  }
  scaling.factor.assign(channels, 0.0f);
  scaling.shift.assign(channels, 0.0f);
  for (std::uint64_t p = 0; p < channels; ++p) {
    AbfAdcToUserFactors(h, h.adcSamplingSeq[p], scaling.factor[p], scaling.shift[p]);
    if (!std::isfinite(scaling.factor[p]) || scaling.factor[p] == 0.0f || !std::isfinite(scaling.shift[p]))
      return "its scaling gives no usable counts";
  }
  return {};
}

void put_appended_samples(std::string& out, std::uint64_t at, std::span<const std::vector<float>> traces,
                          std::uint64_t perChannel, const AppendScaling& scaling) {
  const std::uint64_t channels = scaling.factor.size();
  for (std::uint64_t j = 0; j < perChannel; ++j) {
    for (std::uint64_t p = 0; p < channels; ++p) {
      const std::int16_t c = count_of(traces[p][j], scaling.factor[p], scaling.shift[p]);
      std::memcpy(out.data() + at + (j * channels + p) * 2, &c, sizeof c);
    }
  }
}

}  // namespace kymo
