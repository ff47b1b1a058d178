// Event measurement driven by the measurement cursors: the half-width, second
// width, 10-90 % rise time and amplitude of an event (analysis H), or its
// charge by trapezoidal integration (analysis I).
//
// Cursor set 0 is the baseline window, set 1 the event window (set 2 for the
// integration when three or more sets are in use); each window is centred on
// its end point: end - width/2 .. end + width/2.
//
//   auto p = kymo::measured_channel_position(settings.displayChannelsText, seq, 2);
//   if (!p.position) { std::puts(p.error.c_str()); return; }
//   auto ev = kymo::measure_event(settings, 'H', clock, timeBase, channel[*p.position]);
//   if (ev.halfWidth) {
//     kymo::store_event(ev, *p.position, table, sweepNumber);
//     draw_text(kymo::event_text(ev, settings, labels[*p.position]));
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "analysis/measure_primitives.h"
#include "analysis/result_table.h"
#include "params/analysis_settings.h"

namespace kymo {

struct MeasuredChannel {
  std::optional<int> position;
  std::string error;  // plain-words reason when there is no position
};

// The channel the event measurement reads: the first entry of "Display
// Channels", a physical channel number 0..15 (see channel_position).
MeasuredChannel measured_channel_position(const std::string& displayChannelsText,
                                          std::span<const int> samplingSequence, int channelCount);
MeasuredChannel measured_channel_position(const std::string& displayChannelsText,
                                          std::span<const std::int16_t> samplingSequence,
                                          int channelCount);

struct HalfWidthResult {
  int sign = 1;  // +1 upward event, -1 downward
  int peakIndex = 0;
  float baseline = 0.0f;
  float amplitude = 0.0f;  // peak - baseline
  std::optional<float> riseHalfMs, fallHalfMs;      // crossings of the half-width level
  std::optional<float> riseSecondMs, fallSecondMs;  // crossings of the second-width level
  std::optional<float> rise10Ms, rise90Ms;
  std::optional<float> halfWidthMs, secondWidthMs, riseTime1090Ms;
};

struct ChargeResult {
  float baseline = 0.0f;
  float chargePc = 0.0f;  // pA x ms / 1000
  int firstIndex = 0;     // first integrated segment
  int lastIndex = 0;      // last integrated segment (inclusive)
};

enum class EventStatus {
  measured,
  notRequested,  // analysis type is neither H nor I, or fewer than two cursor sets
  outsideSweep,  // baseline starts at or before 0 ms or event window ends past the sweep
  emptyWindow,   // a window holds no sample
};

struct EventMeasurement {
  EventStatus status = EventStatus::notRequested;
  std::optional<HalfWidthResult> halfWidth;  // analysis H
  std::optional<ChargeResult> charge;        // analysis I
};

// `x` is the measured channel, `timeBase` the sweep's sample times (ms).
EventMeasurement measure_event(const AnalysisSettings& settings, char analysisType,
                               const SampleClock& clock, std::span<const float> timeBase,
                               std::span<const float> x);

// The result line drawn on the plot, e.g.
// "Peak=-52.1Im (pA), 50%wd=1.2ms, 10%wd=3.45ms, 10-90 Rise=0.5ms" or
// "Charge = 1.01 pC". Widths that could not be measured read -1, as stored.
// `label` is the measured channel's label ("Im (pA)"). Empty when nothing was
// measured.
std::string event_text(const EventMeasurement& event, const AnalysisSettings& settings,
                       const std::string& label);

// Writes the row "sweep number - 1": for H nine series from `position`
// (half-width, rising and falling half-width times, second width, 10 % time,
// falling second-width time, amplitude, baseline, 10-90 rise; -1 where a
// crossing was not found), for I the charge at series `position`.
void store_event(const EventMeasurement& event, int position, ResultTable& table,
                 int sweepNumber);

}  // namespace kymo
