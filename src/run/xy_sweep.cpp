// Per-sweep XY plots and their regression; see xy_sweep.h.
#include "run/xy_sweep.h"

#include <sstream>
#include <string>

#include "analysis/event_measure.h"
#include "display/results_plot.h"
#include "run/run_drawing.h"
#include "run/run_host.h"

namespace kymo {

namespace {

std::string with_unit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

}  // namespace

void xy_sweep(Session& s, int sweepNumber) {
  const bool ascii = s.settings.asciiOutput == 'Y';
  std::ostringstream text;
  // Numbers never depend on the picture: without one the plot goes to a
  // device that draws nothing.
  PlotDevice scratch;
  const bool picture = s.drawing && s.device.canvas;
  PlotDevice& device = picture ? s.device : scratch;
  // The ranges dialog belongs to the picture: a run that draws none asks nothing.
  PlotRangeAsker askRanges;
  if (picture && s.host)
    askRanges = [host = s.host](std::span<PlotRangeRow, 4> rows) { return host->ask_plot_ranges(rows); };
  const XyPlotResult r = plot_channel_xy(s.settings, s.info, s.sweep, s.display, s.run.statusText, sweepNumber,
                                         device, ascii ? &text : nullptr, askRanges);
  for (const std::string& p : r.problems) report_not_done(s, "Sweep " + std::to_string(sweepNumber) + ": " + p);
  if (!r.drawn) return;
  s.display.notFirstSweep = 1;
  if (ascii) emit_text(s, text.str());
  if (!r.fitted) return;

  const char type = s.settings.analysisType;
  const bool stimulus = type == 'Z' || type == 'W';
  std::string xUnit = stimulus ? stimulus_unit(s.info) : label_unit(s.info.channelLabel[1]);
  std::string yUnit = label_unit(s.info.channelLabel[0]);
  if (!stimulus && s.settings.flipXYAxes == 'Y') std::swap(xUnit, yUnit);
  const std::string slopeUnit = xUnit.empty() && yUnit.empty() ? "" : yUnit + "/" + xUnit;
  SweepResultRow& row = s.run.sweepRows.back();
  const bool vertical = r.fit.slope == 1.0e15;  // all x equal: no line to fit
  const auto value = [&](double v) { return vertical ? std::nullopt : std::optional<float>(float(v)); };
  // Table columns only: the results plot's series belong to the measurements.
  row.values.push_back({with_unit("XY slope", slopeUnit), value(r.fit.slope), -1});
  row.values.push_back({with_unit("XY y intercept", yUnit), value(r.fit.intercept), -1});
  row.values.push_back({"XY r2", value(r.fit.r2), -1});
  row.values.push_back({with_unit("XY x intercept", xUnit),
                        vertical || r.fit.slope == 0 ? std::nullopt
                                                     : std::optional<float>(float(-r.fit.intercept / r.fit.slope)),
                        -1});
  const std::string line = "Sweep " + std::to_string(sweepNumber) + fit_text(r.fit);
  emit_text(s, line);
  draw_report_line(s, line);
}

}  // namespace kymo
