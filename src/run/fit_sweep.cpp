// Per-sweep curve fits; see fit_sweep.h.
#include "run/fit_sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "analysis/event_measure.h"
#include "analysis/sweep_views.h"
#include "format/number_format.h"
#include "run/results_table.h"
#include "run/run_drawing.h"
#include "run/sweep_results.h"

namespace kymo {

namespace {

constexpr const char* kLetters = "123RBL";
constexpr FitModel kModels[] = {FitModel::Exp1,      FitModel::Exp2,      FitModel::Exp3,
                                FitModel::RiseDecay, FitModel::Boltzmann, FitModel::Line};

// The unit of parameter `name` of `model` for a trace in `yUnit` against ms.
std::string unit_of(FitModel model, const std::string& name, const std::string& yUnit) {
  if (name.rfind("tau", 0) == 0 || name == "x0" || name == "x_half") return "ms";
  if (model == FitModel::Boltzmann && name == "slope") return "ms";
  if (model == FitModel::Line && name == "slope") return yUnit.empty() ? "1/ms" : yUnit + "/ms";
  return yUnit;
}

std::string in_unit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// Index of the first time >= t.
std::size_t index_at(std::span<const float> times, std::size_t n, float t) {
  return std::size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(n), t) - times.begin());
}

}  // namespace

std::optional<FitModel> fit_model_of_letter(char letter) {
  for (int i = 0; kLetters[i] != '\0'; ++i)
    if (kLetters[i] == letter) return kModels[i];
  return std::nullopt;
}

char fit_letter_of_key(std::string_view key) {
  const std::optional<FitModel> m = parse_fit_model(key);
  if (!m) return 0;
  for (int i = 0; kLetters[i] != '\0'; ++i)
    if (kModels[i] == *m) return kLetters[i];
  return 0;
}

namespace {

// The column names of a model's parameters, the same whether the fit
// succeeded or not.
std::vector<std::string> parameter_names(FitModel model) {
  switch (model) {
    case FitModel::Exp1: return {"A1", "tau1", "C"};
    case FitModel::Exp2: return {"A1", "tau1", "A2", "tau2", "C"};
    case FitModel::Exp3: return {"A1", "tau1", "A2", "tau2", "A3", "tau3", "C"};
    case FitModel::RiseDecay: return {"A", "tau_rise", "tau_decay", "x0", "C"};
    case FitModel::Boltzmann: return {"bottom", "top", "x_half", "slope"};
    case FitModel::Line: return {"intercept", "slope"};
  }
  return {};
}

// Fits `trace` (at sampling position `position`, sampled at `times`) over
// the fit window: the values into `row`, the report line and the fitted
// curve. `who` names the trace in messages: "Sweep 3", "Average".
void fit_trace(Session& s, std::span<const float> times, std::span<const float> trace, int position,
               const std::string& who, SweepResultRow& row) {
  const AnalysisSettings& st = s.settings;
  const std::optional<FitModel> model = fit_model_of_letter(st.fitModel);
  if (!model) return;
  const std::string prefix = who + ": fit " + fit_model_key(*model) + ": ";
  // The reason also stays with the row, for the desktop's Fit table.
  const auto not_done = [&](const std::string& why) {
    row.fitProblem = why;
    report_not_done(s, prefix + why);
  };
  const int set = st.fitWindow - 1;
  if (set < 0 || set >= std::min(st.cursorCount, kMaxCursorSets)) {
    not_done("the fit window names cursor set " + std::to_string(st.fitWindow) + ", but " +
             std::to_string(st.cursorCount) + " are set");
    return;
  }
  const std::size_t n = std::min(times.size(), trace.size());
  const float stopMs = std::fabs(st.cursorEndMs[std::size_t(set)]);
  const float startMs = stopMs - std::fabs(st.cursorWidthMs[std::size_t(set)]);
  const std::string unit = label_unit(s.info.channelLabel[std::size_t(position)]);
  const std::size_t first = index_at(times, n, startMs);
  const std::size_t end = std::max(first, std::min(n, index_at(times, n, std::nextafter(stopMs, 1e30f))));
  FitRequest req;
  req.model = *model;
  std::vector<double> x, y;
  std::string problem;
  if (n == 0 || startMs > times[n - 1] || stopMs < times[0]) {
    problem = "the fit window " + compact_number(startMs, 4) + " to " + compact_number(stopMs, 4) +
              " ms lies outside the sweep (0 to " + compact_number(n ? times[n - 1] : 0.0f, 4) + " ms)";
  } else {
    x.assign(times.begin() + std::ptrdiff_t(first), times.begin() + std::ptrdiff_t(end));
    y.assign(trace.begin() + std::ptrdiff_t(first), trace.begin() + std::ptrdiff_t(end));
  }
  if (problem.empty() && st.fitFixedOffset == 'Y' && (*model == FitModel::Exp1 || *model == FitModel::Exp2 ||
                                                      *model == FitModel::Exp3)) {
    const std::size_t b0 = index_at(times, n, st.offsetStartMs);
    const std::size_t b1 = std::min(n, index_at(times, n, st.offsetStartMs + st.offsetLengthMs));
    if (st.offsetLengthMs <= 0 || b0 >= b1) {
      problem = "the offset is to be fixed to the baseline, but no offset period is set";
    } else {
      double sum = 0.0;
      for (std::size_t i = b0; i < b1; ++i) sum += trace[i];
      req.fixedOffset = true;
      req.offset = sum / double(b1 - b0);
    }
  }
  FitResult fit;
  if (problem.empty()) {
    fit = fit_curve(x, y, req);
    if (!fit.ok()) problem = fit.message;
  }
  // The columns are the same whether the fit succeeded or not; a failed fit
  // leaves them empty.
  const std::vector<std::string> names = parameter_names(*model);
  const auto cell = [&](bool have, double v) { return have ? std::optional<float>(float(v)) : std::nullopt; };
  const bool ok = problem.empty();
  row.values.reserve(row.values.size() + 4 * names.size() + 5);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const FitParameter* p = ok && i < fit.parameters.size() ? &fit.parameters[i] : nullptr;
    const std::string u = unit_of(*model, names[i], unit);
    const std::string base = "fit " + names[i];
    // No results-plot series: those belong to the measurements, whose values
    // a later one of the same series would replace.
    row.values.push_back({in_unit(base, u), cell(p, p ? p->value : 0), -1});
    const bool free = p && !p->fixed;
    row.values.push_back({in_unit(base + " SE", u), cell(free, free ? p->se : 0), -1});
    row.values.push_back({in_unit(base + " 95% low", u), cell(free, free ? p->ciLow : 0), -1});
    row.values.push_back({in_unit(base + " 95% high", u), cell(free, free ? p->ciHigh : 0), -1});
  }
  if (*model == FitModel::Exp2 || *model == FitModel::Exp3)
    row.values.push_back({"fit weighted tau (ms)", cell(ok && fit.weightedTau, ok && fit.weightedTau ? *fit.weightedTau : 0), -1});
  row.values.push_back({in_unit("fit residual SD", unit), cell(ok, fit.residualSd), -1});
  row.values.push_back({"fit R2", cell(ok, fit.r2), -1});
  row.values.push_back({"fit AIC", cell(ok, fit.aic), -1});
  row.values.push_back({"fit BIC", cell(ok, fit.bic), -1});
  if (!ok) {
    not_done(problem);
    return;
  }
  std::string line = who + " fit " + fit_model_key(*model) + ":";
  for (const FitParameter& p : fit.parameters) {
    const std::string u = unit_of(*model, p.name, unit);
    line += " " + p.name + " = " + compact_number(float(p.value), 4) + (u.empty() ? "" : " " + u);
    if (!p.fixed)
      line += " (" + compact_number(float(p.ciLow), 4) + " to " + compact_number(float(p.ciHigh), 4) + ")";
    line += ",";
  }
  if (fit.weightedTau) line += " weighted tau = " + compact_number(float(*fit.weightedTau), 4) + " ms,";
  line += " R2 = " + compact_number(float(fit.r2), 5);
  emit_text(s, line);
  if (!s.drawing || !s.device.canvas) return;
  // The picture's line keeps to what fits above the frame: the time
  // constants (or the curve's position and steepness) and R2.
  std::string brief = who + " " + fit_model_key(*model) + ":";
  for (const FitParameter& p : fit.parameters) {
    const bool key = p.name.rfind("tau", 0) == 0 || p.name == "x_half" || p.name == "slope" || p.name == "x0";
    if (key) brief += " " + p.name + " " + compact_number(float(p.value), 3) + " " + unit_of(*model, p.name, unit) + ",";
  }
  brief += " R2 " + compact_number(float(fit.r2), 4);
  draw_report_line(s, brief);
  std::vector<double> curve(x.size());
  fit_values(fit, x, curve);
  std::vector<float> ft(x.begin(), x.end()), fy(curve.begin(), curve.end());
  draw_fit_curve(s, position, ft, fy);
}

