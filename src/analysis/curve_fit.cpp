// Levenberg-Marquardt curve fits with standard errors and t intervals; see curve_fit.h.
#include "analysis/curve_fit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/curve_fit_models.h"
#include "analysis/curve_fit_uniform.h"

namespace kymo {
namespace {

using fit_detail::ModelShape;

// Largest ratio of the extreme eigenvalues of the column-scaled J^T J that
// still counts as identifiable.
constexpr double kMaxCondition = 1e13;

// Fitted parameters theta: time constants as logarithms.
std::vector<double> to_reported(const ModelShape& m, const Eigen::VectorXd& theta) {
  std::vector<double> p(std::size_t(theta.size()));
  for (std::size_t i = 0; i < p.size(); ++i)
    p[i] = m.positive[i] ? std::exp(theta[Eigen::Index(i)]) : theta[Eigen::Index(i)];
  return p;
}

struct Residuals {
  typedef double Scalar;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  typedef Eigen::VectorXd InputType;
  typedef Eigen::VectorXd ValueType;
  typedef Eigen::MatrixXd JacobianType;

  const ModelShape& m;
  std::span<const double> x, y;

  int inputs() const { return int(m.names.size()); }
  int values() const { return int(y.size()); }

  int operator()(const Eigen::VectorXd& theta, Eigen::VectorXd& f) const {
    if (m.exponentials > 0) return exponential_residuals(theta, f);
    const std::vector<double> p = to_reported(m, theta);
    for (std::size_t i = 0; i < y.size(); ++i) f[Eigen::Index(i)] = fit_detail::model_eval(m, p, x[i], {}) - y[i];
    return f.allFinite() ? 0 : -1;
  }
  int df(const Eigen::VectorXd& theta, Eigen::MatrixXd& j) const {
    if (m.exponentials > 0) return exponential_jacobian(theta, j);
    const std::vector<double> p = to_reported(m, theta);
    std::vector<double> g(p.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
      fit_detail::model_eval(m, p, x[i], g);
      for (std::size_t k = 0; k < g.size(); ++k)
        j(Eigen::Index(i), Eigen::Index(k)) = m.positive[k] ? g[k] * p[k] : g[k];
    }
    return j.allFinite() ? 0 : -1;
  }

