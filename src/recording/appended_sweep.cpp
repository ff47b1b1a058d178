/*
 * Checks whether a sweep fits a recording and turns its values into interleaved 2-byte counts. The
 * problem functions return a reason as text, empty when there is none. appended_sweep_problem also
 * fills the AppendScaling that put_appended_samples relies on, so it must succeed first.
 */
#include "recording/appended_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "recording/abf_layout.h"
#include "recording/abf_library.h"

namespace kymo {
namespace {

// The nearest count: truncation would bias a mean by half a count and shrink
// an SD. A value beyond the int16 range is held at its end (wrapping would
// turn it into its opposite) and counted, so that the caller can say so.
std::int16_t count_of(float value, float factor, float shift, std::uint64_t& clipped) {
  const double c = std::round((static_cast<double>(value) - shift) / factor);
  // NaN fails both range comparisons and would survive the clamp, and casting it to an integer is
  // undefined. It becomes count 0 and is not counted as clipped.
  if (std::isnan(c)) return 0;
  if (c < -32768.0 || c > 32767.0) ++clipped;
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
  // Sized to the recording's channels, not to traces: put_appended_samples takes its channel count
  // from here, so surplus traces are ignored.
  scaling.factor.assign(channels, 0.0f);
  scaling.shift.assign(channels, 0.0f);
  for (std::uint64_t p = 0; p < channels; ++p) {
    abf_adc_to_user_factors(h, h.adcSamplingSeq[p], scaling.factor[p], scaling.shift[p]);
    // count_of divides by the factor, so zero must be refused here.
    if (!std::isfinite(scaling.factor[p]) || scaling.factor[p] == 0.0f || !std::isfinite(scaling.shift[p]))
      return "its scaling gives no usable counts";
  }
  return {};
}

std::uint64_t put_appended_samples(std::string& out, std::uint64_t at, std::span<const std::vector<float>> traces,
                                   std::uint64_t perChannel, const AppendScaling& scaling) {
  const std::uint64_t channels = scaling.factor.size();
  std::uint64_t clipped = 0;
  for (std::uint64_t j = 0; j < perChannel; ++j) {
    for (std::uint64_t p = 0; p < channels; ++p) {
      const std::int16_t c = count_of(traces[p][j], scaling.factor[p], scaling.shift[p], clipped);
      // With 2 channels, sample j = 3 at position p = 1 lands (3 * 2 + 1) * 2 = 14 bytes after
      // `at`.
      std::memcpy(out.data() + at + (j * channels + p) * 2, &c, sizeof c);
    }
  }
  return clipped;
}

std::string appended_clipping_text(std::uint64_t clipped, std::string_view what) {
  std::string digits = std::to_string(clipped);
  // Thousands grouped, as a reader counts them: 1,204.
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits + (clipped == 1 ? " sample" : " samples") + " of the appended " + std::string(what) +
         (clipped == 1 ? " was" : " were") + " beyond the channel's range and " +
         (clipped == 1 ? "was" : "were") + " clipped";
}

}  // namespace kymo
