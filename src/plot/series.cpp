// Data series: style letters, equal-area markers, connecting lines with
// optional gaps at the markers, error bars, histogram outlines and legends.
#include "plot/series.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "plot/plot_device.h"
#include "plot/text_fit.h"

namespace kymo {
namespace {

// Single-precision pi and the angles derived from it: the marker sizes are
// defined with these values.
constexpr double kPi = 3.1415927410125732;
constexpr double kPiOver3 = 1.0471975803375244;
constexpr double kPiOver6 = 0.5235987901687622;

// A previous point with this x means "none": the next line does not start.
constexpr float kNoPoint = -1.0e31f;

// Where a legend entry sits: rows of three below the X axis title, in lines
// of the standard text size.
constexpr float kLegendFirstRow = 2.9f;  // lines from the axis line to row 0's middle
constexpr float kLegendRowStep = 1.1f;

float line_height(PlotDevice& d) {
  set_text_style(0, 0, d);
  return static_cast<float>(text_height("A", d));
}

float axis_line_y(const PlotDevice& d) {
  return (1 - d.frameBottom) * d.height + static_cast<float>(static_cast<int>(0.02f * d.height));
}

int clamp_count(int n, std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), size));
}

// Transforms one coordinate for its axis; false when the point cannot be shown.
bool to_world(float& v, char kind) {
  if (!std::isfinite(v)) return false;
  if (is_log_axis_kind(kind)) {
    if (!(v > 0)) return false;
    v = std::log10(v);
  }
  return true;
}

// Marker shape and fill choice take the sign of markerStyle, as the
// remainder of a signed division does: a negative style draws no marker.
int marker_shape(const PlotDevice& d) { return d.markerStyle % 10; }
int marker_fill(const PlotDevice& d) { return d.markerStyle % 2; }

void draw_connection(float px, float py, float x, float y, float s, bool shorten,
                     PlotDevice& d) {
  float gx = 0, gy = 0;
  if (shorten) {
    const float dx = (x - px) * d.xScale;
    const float dy = (y - py) * d.yScale;
    // The gap points along the segment whichever way it runs, so that lines
    // to the left or upward are shortened like the others instead of lost.
    if (dx != 0) {
      const float m = dy / dx;
      gx = std::copysign(1.8f * std::sqrt(s * s / (m * m + 1)), dx);
      gy = gx * m;
      if (!(2 * std::fabs(gx) < std::fabs(dx))) return;
    } else {
      gy = std::copysign(1.1f * s / std::sqrt(2.0f), dy);
      if (!(2 * std::fabs(gy) < std::fabs(dy))) return;
    }
  }
  device_line(device_x(px, d) + gx, device_y(py, d) + gy, device_x(x, d) - gx,
              device_y(y, d) - gy, d);
}

void draw_error_bar(float x, float y, float e, const SeriesStyle& st, const MarkerSizes& ms,
                    const MarkerExtent& ext, PlotDevice& d) {
  if (!std::isfinite(e) || !(e > ext.above)) return;
  if (st.caps) {
    if (!st.noUpper) world_line(x - 0.8f * ms.sx, y + e, x + 0.8f * ms.sx, y + e, d);
    if (!st.noLower) world_line(x - 0.8f * ms.sx, y - e, x + 0.8f * ms.sx, y - e, d);
  }
  if (!st.noUpper) world_line(x, y + e, x, y + ext.above, d);
  if (!st.noLower) world_line(x, y - e, x, y - ext.below, d);
}

void draw_histogram(std::span<const float> xs, std::span<const float> ys, int n,
                    PlotDevice& d) {
  if (n < 1) return;
  // The bin width is the spacing of the first two x values; a single bin
  // gets width 1. The outline starts at x = 0, not at xs[0].
  float dx = n >= 2 ? xs[1] - xs[0] : 1.0f;
  select_color(d.lineColor, d);
  std::vector<float> hx(2 * static_cast<std::size_t>(n)), hy(hx.size());
  for (int i = 0; i < n; ++i) {
    hx[2 * i] = static_cast<float>(i) * dx;
    hx[2 * i + 1] = static_cast<float>(i + 1) * dx;
    hy[2 * i] = hy[2 * i + 1] = ys[i];
  }
  polyline(hx.data(), hy.data(), static_cast<int>(hx.size()), d);
}