// The channel the event measurements read: the first entry of "Display
// Channels"; none (and the reason reported) when it names no channel.
// The reason also goes to `row` when there is one.
std::optional<int> fitted_position(Session& s, const std::string& who, SweepResultRow* row = nullptr) {
  const MeasuredChannel measured =
      measured_channel_position(s.settings.displayChannelsText, sampling_sequence(s.info), held_channels(s.info));
  if (!measured.position) {
    if (row) row->fitProblem = measured.error;
    report_not_done(s, who + ": fit " + fit_model_key(*fit_model_of_letter(s.settings.fitModel)) + ": " +
                           measured.error);
  }
  return measured.position;
}

}  // namespace

void fit_sweep(Session& s, int sweepNumber) {
  if (!fit_model_of_letter(s.settings.fitModel)) return;
  const std::string who = "Sweep " + std::to_string(sweepNumber);
  const std::optional<int> position = fitted_position(s, who, &s.run.sweepRows.back());
  if (!position) return;
  const std::size_t length = sweep_length(s.sweep);
  const std::vector<float>& trace = s.sweep.channel[std::size_t(*position)];
  fit_trace(s, std::span<const float>(s.sweep.timeBase.data(), std::min(length, s.sweep.timeBase.size())),
            std::span<const float>(trace.data(), std::min(length, trace.size())), *position, who,
            s.run.sweepRows.back());
}

void fit_average(Session& s) {
  if (!fit_model_of_letter(s.settings.fitModel) || !s.run.average) return;
  const std::string who = "Average";
  const std::optional<int> position = fitted_position(s, who);
  if (!position) return;
  // A row of its own, after the sweeps it was made of; it has no start time.
  SweepResultRow row;
  row.sweep = kAverageSweepRow;
  row.startTimeS = std::numeric_limits<float>::quiet_NaN();
  s.run.sweepRows.push_back(std::move(row));
  const Traces& mean = s.run.average->mean;
  const std::span<const float> trace = std::size_t(*position) < mean.size()
                                           ? std::span<const float>(mean[std::size_t(*position)])
                                           : std::span<const float>();
  const std::size_t length = std::min(sweep_length(s.sweep), s.sweep.timeBase.size());
  fit_trace(s, std::span<const float>(s.sweep.timeBase.data(), length), trace.first(std::min(length, trace.size())),
            *position, who, s.run.sweepRows.back());
}

}  // namespace kymo
