// One axis of a plot: setup_axis turns a data range into the world-to-device
// transform of that axis, picks round tick positions, moves large or small
// ranges into a power of 1000 shown in the title (as an SI prefix on the unit
// where there is one), and draws the axis line, ticks, labels and title.
// Every plot sets up X first, then Y, then draws its data.
//
//   kymo::setup_axis(0, 5000, 'X', 'N', "Time (ms)", dev);   // 0.0 ... 5.0, "Time (s)"
//   kymo::setup_axis(0, 1, 'Y', 'N', "I (nA)", dev);         // 0.0, 0.1, ... 1.0
//   kymo::setup_axis(0.035f, 250, 'Y', 'L', "Rate", dev);    // log: 0.03 ... 300
//
// Kinds: 'N' linear with an automatic step; 'M' linear with the number of
// intervals given as the character code of the title's first character
// (that character is not part of the title); any other letter logarithmic
// (base 10: the world coordinate is log10 of the value).
//
// plan_axis computes everything without drawing, for tests and for callers
// that want the ticks (e.g. to place grid lines).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kymo {

struct PlotDevice;

// Capacities of the axis texts, terminator not counted: the working title
// (room for the title, a rewritten unit and an appended exponent), the unit
// taken from between parentheses, one tick label.
inline constexpr std::size_t kAxisTitleMax = 99;
inline constexpr std::size_t kAxisUnitMax = 50;
inline constexpr std::size_t kTickLabelMax = 18;

struct AxisTick {
  float value = 0;    // world coordinate (decades on a logarithmic axis)
  std::string label;  // empty for the unlabelled ticks of a logarithmic axis
};

struct AxisPlan {
  char axis = 'X';  // 'X', or 'Y' for the vertical axis ('A' counts as 'Y')
  char kind = 'N';
  bool logarithmic = false;
  float min = 0;   // world range: data units, or decades on a log axis
  float max = 0;
  float step = 0;  // tick interval of a linear axis
  // Labels show value * factor; the title says how (prefix or " / 10^e").
  double factor = 1;
  int exponent = 0;
  int decimals = 0;
  int fieldWidth = 4;
  std::string title;  // the title as drawn
  std::vector<AxisTick> ticks;
};

// Target number of tick intervals for the device's frame: 16 per frame width
// on X, 12 per frame height on Y, at least 1, at least 2 across zero.
int axis_tick_target(float min, float max, char axis, const PlotDevice& device);

// The interval count c and step of the nice-step search over `range` with
// target n (before the step is rounded to one significant digit).
struct NiceStep {
  int count = 1;
  double step = 1;
};
NiceStep nice_step(double range, int target);

// The display factor f (a power of 1000) and its exponent e = -log10(f) that
// bring a range into 0.001 ... 1000.
struct DisplayFactor {
  double factor = 1;
  int exponent = 0;
};
DisplayFactor display_factor(double range);

// The title with its unit rescaled for labels that show value * factor: the
// unit between parentheses (or a two-character title taken as a unit) gets
// the SI prefix, e.g. "Time (ms)" -> "Time (s)"; without a unit or a prefix
// " / 10^e" is appended, e.g. "Rate (Hz) / 10^3". Unchanged when factor is 1.
std::string rescale_axis_title(std::string_view title, double factor, int exponent);

// Everything setup_axis decides, without drawing. Reads the frame and
// exactRange of the device: 0 rounds a linear axis out to its ticks, non-zero
// makes it end exactly at min and max, with ticks only at the round values
// between (the trace display sets it from "Set exact min and max").
AxisPlan plan_axis(float min, float max, char axis, char kind, std::string_view title,
                   const PlotDevice& device);

// Sets the transform and kind of one axis on the device and, when axesOn,
// draws it. The caller's title is never modified: kind 'M' reads its count
// from a copy, so a title can be reused for the next plot as it is.
AxisPlan setup_axis(float min, float max, char axis, char kind, std::string_view title,
                    PlotDevice& device);

}  // namespace kymo
