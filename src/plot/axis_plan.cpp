// The numbers of an axis: range clean-up, the nice-step search, display
// factors and title units, label decimals and the tick lists of linear and
// logarithmic axes. Drawing is in axis_draw.cpp.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "format/ecvt.h"
#include "format/number_format.h"
#include "plot/axis.h"
#include "plot/plot_device.h"
#include "plot/text_fit.h"

namespace kymo {
namespace {

// Data ranges are held inside this magnitude so that max - min and the
// transform stay finite floats.
constexpr float kLargestValue = 1e37f;
// More tick intervals than any frame can show; absurd frame fractions are
// held to it.
constexpr int kMostTickIntervals = 100;
// Bounds on the loops below; real ranges need a handful of passes.
constexpr int kMostWidenings = 400;
constexpr int kMostTicks = 2000;

double power_of_ten(int e) {
  double p = 1;
  for (int i = 0; i < std::abs(e); ++i) p *= 10;
  return e < 0 ? 1 / p : p;
}

// value * 10^-e, exact for the round values labels show: 5000 with e = 3
// gives 5, not 4.999999.
double apply_factor(double value, int e) {
  return e >= 0 ? value / power_of_ten(e) : value * power_of_ten(-e);
}

double read_number(const std::string& text, double fallback) {
  const char* b = text.data();
  const char* end = b + text.size();
  while (b < end && *b == ' ') ++b;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(b, end, v);
  return ec == std::errc() && ptr != b && std::isfinite(v) ? v : fallback;
}

// Not-a-number and infinite limits carry no range: the other limit stands in,
// and 0 when neither is usable (the degenerate rule then makes -1 ... 1).
void clean_range(float& min, float& max) {
  const bool minOk = std::isfinite(min), maxOk = std::isfinite(max);
  if (!minOk && !maxOk) min = max = 0;
  else if (!minOk) min = max;
  else if (!maxOk) max = min;
  min = std::clamp(min, -kLargestValue, kLargestValue);
  max = std::clamp(max, -kLargestValue, kLargestValue);
  if (max == min) {
    if (min == 0) {
      min = -1;
      max = 1;
    } else {
      min = static_cast<float>(0.9 * min);
      max = static_cast<float>(1.1 * max);
    }
  }
  if (max < min) std::swap(min, max);
}

bool is_vertical(char axis) { return axis != 'X'; }

std::string tick_label(double value, int decimals, int width) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  std::string s = buf;
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  // A tick that lands a rounding error below zero would read "-0.0".
  if (!s.empty() && s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
    s.erase(0, 1);
  return fit_text(s, kTickLabelMax);
}

void plan_linear(AxisPlan& plan, int target, bool exactRange) {
  double step;
  if (plan.kind == 'M') {
    step = (static_cast<double>(plan.max) - plan.min) / target;
  } else {
    const NiceStep nice = nice_step(static_cast<double>(plan.max) - plan.min, target);
    // The step keeps one significant digit, read back from its text as the
    // labels will show it.
    step = read_number(format_significant(nice.step, 1, 7), nice.step);
    if (!exactRange) {
      plan.min = static_cast<float>(std::floor(plan.min / step + 0.04) * step);
      plan.max = static_cast<float>(std::ceil(plan.max / step - 0.04) * step);
    }
  }
  if (!(step > 0) || !std::isfinite(step)) step = static_cast<double>(plan.max) - plan.min;
  plan.step = static_cast<float>(step);

  const DisplayFactor df = display_factor(static_cast<double>(plan.max) - plan.min);
  plan.factor = df.factor;
  plan.exponent = df.exponent;
  plan.title = rescale_axis_title(plan.title, df.factor, df.exponent);

  plan.decimals = 0;
  plan.fieldWidth = 4;
  const double shown = apply_factor(step, df.exponent);
  // The tolerance keeps a step of exactly 1 (or 10, 0.1) from being read as
  // a hair below it.
  if (shown < 1 - 1e-9) {
    plan.decimals = std::min(20, static_cast<int>(-std::floor(std::log10(shown) + 1e-9)));
    plan.fieldWidth = plan.decimals + 2;
  }

  double first = plan.min;
  // An exact axis ends at its limits, so its ticks are the round values
  // within them; a hair of a step of tolerance keeps a tick that is a
  // limit (-80 of -80 ... 20) from being lost to rounding.
  const double hair = 1e-4 * step;
  if (exactRange) {
    first = std::floor(plan.min / step + 0.1) * step;
    while (first < plan.min - hair) first += step;
  }
  // Ticks are first + i * step rather than a running sum, so that long axes
  // do not drift off their round values. A rounded axis may take a tick a
  // little past its end; an exact one never draws one beyond its frame.
  const double last = exactRange ? plan.max + hair : plan.max + 0.1 * step;
  for (int i = 0; i < kMostTicks; ++i) {
    const double t = first + i * step;
    if (t > last) break;
    plan.ticks.push_back({static_cast<float>(t),
                          tick_label(apply_factor(t, df.exponent), plan.decimals,
                                     plan.fieldWidth)});
  }
}

void plan_logarithmic(AxisPlan& plan, const PlotDevice& device) {
  double mx = plan.max, mn = plan.min;
  // An axis with no positive value has nothing to show; it gets three
  // decades below 1 instead of log10 of a negative number.
  if (!(mx > 0)) mx = 1;
  // The small tolerances keep values that are round in float (0.1f, 0.03f)
  // on their round ticks although they are a hair off in binary.
  double p = power_of_ten(static_cast<int>(std::floor(std::log10(mx) + 1e-9)));
  mx = std::ceil(mx / p - 1e-6) * p;
  if (mn <= 0) mn = mx / 1000;
  p = power_of_ten(static_cast<int>(std::trunc(std::log10(mn))));
  if (mn < 1) p /= 10;
  mn = std::max(std::floor(mn / p + 1e-6), 1.0) * p;
  double s = p;

  plan.min = static_cast<float>(std::log10(mn));
  plan.max = static_cast<float>(std::log10(mx));
  const double r = static_cast<double>(plan.max) - plan.min;
  const double h = is_vertical(plan.axis) ? (device.frameTop - device.frameBottom) * 5.0
                                          : (device.frameRight - device.frameLeft) * 5.0;
  double t = plan.min;
  bool firstTick = true;
  for (int i = 0; i < kMostTicks && t <= plan.max + 0.0001; ++i) {
    const double value = std::pow(10.0, t);
    std::string label = fit_text(compact_number(value, 1), kTickLabelMax);
    const bool lastTick = t >= plan.max - 0.001;
    // The first tick of a short axis and the last tick are always labelled;
    // otherwise only powers of ten, unless the axis spans under 1.5 decades.
    const bool labelled = r < 1.5 || first_significant_digit(label) == '1' || lastTick ||
                          (firstTick && r < h);
    plan.ticks.push_back({static_cast<float>(t), labelled ? label : std::string()});
    firstTick = false;
    const double next = std::log10(value + s);
    if (!(next > t)) break;
    t = next;
    if (std::pow(10.0, t) >= 9.99 * s) s *= 10;
  }
}

}  // namespace

int axis_tick_target(float min, float max, char axis, const PlotDevice& device) {
  const double span = is_vertical(axis) ? (device.frameTop - device.frameBottom) * 12.0
                                        : (device.frameRight - device.frameLeft) * 16.0;
  int n = 1;
  if (span >= kMostTickIntervals) n = kMostTickIntervals;
  else if (span >= 1) n = static_cast<int>(span);
  if (max > 0 && min < 0 && n < 2) n = 2;
  return n;
}

NiceStep nice_step(double range, int target) {
  target = std::clamp(target, 1, kMostTickIntervals);
  // In single precision, as the ranges themselves are floats: the digit test
  // below decides on r / c, and a double would tip some borderline ranges.
  float r = static_cast<float>(range);
  int c = 0;
  for (int pass = 0; pass < kMostWidenings; ++pass) {
    for (c = target; c >= 1; --c) {
      const DecimalDigits d = ecvt(r / static_cast<float>(c), 1);
      if (d.finite && !d.digits.empty() &&
          (d.digits[0] == '1' || d.digits[0] == '2' || d.digits[0] == '5'))
        break;
    }
    if (c > 3 || (target <= 3 && c >= 1)) break;
    r = static_cast<float>(r * 1.1);
  }
  if (c < 1) c = 1;
  return {c, static_cast<double>(r / static_cast<float>(c))};
}

DisplayFactor display_factor(double range) {
  DisplayFactor df;
  while (range * df.factor > 1000 && df.exponent < 300) {
    df.exponent += 3;
    df.factor = power_of_ten(-df.exponent);
  }
  while (range > 0 && range * df.factor < 0.001 && df.exponent > -300) {
    df.exponent -= 3;
    df.factor = power_of_ten(-df.exponent);
  }
  return df;
}

std::string rescale_axis_title(std::string_view title, double factor, int exponent) {
  std::string t = fit_text(title, kAxisTitleMax);
  if (factor <= 1.1 && factor >= 0.9) return t;
  const std::size_t open = t.find('(');
  if (open != std::string::npos || t.size() == 2) {
    const std::size_t unitStart = open == std::string::npos ? 0 : open + 1;
    const std::size_t close = t.find(')', unitStart);
    const std::size_t unitEnd = close == std::string::npos ? t.size() : close;
    const std::string unit =
        fit_text(std::string_view(t).substr(unitStart, unitEnd - unitStart), kAxisUnitMax);
    const std::string newUnit = prefixed_unit(unit, power_of_ten(exponent));
    if (!newUnit.empty()) {
      // Whatever followed the closing parenthesis stays.
      std::string out = t.substr(0, unitStart) + newUnit;
      if (close != std::string::npos) out += t.substr(close);
      return fit_text(out, kAxisTitleMax);
    }
  }
  // The exponent must survive a long title, so the title gives way.
  const std::string suffix = " / 10^" + std::to_string(exponent);
  return fit_text(t, kAxisTitleMax - suffix.size()) + suffix;
}

AxisPlan plan_axis(float min, float max, char axis, char kind, std::string_view title,
                   const PlotDevice& device) {
  AxisPlan plan;
  plan.axis = is_vertical(axis) ? 'Y' : 'X';
  plan.kind = kind;
  plan.logarithmic = kind != 'N' && kind != 'M';
  clean_range(min, max);
  plan.min = min;
  plan.max = max;

  int target = axis_tick_target(min, max, plan.axis, device);
  if (kind == 'M') {
    // The count travels as the character code of the title's first character.
    target = title.empty() ? 1 : static_cast<unsigned char>(title[0]);
    target = std::clamp(target, 1, kMostTickIntervals);
    if (!title.empty()) title.remove_prefix(1);
  }
  plan.title = fit_text(title, kAxisTitleMax);

  if (plan.logarithmic) plan_logarithmic(plan, device);
  else plan_linear(plan, target, device.exactRange != 0);
  return plan;
}

}  // namespace kymo
