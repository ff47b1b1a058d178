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
  Residuals r{m, x, y, {}, {}};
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
  // No early exit, so that the loop runs in vector instructions.
  unsigned on = 1;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double grid = x[0] + double(i) * dt;
    on &= unsigned(std::fabs(x[i] - grid) <= 1e-9 * dt + 3e-7 * std::fabs(x[i]));
  }
  return on ? dt : 0.0;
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
      if (u.converged && distinct_components(m, u.p)) {
        const Eigen::Index np = Eigen::Index(u.p.size());
        unscaled = invert_jtj(Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
            u.jtj.data(), np, np));
      }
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
