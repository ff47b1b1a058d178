// HP-GL and HP-GL/2 text for the drawing layer's primitives. The commands and
// their number formats are fixed: plot files made by earlier versions and the
// plotters that read them expect exactly these bytes.
//
//   "SP4;"                          select_color(3)
//   "\nPU10.00,20.00;PD30.00,40.00;PU;"   device_line(10, 20, 30, 40)
#include "plot/hpgl_writer.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "plot/plot_device.h"

namespace kymo {
namespace {

// The gate each writer passes first: null means write nothing. An attached HpglOutput whose own
// stream is null gives null as well, so the callers' one check covers that case too.
std::ostream* hpgl_out(const PlotDevice& d) {
  if (d.hpglOn == 0 || d.hpglStream == nullptr) return nullptr;
  return d.hpglStream->stream;
}

// printf-style output; the buffer is far larger than any command here, and
// snprintf cuts rather than overruns should a value print absurdly long.
__attribute__((format(printf, 2, 3))) void put(std::ostream& out, const char* format, ...) {
  // vsnprintf returns the length the full text would have had, so a cut command reports more than
  // was stored; the write is then limited to the 511 characters before the terminator. Zero or a
  // negative result (a format error) writes nothing.
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n <= 0) return;
  const auto length = static_cast<std::size_t>(n) < sizeof buffer
                          ? static_cast<std::size_t>(n)
                          : sizeof buffer - 1;
  out.write(buffer, static_cast<std::streamsize>(length));
}

// The % operator keeps the sign of a, so -1 % 5 is -1; adding m gives 4. This holds for positive
// m.
int positive_mod(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}

int clamp_align(int a) { return a < 0 ? 0 : (a > 2 ? 2 : a); }

}  // namespace

// Resets the whole per-file state, so one HpglOutput can serve file after file. The device keeps
// only its address.
void begin_hpgl(std::ostream& out, HpglOutput& hpgl, PlotDevice& device) {
  hpgl.stream = &out;
  hpgl.lastPen = -1;  // a new file has no pen selected yet
  hpgl.pageBegun = false;
  hpgl.pendingCharSize = 0.0f;
  device.hpglStream = &hpgl;
  device.hpglOn = 1;
}

void hpgl_page_setup(PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr || device.hpglStream->pageBegun) return;
  // Must be set before the pending size is replayed below: hpgl_char_size would otherwise see no
  // page and store the size again instead of writing it.
  device.hpglStream->pageBegun = true;
  // The literal is split after \x1b because E is a hex digit and would be read as part of the
  // escape.
  if (device.hpgl2Mode != 0) *out << "\x1b" "E\x1b&l1O\x1b%1B\n";
  // SC takes xmin, xmax, ymin, ymax. Giving the height first turns y downward as on the canvas:
  // 800 by 500 unrotated writes SC0,800,500,0. The rotated form runs x backwards as well.
  if (device.hpglRotated != 0)
    put(*out, "IN;RO90;IP8128,0,0,10160;DI1,0;SP1;FT1;PW0.2;\nSC%.0f,%.0f,%.0f,%.0f;",
        static_cast<double>(device.width), 0.0, static_cast<double>(device.height), 0.0);
  else
    put(*out, "IN;DI1,0;SP1;FT1;PW0.2;\nSC%.0f,%.0f,%.0f,%.0f;", 0.0,
        static_cast<double>(device.width), static_cast<double>(device.height), 0.0);
  if (device.hpgl2Mode != 0) *out << "SD1,21,2,1,4,14,5,0,6,0,7,4148;SS;LA2,4;";
  if (device.hpglStream->pendingCharSize > 0.0f) {
    const float points = device.hpglStream->pendingCharSize;
    device.hpglStream->pendingCharSize = 0.0f;
    hpgl_char_size(points, device);
  }
  // The set-up selected pen 1 (palette 0); remembering it keeps the next
  // colour change from being skipped as "already selected".
  device.hpglStream->lastPen = 0;
}

void hpgl_select_pen(int index, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  // Palette indices start at 0 and pens at 1, so index 3 writes SP4. The index is compared with
  // the last one written, across all devices sharing this file.
  if (out == nullptr || index == device.hpglStream->lastPen) return;
  put(*out, "SP%d;", index + 1);
  device.hpglStream->lastPen = index;
}

void hpgl_line_type(int style, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  // Style 0 is LT without a number, a solid line; others are shifted by two, so style 1 writes
  // LT3.
  if (style != 0)
    put(*out, "LT%d;", style + 2);
  else
    *out << "LT;";
}

