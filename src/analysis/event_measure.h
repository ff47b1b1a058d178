// Event measurement driven by the measurement cursors: the half-width, second
// width, 10-90 % rise time and amplitude of an event (analysis H), or its
// charge by trapezoidal integration (analysis I).
//
// Cursor set 0 is the baseline window, set 1 the event window (set 2 for the
// integration when three or more sets are in use); each window is centred on
// its end point, |end| - |width|/2 .. |end| + |width|/2 (measured_window, as
// the set-cursors mode draws it), its samples those whose times lie in
// [start, stop).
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
#include <string_view>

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
  float integral = 0.0f;  // in the channel's unit x ms (pA x ms for a current in pA)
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

// The unit in a channel label: "Im (pA)" gives "pA"; a label without
// parentheses is taken as the unit itself.
std::string label_unit(std::string_view label);

// What the integral of a channel over time is, in which unit, and the factor
// from (channel unit x ms) to that unit. A current gives a charge in pC, from
// fA, pA, nA, uA (or µA), mA or A alike: pA x ms is fC, so pA needs 0.001 and nA
// 1. Any other unit U (mV, or a unit no prefix reads) gives "U·ms" unscaled.
struct IntegralUnit {
  std::string quantity;  // "charge" or "integral"
  std::string unit;      // "pC", "mV·ms"
  double scale = 1.0;
};
IntegralUnit integral_unit(std::string_view channelUnit);

// The result line drawn on the plot, e.g.
// "Peak=-52.1Im (pA), 50%wd=1.2ms, 10%wd=n/a, 10-90 Rise=0.5ms",
// "Charge = 1.01 pC" or, on a voltage channel, "Integral = 12.3 mV·ms". A width
// or rise time that could not be measured reads "n/a". `label` is the
// measured channel's label ("Im (pA)"). Empty when nothing was measured.
std::string event_text(const EventMeasurement& event, const AnalysisSettings& settings,
                       const std::string& label);

// Writes the row "sweep number - 1": for H nine series from `position`
// (half-width, rising and falling half-width times, second width, 10 % time,
// falling second-width time, amplitude, baseline, 10-90 rise; -1 where a
// crossing was not found), for I the integral in the unit integral_unit()
// gives for `label` at series `position`.
void store_event(const EventMeasurement& event, int position, ResultTable& table,
                 int sweepNumber, const std::string& label);

}  // namespace kymo
