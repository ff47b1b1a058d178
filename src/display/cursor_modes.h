// The two mouse modes on a finished picture. The measurement mode shows time
// and value under a crosshair (absolute, or relative to a point set with the
// right button) and turns a dragged box into the window and Y limits of the
// next run. The set-cursors mode places up to ten measurement cursor windows
// and the baseline (offset period) with the mouse.
//
//   kymo::MeasureModeState mm;               // kept between calls
//   kymo::MeasureOutcome z = kymo::measurement_mode(info.channelCount, settings, state,
//                                                  mm, mouse, source, dev, panel);
//   if (z.zoomed) rerun();                   // analysis type D, limits of the box
//
//   kymo::set_cursors_mode(settings, info, sweep, state, mouse, source, dev, panel);
//
// Both draw their marks (crosshair, zoom box, window edges) in XOR, so that
// drawing a mark twice removes it, and poll the mouse and the panel every
// 20 ms through the source. A window shows XOR marks on a layer above the
// picture; files and images combine them with the pixels.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "display/command_panel.h"
#include "display/display_state.h"
#include "display/mouse_source.h"
#include "display/zoom_history.h"
#include "params/analysis_settings.h"
#include "plot/plot_device.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

inline constexpr const char* kMeasureTitle =
    "Measurements: Right-click to set relative pt, Click-drag to zoom";
inline constexpr const char* kSetCursorsTitle =
    "Set curs - left-click:set, right mouse:stretch, shift-click:baseln";
inline constexpr const char* kChannelSpecError = "error in channel number specified";

// Rubber band of the measurement mode: the box drawn last, so the next call
// can remove it.
struct ZoomBoxMemory {
  bool shown = false;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Device pixels of a rectangle, top < bottom.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The crosshair at (x, y): a thin vertical line over the whole height of
// `frame` (every band, so that one time is read against each channel) and a
// horizontal one across its width.
void draw_crosshair(int x, int y, const PixelBox& frame, PlotDevice& device);
// x1 < 0 forgets the last box without drawing. The box is dashed.
void draw_zoom_box(int x1, int y1, int x2, int y2, ZoomBoxMemory& memory, PlotDevice& device);
// Both edges of a window, x1 and x2, from y1 to y2, in the current pen.
void draw_cursor_lines(int x1, int y1, int x2, int y2, PlotDevice& device);
// The marks drawn since the last call are shown now: a window keeps a mark
// until its stroke is known to be complete, so a mode calls this before it
// waits for the mouse again.
void show_marks(PlotDevice& device);

// What the measurement mode keeps between calls.
struct MeasureModeState {
  bool crosshairSet = false;
  int x = 0, y = 0;
  bool relative = false;
  float refTime = 0.0f, refValue = 0.0f;
  ZoomBoxMemory box;
};

// The band of the current picture under device row y (pixels from the top):
// its index (0 = bottom band) or none when the picture has no bands.
std::optional<int> band_at(float y, const DisplayState& state, const PlotDevice& device);

struct PointReading {
  float timeMs = 0.0f;
  float value = 0.0f;
  int band = -1;
};
// Time and value at device pixel (x, y), in the band under y.
PointReading reading_at(float x, float y, const DisplayState& state, const PlotDevice& device);

struct MeasureOutcome {
  bool zoomed = false;        // a completed box was applied to the settings
  ZoomView before;            // the view the box replaced (for "Zoom out")
  bool zoomOut = false;       // "&Zoom out" ended the mode; nothing was changed
  int position = -1;          // sampling position whose limits it set
  std::string lastStatus;     // the panel's last read-out
};

// The measurement mode's third button: ends the mode asking to go back to
// the view before the last zoom box.
inline constexpr const char* kZoomOutLabel = "&Zoom out";

MeasureOutcome measurement_mode(int channelCount, AnalysisSettings& settings,
                                const DisplayState& state, MeasureModeState& mode,
                                MouseState& mouse, MouseSource& source, PlotDevice& device,
                                CommandPanel& panel, std::ostream* out = nullptr);

// The clamps of a cursor set: width first, then the end point, within the
// visible range xL..xR and the last sample time.
struct CursorClamp {
  float lastTime = 0.0f;  // time of the last sample
  float xLeft = 0.0f, xRight = 0.0f;
  float span = 0.0f;      // L: the last sample time, or the visible range when shorter
};
CursorClamp cursor_clamp(float lastSampleTime, const DisplayState& state, const PlotDevice& device);
void clamp_cursor(float& end, float& width, const CursorClamp& c);

// One window placed with the mouse, drawn from edge - width to edge, where
// `end` is the edge it starts at. Returns the window's right edge (negative
// for a minimum) and writes the width back (negative for a maximum); both
// negative mark a baseline; 0 when the user ended the mode. The read-out
// names the set the window is stored as for settings.analysisType
// (set_for_window: its centre in H and I).
float set_cursor(float end, float& width, AnalysisSettings& settings,
                 const RecordingInfo& info, const SweepData& sweep, const DisplayState& state,
                 MouseState& mouse, MouseSource& source, PlotDevice& device, CommandPanel& panel,
                 std::ostream* out = nullptr);

// Stores one value of the set-cursors mode: an end point (with its width)
// becomes the next cursor set, unless both are negative, which marks the
// baseline: the offset period becomes -width ms long and starts at
// -end - length. False when ten sets already exist (nothing stored). The
// set-cursors mode and `kymo run --cursors` store through it.
bool store_cursor_pick(AnalysisSettings& settings, float end, float width);

// Stores the window that set_cursor returned (right edge and width, signs as
// it gives them) as the next cursor set of analysis `analysisType`, so that
// the analysis measures edge - width .. edge: in H and I the set's end is the
// window's centre. A baseline (both negative) becomes the offset period as
// store_cursor_pick makes it. False when ten sets already exist.
bool store_dragged_window(AnalysisSettings& settings, char analysisType, float edge, float width);

// The whole set-cursors mode: cursorCount from 0, one set_cursor call per
// set until the user ends or ten sets exist; a baseline set becomes the
// offset period. Each window is placed and drawn as the analysis on entry
// measures it (measured_window). The analysis type becomes the one on entry
// (N becomes M).
void set_cursors_mode(AnalysisSettings& settings, const RecordingInfo& info,
                      const SweepData& sweep, const DisplayState& state, MouseState& mouse,
                      MouseSource& source, PlotDevice& device, CommandPanel& panel,
                      std::ostream* out = nullptr);

}  // namespace kymo
