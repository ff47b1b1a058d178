// Primitives of the drawing layer: lines, polylines, polygons, circles and
// text, drawn on the canvas and mirrored to HP-GL and CGM.
//
//   kymo::move_to(0, 0, dev);        // world coordinates
//   kymo::draw_to(1, 2.5f, dev);
//   kymo::circle(1, 2.5f, 4, dev);   // radius 4 device units
//
// Device points become canvas integers by adding 0.5 and cutting toward zero
// (polygons cut without the 0.5): pictures line up with the ones this layer
// has always made. A point that is NaN or infinite is never drawn.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"
#include "plot/plot_device_coords.h"
#include "plot/sample_scan.h"

namespace kymo {

using detail::coords_finite;
using detail::cut_to_int;
using detail::kCoordLimit;

namespace {

CanvasPoint rounded(float x, float y) {
  return {cut_to_int(x + 0.5f), cut_to_int(y + 0.5f)};
}

bool is_log_kind(char kind) { return kind != 0 && kind != 'N' && kind != 'M'; }

// The brush colour of polygon and circle: the background for an "open" fill,
// else the current colour. The current colour is put back explicitly, or a
// solid fill after an open one would still paint the background.
void prepare_fill_brush(PlotDevice& d) {
  if (d.fillHollow != 0) return;
  const ColorRef wanted =
      color_from_index(d.fillOpen != 0 ? d.backgroundColor : d.colorIndex);
  if (d.brushRgb != wanted) {
    d.brushRgb = wanted;
    d.brushDirty = 1;
  }
}

// Selects the brush for one filled primitive: a hollow brush when the fill is
// hollow (the interior stays untouched), else the device's brush.
void select_fill_brush(PlotDevice& d) {
  if (d.fillHollow == 0) {
    apply_brush(d);
    return;
  }
  const BrushSpec hollow{true, 0};
  if (d.brushCreated == 0 || !(d.currentBrush == hollow)) {
    d.canvas->select_brush(hollow);
    d.currentBrush = hollow;
    d.brushCreated = 1;
  }
  // The next solid fill must select its brush again.
  d.brushDirty = 1;
}

// Vertex buffers for polygons: markers need a handful, which stay on the
// stack; long polygons take the heap once per call.
template <typename T, std::size_t N>
class SmallBuffer {
 public:
  explicit SmallBuffer(std::size_t n) {
    if (n > N) heap_.resize(n);
  }
  T* data() { return heap_.empty() ? local_.data() : heap_.data(); }

