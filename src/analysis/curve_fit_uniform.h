// Sums of exponentials fitted to samples on a uniform grid, the common case
// of a sweep's window: the fast path of fit_curve. Internal to the curve fit.
//
// On a grid x_i = i dt every basis function e^{-x/tau} is a geometric
// sequence q^i, so every sum that the normal equations need over the basis
// alone (sum q^i, sum i q^i, sum i^2 q^i for each tau and each pair) has a
// closed form, and the data enter only through sum y_i q^i and sum i y_i q^i,
// one pass over the window per time constant. The amplitudes and the offset
// are solved by linear least squares inside (variable projection), so
// Levenberg-Marquardt (Eigen) iterates over the log time constants only, on
// an equivalent problem of k + 1 residuals with the same normal equations and
// the same sum of squares. The time constants start from the best point of a
// log-spaced grid, where each candidate costs a few closed-form sums.
#pragma once

#include <span>
#include <vector>

#include "analysis/curve_fit_models.h"

namespace kymo::fit_detail {

struct UniformFit {
  bool converged = false;
  std::vector<double> p;  // reporting order: A1, tau1, ..., [C]; taus ascending
  double rss = 0.0;       // summed directly over the window
  int evaluations = 0;
  std::vector<double> jtj;  // J^T J in the reported parameters (free ones), k x k by rows
};

// `m` has 1..3 exponentials; y is sampled every dt > 0 from x = 0. With
// m.fixedOffset, C is held at m.offset.
UniformFit fit_exponentials_uniform(const ModelShape& m, double dt, std::span<const double> y, int maxEvaluations);

// Sum of i^p q^i over i < n for q = e^{-a}, a >= 0, p = 0, 1, 2.
struct PowerSums {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
};
PowerSums power_sums(double a, std::size_t n);

// sum (y_i - shift) and sum (y_i - shift)^2.
void sum_and_squares(std::span<const double> y, double shift, double& sum, double& squares);

// True when no value is NaN or infinite.
bool all_finite(std::span<const double> v);

}  // namespace kymo::fit_detail
