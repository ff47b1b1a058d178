// The run-time state of the trace display: what the first sweep of a picture
// set up and later sweeps reuse, and the requests the sweep loop makes.
//
//   kymo::DisplayState state;              // one per run, kept in the session
//   state.traceColor = 1;                  // at the start of each sweep loop
//   state.notFirstSweep = 0;               // next draw_sweep starts a picture
//   state.windowStart = 0;
//   state.windowCount = int(info.samplesPerChannel) - 1;
//   kymo::draw_sweep(settings, info, sweep, state, ctx, 3, device);
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kymo {

// A band's vertical world-to-device transform (PlotDevice::yScale, yOffset).
struct BandTransform {
  float yScale = 0.0f;
  float yOffset = 0.0f;
};

inline constexpr int kMaxBands = 16;
// Places in the column of sweep numbers beside the plot.
inline constexpr int kSweepColumnRows = 20;

// A text of the picture's margins: one place of the column of sweep numbers,
// or the last result line.
struct PictureText {
  std::string text;
  std::int32_t color = 0;  // palette index
  friend bool operator==(const PictureText&, const PictureText&) = default;
};

// A sweep drawn in the picture: its place in the run's list, its number and
// the colour of its trace (palette index).
struct SweepMark {
  int position = 0;
  int number = 0;
  std::int32_t color = 0;
};

// The sweeps a picture shows, by place in the run's list (a sweep drawn at
// the place of one taken off, as a dropped pick, replaces it), and their
// numbers as runs of consecutive numbers, kept up to date sweep by sweep so
// that the thousandth sweep costs no more than the first.
struct PictureSweeps {
  std::vector<SweepMark> marks;    // ascending places
  std::map<int, int> numberCount;  // sweep number -> marks that hold it
  std::map<int, int> runs;         // first -> last number of each run
};

struct DisplayState {
  // Set by the first sweep of a picture, put back by every later sweep.
  std::array<BandTransform, kMaxBands> bandTransform{};
  // The sampling position each band of the current picture shows, bottom
  // band first, and the frame the bands were cut from (fractions of the
  // surface, from its bottom). The measurement mode finds bands with these.
  std::vector<int> bandPosition;
  float pictureFrameTop = 0.98f;
  float pictureFrameBottom = 0.16f;
  // The time axis of the picture (PlotDevice::xScale, xOffset), and its range.
  float xScale = 0.0f;
  float xOffset = 0.0f;
  float xMin = 0.0f;
  float xMax = 0.0f;
  std::int32_t traceColor = 1;    // palette index 1..6 of the next trace
  std::int32_t notFirstSweep = 0; // 0: the next drawing starts a new picture
  std::int32_t eraseRequest = 0;  // 1: the next drawing clears the surface first
  // Sample range of the traces drawn (and of the scaling pass).
  std::int32_t windowStart = 0;
  std::int32_t windowCount = 0;
  std::int32_t limitsValid = 0;   // 0 until the Y limits are known
  // The sweeps of the picture in the order of their places in the list (a
  // sweep drawn at the place of one taken off, as a dropped pick, replaces
  // it), and what
  // the column beside the frame shows of them now on a live canvas (a file
  // gets the column once, from finish_picture). Cleared with the picture.
  PictureSweeps sweeps;
  std::vector<PictureText> sweepColumnShown;
  // The last result line of a picture that is not live, for finish_picture.
  PictureText reportLine;
};

}  // namespace kymo
