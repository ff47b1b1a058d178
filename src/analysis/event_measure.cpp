// Event measurement: see event_measure.h.
#include "analysis/event_measure.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/cursor_windows.h"
#include "format/number_format.h"
#include "params/sweep_list.h"

namespace kymo {

namespace {

struct Window {
  int first = 0;
  int end = 0;
};

// A cursor set as H and I read it, and as the set-cursors mode draws it for
// them: the window centred on |end| and |width| wide (measured_window), its
// samples those whose times lie in [start, stop).
Window set_window(const SampleClock& clock, char analysisType, float endMs, float widthMs) {
  const WindowMs ms = measured_window(analysisType, {endMs, widthMs});
  const SampleSpan w = window_samples(clock, ms.startMs, ms.stopMs);
  return {w.first, w.end};
}

float or_minus_one(const std::optional<float>& v) { return v ? *v : -1.0f; }

// A width or time in the report line: "5ms", or "n/a" when it was not found.
std::string ms_or_na(const std::optional<float>& v) {
  return v ? compact_number(*v, 3) + "ms" : std::string("n/a");
}

// Exponent of an SI prefix letter in a unit ("p" in "pA": -12).
std::optional<int> prefix_exponent(std::string_view prefix) {
  if (prefix.empty()) return 0;
  if (prefix == "f") return -15;
  if (prefix == "p") return -12;
  if (prefix == "n") return -9;
  if (prefix == "u" || prefix == "\xB5" || prefix == "\xC2\xB5") return -6;
  if (prefix == "m") return -3;
  if (prefix == "k") return 3;
  return std::nullopt;
}

std::optional<float> difference(const std::optional<float>& later,
                                const std::optional<float>& earlier) {
  // A crossing at time 0 counts as not found, as it always has.
  if (later && earlier && *later > 0.0f && *earlier > 0.0f) return *later - *earlier;
  return std::nullopt;
}

HalfWidthResult measure_half_width(const AnalysisSettings& s, const SampleClock& clock,
                                   std::span<const float> x, float baseline, Window event,
                                   const Peak& peak, int sign) {
  const std::array<float, 4> before{s.halfWidthPercent / 100.0f, s.secondWidthPercent / 100.0f,
                                    0.1f, 0.9f};
  const std::array<float, 2> after{s.halfWidthPercent / 100.0f, s.secondWidthPercent / 100.0f};
  CrossingSearch search;
  search.beforeFractions = before;
  search.afterFractions = after;
  search.stopIndex = event.first;
  search.endIndex = event.end;
  search.peakIndex = peak.index;
  search.peakValue = peak.value;
  search.baseline = baseline;
  search.sign = sign;
  search.finalCrossing = s.halfWidthFinalCrossing == 'Y';
  const CrossingTimes t = find_crossings(x, clock.sampleIntervalMs, search);

  HalfWidthResult r;
  r.sign = sign;
  r.peakIndex = peak.index;
  r.baseline = baseline;
  r.amplitude = peak.value - baseline;
  r.riseHalfMs = t.before[0];
  r.riseSecondMs = t.before[1];
  r.rise10Ms = t.before[2];
  r.rise90Ms = t.before[3];
  r.fallHalfMs = t.after[0];
  r.fallSecondMs = t.after[1];
  r.halfWidthMs = difference(r.fallHalfMs, r.riseHalfMs);
  r.secondWidthMs = difference(r.fallSecondMs, r.riseSecondMs);
  r.riseTime1090Ms = difference(r.rise90Ms, r.rise10Ms);
  return r;
}

// Trapezoids from the window's first sample to the first sample at or after
// its end: the segments of the samples in the window, the last one closed at
// the window's end, so that a window of width w integrates w (10 ms at
// 0.1 ms: 100 segments). A window that reaches past the channel's end closes
// at its last sample.
std::optional<ChargeResult> integrate(std::span<const float> x, std::span<const float> timeBase,
                                      float baseline, Window event) {
  const auto n = static_cast<int>(std::min(x.size(), timeBase.size()));
  const int close = std::min(event.end, n - 1);
  if (event.first >= close || event.first < 0) return std::nullopt;
  double sum = 0.0;
  for (int i = event.first; i < close; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double mid = (static_cast<double>(x[k]) + x[k + 1]) / 2.0 - baseline;
    sum += mid * (static_cast<double>(timeBase[k + 1]) - timeBase[k]);
  }
  return ChargeResult{baseline, static_cast<float>(sum), event.first, close - 1};
}

}  // namespace

namespace {

template <typename T>
MeasuredChannel measured_position(const std::string& displayChannelsText,
                                  std::span<const T> samplingSequence, int channelCount) {
  // Only the first entry matters here; the rest of the list is the display's
  // (where a later 0, valid for a channel list, would fail a sweep-list reading).
  std::string text = displayChannelsText;
  trim_blanks(text);
  std::size_t rest = 0;
  const int number = findint(text, rest);
  if (text.empty() || list_char_class(text.front()) != 1 || number > 15) {
    return {std::nullopt, "ERROR: channel number > 15 or < 0!!!"};
  }
  if (auto p = channel_position(number, samplingSequence, channelCount)) return {p, {}};
  return {std::nullopt, "Channel " + std::to_string(number) + " is not recorded in this file"};
}

}  // namespace

MeasuredChannel measured_channel_position(const std::string& displayChannelsText,
                                          std::span<const int> samplingSequence, int channelCount) {
  return measured_position(displayChannelsText, samplingSequence, channelCount);
}

MeasuredChannel measured_channel_position(const std::string& displayChannelsText,
                                          std::span<const std::int16_t> samplingSequence,
                                          int channelCount) {
  return measured_position(displayChannelsText, samplingSequence, channelCount);
}

EventMeasurement measure_event(const AnalysisSettings& s, char analysisType,
                               const SampleClock& clock, std::span<const float> timeBase,
                               std::span<const float> x) {
  EventMeasurement out;
  // The event window is cursor set 1, so two sets must be in use.
  if ((analysisType != 'H' && analysisType != 'I') || s.cursorCount < 2) return out;
  const float end0 = s.cursorEndMs[0], width0 = s.cursorWidthMs[0];
  const float end1 = s.cursorEndMs[1], width1 = s.cursorWidthMs[1];
  // The baseline window must start in the sweep, and so must the event window.
  if (!(measured_window(analysisType, {end0, width0}).startMs >= 0.0f &&
        measured_window(analysisType, {end1, width1}).startMs < clock.sweepDurationMs)) {
    out.status = EventStatus::outsideSweep;
    return out;
  }
  out.status = EventStatus::emptyWindow;
  const Window base = set_window(clock, analysisType, end0, width0);
  const std::optional<float> baseline = window_mean(x, base.first, base.end);
  if (!baseline) return out;

  if (analysisType == 'I') {
    const int m = s.cursorCount > 2 ? 2 : 1;
    const Window event = set_window(clock, analysisType, s.cursorEndMs[static_cast<std::size_t>(m)],
                                    s.cursorWidthMs[static_cast<std::size_t>(m)]);
    out.charge = integrate(x, timeBase, *baseline, event);
    if (out.charge) out.status = EventStatus::measured;
    return out;
  }

  // The polarity is judged on the window the peak is searched in (set 1).
  const Window event = set_window(clock, analysisType, end1, width1);
  int sign = 1;
  if (s.eventPolarity == 'N') {
    sign = -1;
  } else if (s.eventPolarity == 'A') {
    const std::optional<float> eventMean = window_mean(x, event.first, event.end);
    if (!eventMean) return out;
    if (*eventMean < *baseline) sign = -1;
  }
  const std::optional<Peak> peak = find_peak(x, sign, event.first, event.end);
  if (!peak) return out;
  out.halfWidth = measure_half_width(s, clock, x, *baseline, event, *peak, sign);
  out.status = EventStatus::measured;
  return out;
}

std::string label_unit(std::string_view label) {
  const auto open = label.rfind('(');
  const auto close = label.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::string(label);
  return std::string(label.substr(open + 1, close - open - 1));
}

IntegralUnit integral_unit(std::string_view unit) {
  if (!unit.empty() && unit.back() == 'A') {
    if (const auto e = prefix_exponent(unit.substr(0, unit.size() - 1))) {
      // (10^e A) x (10^-3 s) in pC (10^-12 C).
      return {"charge", "pC", std::pow(10.0, *e - 3 + 12)};
    }
  }
  if (unit.empty()) return {"integral", "ms", 1.0};
  return {"integral", std::string(unit) + "\xC2\xB7ms", 1.0};
}

std::string event_text(const EventMeasurement& event, const AnalysisSettings& s,
                       const std::string& label) {
  if (event.charge) {
    const IntegralUnit u = integral_unit(label_unit(label));
    const double value = event.charge->integral * u.scale;
    return (u.quantity == "charge" ? "Charge = " : "Integral = ") + compact_number(value, 3) +
           " " + u.unit;
  }
  if (!event.halfWidth) return {};
  const HalfWidthResult& r = *event.halfWidth;
  std::string text = "Peak=" + compact_number(r.amplitude, 3) + label + ", " +
                     compact_number(s.halfWidthPercent, 2) + "%wd=" + ms_or_na(r.halfWidthMs) +
                     ", ";
  if (s.secondWidthPercent != 0.0f) {
    text += compact_number(s.secondWidthPercent, 2) + "%wd=" + ms_or_na(r.secondWidthMs) + ", ";
  }
  text += "10-90 Rise=" + ms_or_na(r.riseTime1090Ms);
  return text;
}

void store_event(const EventMeasurement& event, int position, ResultTable& table,
                 int sweepNumber, const std::string& label) {
  const int row = sweepNumber - 1;
  if (event.charge) {
    const double scale = integral_unit(label_unit(label)).scale;
    table.set(position, row, static_cast<float>(event.charge->integral * scale));
  } else if (event.halfWidth) {
    const HalfWidthResult& r = *event.halfWidth;
    const std::array<float, 9> values{or_minus_one(r.halfWidthMs),
                                      or_minus_one(r.riseHalfMs),
                                      or_minus_one(r.fallHalfMs),
                                      or_minus_one(r.secondWidthMs),
                                      or_minus_one(r.rise10Ms),
                                      or_minus_one(r.fallSecondMs),
                                      r.amplitude,
                                      r.baseline,
                                      or_minus_one(r.riseTime1090Ms)};
    for (int k = 0; k < 9; ++k) table.set(position + k, row, values[static_cast<std::size_t>(k)]);
  } else {
    return;
  }
  table.set_sweep(row, sweepNumber - 1);
}

}  // namespace kymo