void draw_legend(const SeriesStyle& st, const LegendPlace& place, float s, const MarkerSizes& ms,
                 PlotDevice& d) {
  const float w = (d.frameRight - d.frameLeft) * (d.width / d.xScale) / 3;
  const float x = (d.frameLeft * d.width - d.xOffset) / d.xScale + place.column * w;
  const float y = (legend_row_y(place.row, d) - d.yOffset) / d.yScale;
  if (st.lines) {
    select_color(d.lineColor, d);
    world_line(x - 2 * ms.sx, y, x + 2 * ms.sx, y, d);
  }
  if (st.markers) {
    select_color(d.markerColor, d);
    set_fill_style(marker_fill(d), d.markerColor, d.hollowMarkers, d);
    draw_marker(x, y, s, marker_shape(d), d);
  }
  set_text_style(0, 0, d);
  set_text_align(0, 1, d);
  for (std::size_t i = 0; i < place.lines.size(); ++i) {
    if (place.lines[i].empty()) continue;
    const float yi = (legend_row_y(place.row + int(i), d) - d.yOffset) / d.yScale;
    world_text(x + w / 10, yi, place.lines[i], d);
  }
}

// Breaks `text` into lines no wider than `room` device units: after the
// last blank or comma that fits, else where the room ends (a line keeps at
// least one character).
std::vector<std::string> break_to_width(std::string_view text, float room, PlotDevice& d) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t fit = text.size();
    while (fit > 1 && float(text_width(text.substr(0, fit), d)) > room) --fit;
    std::size_t cut = fit;
    if (fit < text.size()) {
      const std::size_t at = text.substr(0, fit).find_last_of(" ,");
      if (at != std::string_view::npos && at > 0) cut = at + 1;
    }
    std::string line(text.substr(0, cut));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

}  // namespace

float legend_row_y(int row, PlotDevice& d) {
  return axis_line_y(d) + (kLegendFirstRow + kLegendRowStep * static_cast<float>(row)) *
                              line_height(d);
}

float legend_room(int rows, PlotDevice& d) {
  if (d.height <= 0) return 0;
  const float h = line_height(d);
  const float bottom = legend_row_y(std::max(rows, 1) - 1, d) + 0.75f * h;
  return (bottom - (1 - d.frameBottom) * d.height) / d.height;
}

std::vector<LegendPlace> place_legends(std::span<const std::string> labels, PlotDevice& d) {
  std::vector<LegendPlace> places(labels.size());
  if (labels.empty()) return places;
  set_text_style(0, 0, d);
  const float frameWidth = (d.frameRight - d.frameLeft) * d.width;
  const float column = frameWidth / 3;
  const float indent = column / 10;  // from the entry's marker to its text
  const float gap = static_cast<float>(text_width("A", d));
  bool fitThree = true;
  for (const std::string& label : labels)
    if (indent + float(text_width(first_line(label), d)) + gap > column) fitThree = false;
  int row = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    LegendPlace& p = places[i];
    const std::string_view text = first_line(labels[i]);
    if (fitThree) {
      p.columns = 3;
      p.column = int(i % 3);
      p.row = int(i / 3);
      p.lines = {std::string(text)};
    } else {
      p.columns = 1;
      p.column = 0;
      p.row = row;
      const float room = d.width - (d.frameLeft * d.width + indent) - gap / 2;
      p.lines = break_to_width(text, std::max(room, gap), d);
      if (p.lines.empty()) p.lines.emplace_back();
      row += int(p.lines.size());
    }
  }
  return places;
}

int legend_rows(std::span<const LegendPlace> places) {
  int rows = 0;
  for (const LegendPlace& p : places)
    rows = std::max(rows, p.row + std::max<int>(1, int(p.lines.size())));
  return rows;
}

bool is_log_axis_kind(char kind) { return kind != 0 && kind != 'N' && kind != 'M'; }

SeriesStyle parse_series_style(std::string_view style) {
  SeriesStyle st;
  for (char raw : style.substr(0, std::min(style.size(), kSeriesStyleMax))) {
    switch (std::toupper(static_cast<unsigned char>(raw))) {
      case 'L': st.lines = true; break;
      case 'M': st.markers = true; break;
      case 'S': st.shorten = true; break;
      case 'X': st.xorMode = true; break;
      case 'E': st.errorBars = true; break;
      case 'W': st.caps = true; break;
      case 'U': st.noLower = true; break;
      case 'D': st.noUpper = true; break;
      case 'H': st.histogram = true; break;
      default: break;
    }
  }
  return st;
}

float marker_size(const PlotDevice& d) {
  float b = ((d.frameTop - d.frameBottom) + (d.frameRight - d.frameLeft)) / 2;
  float s = b * d.height / 60;
  if (b > 0.5f) s *= 0.9f;
  if (b < 0.3f) s *= 1.2f;
  return std::isfinite(s) ? std::max(s, 2.0f) : 2.0f;
}