  // The exponential models on whole arrays (Eigen's vectorised exp): the
  // bulk of the time of a fit. The solver asks for the Jacobian at the point
  // whose residuals it has just computed, so the exponentials are kept.
  Eigen::Map<const Eigen::ArrayXd> xs() const { return {x.data(), Eigen::Index(x.size())}; }
  int exponential_residuals(const Eigen::VectorXd& theta, Eigen::VectorXd& f) const {
    cachedTheta = theta;
    cachedE.resize(m.exponentials);
    Eigen::ArrayXd sum = Eigen::ArrayXd::Constant(Eigen::Index(y.size()), m.fixedOffset ? m.offset : theta[2 * m.exponentials]);
    for (int i = 0; i < m.exponentials; ++i) {
      const double rate = std::exp(-theta[2 * i + 1]);  // 1 / tau
      cachedE[std::size_t(i)] = (xs() * -rate).exp();
      sum += theta[2 * i] * cachedE[std::size_t(i)];
    }
    f = (sum - Eigen::Map<const Eigen::ArrayXd>(y.data(), Eigen::Index(y.size()))).matrix();
    return f.allFinite() ? 0 : -1;
  }
  int exponential_jacobian(const Eigen::VectorXd& theta, Eigen::MatrixXd& j) const {
    if (cachedE.size() != std::size_t(m.exponentials) || cachedTheta.size() != theta.size() || cachedTheta != theta) {
      Eigen::VectorXd f(Eigen::Index(y.size()));
      exponential_residuals(theta, f);
    }
    for (int i = 0; i < m.exponentials; ++i) {
      const double rate = std::exp(-theta[2 * i + 1]);
      const Eigen::ArrayXd& e = cachedE[std::size_t(i)];
      j.col(2 * i) = e.matrix();
      // d/d(log tau) of A e^{-x/tau} = A e^{-x/tau} x / tau.
      j.col(2 * i + 1) = (theta[2 * i] * rate * e * xs()).matrix();
    }
    if (!m.fixedOffset) j.col(2 * m.exponentials).setOnes();
    return j.allFinite() ? 0 : -1;
  }
  mutable Eigen::VectorXd cachedTheta;
  mutable std::vector<Eigen::ArrayXd> cachedE;
};

struct Attempt {
  bool converged = false;
  std::vector<double> p;
  double rss = std::numeric_limits<double>::infinity();
  int evaluations = 0;
};

Attempt solve(const ModelShape& m, std::span<const double> x, std::span<const double> y,
              const std::vector<double>& start, int maxEvaluations) {
  Attempt a;
  Eigen::VectorXd theta(Eigen::Index(start.size()));
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (m.positive[i] && !(start[i] > 0)) return a;
    theta[Eigen::Index(i)] = m.positive[i] ? std::log(start[i]) : start[i];
  }
  Residuals r{m, x, y};
  Eigen::LevenbergMarquardt<Residuals> lm(r);
  lm.parameters.maxfev = maxEvaluations;
  lm.parameters.ftol = 1e-12;
  lm.parameters.xtol = 1e-12;
  const Eigen::LevenbergMarquardtSpace::Status status = lm.minimize(theta);
  a.evaluations = int(lm.nfev);
  using S = Eigen::LevenbergMarquardtSpace::Status;
  // Tolerances that cannot be met any more mean the solver stands at the
  // minimum as closely as the arithmetic allows.
  a.converged = status == S::RelativeReductionTooSmall || status == S::RelativeErrorTooSmall ||
                status == S::RelativeErrorAndReductionTooSmall || status == S::CosinusTooSmall ||
                status == S::FtolTooSmall || status == S::XtolTooSmall || status == S::GtolTooSmall;
  if (!theta.allFinite()) a.converged = false;
  a.p = to_reported(m, theta);
  Eigen::VectorXd f(Eigen::Index(y.size()));
  if (r(theta, f) != 0) a.converged = false;
  a.rss = f.squaredNorm();
  return a;
}

FitResult failed(FitResult r, FitStatus status, std::string message) {
  r.status = status;
  r.message = std::move(message);
  r.parameters.clear();
  r.weightedTau.reset();
  return r;
}

// (J^T J)^-1, or none when J^T J is singular (the parameters cannot be told
// apart).
std::optional<Eigen::MatrixXd> invert_jtj(const Eigen::MatrixXd& jtj) {
  const Eigen::VectorXd scale = jtj.diagonal().cwiseSqrt();
  if (!(scale.minCoeff() > 0) || !scale.allFinite()) return std::nullopt;
  const Eigen::MatrixXd scaled = scale.cwiseInverse().asDiagonal() * jtj * scale.cwiseInverse().asDiagonal();
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(scaled);
  const double lmin = eig.eigenvalues().minCoeff(), lmax = eig.eigenvalues().maxCoeff();
  if (eig.info() != Eigen::Success || !(lmin > 0) || lmax / lmin > kMaxCondition) return std::nullopt;
  return Eigen::MatrixXd(scale.cwiseInverse().asDiagonal() *
                         (eig.eigenvectors() * eig.eigenvalues().cwiseInverse().asDiagonal() *
                          eig.eigenvectors().transpose()) *
                         scale.cwiseInverse().asDiagonal());
}

// (J^T J)^-1 at `p` in the reported parameters (see invert_jtj).
std::optional<Eigen::MatrixXd> inverse_jtj(const ModelShape& m, std::span<const double> x,
                                           const std::vector<double>& p) {
  const Eigen::Index k = Eigen::Index(p.size());
  Eigen::MatrixXd j(Eigen::Index(x.size()), k);
  std::vector<double> g(p.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    fit_detail::model_eval(m, p, x[i], g);
    for (Eigen::Index c = 0; c < k; ++c) j(Eigen::Index(i), c) = g[std::size_t(c)];
  }
  return invert_jtj(j.transpose() * j);
}

// The step of x when it lies on a uniform grid, to within the rounding of
// sample times held as floats (a few parts in 10^7 of the time), else 0.
// Such times are the sampling clock's, and the fit takes them as the grid.
double uniform_step(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 3) return 0.0;
  const double dt = (x[n - 1] - x[0]) / double(n - 1);
  if (!(dt > 0) || !std::isfinite(dt)) return 0.0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double grid = x[0] + double(i) * dt;
    if (!(std::fabs(x[i] - grid) <= 1e-9 * dt + 3e-7 * std::fabs(x[i]))) return 0.0;
  }
  return dt;
}