 private:
  std::array<T, N> local_{};
  std::vector<T> heap_;
};

// Starts a line at a device point on every output: the move_to of the canvas,
// HP-GL and CGM.
void start_line(float dx, float dy, PlotDevice& d) {
  d.penX = cut_to_int(dx);
  d.penY = cut_to_int(dy);
  apply_pen(d);
  if (d.canvas != nullptr) d.canvas->move_to(rounded(dx, dy));
  hpgl_move(dx, dy, d);
  cgm_polyline_start(cgm_from_device(dx, dy, d), d);
  d.penLifted = false;
}

}  // namespace

void device_line(float x0, float y0, float x1, float y1, PlotDevice& device) {
  if (!coords_finite(x0, y0) || !coords_finite(x1, y1)) return;
  apply_pen(device);
  if (device.canvas != nullptr) {
    device.canvas->move_to(rounded(x0, y0));
    device.canvas->line_to(rounded(x1, y1));
  }
  hpgl_line(x0, y0, x1, y1, device);
  cgm_line(cgm_from_device(x0, y0, device), cgm_from_device(x1, y1, device), device);
  device.penLifted = false;
}

void world_line(float x0, float y0, float x1, float y1, PlotDevice& device) {
  device_line(device_x(x0, device), device_y(y0, device), device_x(x1, device),
              device_y(y1, device), device);
}

void move_to(float x, float y, PlotDevice& device) {
  const float dx = device_x(x, device);
  const float dy = device_y(y, device);
  if (!coords_finite(dx, dy)) {
    device.penLifted = true;
    return;
  }
  start_line(dx, dy, device);
}

void draw_to(float x, float y, PlotDevice& device) {
  const float dx = device_x(x, device);
  const float dy = device_y(y, device);
  if (!coords_finite(dx, dy)) {
    // A gap in the data: the line resumes at the next finite point.
    device.penLifted = true;
    return;
  }
  if (device.penLifted) {
    start_line(dx, dy, device);
    return;
  }
  // No apply_pen here: a line keeps the pen it was started with.
  if (device.canvas != nullptr) device.canvas->line_to(rounded(dx, dy));
  if (device.hpglOn != 0) hpgl_draw(dx, dy, device);
  if (device.cgmOn != 0) cgm_polyline_add(cgm_from_device(dx, dy, device), device);
}

namespace {

// A long polyline may go to the canvas as the first, lowest, highest and last
// point of each pixel column when the canvas would keep no more of it anyway
// and no plot file (with its finer resolution) is being written.
bool may_reduce_columns(const PlotDevice& d) {
  if (d.hpglOn != 0 || d.cgmOn != 0 || d.penStyle != PEN_SOLID) return false;
  return d.canvas == nullptr || d.canvas->reduces_columns();
}

int pixel_column(float x, const PlotDevice& d) { return cut_to_int(device_x(x, d) + 0.5f); }

void polyline_point(const float* xs, const float* ys, int i, PlotDevice& d) {
  if (i == 0) move_to(xs[0], ys[0], d);
  else draw_to(xs[i], ys[i], d);
}

// Points [first, end) share pixel column `column`: passes on the first, the
// first to reach the lowest and the highest pixel row (in the order they
// came) and the last. Anything not finite passes on every point as it is.
// `finiteX`: every time of the trace has a finite device position.
void reduce_column(const float* xs, const float* ys, int first, int end, int column, bool finiteX,
                   PlotDevice& d) {
  finiteX = finiteX ||
            (std::isfinite(device_x(xs[first], d)) && std::isfinite(device_x(xs[end - 1], d)));
  if (end - first <= 4 || !finiteX) {
    for (int k = first; k < end; ++k) polyline_point(xs, ys, k, d);
    return;
  }
  // The extremes of the values give the extremes of their rows: the
  // transform and the rounding to pixels never change the order of two values.
  float lowest = 0.0f, highest = 0.0f;
  bool finite = detail::finite_extremes(ys + first, end - first, lowest, highest);
  const float scale = d.yScale, offset = d.yOffset;
  const float a = lowest * scale + offset, b = highest * scale + offset;
  const float top = std::min(a, b), bottom = std::max(a, b);
  finite = finite && std::isfinite(top) && std::isfinite(bottom);
  if (!finite) {
    for (int k = first; k < end; ++k) polyline_point(xs, ys, k, d);
    return;
  }
  const int topRow = cut_to_int(top + 0.5f), bottomRow = cut_to_int(bottom + 0.5f);
  int atTop = -1, atBottom = -1;
  if (top + 0.5f >= 0.0f && bottom + 0.5f < kCoordLimit) {
    // Rows are whole parts here: a point is on the top row when its position
    // is below topRow + 1, on the bottom row when it is at least bottomRow.
    const detail::FirstHits hits = detail::first_hits(
        ys + first, end - first, scale, offset, float(topRow) + 1.0f, float(bottomRow));
    atTop = first + hits.below;
    atBottom = first + hits.atLeast;
  } else {
    for (int k = first; k < end && (atTop < 0 || atBottom < 0); ++k) {
      const int row = cut_to_int(device_y(ys[k], d) + 0.5f);
      if (atTop < 0 && row == topRow) atTop = k;
      if (atBottom < 0 && row == bottomRow) atBottom = k;
    }
  }
  // Every point here is finite, so once the line is drawn each point is what
  // draw_to makes of it while only the canvas receives lines: its column and
  // its row, which for the two found points are the top and bottom rows.
  if (first == 0 || d.penLifted || d.canvas == nullptr) {
    polyline_point(xs, ys, first, d);
    if (d.canvas == nullptr) return;
  } else {
    d.canvas->line_to({column, cut_to_int(device_y(ys[first], d) + 0.5f)});
  }
  const bool topFirst = atTop <= atBottom;
  const int lo = topFirst ? atTop : atBottom, loRow = topFirst ? topRow : bottomRow;
  const int hi = topFirst ? atBottom : atTop, hiRow = topFirst ? bottomRow : topRow;
  int last = first;
  if (lo > last) {
    d.canvas->line_to({column, loRow});
    last = lo;
  }
  if (hi > last) {
    d.canvas->line_to({column, hiRow});
    last = hi;
  }
  if (end - 1 > last) d.canvas->line_to({column, cut_to_int(device_y(ys[end - 1], d) + 0.5f)});
}

// Where pixel columns end on a time axis of evenly spaced samples, as a first
// guess that column_end checks: the device position where the column after
// `column` begins (column + 0.5 rising, column - 0.5 falling), in samples,
// is a straight line in `column`.
class EvenColumns {
 public:
  EvenColumns(const float* xs, int n, const PlotDevice& d) {
    const double step = (double(xs[n - 1]) - double(xs[0])) / double(n - 1);
    rising_ = d.xScale > 0.0f;
    // sample = ((position - xOffset) / xScale - xs[0]) / step
    slope_ = 1.0 / (double(d.xScale) * step);
    intercept_ = ((rising_ ? 0.5 : -0.5) - double(d.xOffset)) * slope_ - double(xs[0]) / step;
    valid_ = step > 0.0 && std::isfinite(slope_) && std::isfinite(intercept_);
  }
  bool valid() const { return valid_; }
  // The first sample of the column after `column`, which starts at sample i,
  // held to (i, n].
  int next_start(int column, int i, int n) const {
    const double at = double(column) * slope_ + intercept_;
    if (!(at < double(n))) return n;
    if (!(at > double(i))) return i + 1;
    // Rising: the first sample at or after `at`; falling: the first after it.
    const int whole = int(at);
    return rising_ && !(double(whole) < at) ? whole : whole + 1;
  }