MarkerSizes marker_sizes(float s, const PlotDevice& d) {
  MarkerSizes m;
  m.sx = s / d.xScale;
  m.sy = -s / d.yScale;
  const double rootPi = std::sqrt(kPi);
  m.squareHalfX = static_cast<float>(rootPi * m.sx / 2);
  m.squareHalfY = static_cast<float>(rootPi * m.sy / 2);
  const double k = std::sqrt(kPi / (std::sin(kPiOver3) / 2));
  m.triangleHalfBase = static_cast<float>(k * m.sx / 2);
  m.triangleApex = static_cast<float>(k * m.sy / 2 / std::cos(kPiOver6));
  m.triangleBase = static_cast<float>(k * m.sy / 2 * std::tan(kPiOver6));
  // Taller than wide by 1.44 at the square's area; the factors in single
  // precision.
  const float widthFactor = std::sqrt(2.0f) / 1.2f;
  const float heightFactor = std::sqrt(2.0f) * 1.2f;
  m.diamondHalfWidth = m.squareHalfX * widthFactor;
  m.diamondHalfHeight = m.squareHalfY * heightFactor;
  return m;
}

MarkerExtent marker_extent(int shape, const MarkerSizes& m) {
  switch (shape) {
    case 0: case 1: return {m.sy, m.sy};
    case 2: case 3: return {m.squareHalfY, m.squareHalfY};
    case 4: case 5: return {m.triangleApex, m.triangleBase};
    case 6: case 7: return {m.triangleBase, m.triangleApex};
    case 8: case 9: return {m.diamondHalfHeight, m.diamondHalfHeight};
    default: return {};
  }
}

void draw_marker(float x, float y, float s, int shape, PlotDevice& d) {
  if (shape < 0 || shape > 9) return;
  const MarkerSizes m = marker_sizes(s, d);
  switch (shape) {
    case 0: case 1:
      circle(x, y, s, d);
      break;
    case 2: case 3:
      world_rect(x - m.squareHalfX, y + m.squareHalfY, x + m.squareHalfX, y - m.squareHalfY, d);
      break;
    case 4: case 5: case 6: case 7: {
      const float b = m.triangleHalfBase;
      // Apex up: base below the centroid; apex down: mirrored.
      const float base = shape <= 5 ? y - m.triangleBase : y + m.triangleBase;
      const float apex = shape <= 5 ? y + m.triangleApex : y - m.triangleApex;
      const float px[4] = {x - b, x + b, x, x - b};
      const float py[4] = {base, base, apex, base};
      polygon(4, px, py, d);
      break;
    }
    default: {
      const float w = m.diamondHalfWidth, h = m.diamondHalfHeight;
      const float px[5] = {x - w, x, x + w, x, x - w};
      const float py[5] = {y, y + h, y, y - h, y};
      polygon(5, px, py, d);
      break;
    }
  }
}

void draw_series(std::span<const float> xs, std::span<const float> ys, int n,
                 std::string_view style, std::string_view label, int seriesCount,
                 int seriesIndex, PlotDevice& d) {
  if (seriesCount <= 0) {
    draw_series(xs, ys, n, style, nullptr, d);
    return;
  }
  const int index = std::max(seriesIndex, 0);
  LegendPlace place;
  place.row = index / 3;
  place.column = index % 3;
  const std::string_view text = first_line(label);
  if (!text.empty()) place.lines = {std::string(text)};
  draw_series(xs, ys, n, style, &place, d);
}

void draw_series(std::span<const float> xs, std::span<const float> ys, int n,
                 std::string_view style, const LegendPlace* place, PlotDevice& d) {
  const int count = clamp_count(n, std::min(xs.size(), ys.size()));
  const SeriesStyle st = parse_series_style(style);
  const float s = marker_size(d);
  const MarkerSizes ms = marker_sizes(s, d);
  select_raster_op(st.xorMode ? ROP_XOR_PEN : ROP_COPY_PEN, d);
  d.colorFills = 0;

  float px = kNoPoint, py = -1;
  MarkerExtent ext;
  for (int i = 0; i < count; ++i) {
    float x = xs[i], y = ys[i];
    if (!to_world(x, d.xAxisKind) || !to_world(y, d.yAxisKind)) {
      px = kNoPoint;
      continue;
    }
    if (st.lines) {
      select_color(d.lineColor, d);
      if (px > -1.0e30f) draw_connection(px, py, x, y, s, st.shorten, d);
    }
    if (st.markers) {
      select_color(d.markerColor, d);
      set_fill_style(marker_fill(d), d.markerColor, d.hollowMarkers, d);
      draw_marker(x, y, s, marker_shape(d), d);
      ext = marker_extent(marker_shape(d), ms);
    }
    // Error values follow the n values; they are not transformed.
    const std::size_t errorAt = static_cast<std::size_t>(std::max(n, 0)) + i;
    if (st.errorBars && errorAt < ys.size()) draw_error_bar(x, y, ys[errorAt], st, ms, ext, d);
    px = x;
    py = y;
  }

  if (st.histogram) draw_histogram(xs, ys, count, d);
  if (place != nullptr) draw_legend(st, *place, s, ms, d);

  d.colorFills = 1;
  select_raster_op(ROP_COPY_PEN, d);
}

}  // namespace kymo
