// Per-sweep curve fits; see fit_sweep.h.
#include "run/fit_sweep.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/event_measure.h"
#include "analysis/sweep_views.h"
#include "format/number_format.h"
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
std::size_t index_at(const std::vector<float>& times, std::size_t n, float t) {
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

void fit_sweep(Session& s, int sweepNumber) {
  const AnalysisSettings& st = s.settings;
  const std::optional<FitModel> model = fit_model_of_letter(st.fitModel);
  if (!model) return;
  const std::string prefix = "Sweep " + std::to_string(sweepNumber) + ": fit " + fit_model_key(*model) + ": ";
  // The reason also stays with the sweep's row, for the desktop's Fit table.
  const auto not_done = [&](const std::string& why) {
    s.run.sweepRows.back().fitProblem = why;
    report_not_done(s, prefix + why);
  };
  const int set = st.fitWindow - 1;
  if (set < 0 || set >= std::min(st.cursorCount, kMaxCursorSets)) {
    not_done("the fit window names cursor set " + std::to_string(st.fitWindow) + ", but " +
             std::to_string(st.cursorCount) + " are set");
    return;
  }
  // The channel the event measurements read: the first entry of "Display Channels".
  const int channels = held_channels(s.info);
  const MeasuredChannel measured =
      measured_channel_position(st.displayChannelsText, sampling_sequence(s.info), channels);
  if (!measured.position) {
    not_done(measured.error);
    return;
  }
  const int position = *measured.position;
  const std::vector<float>& times = s.sweep.timeBase;
  const std::vector<float>& trace = s.sweep.channel[std::size_t(position)];
  const std::size_t n = std::min(times.size(), trace.size());
  const float stopMs = std::fabs(st.cursorEndMs[std::size_t(set)]);
  const float startMs = stopMs - std::fabs(st.cursorWidthMs[std::size_t(set)]);
  const std::string unit = label_unit(s.info.channelLabel[std::size_t(position)]);
  SweepResultRow& row = s.run.sweepRows.back();
  const std::size_t first = index_at(times, n, startMs);
  const std::size_t end = std::min(n, index_at(times, n, std::nextafter(stopMs, 1e30f)));
  FitRequest req;
  req.model = *model;
  std::vector<double> x, y;
  std::string problem;
  if (n == 0 || startMs > times[n - 1] || stopMs < times[0]) {
    problem = "the fit window " + compact_number(startMs, 4) + " to " + compact_number(stopMs, 4) +
              " ms lies outside the sweep (0 to " + compact_number(n ? times[n - 1] : 0.0f, 4) + " ms)";
  } else {
    for (std::size_t i = first; i < end; ++i) {
      x.push_back(times[i]);
      y.push_back(trace[i]);
    }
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
  std::vector<std::string> names;
  {
    const char* exps[] = {"A1", "tau1", "A2", "tau2", "A3", "tau3"};
    const int count = fit_model_parameters(*model);
    if (*model == FitModel::Exp1 || *model == FitModel::Exp2 || *model == FitModel::Exp3) {
      for (int i = 0; i < count - 1; ++i) names.push_back(exps[i]);
      names.push_back("C");
    } else if (*model == FitModel::RiseDecay) {
      names = {"A", "tau_rise", "tau_decay", "x0", "C"};
    } else if (*model == FitModel::Boltzmann) {
      names = {"bottom", "top", "x_half", "slope"};
    } else {
      names = {"intercept", "slope"};
    }
  }
  const auto cell = [&](bool have, double v) { return have ? std::optional<float>(float(v)) : std::nullopt; };
  const bool ok = problem.empty();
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
  std::string line = "Sweep " + std::to_string(sweepNumber) + " fit " + fit_model_key(*model) + ":";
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
  // The picture's line keeps to what fits above the frame: the time
  // constants (or the curve's position and steepness) and R2.
  std::string brief = "Sweep " + std::to_string(sweepNumber) + " " + fit_model_key(*model) + ":";
  for (const FitParameter& p : fit.parameters) {
    const bool key = p.name.rfind("tau", 0) == 0 || p.name == "x_half" || p.name == "slope" || p.name == "x0";
    if (key) brief += " " + p.name + " " + compact_number(float(p.value), 3) + " " + unit_of(*model, p.name, unit) + ",";
  }
  brief += " R2 " + compact_number(float(fit.r2), 4);
  draw_report_line(s, brief);
  if (!s.drawing || !s.device.canvas) return;
  std::vector<double> curve(x.size());
  fit_values(fit, x, curve);
  std::vector<float> ft(x.begin(), x.end()), fy(curve.begin(), curve.end());
  draw_fit_curve(s, position, ft, fy);
}

}  // namespace kymo