 private:
  double slope_ = 0, intercept_ = 0;
  bool rising_ = true, valid_ = false;
};

// The end of the pixel column `column` that starts at xs[i]: the first point
// of the next column, or n, whose column goes to `next` when it is at hand
// (else `next` is left). `e` is a guess that is checked; when `nearGuess`,
// e - 1 and e + 1 are tried next; other ends are searched.
int column_end(const float* xs, int n, int i, int column, int e, bool nearGuess, int& next,
               bool& nextKnown, const PlotDevice& d) {
  // Columns run in one direction, so xs[e - 1] inside and xs[e] outside the
  // column make e its end.
  nextKnown = false;
  if (e < n) {
    const bool lastInside = pixel_column(xs[e - 1], d) == column;
    const int atE = pixel_column(xs[e], d);
    const bool nextOutside = atE != column;
    if (lastInside && nextOutside) {
      next = atE;
      nextKnown = true;
      return e;
    }
    if (nearGuess) {
      if (!nextOutside && (e + 1 == n || pixel_column(xs[e + 1], d) != column)) return e + 1;
      if (!lastInside && e - 1 > i && pixel_column(xs[e - 2], d) == column) return e - 1;
    }
  } else if (nearGuess && pixel_column(xs[n - 1], d) == column) {
    return n;
  }
  int inside = i, step = 1, outside = n;
  while (inside + step < n) {
    if (pixel_column(xs[inside + step], d) != column) {
      outside = inside + step;
      break;
    }
    inside += step;
    step *= 2;
  }
  int lo = inside + 1, hi = outside;  // the first point of the next column is in [lo, hi]
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (pixel_column(xs[mid], d) == column) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// xs never decreasing: the points of one pixel column are consecutive. The
// end of the next column is found before the current one is reduced, so
// that the two overlap in the processor instead of one waiting on the other.
void reduced_polyline(const float* xs, const float* ys, int n, PlotDevice& d) {
  const bool finiteX = std::isfinite(device_x(xs[0], d)) && std::isfinite(device_x(xs[n - 1], d));
  // Only an infinite time on an axis of zero scale (NaN columns, taken as 0)
  // can make the columns go back and forth; their ends are guessed from the
  // column before and searched, as always.
  const bool nearGuess = d.xScale != 0.0f || (std::isfinite(xs[0]) && std::isfinite(xs[n - 1]));
  const EvenColumns even(xs, n, d);
  const bool evenGuess = nearGuess && finiteX && even.valid();
  // The column that starts at `start` after a column of `length` points.
  struct Column {
    int start = 0, end = 0, column = 0, next = 0;
    bool nextKnown = false;
  };
  auto find = [&](int start, int column, int length) {
    Column c;
    c.start = start;
    c.column = column;
    const int guess = evenGuess ? even.next_start(column, start, n) : std::min(start + length, n);
    c.end = column_end(xs, n, start, column, guess, nearGuess, c.next, c.nextKnown, d);
    return c;
  };
  Column current = find(0, pixel_column(xs[0], d), 1);
  while (true) {
    Column following;
    const int e = current.end;
    if (e < n)
      following =
          find(e, current.nextKnown ? current.next : pixel_column(xs[e], d), e - current.start);
    reduce_column(xs, ys, current.start, e, current.column, finiteX, d);
    if (e >= n) break;
    current = following;
  }
}

}  // namespace

void polyline(const float* xs, const float* ys, int n, PlotDevice& device) {
  apply_pen(device);
  // Log axes need log10 of the data, which only the series drawing applies.
  if (is_log_kind(device.xAxisKind) || is_log_kind(device.yAxisKind)) return;
  if (xs == nullptr || ys == nullptr || n <= 0) return;
  constexpr int kReduceFrom = 64;
  if (n >= kReduceFrom && may_reduce_columns(device) && std::isfinite(device.xScale) &&
      std::isfinite(device.xOffset) && detail::never_decreasing(xs, n)) {
    reduced_polyline(xs, ys, n, device);
    return;
  }
  move_to(xs[0], ys[0], device);
  for (int i = 1; i < n; ++i) draw_to(xs[i], ys[i], device);
}

void polygon(int n, const float* xs, const float* ys, PlotDevice& device) {
  if (xs == nullptr || ys == nullptr || n <= 0) return;
  prepare_fill_brush(device);
  apply_pen(device);
  const auto count = static_cast<std::size_t>(n);
  SmallBuffer<CanvasPoint, 16> points(count);
  SmallBuffer<float, 16> dxs(count);
  SmallBuffer<float, 16> dys(count);
  SmallBuffer<CgmPoint, 16> vdc(count);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const float dx = device_x(xs[i], device);
    const float dy = device_y(ys[i], device);
    if (!coords_finite(dx, dy)) continue;  // drop the vertex, keep the shape
    points.data()[kept] = {cut_to_int(dx), cut_to_int(dy)};
    dxs.data()[kept] = dx;
    dys.data()[kept] = dy;
    vdc.data()[kept] = cgm_from_device(dx, dy, device);
    ++kept;
  }
  if (kept < 2) return;
  if (device.canvas != nullptr) {
    select_fill_brush(device);
    device.canvas->polygon({points.data(), static_cast<std::size_t>(kept)});
  }
  hpgl_polygon(kept, dxs.data(), dys.data(), device);
  cgm_polygon(vdc.data(), kept, device);
}

void world_rect(float x0, float y0, float x1, float y1, PlotDevice& device) {
  const float xs[5] = {x0, x0, x1, x1, x0};
  const float ys[5] = {y1, y0, y0, y1, y1};
  polygon(5, xs, ys, device);
}

void circle(float x, float y, float r, PlotDevice& device) {
  const float dx = device_x(x, device);
  const float dy = device_y(y, device);
  if (!coords_finite(dx, dy) || !std::isfinite(r)) return;
  prepare_fill_brush(device);
  apply_pen(device);
  if (device.canvas != nullptr) {
    select_fill_brush(device);
    device.canvas->ellipse({cut_to_int(dx - r + 0.5f), cut_to_int(dy - r + 0.5f),
                            cut_to_int(dx + r + 0.5f), cut_to_int(dy + r + 0.5f)});
  }
  hpgl_circle(dx, dy, r, device);
  cgm_circle(cgm_from_device(dx, dy, device), cgm_length(r, device), device);
}

void device_text(float x, float y, std::string_view text, PlotDevice& device) {
  if (!coords_finite(x, y)) return;
  // Texts end at a NUL, as the C strings they once were.
  text = text.substr(0, text.find('\0'));
  TextAlign align;
  if (device.textHAlign == 1) align.h = TextAlignH::Center;
  if (device.textHAlign == 2) align.h = TextAlignH::Right;
  if (device.textVAlign == 2) align.v = TextAlignV::Top;
  // Centring moves the point: half the height down for horizontal text, but
  // a third of the text's length for upward text. Pictures have always been
  // laid out with that shift, so it stays.
  if (device.textVAlign == 1) {
    const TextExtent e = text_extent(text, device);
    if (device.textOrientation == 0) y += static_cast<float>(e.cy / 2);
    if (device.textOrientation == 1) x += static_cast<float>(e.cx / 3);
  }
  apply_font(device);
  if (device.canvas != nullptr)
    device.canvas->draw_text({cut_to_int(x), cut_to_int(y)}, text, align);
  hpgl_text(x, y, text, device);
  cgm_text_colour(device.textColor, device);
  cgm_text(cgm_from_device(x, y, device), text, device);
}

void world_text(float x, float y, std::string_view text, PlotDevice& device) {
  device_text(device_x(x, device), device_y(y, device), text, device);
}

}  // namespace kymo
