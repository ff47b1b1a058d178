// Binary CGM elements for the drawing layer's primitives, and the opening and
// closing elements of a metafile.
//
// Every value is a 16-bit word, most significant byte first. An element
// starts with a header word: class << 12 | id << 5 | parameter length, where
// a length of 31 or more is written as 31 followed by a word with the length.
//
//   LINE COLOUR of palette 15:  0x5086  0x00FF 0x00FF 0x00FF
#include "plot/cgm_writer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/plot_device.h"
#include "plot/plot_device_coords.h"

namespace kymo {
namespace {

// Element classes.
constexpr int kDelimiter = 0;
constexpr int kDescriptor = 1;
constexpr int kPictureDescriptor = 2;
constexpr int kPrimitive = 4;
constexpr int kAttribute = 5;

// A long-form length word holds 15 bits; bit 15 would mark a partition.
constexpr std::size_t kMaxLongLength = 32767;
// Points per incremental polyline element: 4 bytes each within kMaxLongLength.
constexpr std::size_t kMaxPolylinePoints = 8191;
// A string's count byte; 255 would announce the long string form.
constexpr std::size_t kMaxStringLength = 254;

constexpr float kPi = 3.1415927410125732f;

CgmOutput* cgm_of(const PlotDevice& d) {
  if (d.cgmOn == 0 || d.cgmStream == nullptr || d.cgmStream->stream == nullptr)
    return nullptr;
  return d.cgmStream;
}

void word(std::ostream& out, int value) {
  const auto w = static_cast<std::uint16_t>(value);
  const char bytes[2] = {static_cast<char>(w >> 8), static_cast<char>(w & 0xFF)};
  out.write(bytes, 2);
}

std::int16_t hold16(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(v);  // cut toward zero
}

// Writes an element header for `length` (at most kMaxLongLength) parameter
// bytes.
void header(std::ostream& out, int cls, int id, std::size_t length) {
  if (length < 31) {
    word(out, cls << 12 | id << 5 | static_cast<int>(length));
    return;
  }
  word(out, cls << 12 | id << 5 | 31);
  word(out, static_cast<int>(length));
}

// A whole element whose parameters are `words` 16-bit values.
void element(std::ostream& out, int cls, int id, std::initializer_list<int> words) {
  header(out, cls, id, words.size() * 2);
  for (const int w : words) word(out, w);
}

// Closes the open polyline of move_to/draw_to: header 16447 (class 4, id 1,
// long form), its byte count, then the points. A single point draws
// nothing, and a polyline of one point is not valid CGM, so it is dropped.
void finish_polyline(CgmOutput& cgm) {
  if (!cgm.pending) return;
  cgm.pending = false;
  const std::size_t points = cgm.pendingPoints.size() / 2;
  if (points < 2) return;
  std::ostream& out = *cgm.stream;
  word(out, 16447);
  word(out, static_cast<int>(points * 4));
  for (const std::int16_t v : cgm.pendingPoints) word(out, v);
}

// Every element but a polyline's own points ends the open polyline first.
std::ostream& begin_element(CgmOutput& cgm) {
  finish_polyline(cgm);
  return *cgm.stream;
}

void colour_words(std::ostream& out, int index, const CgmOutput& cgm) {
  ColorRef c = color_from_index(index);
  if (!cgm.directColours && c != rgb(255, 255, 255)) c = rgb(0, 0, 0);
  word(out, red_of(c));
  word(out, green_of(c));
  word(out, blue_of(c));
}

void colour_element(CgmOutput& cgm, int id, int index) {
  std::ostream& out = begin_element(cgm);
  header(out, kAttribute, id, 6);
  colour_words(out, index, cgm);
}

// A string parameter as the standard writes it: count byte, characters, and
// a pad byte that is not counted when the element ends on an odd byte.
void string_element(std::ostream& out, int cls, int id, std::string_view text) {
  text = text.substr(0, kMaxStringLength);
  const std::size_t length = 1 + text.size();
  header(out, cls, id, length);
  out.put(static_cast<char>(text.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (length % 2 != 0) out.put('\0');
}

// Point lists of polygons (and two-point lines): more than kMaxLongLength
// bytes go out as partitions, each length word marking whether more follow.
void point_list(CgmOutput& cgm, int id, const CgmPoint* points, std::size_t n) {
  std::ostream& out = begin_element(cgm);
  const std::size_t bytes = n * 4;
  if (bytes <= kMaxLongLength) {
    header(out, kPrimitive, id, bytes);
    for (std::size_t i = 0; i < n; ++i) {
      word(out, points[i].x);
      word(out, points[i].y);
    }
    return;
  }
  word(out, kPrimitive << 12 | id << 5 | 31);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t chunk = std::min(n - i, kMaxPolylinePoints);
    const bool more = i + chunk < n;
    word(out, static_cast<int>(chunk * 4) | (more ? 0x8000 : 0));
    for (std::size_t k = i; k < i + chunk; ++k) {
      word(out, points[k].x);
      word(out, points[k].y);
    }
    i += chunk;
  }
}

}  // namespace

CgmPoint cgm_from_device(float x, float y, const PlotDevice& device) {
  float w = detail::surface_width(device);
  float h = detail::surface_height(device);
  // A device with no size yet would divide by zero.
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  return {hold16(x * kCgmVdcWidth / w + kCgmVdcMargin),
          hold16((h - y) * kCgmVdcHeight / h + kCgmVdcMargin)};
}

std::int16_t cgm_length(float r, const PlotDevice& device) {
  float h = detail::surface_height(device);
  if (h == 0) h = 1;
  return hold16(r * kCgmVdcHeight / h);
}

void begin_cgm(std::ostream& out, CgmOutput& cgm, PlotDevice& device,
               std::string_view name) {
  cgm.stream = &out;
  cgm.pending = false;
  cgm.pendingPoints.clear();
  string_element(out, kDelimiter, 1, name);          // BEGIN METAFILE
  element(out, kDescriptor, 1, {1});                 // METAFILE VERSION
  string_element(out, kDescriptor, 2, "Kymotrac");   // METAFILE DESCRIPTION
  element(out, kDescriptor, 3, {0});                 // VDC TYPE: integer
  element(out, kDescriptor, 4, {16});                // INTEGER PRECISION
  element(out, kDescriptor, 7, {16});                // COLOUR PRECISION: words
  element(out, kDescriptor, 10, {0, 0, 0, 255, 255, 255});  // COLOUR VALUE EXTENT
  element(out, kDescriptor, 11, {1, -1, 1});         // ELEMENT LIST: drawing set
  {
    // FONT LIST: index 1 for labels, 3 for the status text of the traces.
    const std::string_view fonts[] = {"Helvetica", "Times-Roman", "Courier"};
    std::size_t length = 0;
    for (const auto f : fonts) length += 1 + f.size();
    header(out, kDescriptor, 13, length);
    for (const auto f : fonts) {
      out.put(static_cast<char>(f.size()));
      out.write(f.data(), static_cast<std::streamsize>(f.size()));
    }
    if (length % 2 != 0) out.put('\0');
  }
  string_element(out, kDelimiter, 3, "Picture 1");   // BEGIN PICTURE
  element(out, kPictureDescriptor, 2, {1});          // COLOUR SELECTION: direct
  element(out, kPictureDescriptor, 6,                // VDC EXTENT
          {0, 0, kCgmVdcWidth + 2 * kCgmVdcMargin, kCgmVdcHeight + 2 * kCgmVdcMargin});
  element(out, kPictureDescriptor, 7, {255, 255, 255});  // BACKGROUND COLOUR
  element(out, kDelimiter, 4, {});                   // BEGIN PICTURE BODY
  // Polygons and circles have outlines on screen; the fill style sets their
  // edge colour, and edges must be switched on to be drawn at all.
  element(out, kAttribute, 30, {1});                 // EDGE VISIBILITY: on
  device.cgmStream = &cgm;
  device.cgmOn = 1;
}

void end_cgm(PlotDevice& device) {
  CgmOutput* cgm = device.cgmStream;
  device.cgmOn = 0;
  if (cgm == nullptr || cgm->stream == nullptr) return;
  std::ostream& out = begin_element(*cgm);
  element(out, kDelimiter, 5, {});  // END PICTURE
  element(out, kDelimiter, 2, {});  // END METAFILE
  out.flush();
  cgm->stream = nullptr;
  device.cgmStream = nullptr;
}

void cgm_text_colour(int index, PlotDevice& device) {
  if (CgmOutput* cgm = cgm_of(device)) colour_element(*cgm, 14, index);
}

void cgm_text_font_index(int index, PlotDevice& device) {
  if (CgmOutput* cgm = cgm_of(device)) element(begin_element(*cgm), kAttribute, 10, {index});
}

void cgm_line_colour(int index, PlotDevice& device) {
  if (CgmOutput* cgm = cgm_of(device)) colour_element(*cgm, 4, index);
}

void cgm_line_type(int style, PlotDevice& device) {
  if (CgmOutput* cgm = cgm_of(device))
    element(begin_element(*cgm), kAttribute, 2, {style + 1});
}

void cgm_fill_style(int open, int color, int hollow, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  std::ostream& out = begin_element(*cgm);
  const int interior = hollow != 0 ? open : 1;
  const int fill = hollow != 0 || open != 0 ? color : device.backgroundColor;
  element(out, kAttribute, 22, {interior});  // INTERIOR STYLE
  header(out, kAttribute, 23, 6);            // FILL COLOUR
  colour_words(out, fill, *cgm);
  header(out, kAttribute, 29, 6);            // EDGE COLOUR
  colour_words(out, color, *cgm);
}

void cgm_char_height(float points, PlotDevice& device) {
  if (CgmOutput* cgm = cgm_of(device))
    element(begin_element(*cgm), kAttribute, 15, {hold16(points * 1000.0f / 72.0f)});
}

void cgm_char_orientation(int orientation, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  const float theta = static_cast<float>(orientation) * 90.0f * kPi / 180.0f;
  const float up = theta + 90.0f * kPi / 180.0f;
  const auto scaled = [](double v) { return static_cast<int>(hold16(static_cast<float>(v * 1024))); };
  element(begin_element(*cgm), kAttribute, 16,
          {scaled(std::cos(up)), scaled(std::sin(up)), scaled(std::cos(theta)),
           scaled(std::sin(theta))});
}

void cgm_text_alignment(int h, int v, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  const int horizontal = h == 0 ? 1 : (h == 1 ? 2 : (h == 2 ? 3 : 0));
  const int vertical = v == 0 ? 4 : (v == 1 ? 3 : (v == 2 ? 1 : 0));
  element(begin_element(*cgm), kAttribute, 18, {horizontal, vertical, 0, 0, 0, 0});
}

void cgm_line(CgmPoint a, CgmPoint b, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  const CgmPoint points[2] = {a, b};
  point_list(*cgm, 1, points, 2);
  cgm->pendingPoints.clear();
  cgm->pendingPoints.push_back(b.x);  // where a following draw_to starts
  cgm->pendingPoints.push_back(b.y);
}

void cgm_polyline_start(CgmPoint p, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  finish_polyline(*cgm);
  cgm->pendingPoints.clear();
  cgm->pendingPoints.push_back(p.x);
  cgm->pendingPoints.push_back(p.y);
  cgm->pending = true;
}

void cgm_polyline_add(CgmPoint p, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  if (!cgm->pending || cgm->pendingPoints.size() / 2 >= kMaxPolylinePoints) {
    // The line goes on from the last point written (the end of the previous
    // line or polyline element), as on the canvas; long lines continue in a
    // new element that repeats the joining point.
    const bool known = cgm->pendingPoints.size() >= 2;
    const CgmPoint from = known ? CgmPoint{cgm->pendingPoints[cgm->pendingPoints.size() - 2],
                                           cgm->pendingPoints.back()}
                                : p;
    cgm_polyline_start(from, device);
    if (!known) return;
  }
  cgm->pendingPoints.push_back(p.x);
  cgm->pendingPoints.push_back(p.y);
}

void cgm_polygon(const CgmPoint* points, int n, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr || n <= 0) return;
  point_list(*cgm, 7, points, static_cast<std::size_t>(n));
}

void cgm_circle(CgmPoint centre, std::int16_t radius, PlotDevice& device) {
  if (CgmOutput* cgm = cgm_of(device))
    element(begin_element(*cgm), kPrimitive, 12, {centre.x, centre.y, radius});
}

void cgm_text(CgmPoint at, std::string_view text, PlotDevice& device) {
  CgmOutput* cgm = cgm_of(device);
  if (cgm == nullptr) return;
  std::ostream& out = begin_element(*cgm);
  text = text.substr(0, kMaxStringLength);
  // The count includes the pad byte of an even-length text, so that every
  // TEXT element ends on a word boundary; readers take the characters from
  // the count byte and skip the rest.
  const std::size_t length = 6 + 1 + text.size() + (text.size() % 2 == 0 ? 1 : 0);
  header(out, kPrimitive, 4, length);
  word(out, at.x);
  word(out, at.y);
  word(out, 1);  // final text
  out.put(static_cast<char>(text.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (text.size() % 2 == 0) out.put('\0');
}

}  // namespace kymo
