// Binary Computer Graphics Metafile (ISO/IEC 8632-3) mirrored from a
// PlotDevice. The device operations call the cgm_* writers below while
// device.cgmOn is set and device.cgmStream is attached; callers open and close
// a metafile with begin_cgm and end_cgm.
//
//   std::ofstream out("trace.cgm", std::ios::binary);
//   kymo::CgmOutput cgm;
//   kymo::begin_cgm(out, cgm, dev, "Kymotrac picture");   // cgmOn = 1
//   ... drawing ...
//   kymo::end_cgm(dev);   // END PICTURE, END METAFILE; cgmOn = 0
//
// Every coordinate goes to a fixed virtual device space of 10200 x 7600
// units with a margin of 100 (VDC x 100..10300, y 100 at the bottom to 7700
// at the top), whatever the size of the surface.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace kymo {

struct PlotDevice;

inline constexpr int kCgmVdcWidth = 10200;
inline constexpr int kCgmVdcHeight = 7600;
inline constexpr int kCgmVdcMargin = 100;

// One metafile. Devices that draw into the same file share it.
struct CgmOutput {
  std::ostream* stream = nullptr;
  // The open polyline of move_to/draw_to: its points wait here (VDC x, y
  // pairs) until another element or the end of the file closes it.
  bool pending = false;
  std::vector<std::int16_t> pendingPoints;
  // Off: every colour but white is written as black (pictures for
  // monochrome output). Nothing switches it on yet.
  bool directColours = false;
};

struct CgmPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// VDC of a device point and a device length. Values outside 16 bits are held
// at the nearest 16-bit value.
CgmPoint cgm_from_device(float x, float y, const PlotDevice& device);
std::int16_t cgm_length(float r, const PlotDevice& device);

// Writes the opening elements (BEGIN METAFILE with `name`, METAFILE VERSION,
// the metafile descriptor, BEGIN PICTURE, the picture descriptor with the VDC
// extent, BEGIN PICTURE BODY, then EDGE VISIBILITY on so that outlines show),
// attaches the file and switches the mirror on.
void begin_cgm(std::ostream& out, CgmOutput& cgm, PlotDevice& device,
               std::string_view name);
// Closes an open polyline, writes END PICTURE and END METAFILE, flushes,
// detaches the file and switches the mirror off. Nothing happens when no
// metafile is attached.
void end_cgm(PlotDevice& device);

// Elements for callers outside the device: the axes set the text colour
// before their texts, the trace display picks font 3 for its status text.
void cgm_text_colour(int index, PlotDevice& device);
void cgm_text_font_index(int index, PlotDevice& device);

// Writers used by the device operations; each writes only when the device's
// mirror is on and a file is attached.
void cgm_line_colour(int index, PlotDevice& device);
void cgm_line_type(int style, PlotDevice& device);
void cgm_fill_style(int open, int color, int hollow, PlotDevice& device);
void cgm_char_height(float points, PlotDevice& device);
void cgm_char_orientation(int orientation, PlotDevice& device);
void cgm_text_alignment(int h, int v, PlotDevice& device);
void cgm_line(CgmPoint a, CgmPoint b, PlotDevice& device);
void cgm_polyline_start(CgmPoint p, PlotDevice& device);
void cgm_polyline_add(CgmPoint p, PlotDevice& device);
void cgm_polygon(const CgmPoint* points, int n, PlotDevice& device);
void cgm_circle(CgmPoint centre, std::int16_t radius, PlotDevice& device);
void cgm_text(CgmPoint at, std::string_view text, PlotDevice& device);

}  // namespace kymo
