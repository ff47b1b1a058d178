// The measurements of each processed sweep (see sweep_results.h).
#include "run/sweep_results.h"

#include <algorithm>
#include <cmath>

#include "format/number_format.h"

namespace kymo {

namespace {

// The dash is spelled as its UTF-8 bytes and kept in a string of its own. Written straight before
// "90 %" in one literal, the digits 9 and 0 would be read as part of the last hex escape.
constexpr const char* kEnDash = "\xE2\x80\x93";

// A missing value is still pushed, so the row keeps its column and the cell stays empty. The
// default series of -1 keeps the value out of the results plot.
void add(SweepResultRow& row, std::string column, std::optional<float> value, int series = -1) {
  row.values.push_back({std::move(column), value, series});
}

std::string in_unit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

std::string percent(float p) { return compact_number(p, 3) + " %"; }

// A crossing time at 0 ms counts as not found, as it does for the widths.
std::optional<float> found(const std::optional<float>& t) {
  // The presence test must come before the dereference. Negative times are dropped here as well as
  // 0.
  return t && *t > 0.0f ? t : std::nullopt;
}

// The mean leaves the switch for the shared return, so a value outside the enumeration also reads
// "mean".
const char* stat_name(WindowStat stat) {
  switch (stat) {
    case WindowStat::minimum: return "minimum";
    case WindowStat::maximum: return "maximum";
    case WindowStat::mean: break;
  }
  return "mean";
}

struct Moments {
  double mean = 0.0;
  double sumSq = 0.0;  // of the deviations from the mean
  std::size_t n = 0;
};

// Takes two passes, the mean first and then the deviations from it, in double, so that a small
// spread on a large mean keeps its digits. The samples 1, 2, 3 give mean 2, sumSq 2 and n 3. The
// caller picks the divisor (n or n - 1) and must test n first, because an empty span returns n =
// 0.
Moments moments(std::span<const float> x) {
  Moments m;
  m.n = x.size();
  if (m.n == 0) return m;
  double sum = 0.0;
  for (float v : x) sum += v;
  m.mean = sum / static_cast<double>(m.n);
  for (float v : x) m.sumSq += (v - m.mean) * (v - m.mean);
  return m;
}

}  // namespace

std::string label_name(std::string_view label) {
  // The last parenthesis is taken to open the unit, so "Im (a) (pA)" gives "Im (a)". A label
  // without one is kept whole, apart from its trailing spaces.
  const auto open = label.rfind('(');
  std::string_view name = open == std::string_view::npos ? label : label.substr(0, open);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

void add_window_values(SweepResultRow& row, std::span<const CursorWindowValues> windows,
                       std::span<const std::string> labels, int channelCount) {
  for (std::size_t s = 0; s < windows.size(); ++s) {
    const CursorWindowValues& w = windows[s];
    const std::string where =
        compact_number(w.startMs, 4) + kEnDash + compact_number(w.stopMs, 4) + " ms";
    // The labels are indexed by position, so a list shorter than channelCount ends the loop early.
    const int positions = std::min<int>(channelCount, static_cast<int>(labels.size()));
    for (int p = 0; p < positions; ++p) {
      const std::string& label = labels[static_cast<std::size_t>(p)];
      std::optional<float> v;
      // A window with fewer values than positions still gets a column for each position, left
      // empty.
      if (static_cast<std::size_t>(p) < w.values.size()) v = w.values[static_cast<std::size_t>(p)];
      std::string name = std::string(stat_name(w.stat)) + " ";
      const std::string channel = label_name(label);
      if (!channel.empty()) name += channel + " ";
      // The stride is channelCount and not `positions`, so a short label list does not shift the
      // series of later windows. With 2 channels, window 1 at position 0 feeds series 2.
      add(row, in_unit(name + where, label_unit(label)), v,
          static_cast<int>(s) * channelCount + p);
    }
  }
}

void add_half_width_values(SweepResultRow& row, const HalfWidthResult& r,
                           const AnalysisSettings& st, const std::string& label, int position) {
  const std::string unit = label_unit(label);
  // The percentages from the settings become part of the column names, so another setting gives
  // another column.
  const std::string half = "half-width " + percent(st.halfWidthPercent);
  const std::string second = "width " + percent(st.secondWidthPercent);
  add(row, in_unit("baseline", unit), r.baseline);
  add(row, in_unit("peak", unit), r.amplitude);
  add(row, half + " (ms)", r.halfWidthMs, position);
  add(row, second + " (ms)", r.secondWidthMs);
  // This is a duration and is passed on as it stands. Only the crossing times below go through
  // found(), which turns 0 into an empty cell.
  add(row, std::string("rise 10") + kEnDash + "90 % (ms)", r.riseTime1090Ms);
  add(row, half + " start (ms)", found(r.riseHalfMs));
  add(row, half + " end (ms)", found(r.fallHalfMs));
  add(row, second + " start (ms)", found(r.riseSecondMs));
  add(row, second + " end (ms)", found(r.fallSecondMs));
  add(row, "rise 10 % at (ms)", found(r.rise10Ms));
  add(row, "rise 90 % at (ms)", found(r.rise90Ms));
}

void add_charge_values(SweepResultRow& row, const ChargeResult& r, const std::string& label,
                       int position) {
  const std::string unit = label_unit(label);
  const IntegralUnit u = integral_unit(unit);
  add(row, in_unit("baseline", unit), r.baseline);
  // The scale and the unit's name come from the same IntegralUnit and must stay together, or the
  // number would not fit its heading.
  add(row, in_unit(u.quantity, u.unit), static_cast<float>(r.integral * u.scale), position);
}

void add_spike_values(SweepResultRow& row, const SpikeOutcome& outcome, const std::string& label) {
  const std::string unit = label_unit(label);
  // Null when the sweep has no response. Each column below is still added, with an empty cell,
  // while the number of crossings is given in either case, 0 included.
  const ResponseMeasurement* m = outcome.response ? &*outcome.response : nullptr;
  add(row, "crossings", static_cast<float>(outcome.crossings.total));
  add(row, "spike at (ms)",
      m ? std::optional<float>(static_cast<float>(m->referenceTimeMs)) : std::nullopt);
  add(row, in_unit("response baseline", unit), m ? std::optional<float>(m->baseline) : std::nullopt);
  add(row, in_unit("response peak", unit), m ? std::optional<float>(m->amplitude) : std::nullopt, 0);
  // Latency is measured to the response's 10 % crossing; without it there is none.
  const bool latency = m && m->t10Ms && m->peakIndex > m->referenceIndex;
  add(row, "latency (ms)", latency ? std::optional<float>(m->latencyMs) : std::nullopt, 1);
  add(row, std::string("rise 10") + kEnDash + "90 % (ms)", m ? m->riseTimeMs : std::nullopt, 2);
}

void add_noise_values(SweepResultRow& row, std::span<const float> x, const SampleWindow& window,
                      const std::string& label) {
  const std::string unit = label_unit(label);
  // Negative values are raised to 0 before the cast, which would otherwise make them huge.
  // Limiting `first` to the size keeps x.size() - first from wrapping below zero. For 100 samples,
  // a window with first 90 and count 50 is cut to the last 10.
  const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(std::max(window.first, 0)), x.size());
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(window.count, 0)), x.size() - first);
  const Moments m = moments(x.subspan(first, count));
  std::optional<float> mean, rms;
  // An empty window leaves both cells empty and avoids a division by zero.
  if (m.n > 0) {
    mean = static_cast<float>(m.mean);
    rms = static_cast<float>(std::sqrt(m.sumSq / static_cast<double>(m.n)));
  }
  add(row, in_unit("mean", unit), mean);
  add(row, in_unit("RMS noise", unit), rms);
}

void add_auto_rms_values(SweepResultRow& row, const SweepNoiseTest& test, std::span<const float> x,
                         const std::string& label) {
  const std::string unit = label_unit(label);
  // The whole sweep is measured here, not a window of it. The RMS therefore needs only two samples
  // and is given even when the test did not run, which empties just the skew, kurtosis and kept
  // cells.
  const Moments m = moments(x);
  std::optional<float> skew, kurtosis, kept, rms;
  if (test.tested) {
    skew = static_cast<float>(test.skew);
    kurtosis = static_cast<float>(test.kurtosis);
    kept = test.kept ? 1.0f : 0.0f;
  }
  // The SD the AutoRMS test pools over the kept sweeps, of this sweep alone.
  if (m.n > 1) rms = static_cast<float>(std::sqrt(m.sumSq / static_cast<double>(m.n - 1)));
  add(row, "skew", skew);
  add(row, "kurtosis", kurtosis);
  add(row, "kept (1 yes, 0 no)", kept);
  add(row, in_unit("RMS noise", unit), rms);
}

}  // namespace kymo
