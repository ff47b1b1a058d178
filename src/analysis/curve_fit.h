// Curve fits over a window of a sweep: one, two or three exponentials, a
// rise-and-decay with onset, a Boltzmann and a straight line, fitted by
// Levenberg-Marquardt (Eigen), each parameter with its standard error from
// s^2 (J^T J)^-1 and its 95 % confidence interval from the t distribution.
//
//   kymo::FitRequest req;
//   req.model = kymo::FitModel::Exp2;
//   kymo::FitResult r = kymo::fit_curve(timesMs, values, req);
//   if (r.ok()) use(r.parameters[1].value, r.parameters[1].ciLow, r.parameters[1].ciHigh);
//   else report(r.message);                       // and no numbers
//
// Models (x in the unit of `x`, measured from the first point of the window
// for the exponentials and the rise-and-decay):
//   exp1..exp3  y = sum A_i exp(-x / tau_i) + C          (C fixed when req.fixedOffset)
//   risedecay   y = C + A (exp(-(x - x0) / tau_decay) - exp(-(x - x0) / tau_rise)) for x >= x0, C before
//   boltzmann   y = bottom + (top - bottom) / (1 + exp((x_half - x) / slope))
//   line        y = intercept + slope x
// Time constants are fitted as their logarithms, so they stay positive; the
// standard errors and intervals are those of the parameters as reported.
// Exponentials on evenly spaced x (a sweep's window; times rounded as floats
// count as even) are fitted by variable projection: the amplitudes and the
// offset are solved exactly for each set of time constants, which start from
// the best of a grid of candidates. Otherwise starting values come from the
// data (a log-linear estimate for the exponentials, the half-way crossing and
// the steepness for the Boltzmann).
// A fit that did not converge, whose parameters are not identifiable
// (singular J^T J), or whose data cannot carry the model (too few points,
// NaN, a flat trace, no transition for the Boltzmann) has ok() false, a plain
// message, and no parameters.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kymo {

enum class FitModel { Exp1, Exp2, Exp3, RiseDecay, Boltzmann, Line };

// "exp1", "exp2", "exp3", "risedecay", "boltzmann", "line".
const char* fit_model_key(FitModel model);
std::optional<FitModel> parse_fit_model(std::string_view key);
// Number of parameters the model fits (with the offset free).
int fit_model_parameters(FitModel model);

struct FitRequest {
  FitModel model = FitModel::Exp1;
  bool fixedOffset = false;  // exponentials: C held at `offset`
  double offset = 0.0;       // e.g. the baseline window's mean
  int maxEvaluations = 600;   // per start
};

enum class FitStatus {
  Ok,
  TooFewPoints,   // fewer points than parameters + 1
  NotFinite,      // a NaN or infinite value in the window
  Flat,           // every value equal: nothing to fit
  NoTransition,   // Boltzmann: the data hold no step between two levels
  NotConverged,
  Singular,       // J^T J singular: parameters not identifiable
};

struct FitParameter {
  std::string name;  // "A1", "tau1", "C", "x0", "x_half", ...
  double value = 0.0;
  double se = 0.0;
  double ciLow = 0.0;
  double ciHigh = 0.0;
  bool fixed = false;  // held (the fixed offset): no SE, interval of zero width
};

struct FitResult {
  FitStatus status = FitStatus::NotConverged;
  std::string message;                 // why not, in plain words
  FitModel model = FitModel::Exp1;
  double x0 = 0.0;                     // where x is measured from (exponentials)
  std::vector<FitParameter> parameters;
  double residualSd = 0.0;             // sqrt(RSS / (n - k))
  double r2 = 0.0;
  double aic = 0.0;                    // n ln(RSS / n) + 2k
  double bic = 0.0;                    // n ln(RSS / n) + k ln n
  std::optional<double> weightedTau;   // sum |A_i| tau_i / sum |A_i| for 2 and 3 exponentials
  int points = 0;
  int iterations = 0;                  // function evaluations
  bool ok() const { return status == FitStatus::Ok; }
};

// Fits `y` against `x` (same length). See the header comment.
FitResult fit_curve(std::span<const double> x, std::span<const double> y, const FitRequest& request);

// The fitted curve at `x` (the result must be ok()).
double fit_value(const FitResult& fit, double x);
// The same at every x, into out (as long as x).
void fit_values(const FitResult& fit, std::span<const double> x, std::span<double> out);

// The quantile of Student's t distribution with `dof` degrees of freedom
// (dof >= 1), e.g. t_quantile(0.975, 10) = 2.2281.
double t_quantile(double p, double dof);

}  // namespace kymo
