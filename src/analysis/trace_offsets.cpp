// Trace offsets and clipping: see trace_offsets.h.
#include "analysis/trace_offsets.h"

#include <algorithm>
#include <cmath>

namespace kymo {

TraceOffset trace_offset(char mode, int k, int n, int rowCount, float xOffsetMs,
                         float yOffsetStep) {
  // Yes: every trace steps by the whole part of both offsets, so a step
  // below one unit leaves the traces on top of each other.
  if (mode == 'Y')
    return {static_cast<float>(k) * std::trunc(xOffsetMs),
            static_cast<float>(k) * std::trunc(yOffsetStep)};
  if (mode != 'C' && mode != 'R') return {};
  // In 64 bits: any row count (up to 2147483647) and sweep count is safe.
  const long long rows = std::max(rowCount, 1);
  const long long m = std::max((static_cast<long long>(n) + rows - 1) / rows, 1LL);  // per column (C) or row (R)
  const long long major = k / m;
  const long long minor = k % m;
  const auto cut = [](float v) { return std::trunc(v); };
  if (mode == 'C') {
    return {cut(static_cast<float>(major) * xOffsetMs), cut(static_cast<float>(minor) * yOffsetStep)};
  }
  return {cut(static_cast<float>(minor) * xOffsetMs), cut(static_cast<float>(major) * yOffsetStep)};
}

void apply_trace_offset(const TraceOffset& offset, std::span<float> timeBase,
                        std::span<const std::span<float>> channels) {
  for (float& t : timeBase) t += offset.xMs;
  for (const auto& c : channels) {
    for (float& v : c) v += offset.y;
  }
}

void clip_channels(std::span<const std::span<float>> channels, std::span<const float> upper,
                   std::span<const float> lower) {
  const std::size_t count = std::min({channels.size(), upper.size(), lower.size()});
  for (std::size_t p = 0; p < count; ++p) {
    // Limits that are no range (never given, or reversed) would replace
    // every sample by one value: such a channel is left as recorded.
    if (!(lower[p] < upper[p])) continue;
    for (float& v : channels[p]) {
      if (v > upper[p]) v = upper[p];
      if (v < lower[p]) v = lower[p];
    }
  }
}

}  // namespace kymo
