// HP-GL text mirrored from a PlotDevice, for pen plotters and HP-GL/2
// printers. The device operations call the hpgl_* writers below while
// device.hpglOn is set and device.hpglStream is attached; callers open and
// close a file with begin_hpgl and end_hpgl (plot_device.h).
//
//   std::ofstream out("trace.plt", std::ios::binary);
//   kymo::HpglOutput hpgl;
//   kymo::begin_hpgl(out, hpgl, dev);   // hpglOn = 1
//   ... setup_axis writes the page set-up, primitives write HP-GL ...
//   kymo::end_hpgl(dev);                // PCL trailer in HP-GL/2 mode, flush
//
// Coordinates are device units; the page set-up's SC command makes device
// units the plotter's user units.
#pragma once

#include <ostream>
#include <string_view>

namespace kymo {

struct PlotDevice;

// One HP-GL output file. Devices that draw into the same file share it, and
// with it the memory of the last pen selected (which spares repeated SP
// commands).
struct HpglOutput {
  std::ostream* stream = nullptr;
  int lastPen = -1;  // palette index of the last SP written; -1 none
  // A picture is one page: its set-up (and, in HP-GL/2 mode, the PCL reset
  // before it) is written once, by the first axis. A second reset would make
  // a PCL printer eject a page in the middle of the picture.
  bool pageBegun = false;
  // A character size chosen before the page began (the desktop sets its font
  // first): written just after the set-up, since nothing may precede the reset.
  float pendingCharSize = 0.0f;
};

// Attaches `out` to the device through `hpgl` (which the caller keeps alive
// while the device draws) and switches the mirror on. Nothing is written: the
// page set-up comes with the first axis.
void begin_hpgl(std::ostream& out, HpglOutput& hpgl, PlotDevice& device);

// The page set-up, written by the first axis set-up of a page while the
// mirror is on (PCL frame in HP-GL/2 mode, IN, scaling to the device's width
// and height, which the caller has set to the surface size). Later calls on
// the same page write nothing.
void hpgl_page_setup(PlotDevice& device);

// Writers used by the device operations. Each writes only when the device's
// mirror is on and a stream is attached.
void hpgl_select_pen(int index, PlotDevice& device);
void hpgl_line_type(int style, PlotDevice& device);
void hpgl_fill_type(int open, int color, int hollow, PlotDevice& device);
void hpgl_char_size(float points, PlotDevice& device);
void hpgl_line(float x0, float y0, float x1, float y1, PlotDevice& device);
void hpgl_move(float x, float y, PlotDevice& device);
void hpgl_draw(float x, float y, PlotDevice& device);
void hpgl_circle(float x, float y, float r, PlotDevice& device);
// Vertices in device coordinates.
void hpgl_polygon(int n, const float* xs, const float* ys, PlotDevice& device);
void hpgl_text(float x, float y, std::string_view text, PlotDevice& device);

}  // namespace kymo