void hpgl_fill_type(int open, int color, int hollow, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  *out << (hollow != 0 ? "TR1;\n" : "TR0;\n");
  if (open != 0) {
    const int c = device.colorFills != 0 ? color : 0;
    // Shading in percent, in five steps from 100 down to 4: colour 3 gives 28, colour 7 wraps to 2
    // and gives 52. With colorFills off, colour 0 gives 100.
    put(*out, "FT10,%d;\n", 100 - positive_mod(c, 5) * 24);
  } else {
    *out << "FT10,1;\n";
  }
}

void hpgl_char_size(float points, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr || device.hpgl2Mode == 0) return;
  if (!device.hpglStream->pageBegun) {
    // Only the latest size is kept; hpgl_page_setup replays it if it is above zero.
    device.hpglStream->pendingCharSize = points;
    return;
  }
  put(*out, "SD1,21,2,1,4,%f,6,0,7,4148;SS;\n", static_cast<double>(points));
}

void hpgl_line(float x0, float y0, float x1, float y1, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  // Ends with the pen up, so the next command cannot drag a line from here.
  put(*out, "\nPU%.2f,%.2f;PD%.2f,%.2f;PU;", static_cast<double>(x0),
      static_cast<double>(y0), static_cast<double>(x1), static_cast<double>(y1));
}

void hpgl_move(float x, float y, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  // Leaves the pen down at the start point, ready for the hpgl_draw calls that continue the line.
  put(*out, "PU;PA%.2f,%.2f;PD;", static_cast<double>(x), static_cast<double>(y));
}

void hpgl_draw(float x, float y, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  put(*out, "PD%.2f,%.2f;\n", static_cast<double>(x), static_cast<double>(y));
}

void hpgl_circle(float x, float y, float r, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  const double dx = x, dy = y, dr = r;
  if (device.fillHollow != 0 || device.fillOpen != 0)
    put(*out, "PU;PA%.2f,%.2f;WG%.2f,0,360,5;\n", dx, dy, dr);
  // The outline comes after the filled wedge, so the fill does not cover it.
  put(*out, "PU;PA%.2f,%.2f;CI%.2f,5;\n", dx, dy, dr);
}

void hpgl_polygon(int n, const float* xs, const float* ys, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  // The count is checked before xs[0] and ys[0] are read.
  if (out == nullptr || n <= 0) return;
  *out << "PU;";
  // PM0 starts recording the outline in the polygon buffer and PM2 closes it; nothing is drawn
  // until EP (edge) or FP (fill).
  put(*out, "PA%f,%f;PM0;PD;\n", static_cast<double>(xs[0]), static_cast<double>(ys[0]));
  for (int i = 1; i < n; ++i)
    put(*out, "PD%.2f,%.2f;\n", static_cast<double>(xs[i]), static_cast<double>(ys[i]));
  *out << "PM2;PU;";
  if (device.fillHollow != 0 || device.fillOpen == 0) *out << "EP;";
  if (device.fillHollow != 0 || device.fillOpen != 0) *out << "FP;";
  *out << "PU;";
}

void hpgl_text(float x, float y, std::string_view text, PlotDevice& device) {
  std::ostream* out = hpgl_out(device);
  if (out == nullptr) return;
  const float pi = 3.1415927410125732f;
  const float theta = static_cast<float>(device.textOrientation) * 90.0f * pi / 180.0f;
  // DI takes the run and rise of the text direction: one quarter turn gives about 0 and 1, text
  // running upward.
  put(*out, "DI%f,%f;", std::cos(static_cast<double>(theta)),
      std::sin(static_cast<double>(theta)));
  put(*out, "PU%f,%f;", static_cast<double>(x), static_cast<double>(y));
  const int h = clamp_align(device.textHAlign);
  const int v = clamp_align(device.textVAlign);
  if (device.hpgl2Mode != 0) {
    // The clamped alignments keep the label origin within 11 to 19; centred both ways is 11 + 3 +
    // 1 = 15.
    put(*out, "LO%d;", 11 + 3 * h + v);
  } else {
    const double length = static_cast<double>(text.size());
    // CP moves in character cells: a centred four-character label starts two cells back, a
    // right-aligned one four.
    const double along = h == 1 ? -length / 2 : (h == 2 ? -length : 0.0);
    const double across = v == 1 ? -0.25 : (v == 2 ? -0.5 : 0.0);
    put(*out, "CP%f,%f;", along, across);
  }
  // ETX ends a label: one inside the text would turn the rest of it into
  // plotter commands, so it is left out.
  *out << "LB";
  for (const char ch : text)
    if (ch != '\x03') out->put(ch);
  out->put('\x03');
}

}  // namespace kymo
