// Draws a sweep with arbitrary channel lists, display settings, windows and
// sample values, then runs a mouse session of arbitrary steps over the
// picture, an XY plot and the results plot. Nothing may crash, hang, read
// outside the sweep arrays or hit undefined behaviour.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/cursor_modes.h"
#include "display/results_plot.h"
#include "display/trace_display.h"
#include "plot/null_canvas.h"

namespace {

// Reads the input front to back; once it is used up, every number is 0 and every text empty, so a
// short input still runs the whole session.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool done() const { return pos >= size; }
  std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
  int integer() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return static_cast<std::int32_t>(v);
  }
  float real() {
    const std::uint8_t kind = byte();
    // Dividing by 8 is exact in a float: a low half of 0x0320 is 800 and gives 100.0. Kinds from
    // 220 up take the four bytes as raw float bits instead.
    if (kind < 220) return static_cast<float>(static_cast<std::int16_t>(integer() & 0xFFFF)) / 8.0f;
    std::uint32_t bits = static_cast<std::uint32_t>(integer());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string text() {
    std::size_t n = byte() % 24;
    std::string s;
    for (std::size_t i = 0; i < n && !done(); ++i) s += static_cast<char>(byte());
    return s;
  }
};

}  // namespace

// Builds settings, recording and sweep first, draws, then plays the mouse steps and ends with the
// two other plots. Everything is local, so no run depends on an earlier one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  kymo::AnalysisSettings s;
  kymo::RecordingInfo info;
  kymo::SweepData sweep;
  const int channels = in.byte() % 17;
  const int samples = in.byte() % 300;
  info.channelCount = channels;
  info.samplesPerChannel = static_cast<std::uint32_t>(samples);
  for (int p = 0; p < channels; ++p) {
    // Sampling numbers run from 0 to 19, so they can repeat or lie beyond the channel count.
    info.header.adcSamplingSeq[static_cast<std::size_t>(p)] = static_cast<std::int16_t>(in.byte() % 20);
    info.channelLabel[static_cast<std::size_t>(p)] = in.text();
    // Arrays of differing lengths: nothing may read past any of them.
    const int shortBy = in.byte() % 3;
    // The comparison comes before the subtraction because a negative length would turn into a huge
    // size: 1 sample short by 2 gives 0.
    sweep.channel[static_cast<std::size_t>(p)].resize(
        static_cast<std::size_t>(samples > shortBy ? samples - shortBy : 0));
    for (float& v : sweep.channel[static_cast<std::size_t>(p)]) v = in.real();
  }
  sweep.timeBase.resize(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) sweep.timeBase[static_cast<std::size_t>(i)] = float(i) * 0.1f;
  s.displayChannelsText = in.text();
  s.sweepListText = in.text();
  // The remainder picks one of the four letters and never the literal's closing null.
  s.thinPointsMode = "NYDA"[in.byte() % 4];
  s.thinMaxDeltaT = in.real();
  s.thinMaxDeltaY = in.real();
  s.calibrationBar = in.byte() % 30;
  s.offsetTracesMode = "NYRC"[in.byte() % 4];
  s.offsetRowCount = in.integer();
  s.xOffsetMs = in.real();
  s.showZeroLines = (in.byte() & 1) ? 'Y' : 'N';
  s.colorPlots = (in.byte() & 1) ? 'Y' : 'N';
  // All 16 pairs are set whatever the channel count. Nothing orders them, so a lower limit can
  // exceed its upper one or be NaN.
  for (int c = 0; c < 16; ++c) {
    s.yLowerLimit[static_cast<std::size_t>(c)] = in.real();
    s.yUpperLimit[static_cast<std::size_t>(c)] = in.real();
  }
  kymo::DisplayState state;
  // The remainder keeps the sign, so start and count lie between -399 and 399: before, inside or
  // past a sweep of at most 255 samples.
  state.windowStart = in.integer() % 400;
  state.windowCount = in.integer() % 400;
  kymo::NullCanvas canvas(640, 480);
  kymo::PlotDevice dev;
  kymo::bind_canvas(canvas, dev);
  kymo::DrawContext ctx;
  ctx.statusText = in.text();
  ctx.sweepPosition = in.integer();
  std::ostringstream out;
  ctx.diagnostics = &out;
  // The second drawing reuses the same settings, state and context, so it meets whatever the first
  // left in them.
  for (int k = 0; k < 2; ++k) kymo::draw_sweep(s, info, sweep, state, ctx, k + 1, dev);
  kymo::widen_limits(s, info, sweep, state);

  std::vector<kymo::MouseStep> steps;
  const int n = in.byte() % 40;
  for (int i = 0; i < n; ++i) {
    kymo::MouseStep st;
    // Positions go from -699 to 699 and -499 to 499, so many miss the 640 by 480 canvas.
    st.x = in.integer() % 700;
    st.y = in.integer() % 500;
    st.event = static_cast<kymo::MouseEvent>(in.byte() % 5);
    st.shift = in.byte() & 1;
    st.control = in.byte() & 1;
    const int b = in.byte() % 8;
    // Five of the eight values give 0; 5, 6 and 7 give PANEL_BUTTON1_ID and the two numbers after
    // it.
    st.panelButton = b < 5 ? 0 : kymo::PANEL_BUTTON1_ID + b - 5;
    steps.push_back(st);
  }
  kymo::CommandPanel panel;
  kymo::MouseState mouse;
  {
    kymo::ScriptedMouse m(steps, &panel);
    kymo::MeasureModeState mm;
    kymo::measurement_mode(channels, s, state, mm, mouse, m, dev, panel, &out);
  }
  {
    // A new script replays the same steps, while the settings, display state, mouse state and
    // panel carry over from the measurement session.
    kymo::ScriptedMouse m(steps, &panel);
    s.cursorEndMs[0] = in.real();
    s.cursorWidthMs[0] = in.real();
    kymo::set_cursors_mode(s, info, sweep, state, mouse, m, dev, panel, &out);
  }
  s.analysisType = "XYZW"[in.byte() % 4];
  kymo::plot_channel_xy(s, info, sweep, state, "x", 1, dev, &out);
  kymo::ResultTable table;
  for (int r = 0; r < 5; ++r) table.set_sweep(r, in.integer());
  s.xAxisMode = "TNVQA"[in.byte() % 5];
  // A separate device with no canvas bound to it here, so nothing set on the first one reaches the
  // results plot.
  kymo::PlotDevice graphDevice;
  kymo::plot_results(s, info, table, in.integer() % 100, graphDevice, &out);
  return 0;
}
