// The t distribution's quantile for the curve fit's intervals; see curve_fit.h.
#include "analysis/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kymo {
namespace {

// Regularized incomplete beta I_x(a, b) by its continued fraction.
double incomplete_beta(double a, double b, double x) {
  if (x <= 0) return 0.0;
  if (x >= 1) return 1.0;
  if (x > (a + 1) / (a + b + 2)) return 1.0 - incomplete_beta(b, a, 1.0 - x);
  const double lbeta = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b);
  const double front = std::exp(std::log(x) * a + std::log1p(-x) * b + lbeta) / a;
  constexpr double tiny = 1e-300;
  double f = 1.0, c = 1.0, d = 0.0;
  for (int i = 0; i <= 400; ++i) {
    const int m = i / 2;
    double num;
    if (i == 0) num = 1.0;
    else if (i % 2 == 0) num = (m * (b - m) * x) / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
    else num = -((a + m) * (a + b + m) * x) / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
    d = 1.0 + num * d;
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    c = 1.0 + num / c;
    if (std::fabs(c) < tiny) c = tiny;
    const double cd = c * d;
    f *= cd;
    if (std::fabs(1.0 - cd) < 1e-15) break;
  }
  return front * (f - 1.0);
}

// The standard normal quantile for p > 0.5 (Acklam's rational
// approximation, relative error below 1.2e-9).
double normal_quantile_upper(double p) {
  constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                          1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                          6.680131188771972e+01,  -1.328068155288572e+01};
  constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                          -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                          3.754408661907416e+00};
  if (p <= 1.0 - 0.02425) {
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  const double q = std::sqrt(-2.0 * std::log1p(-p));
  return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
         ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
}

// A first guess at the t quantile (p > 0.5): the Cornish-Fisher expansion in
// 1/dof about the normal quantile.
double t_guess(double p, double dof) {
  const double z = normal_quantile_upper(p), z2 = z * z;
  const double g1 = (z2 + 1) * z / 4;
  const double g2 = ((5 * z2 + 16) * z2 + 3) * z / 96;
  const double g3 = (((3 * z2 + 19) * z2 + 17) * z2 - 15) * z / 384;
  const double g4 = ((((79 * z2 + 776) * z2 + 1482) * z2 - 1920) * z2 - 945) * z / 92160;
  const double t = z + (g1 + (g2 + (g3 + g4 / dof) / dof) / dof) / dof;
  return std::isfinite(t) && t > 0 ? t : std::max(z, 1e-3);
}

double t_cdf(double t, double dof) {
  const double ib = incomplete_beta(dof / 2.0, 0.5, dof / (dof + t * t));
  return t >= 0 ? 1.0 - 0.5 * ib : 0.5 * ib;
}

}  // namespace

double t_quantile(double p, double dof) {
  if (!(dof >= 1) || !(p > 0 && p < 1)) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.5) return 0.0;
  if (p < 0.5) return -t_quantile(1.0 - p, dof);
  constexpr double pi = 3.14159265358979323846;
  if (dof == 1) return std::tan(pi * (p - 0.5));
  if (dof == 2) return (2 * p - 1) / std::sqrt(2 * p * (1 - p));
  // Newton's method on the CDF from the Cornish-Fisher expansion about the
  // normal quantile, which for a fit's many degrees of freedom is already
  // within a few parts in 10^9; a step that would leave the bracket found so
  // far bisects (or, with no upper end yet, doubles) instead.
  const double logNorm = std::lgamma((dof + 1) / 2) - std::lgamma(dof / 2) - 0.5 * std::log(dof * pi);
  double t = t_guess(p, dof);
  double lo = 0.0, hi = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 200; ++i) {
    const double f = t_cdf(t, dof) - p;
    if (f == 0) return t;
    (f < 0 ? lo : hi) = t;
    const double pdf = std::exp(logNorm - (dof + 1) / 2 * std::log1p(t * t / dof));
    double next = t - f / pdf;
    const bool newton = next > lo && next < hi;
    if (!newton) next = std::isfinite(hi) ? 0.5 * (lo + hi) : 2.0 * t;
    // Newton's error squares with each step: after a step this small the
    // result is exact to the last digits.
    if (std::fabs(next - t) <= (newton ? 1e-9 : 1e-15) * std::fabs(t)) return next;
    t = next;
  }
  return t;
}

}  // namespace kymo