// True when no two time constants of an exponential fit lie within 1 % of
// each other (two components fitting one decay, which a later start may untangle).
bool distinct_components(const ModelShape& m, const std::vector<double>& p) {
  for (int i = 0; i < m.exponentials; ++i)
    for (int k = i + 1; k < m.exponentials; ++k) {
      const double a = p[std::size_t(2 * i + 1)], b = p[std::size_t(2 * k + 1)];
      if (std::fabs(a - b) < 0.01 * std::max(a, b)) return false;
    }
  return true;
}

// The best converged attempt over `starts`, tried in order.
Attempt best_of(const ModelShape& m, std::span<const double> x, std::span<const double> y,
                const std::vector<std::vector<double>>& starts, int maxEvaluations, int& evaluations) {
  Attempt best;
  bool bestIdentifiable = false;
  for (const std::vector<double>& s : starts) {
    Attempt a = solve(m, x, y, s, maxEvaluations);
    evaluations += a.evaluations;
    if (!a.converged) continue;
    const bool identifiable = distinct_components(m, a.p) && inverse_jtj(m, x, a.p).has_value();
    // An identifiable fit beats one that is not; among equals the smaller RSS.
    if (!best.converged || (identifiable && !bestIdentifiable) ||
        (identifiable == bestIdentifiable && a.rss < best.rss)) {
      best = std::move(a);
      bestIdentifiable = identifiable;
    }
    // The starts come best first: an identifiable fit is taken without
    // trying the others.
    if (bestIdentifiable) break;
  }
  return best;
}

// Puts the exponential components in order of their time constants.
void order_components(const ModelShape& m, std::vector<double>& p) {
  if (m.exponentials < 2) return;
  std::vector<std::pair<double, double>> c;
  for (int i = 0; i < m.exponentials; ++i) c.push_back({p[std::size_t(2 * i + 1)], p[std::size_t(2 * i)]});
  std::sort(c.begin(), c.end());
  for (int i = 0; i < m.exponentials; ++i) {
    p[std::size_t(2 * i)] = c[std::size_t(i)].second;
    p[std::size_t(2 * i + 1)] = c[std::size_t(i)].first;
  }
}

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

// The search of the general path: starts from the data, several for two and
// three exponentials (their fits seeded by the fit of fewer), the best taken.
Attempt general_search(const FitRequest& request, const ModelShape& m, std::span<const double> xIn,
                       std::span<const double> y, std::span<const double> x, std::span<const double> ys,
                       const std::vector<double>& start, int& evaluations) {
  Attempt best;
  if (m.exponentials >= 2) {
    // Fewer exponentials first; their fit seeds this one.
    FitRequest smaller = request;
    smaller.model = m.exponentials == 2 ? FitModel::Exp1 : FitModel::Exp2;
    const ModelShape ms = fit_detail::model_shape(smaller);
    std::vector<std::vector<double>> starts;
    if (m.exponentials == 3) {
      const FitResult two = fit_curve(xIn, y, smaller);
      evaluations += two.iterations;
      if (two.ok()) {
        std::vector<double> s;
        for (const FitParameter& q : two.parameters)
          if (!q.fixed) s.push_back(q.value);
        starts = fit_detail::refined_starts(m, s, x, ys);
      }
    } else {
      // Peeling straight from the data first; a one-exponential fit seeds
      // the starts only when that fails.
      std::string w;
      const std::vector<double> s1 = fit_detail::start_values(ms, x, ys, w);
      if (!s1.empty()) starts = fit_detail::refined_starts(m, s1, x, ys);
      starts.push_back(start);
      best = best_of(m, x, ys, starts, request.maxEvaluations, evaluations);
      const bool good = best.converged && distinct_components(m, best.p) && inverse_jtj(m, x, best.p);
      if (!good && !s1.empty()) {
        const Attempt one = solve(ms, x, ys, s1, request.maxEvaluations);
        evaluations += one.evaluations;
        starts.clear();
        if (one.converged) starts = fit_detail::refined_starts(m, one.p, x, ys);
      } else {
        starts.clear();
      }
    }
    if (!starts.empty() || m.exponentials == 3) {
      starts.push_back(start);
      Attempt more = best_of(m, x, ys, starts, request.maxEvaluations, evaluations);
      const auto usable = [&](const Attempt& a) {
        return a.converged && distinct_components(m, a.p) && inverse_jtj(m, x, a.p).has_value();
      };
      if (more.converged && (!best.converged || (usable(more) && !usable(best)) ||
                             (usable(more) == usable(best) && more.rss < best.rss)))
        best = std::move(more);
    }
  } else {
    best = best_of(m, x, ys, {start}, request.maxEvaluations, evaluations);
  }
  return best;
}

}  // namespace

