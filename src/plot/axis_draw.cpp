// setup_axis: the transform of one axis and its drawing (axis line, tick
// marks, labels, title) on a PlotDevice. The numbers come from plan_axis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "plot/axis.h"
#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"

namespace kymo {
namespace {

struct AxisGeometry {
  float sigma = 1;   // +1 away from the frame to the right or below, -1 the other way
  float axisPos = 0;  // device x of a vertical axis line, device y of a horizontal one
  int labelAlign = 0; // text alignment of the labels across the axis
};

void set_transform(const AxisPlan& plan, PlotDevice& dev) {
  float r = plan.max - plan.min;
  if (!(r > 0)) r = 1;  // plan_axis never leaves an empty range; stay finite anyway
  if (plan.axis == 'X') {
    dev.xScale = (dev.frameRight - dev.frameLeft) * dev.width / r;
    dev.xOffset = dev.width * dev.frameLeft - plan.min * dev.xScale;
    dev.xAxisKind = plan.kind;
  } else {
    const float k = (dev.frameTop - dev.frameBottom) * dev.height / r;
    dev.yScale = -k;
    dev.yOffset = dev.height - (dev.height * dev.frameBottom - plan.min * k);
    dev.yAxisKind = plan.kind;
  }
}

float tick_position(float t, const AxisPlan& plan, const PlotDevice& dev) {
  return plan.axis == 'X' ? device_x(t, dev) : device_y(t, dev);
}

void draw_tick_mark(float pos, const AxisPlan& plan, const AxisGeometry& g, PlotDevice& dev) {
  select_color(dev.axisColor, dev);
  if (plan.axis == 'X')
    device_line(pos, g.axisPos, pos, g.axisPos - 0.012f * dev.height * g.sigma, dev);
  else
    device_line(g.axisPos, pos, g.axisPos - 0.008f * dev.width * g.sigma, pos, dev);
}

// Where an X label is centred: on its tick, or moved in as far as needed to
// stay whole inside the picture ("0.32" at the right edge of a results plot).
float x_label_centre(float pos, const std::string& label, PlotDevice& dev) {
  const float half = static_cast<float>(text_width(label, dev)) / 2;
  return std::clamp(pos, std::min(half, dev.width / 2), std::max(dev.width - half - 1, dev.width / 2));
}

// Whether the labels of every `every`-th tick, where they are drawn, keep
// `gap` device units apart.
bool x_labels_apart(const AxisPlan& plan, int every, float gap, PlotDevice& dev) {
  bool any = false;
  float lastRight = 0;
  for (std::size_t i = 0; i < plan.ticks.size(); i += static_cast<std::size_t>(every)) {
    const std::string& label = plan.ticks[i].label;
    if (label.empty()) continue;
    const float half = static_cast<float>(text_width(label, dev)) / 2;
    const float x = x_label_centre(tick_position(plan.ticks[i].value, plan, dev), label, dev);
    if (any && x - half < lastRight + gap) return false;
    any = true;
    lastRight = x + half;
  }
  return true;
}

}  // namespace

AxisPlan setup_axis(float min, float max, char axis, char kind, std::string_view title,
                    PlotDevice& dev) {
  dev.width = static_cast<float>(dev.pixelWidth);
  // Heights are 16-bit quantities for the plot files; a taller surface is
  // held at the largest one instead of wrapping to a negative height, which
  // would turn the picture upside down.
  dev.height = static_cast<float>(std::clamp(dev.pixelHeight, 0, 32767));
  // The plotter's user units must be the device units the picture is drawn
  // in, so the scaling comes after the surface size is known.
  if (dev.hpglOn) hpgl_page_setup(dev);
  const int tickGap = static_cast<int>(0.02f * dev.height);

  AxisPlan plan = plan_axis(min, max, axis, kind, title, dev);
  set_transform(plan, dev);

  set_text_style(0, 0, dev);
  if (!dev.axesOn) return plan;

  const TextExtent charBox = text_extent("A", dev);
  const float charW = static_cast<float>(charBox.cx);
  const float charH = static_cast<float>(charBox.cy);
  if (dev.cgmOn) cgm_text_colour(dev.textColor, dev);
  set_text_align(1, 1, dev);

  AxisGeometry g;
  const float mid = plan.min + (plan.max - plan.min) / 2;
  if (plan.axis != 'X') {
    set_text_style(1, 0, dev);
    set_text_align(1, 2, dev);
    if (dev.yAxisSide == 'L') {
      g.sigma = -1;
      g.axisPos = dev.frameLeft * dev.width - tickGap;
      g.labelAlign = 2;
    } else {
      g.sigma = 1;
      g.axisPos = dev.frameRight * dev.width + tickGap;
      g.labelAlign = 0;
    }
    select_color(dev.axisColor, dev);
    device_line(g.axisPos, (1 - dev.frameTop) * dev.height, g.axisPos,
                (1 - dev.frameBottom) * dev.height, dev);
    select_color(dev.textColor, dev);
  } else {
    set_text_style(0, 0, dev);
    if (dev.xAxisSide == 'B') {
      g.sigma = 1;
      set_text_align(1, 2, dev);
      g.axisPos = (1 - dev.frameBottom) * dev.height + tickGap;
      g.labelAlign = 2;
    } else {
      g.sigma = -1;
      set_text_align(1, 0, dev);
      g.axisPos = (1 - dev.frameTop) * dev.height - tickGap;
      g.labelAlign = 0;
    }
    select_color(dev.axisColor, dev);
    device_line(dev.frameLeft * dev.width, g.axisPos, dev.frameRight * dev.width, g.axisPos,
                dev);
    select_color(dev.textColor, dev);
    device_text(device_x(mid, dev), g.axisPos + 1.25f * charH * g.sigma, plan.title, dev);
  }

  set_text_style(0, 0, dev);
  float labelX = 0, labelY = 0;
  if (plan.logarithmic) {
    // Labels 12 units beyond the axis line on X (5 on Y). On X they face
    // away from the frame on either side (top-aligned below it, bottom-
    // aligned above it), so that they never cross the axis line.
    if (plan.axis == 'X') {
      labelY = g.axisPos + 12 * g.sigma;
      set_text_align(1, g.labelAlign, dev);
    } else {
      labelX = g.axisPos + 5 * g.sigma;
      set_text_align(g.labelAlign, 1, dev);
    }
  } else if (plan.axis == 'X') {
    labelY = g.axisPos + 0.2f * charH * g.sigma;
    set_text_align(1, g.labelAlign, dev);
  } else {
    labelX = g.axisPos + 0.4f * charW * g.sigma;
    set_text_align(g.labelAlign, 1, dev);
  }

  // Labels of a linear X axis that would run into each other are shown on
  // every second (third, ...) tick only; every tick keeps its mark.
  int labelEvery = 1;
  if (plan.axis == 'X' && !plan.logarithmic && plan.ticks.size() > 1) {
    int longest = 0;
    for (const AxisTick& tick : plan.ticks) longest = std::max(longest, text_width(tick.label, dev));
    const float spacing = std::fabs(tick_position(plan.ticks[1].value, plan, dev) -
                                    tick_position(plan.ticks[0].value, plan, dev));
    const float needed = static_cast<float>(longest) + charW;
    if (spacing > 0 && needed > spacing)
      labelEvery = static_cast<int>(std::ceil(needed / spacing));
    // The outermost labels are moved in to stay whole (below), which can
    // bring them onto their neighbours ("0.00600.0070" at the right edge):
    // fewer labels until every one keeps half a letter from the next.
    while (labelEvery < static_cast<int>(plan.ticks.size()) &&
           !x_labels_apart(plan, labelEvery, charW / 2, dev))
      ++labelEvery;
  }
  int widest = 0;
  int index = -1;
  for (const AxisTick& tick : plan.ticks) {
    ++index;
    const float pos = tick_position(tick.value, plan, dev);
    draw_tick_mark(pos, plan, g, dev);
    select_color(dev.textColor, dev);
    if (tick.label.empty() || index % labelEvery != 0) continue;
    widest = std::max(widest, text_width(tick.label, dev));
    if (plan.axis == 'X') {
      device_text(x_label_centre(pos, tick.label, dev), labelY, tick.label, dev);
    } else {
      // A label centred on the frame's edge reaches half a line beyond it;
      // at most a quarter line is allowed, so that the labels of stacked
      // bands keep apart ("-100" of one band above "50" of the next).
      const float top = (1 - dev.frameTop) * dev.height + charH / 4;
      const float bottom = (1 - dev.frameBottom) * dev.height - charH / 4;
      const float y = top < bottom ? std::clamp(pos, top, bottom) : pos;
      device_text(labelX, y, tick.label, dev);
    }
  }

  if (plan.axis != 'X') {
    // Reading upward, the text cell lies on the far side of its reference
    // point from the axis: bottom-aligned left of the frame, top-aligned
    // right of it.
    set_text_style(1, 0, dev);
    set_text_align(1, g.sigma < 0 ? 0 : 2, dev);
    device_text(g.axisPos + g.sigma * (widest + charW), device_y(mid, dev), plan.title, dev);
  }
  return plan;
}

}  // namespace kymo
