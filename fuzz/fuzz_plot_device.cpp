// Drives the drawing layer with arbitrary operations and arguments (NaN,
// infinities, huge values, odd colour and style codes, long texts), drawing
// on the SVG canvas with the HP-GL and CGM mirrors on. Nothing may crash,
// overrun or hit undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"
#include "plot/svg_canvas.h"

namespace {

// Cursor over the fuzzer's bytes, which it does not own. A read past the end gives 0 and leaves
// pos alone, so a step begun on the last bytes still gets defined arguments.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool done() const { return pos >= size; }
  std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
  int integer() {
    std::int32_t v = 0;
    // The first byte ends up highest: 01 02 03 04 gives 0x01020304. The shift is done unsigned
    // because shifting bits through a signed number's top is not portable arithmetic.
    for (int i = 0; i < 4; ++i) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8 | byte());
    return v;
  }
  float real() {
    // Mostly plain coordinates, sometimes any bit pattern.
    const std::uint8_t kind = byte();
    // Takes five bytes in all, the kind and four more, of which the low 16 bits count as a signed
    // number. 00 00 02 BC is 700 and gives 100.0; the range is about -4681 to 4681.
    if (kind < 200) return static_cast<float>(static_cast<std::int16_t>(integer() & 0xFFFF)) / 7.0f;
    std::uint32_t bits = static_cast<std::uint32_t>(integer());
    float f;
    // Copying the bits allows NaN, infinities and denormals without breaking the aliasing rules,
    // as a pointer cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string text() {
    std::size_t n = byte();
    // Lengths 0 to 254 are taken as they are and 255 asks for 5000 characters. The text ends early
    // when the input does, so long texts need a long input.
    if (n == 255) n = 5000;
    std::string s;
    for (std::size_t i = 0; i < n && !done(); ++i) s += static_cast<char>(byte());
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  kymo::SvgCanvas svg(640, 480, kymo::SvgOptions{(in.byte() & 1) != 0});
  kymo::PlotDevice dev;
  kymo::bind_canvas(svg, dev);
  std::ostringstream hpglText, cgmBytes;
  kymo::HpglOutput hpgl;
  kymo::CgmOutput cgm;
  kymo::begin_hpgl(hpglText, hpgl, dev);
  kymo::begin_cgm(cgmBytes, cgm, dev, in.text());
  std::vector<float> xs, ys;
  int steps = 0;
  // Each step uses up at least its operation byte, so the input's end stops the loop; the cap
  // allows at most 1999 steps for long inputs.
  while (!in.done() && ++steps < 2000) {
    switch (in.byte() % 26) {
      case 0: kymo::select_color(in.integer(), dev); break;
      case 1: kymo::set_line_style(in.integer(), in.integer(), dev); break;
      case 2: kymo::set_fill_style(in.integer(), in.integer(), in.integer(), dev); break;
      case 3: kymo::set_text_size(in.real(), dev); break;
      case 4: kymo::set_text_style(in.integer(), in.real(), dev); break;
      case 5: kymo::set_text_align(in.integer(), in.integer(), dev); break;
      case 6: kymo::device_line(in.real(), in.real(), in.real(), in.real(), dev); break;
      case 7: kymo::world_line(in.real(), in.real(), in.real(), in.real(), dev); break;
      case 8: kymo::move_to(in.real(), in.real(), dev); break;
      case 9: kymo::draw_to(in.real(), in.real(), dev); break;
      case 10:
      case 11: {
        // From 0 to 1020 points: a count of 200 with a multiplier byte of 3 gives 200 * 4 = 800.
        // Zero is kept, so empty shapes are drawn too.
        const std::size_t n = in.byte() * (in.byte() % 4 + 1u);
        xs.resize(n);
        ys.resize(n);
        // Fills every element, as the vectors still hold points of earlier steps. Once the input
        // is used up, the remaining points are (0, 0).
        for (std::size_t i = 0; i < n; ++i) {
          xs[i] = in.real();
          ys[i] = in.real();
        }
        if (in.byte() & 1)
          kymo::polyline(xs.data(), ys.data(), static_cast<int>(n), dev);
        else
          kymo::polygon(static_cast<int>(n), xs.data(), ys.data(), dev);
        break;
      }
      case 12: kymo::world_rect(in.real(), in.real(), in.real(), in.real(), dev); break;
      case 13: kymo::circle(in.real(), in.real(), in.real(), dev); break;
      case 14: kymo::device_text(in.real(), in.real(), in.text(), dev); break;
      case 15: kymo::world_text(in.real(), in.real(), in.text(), dev); break;
      case 16: kymo::erase_device(dev); break;
      case 17: kymo::zero_lines(in.real(), in.real(), in.real(), in.real(), in.integer(), dev); break;
      case 18: kymo::layout_grid(in.integer(), in.integer(), in.integer(), dev); break;
      case 19: kymo::set_frame_cell(in.integer(), in.integer(), in.integer(), in.integer(), dev); break;
      case 20:
        dev.rasterOp = in.integer();
        kymo::apply_raster_op(dev);
        break;
      case 21: (void)kymo::text_extent(in.text(), dev); break;
      case 22:
        // Written straight into the device, so scales can be zero, negative or NaN and the axis
        // kinds any character. They stay in force for the later steps of this input.
        dev.xScale = in.real();
        dev.xOffset = in.real();
        dev.yScale = in.real();
        dev.yOffset = in.real();
        dev.xAxisKind = static_cast<char>(in.byte());
        dev.yAxisKind = static_cast<char>(in.byte());
        break;
      case 23:
        dev.width = in.real();
        dev.height = in.real();
        dev.fontScale = in.real();
        // The colour codes cover the whole signed byte: 200 becomes -56.
        dev.backgroundColor = static_cast<std::int8_t>(in.byte());
        dev.textColor = static_cast<std::int8_t>(in.byte());
        dev.hpgl2Mode = in.byte() & 1;
        dev.hpglRotated = in.byte() & 1;
        break;
      case 24:
        svg.set_clip({in.integer(), in.integer(), in.integer(), in.integer()});
        break;
      case 25:
        kymo::hpgl_page_setup(dev);
        kymo::cgm_text_font_index(in.integer(), dev);
        break;
    }
  }
  // Both mirrors are ended however the loop stopped, while their outputs and streams are still
  // alive.
  kymo::end_hpgl(dev);
  kymo::end_cgm(dev);
  const std::string doc = svg.document();
  // Both arms give 0, which libFuzzer takes as a normal run; what counts is that the document was
  // built.
  return doc.empty() ? 0 : 0;
}