const char* fit_model_key(FitModel model) {
  switch (model) {
    case FitModel::Exp1: return "exp1";
    case FitModel::Exp2: return "exp2";
    case FitModel::Exp3: return "exp3";
    case FitModel::RiseDecay: return "risedecay";
    case FitModel::Boltzmann: return "boltzmann";
    case FitModel::Line: return "line";
  }
  return "exp1";
}

std::optional<FitModel> parse_fit_model(std::string_view key) {
  for (FitModel m : {FitModel::Exp1, FitModel::Exp2, FitModel::Exp3, FitModel::RiseDecay, FitModel::Boltzmann,
                     FitModel::Line})
    if (key == fit_model_key(m)) return m;
  return std::nullopt;
}

int fit_model_parameters(FitModel model) {
  FitRequest r;
  r.model = model;
  return int(fit_detail::model_shape(r).names.size());
}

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

FitResult fit_curve(std::span<const double> xIn, std::span<const double> y, const FitRequest& request) {
  FitResult r;
  r.model = request.model;
  const ModelShape m = fit_detail::model_shape(request);
  const int k = int(m.names.size());
  const std::size_t n = std::min(xIn.size(), y.size());
  r.points = int(n);
  if (n < std::size_t(k) + 1)
    return failed(r, FitStatus::TooFewPoints,
                  "the fit window holds " + std::to_string(n) + " points; " + fit_model_key(m.model) + " needs at least " +
                      std::to_string(k + 1));
  // Times on a uniform grid are finite; others are looked at one by one.
  const double dt = m.exponentials > 0 ? uniform_step(xIn.first(n)) : 0.0;
  if ((dt == 0 && !fit_detail::all_finite(xIn.first(n))) || !fit_detail::all_finite(y.first(n)))
    return failed(r, FitStatus::NotFinite, "the fit window holds a value that is not a number");
  if (request.fixedOffset && !std::isfinite(request.offset))
    return failed(r, FitStatus::NotFinite, "the fixed offset is not a number");
  if (std::all_of(y.begin() + 1, y.begin() + std::ptrdiff_t(n), [&](double v) { return v == y[0]; }))
    return failed(r, FitStatus::Flat, "the trace is flat in the fit window: nothing to fit");

  // Exponentials are measured from the window's first point.
  const bool shifted = m.exponentials > 0 || m.model == FitModel::RiseDecay;
  r.x0 = shifted ? xIn[0] : 0.0;
  const std::span<const double> ys = y.first(n);
  int evaluations = 0;
  Attempt best;
  std::optional<Eigen::MatrixXd> unscaled;
  // Exponentials sampled on a uniform grid take the fast path; whatever it
  // cannot settle goes on to the general one.
  if (m.exponentials > 0) {
    if (dt > 0) {
      fit_detail::UniformFit u = fit_detail::fit_exponentials_uniform(m, dt, ys, request.maxEvaluations);
      evaluations += u.evaluations;
      if (u.converged && distinct_components(m, u.p)) unscaled = invert_jtj(u.jtj);
      if (unscaled) {
        best.converged = true;
        best.p = std::move(u.p);
        best.rss = u.rss;
      }
    }
  }
  std::vector<double> x;
  if (!best.converged) {
    x.resize(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = xIn[i] - r.x0;
    std::string why;
    const std::vector<double> start = fit_detail::start_values(m, x, ys, why);
    if (start.empty())
      return failed(r, m.model == FitModel::Boltzmann ? FitStatus::NoTransition : FitStatus::NotConverged,
                    "no starting values: " + why);
    best = general_search(request, m, xIn, y, x, ys, start, evaluations);
    r.iterations = evaluations;
    if (!best.converged)
      return failed(r, FitStatus::NotConverged,
                    std::string("the ") + fit_model_key(m.model) + " fit did not converge");
    order_components(m, best.p);
    unscaled = inverse_jtj(m, x, best.p);
  }
  r.iterations = evaluations;

  // Covariance s^2 (J^T J)^-1 in the reported parameters.
  if (!unscaled)
    return failed(r, FitStatus::Singular, "the parameters are not identifiable (J^T J is singular)");
  const Eigen::MatrixXd& inverse = *unscaled;
  const double dof = double(n) - double(k);
  const double s2 = best.rss / dof;
  const double t = t_quantile(0.975, dof);
  for (int c = 0; c < k; ++c) {
    FitParameter q;
    q.name = m.names[std::size_t(c)];
    q.value = best.p[std::size_t(c)];
    q.se = std::sqrt(s2 * inverse(c, c));
    if (!std::isfinite(q.se))
      return failed(r, FitStatus::Singular, "the parameters are not identifiable (J^T J is singular)");
    q.ciLow = q.value - t * q.se;
    q.ciHigh = q.value + t * q.se;
    r.parameters.push_back(q);
  }
  if (m.fixedOffset) r.parameters.push_back({"C", m.offset, 0.0, m.offset, m.offset, true});
  if (m.model == FitModel::Boltzmann) {
    const double xh = best.p[2];
    const auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
    if (xh < *xlo || xh > *xhi)
      return failed(r, FitStatus::NoTransition, "the Boltzmann's half-way point lies outside the data: no transition");
  }
  if (m.exponentials >= 2) {
    double num = 0.0, den = 0.0;
    for (int i = 0; i < m.exponentials; ++i) {
      num += std::fabs(best.p[std::size_t(2 * i)]) * best.p[std::size_t(2 * i + 1)];
      den += std::fabs(best.p[std::size_t(2 * i)]);
    }
    if (den > 0) r.weightedTau = num / den;
  }
  double sum = 0.0, tss = 0.0;
  // About the first value, so that a large mean costs no digits.
  fit_detail::sum_and_squares(ys, ys[0], sum, tss);
  tss = std::max(0.0, tss - sum * sum / double(n));
  r.residualSd = std::sqrt(s2);
  r.r2 = tss > 0 ? 1.0 - best.rss / tss : 0.0;
  const double dn = double(n);
  const double rssTerm = dn * std::log(std::max(best.rss, std::numeric_limits<double>::min()) / dn);
  r.aic = rssTerm + 2.0 * k;
  r.bic = rssTerm + k * std::log(dn);
  r.status = FitStatus::Ok;
  return r;
}

void fit_values(const FitResult& fit, std::span<const double> x, std::span<double> out) {
  FitRequest req;
  req.model = fit.model;
  std::vector<double> p;
  for (const FitParameter& q : fit.parameters) {
    if (q.fixed) {
      req.fixedOffset = true;
      req.offset = q.value;
    } else {
      p.push_back(q.value);
    }
  }
  const fit_detail::ModelShape m = fit_detail::model_shape(req);
  const bool ok = p.size() == m.names.size();
  for (std::size_t i = 0; i < x.size() && i < out.size(); ++i)
    out[i] = ok ? fit_detail::model_eval(m, p, x[i] - fit.x0, {}) : std::numeric_limits<double>::quiet_NaN();
}

double fit_value(const FitResult& fit, double x) {
  double y = 0.0;
  fit_values(fit, std::span<const double>(&x, 1), std::span<double>(&y, 1));
  return y;
}

}  // namespace kymo
