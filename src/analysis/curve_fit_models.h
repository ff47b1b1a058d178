// The fit models of curve_fit.h as functions of their parameters, with the
// derivatives the least-squares solver needs, and their starting values
// from the data. Internal to the curve fit.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "analysis/curve_fit.h"

namespace kymo::fit_detail {

// A model with its offset possibly held: the free parameters in reporting
// order, which of them are time constants (fitted as logarithms).
struct ModelShape {
  FitModel model = FitModel::Exp1;
  int exponentials = 0;  // 1..3 for the exponential models
  bool fixedOffset = false;
  double offset = 0.0;
  std::vector<std::string> names;
  std::vector<bool> positive;  // fitted as log(value)
};

ModelShape model_shape(const FitRequest& request);

// The model at x for parameters p (as reported); grad, when not empty, gets
// the derivative by each parameter.
double model_eval(const ModelShape& m, std::span<const double> p, double x, std::span<double> grad);

// Starting values from the data (x measured from the window start for the
// exponential models). Empty when the data give none (see `why`).
std::vector<double> start_values(const ModelShape& m, std::span<const double> x, std::span<const double> y,
                                 std::string& why);

// Starting values for two exponentials from a one-exponential fit (A, tau, C)
// and for three from a two-exponential fit: several, best first.
std::vector<std::vector<double>> refined_starts(const ModelShape& m, std::span<const double> smaller,
                                                std::span<const double> x, std::span<const double> y);

// The noise SD estimated from successive differences (robust to slow trends).
double noise_sd(std::span<const double> y);

}  // namespace kymo::fit_detail
