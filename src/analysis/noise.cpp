// Noise analysis: see noise.h.
#include "analysis/noise.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "format/number_format.h"

namespace kymo {

namespace {

// "%.2f" without the locale: a GUI that sets a locale with a decimal comma
// must not change these texts.
std::string fixed2(double v) {
  if (!std::isfinite(v)) return v != v ? "nan" : (v > 0 ? "inf" : "-inf");
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  if (r.ec != std::errc{}) return "*";
  std::string s(buf, r.ptr);
  if (s == "-0.00") s = "0.00";
  return s;
}

// count x interval in seconds, written exactly: the interval as the decimal
// the recording states (0.05 ms, not the float nearest it), and the product
// in the shortest text that reads back the same, so that 19980 samples of
// 0.05 ms say 0.999 seconds.
std::string exact_seconds(double count, float intervalMs) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, intervalMs);
  double interval = intervalMs;
  if (r.ec == std::errc{}) std::from_chars(buf, r.ptr, interval);
  // Twelve digits hold any real duration and drop the product's last-bit noise.
  const double seconds = count * interval / 1000.0;
  r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::general, 12);
  if (r.ec != std::errc{}) return compact_number(seconds, 6);
  std::string text(buf, r.ptr);
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e), exponent = e == std::string::npos ? "" : text.substr(e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + exponent;
}

}  // namespace

SampleWindow noise_window(const AnalysisSettings& s, const SampleClock& clock) {
  const int samples = std::max(clock.samplesPerChannel, 0);
  // A set of zero width chooses no window: reading a header makes the unset
  // 0/0 set active, and taking it literally would leave G nothing to measure.
  if ((s.analysisType == 'D' || s.analysisType == 'G') && s.cursorCount >= 1 &&
      s.cursorWidthMs[0] != 0.0f) {
    // The samples in [end - width, end), as every cursor window is read.
    const SampleSpan w = window_samples(clock, s.cursorEndMs[0] - s.cursorWidthMs[0], s.cursorEndMs[0]);
    return {w.first, std::min(w.count(), samples - w.first)};
  }
  return {0, std::max(samples - 1, 0)};
}

void collect_noise(NoiseTotals& totals, std::span<const float> x, const SampleWindow& window) {
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t first = std::clamp<std::int64_t>(window.first, 0, n);
  const std::int64_t end = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(window.first) + std::max(window.count, 0), first, n);
  for (std::int64_t i = first; i < end; ++i) {
    const double v = x[static_cast<std::size_t>(i)];
    totals.sum += v;
    totals.sumSq += v * v;
    ++totals.count;
  }
}

std::optional<RmsReport> rms_report(const NoiseTotals& totals, float sampleIntervalMs) {
  if (totals.count <= 0) return std::nullopt;
  RmsReport r;
  const auto n = static_cast<double>(totals.count);
  r.count = totals.count;
  r.mean = totals.sum / n;
  r.sd = std::sqrt(std::max((totals.sumSq - totals.sum * totals.sum / n) / n, 0.0));
  r.seconds = static_cast<double>(totals.count) * sampleIntervalMs / 1000.0;
  return r;
}

std::string noise_report_text(const NoiseTotals& totals, float sampleIntervalMs) {
  const std::optional<RmsReport> r = rms_report(totals, sampleIntervalMs);
  if (!r) return "RMS noise: no samples collected (is the analysis window inside the sweep?)";
  return "Mean = " + compact_number(r->mean, 3) + ", sd (rms noise) = " + compact_number(r->sd, 3) +
         ", " + std::to_string(r->count) + " samples =  " + exact_seconds(double(r->count), sampleIntervalMs) + " seconds.";
}

SweepNoiseTest test_sweep_noise(AutoRmsState& state, std::span<const float> x, int sweepNumber,
                                float limit) {
  SweepNoiseTest t;
  const std::size_t count = x.size();
  if (count < 2) return t;  // no variance: nothing to judge
  const auto n = static_cast<double>(count);
  double mean = 0.0;
  for (float v : x) mean += v;
  mean /= n;
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
  for (float v : x) {
    const double d = v - mean;
    const double d2 = d * d;
    s1 += d;
    s2 += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
  }
  const double var = (s2 - s1 * s1 / n) / (n - 1.0);
  if (s2 != 0.0 && var > 0.0) {
    const double sd = std::sqrt(var);
    t.skew = s3 / (n * var * sd);
    t.kurtosis = s4 / (n * var * var) - 3.0;
  }
  t.tested = true;
  t.text = "skew=" + fixed2(t.skew) + ", kurtosis= " + fixed2(t.kurtosis) + " ";
  if (std::fabs(t.skew) < limit && std::fabs(t.kurtosis) < limit) {
    t.kept = true;
    t.text += "kept swp num " + std::to_string(sweepNumber) + "   ";
    state.keptSweeps.push_back(sweepNumber);
    state.keptDeviationSum += s2;
    state.keptSampleCount += n;
    t.stopRun = state.keptSampleCount >= kAutoRmsStopSamples;
  }
  return t;
}

std::optional<AutoRmsReport> auto_rms_report(const AutoRmsState& state, float sampleIntervalMs) {
  if (state.keptSampleCount == 0.0) return std::nullopt;
  AutoRmsReport r;
  const double dof = std::max(state.keptSampleCount - 1.0, 1.0);
  r.sd = std::sqrt(std::max(state.keptDeviationSum / dof, 0.0));
  r.cutoff = 3.0 * r.sd;
  r.text = "SD (rms noise)= " + compact_number(r.sd, 3) + ", " + "Cutoff(3xRMS)= " +
           compact_number(r.cutoff, 3) + ", " +
           std::to_string(static_cast<std::int64_t>(state.keptSampleCount)) + " smpls=" +
           exact_seconds(state.keptSampleCount, sampleIntervalMs) + " s, " + std::to_string(state.keptSweeps.size()) + " swps";
  // The list stays short enough for a parameter file to read back whole.
  for (int sweep : state.keptSweeps) {
    std::string next = r.sweepListText;
    if (!next.empty()) next += ',';
    next += std::to_string(sweep);
    if (next.size() >= 539) break;
    r.sweepListText = std::move(next);
  }
  return r;
}

}  // namespace kymo
