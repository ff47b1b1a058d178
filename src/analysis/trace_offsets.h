// Conditioning of a sweep before it is drawn and analysed: the offsets that
// stack sweeps in rows or columns, and clipping into the channels' limits.
// Detection and measurements then see the shifted, clipped values.
//
//   auto o = kymo::trace_offset('C', k, n, settings.offsetRowCount,
//                               settings.xOffsetMs, settings.yOffsetStep);
//   abf_time_base(info.header, 0.0, sweep.timeBase);   // start from 0 every sweep
//   kymo::apply_trace_offset(o, sweep.timeBase, kymo::channel_spans(sweep, info.channelCount));
//   kymo::clip_channels(channels, settings.yUpperLimit, settings.yLowerLimit);
#pragma once

#include <span>

namespace kymo {

struct TraceOffset {
  float xMs = 0.0f;
  float y = 0.0f;
};

// Offset of the sweep at 0-based run position k of n for stacked display.
// C (columns) and R (rows) cut to whole ms and whole units; Y steps each
// trace by the whole parts of xOffsetMs and yOffsetStep; N none.
TraceOffset trace_offset(char mode, int k, int n, int rowCount, float xOffsetMs,
                         float yOffsetStep);

// Adds the offset to every time (the caller refills timeBase from the
// recording first) and to every sample of every channel.
void apply_trace_offset(const TraceOffset& offset, std::span<float> timeBase,
                        std::span<const std::span<float>> channels);

// Clips channel p into [lower[p], upper[p]]. A channel whose limits are no
// range (lower not below upper, e.g. never given) is left as it is.
void clip_channels(std::span<const std::span<float>> channels, std::span<const float> upper,
                   std::span<const float> lower);

}  // namespace kymo
