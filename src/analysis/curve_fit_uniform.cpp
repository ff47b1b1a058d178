// Exponential fits on a uniform grid by variable projection; see curve_fit_uniform.h.
#include "analysis/curve_fit_uniform.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kymo::fit_detail {
namespace {

constexpr int kMaxExponentials = 3;
constexpr int kMaxLinear = kMaxExponentials + 1;
using Small = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxLinear, kMaxLinear>;
using SmallVector = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxLinear, 1>;

// Where the data sums stop: past e^-46 (1e-20) a term is far below the
// rounding of the sum's first terms, and going much further would reach
// subnormal numbers, which the processor handles very slowly.
constexpr double kLastExponent = 46.0;

// Eight lanes: enough independent chains to hide the latency of the
// multiplications, in Eigen's vector instructions.
constexpr int kLanes = 8;
using Lanes = Eigen::Array<double, kLanes, 1>;

Lanes lane_powers(double a) {
  Lanes p;
  for (int j = 0; j < kLanes; ++j) p[j] = std::exp(-a * j);
  return p;
}

// sum y_i q^i and, with Moment, sum i y_i q^i, for q = e^{-a}.
template <bool Moment>
void data_sums(std::span<const double> y, double a, double& s0, double& s1) {
  std::size_t end = y.size();
  if (a * double(end) > kLastExponent) end = std::min(end, std::size_t(kLastExponent / a) + 1);
  const double step = std::exp(-kLanes * a);
  Lanes p = lane_powers(a), sum0 = Lanes::Zero(), sum1 = Lanes::Zero(), index = Lanes::LinSpaced(0, kLanes - 1);
  std::size_t i = 0;
  for (; i + kLanes <= end; i += kLanes) {
    const Lanes v = Eigen::Map<const Lanes>(y.data() + i) * p;
    sum0 += v;
    if constexpr (Moment) {
      sum1 += index * v;
      index += double(kLanes);
    }
    p *= step;
  }
  for (int j = 0; i < end; ++i, ++j) {
    const double v = y[i] * p[j];
    sum0[0] += v;
    if constexpr (Moment) sum1[0] += double(i) * v;
  }
  s0 = sum0.sum();
  s1 = Moment ? sum1.sum() : 0.0;
}

// sum q^i over i < n alone (the grid needs no more).
double power_sum0(double a, std::size_t n) {
  if (a == 0.0) return double(n);
  return std::expm1(-a * double(n)) / std::expm1(-a);
}

struct Problem {
  int exponentials = 1;
  bool freeOffset = true;
  double dt = 1.0;
  std::span<const double> y;
  double yy = 0.0, sy = 0.0;  // sum y^2, sum y
  int linear() const { return exponentials + (freeOffset ? 1 : 0); }
};

// The basis's Gram matrix and the data's projections on it at the rates a:
// the linear least squares of the amplitudes (and offset).
struct Projection {
  bool ok = false;
  Small gram;
  SmallVector b, c;  // b = Phi^T y, c = gram^-1 b
  double rss = 0.0;  // y^T y - b^T c: good enough to compare candidates
};

// Everything one step of the solver needs at log time constants s.
struct State {
  bool ok = false;
  double rss = 0.0;
  SmallVector c;   // amplitudes, then C when free
  Small h;         // reduced J^T J over the log time constants
  SmallVector g;   // reduced J^T (f - y)
};

State evaluate(const Problem& pr, const double* s) {
  State st;
  const int m = pr.exponentials, lin = pr.linear();
  const std::size_t n = pr.y.size();
  double a[kMaxExponentials], d0[kMaxExponentials], d1[kMaxExponentials];
  for (int k = 0; k < m; ++k) {
    a[k] = pr.dt * std::exp(-s[k]);
    if (!std::isfinite(a[k]) || !(a[k] > 0)) return st;
    data_sums<true>(pr.y, a[k], d0[k], d1[k]);
  }
  Small gram(lin, lin), vtv(m, m), vtphi(m, lin);
  SmallVector b(lin), vty(m);
  for (int k = 0; k < m; ++k) {
    for (int l = k; l < m; ++l) {
      const PowerSums ps = power_sums(a[k] + a[l], n);
      gram(k, l) = gram(l, k) = ps.s0;
      vtphi(k, l) = a[k] * ps.s1;
      vtphi(l, k) = a[l] * ps.s1;
      vtv(k, l) = vtv(l, k) = a[k] * a[l] * ps.s2;
    }
    b[k] = d0[k];
    vty[k] = a[k] * d1[k];
  }
  if (pr.freeOffset) {
    for (int k = 0; k < m; ++k) {
      const PowerSums ps = power_sums(a[k], n);
      gram(k, m) = gram(m, k) = ps.s0;
      vtphi(k, m) = a[k] * ps.s1;
    }
    gram(m, m) = double(n);
    b[m] = pr.sy;
  }
  const Eigen::LLT<Small> llt(gram);
  if (llt.info() != Eigen::Success) return st;
  st.c = llt.solve(b);
  if (!st.c.allFinite()) return st;
  st.rss = std::max(0.0, pr.yy - b.dot(st.c));
  // Kaufman's form of the projected problem: with the linear parameters at
  // their optimum, J^T r over the time constants is exact and J^T J is the
  // Schur complement of the full normal matrix.
  const Small schur = vtv - vtphi * llt.solve(Small(vtphi.transpose()));
  const SmallVector cm = st.c.head(m);
  st.h = cm.asDiagonal() * schur * cm.asDiagonal();
  st.g = cm.asDiagonal() * (vtphi * st.c - vty);
  st.ok = st.h.allFinite() && st.g.allFinite();
  return st;
}

// Eigen's Levenberg-Marquardt over the log time constants. The residual
// vector it sees is k + 1 long: M with M^T M = J^T J as the Jacobian, z with
// M^T z = J^T r, and a last entry that makes |z|^2 the sum of squares. The
// solver's steps, its predicted and actual reductions and its gradient test
// are then those of the full problem.
struct Compressed {
  typedef double Scalar;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  typedef Eigen::VectorXd InputType;
  typedef Eigen::VectorXd ValueType;
  typedef Eigen::MatrixXd JacobianType;

  const Problem& pr;
  mutable SmallVector at;
  mutable State st;
  mutable Small root;  // M

  int inputs() const { return pr.exponentials; }
  int values() const { return pr.exponentials + 1; }

  bool update(const Eigen::VectorXd& s) const {
    if (at.size() == s.size() && at == s) return st.ok;
    at = s;
    st = evaluate(pr, s.data());
    return st.ok;
  }
  int operator()(const Eigen::VectorXd& s, Eigen::VectorXd& f) const {
    if (!update(s)) return -1;
    const int m = pr.exponentials;
    const Eigen::SelfAdjointEigenSolver<Small> eig(st.h);
    if (eig.info() != Eigen::Success) return -1;
    const double largest = std::max(eig.eigenvalues().cwiseAbs().maxCoeff(), std::numeric_limits<double>::min());
    root.setZero(m, m);
    double zz = 0.0;
    for (int i = 0; i < m; ++i) {
      const double lambda = eig.eigenvalues()[i];
      double z = 0.0;
      if (lambda > 1e-14 * largest) {
        const double r = std::sqrt(lambda);
        root.row(i) = r * eig.eigenvectors().col(i).transpose();
        z = eig.eigenvectors().col(i).dot(st.g) / r;
      }
      f[i] = z;
      zz += z * z;
    }
    f[m] = std::sqrt(std::max(0.0, st.rss - zz));
    return 0;
  }
  int df(const Eigen::VectorXd& s, Eigen::MatrixXd& j) const {
    Eigen::VectorXd f(pr.exponentials + 1);
    if (at.size() != s.size() || at != s) {
      if ((*this)(s, f) != 0) return -1;
    } else if (!st.ok) {
      return -1;
    }
    const int m = pr.exponentials;
    j.setZero(m + 1, m);
    j.topRows(m) = root;
    return 0;
  }
};

// The best combination of time constants from a log-spaced grid between
// one sample interval and three times the window.
bool grid_start(const Problem& pr, double* s) {
  constexpr int kGrid = 9;
  const std::size_t n = pr.y.size();
  const int m = pr.exponentials, lin = pr.linear();
  const double span = pr.dt * double(n - 1);
  const double ratio = std::max(3.0 * span / pr.dt, 2.0 * kGrid);
  double tau[kGrid], a[kGrid], d0[kGrid], single[kGrid], pair[kGrid][kGrid];
  for (int g = 0; g < kGrid; ++g) {
    tau[g] = pr.dt * std::pow(ratio, double(g) / double(kGrid - 1));
    a[g] = pr.dt / tau[g];
    double unused = 0.0;
    data_sums<false>(pr.y, a[g], d0[g], unused);
    single[g] = power_sum0(a[g], n);
  }
  for (int g = 0; g < kGrid; ++g)
    for (int h = g; h < kGrid; ++h) pair[g][h] = pair[h][g] = power_sum0(a[g] + a[h], n);
  double best = std::numeric_limits<double>::infinity();
  int pick[kMaxExponentials] = {0, 0, 0}, idx[kMaxExponentials] = {0, 1, 2};
  Small gram(lin, lin);
  SmallVector b(lin);
  // Every increasing choice of m grid points.
  for (;;) {
    for (int k = 0; k < m; ++k) {
      for (int l = 0; l < m; ++l) gram(k, l) = pair[idx[k]][idx[l]];
      b[k] = d0[idx[k]];
      if (pr.freeOffset) gram(k, m) = gram(m, k) = single[idx[k]];
    }
    if (pr.freeOffset) {
      gram(m, m) = double(n);
      b[m] = pr.sy;
    }
    const Eigen::LLT<Small> llt(gram);
    if (llt.info() == Eigen::Success) {
      const SmallVector c = llt.solve(b);
      const double rss = pr.yy - b.dot(c);
      if (c.allFinite() && rss < best) {
        best = rss;
        std::copy(idx, idx + m, pick);
      }
    }
    int k = m - 1;
    while (k >= 0 && idx[k] == kGrid - m + k) --k;
    if (k < 0) break;
    ++idx[k];
    for (int l = k + 1; l < m; ++l) idx[l] = idx[l - 1] + 1;
  }
  if (!std::isfinite(best)) return false;
  for (int k = 0; k < m; ++k) s[k] = std::log(tau[pick[k]]);
  return true;
}

// sum (y_i - model_i)^2 over the window, the model built from running
// powers (as data_sums).
double direct_rss(const Problem& pr, const double* a, const SmallVector& c, double offset) {
  const int m = pr.exponentials;
  Lanes p[kMaxExponentials];
  double step[kMaxExponentials];
  for (int k = 0; k < kMaxExponentials; ++k) {
    const bool used = k < m;
    step[k] = used ? std::exp(-kLanes * a[k]) : 0.0;
    p[k] = used ? Lanes(c[k] * lane_powers(a[k])) : Lanes::Zero();
  }
  Lanes acc = Lanes::Zero();
  const std::size_t n = pr.y.size();
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes f = Eigen::Map<const Lanes>(pr.y.data() + i) - offset;
    for (int k = 0; k < kMaxExponentials; ++k) {
      f -= p[k];
      // A term below 1e-290 is flushed rather than left to turn subnormal.
      p[k] *= step[k];
      p[k] = (p[k].abs() < 1e-290).select(0.0, p[k]);
    }
    acc += f * f;
  }
  for (int j = 0; i < n; ++i, ++j) {
    double r = pr.y[i] - offset;
    for (int k = 0; k < kMaxExponentials; ++k) r -= p[k][j];
    acc[0] += r * r;
  }
  return acc.sum();
}

}  // namespace

void sum_and_squares(std::span<const double> y, double shift, double& sum, double& squares) {
  Lanes s = Lanes::Zero(), q = Lanes::Zero();
  std::size_t i = 0;
  for (; i + kLanes <= y.size(); i += kLanes) {
    const Lanes v = Eigen::Map<const Lanes>(y.data() + i) - shift;
    s += v;
    q += v * v;
  }
  for (; i < y.size(); ++i) {
    const double v = y[i] - shift;
    s[0] += v;
    q[0] += v * v;
  }
  sum = s.sum();
  squares = q.sum();
}

bool all_finite(std::span<const double> v) {
  // v * 0 is NaN for NaN and for infinity, 0 otherwise: no comparison and no
  // early exit, so that the loop runs in vector instructions.
  Lanes probe = Lanes::Zero();
  std::size_t i = 0;
  for (; i + kLanes <= v.size(); i += kLanes) probe += Eigen::Map<const Lanes>(v.data() + i) * 0.0;
  for (; i < v.size(); ++i) probe[0] += v[i] * 0.0;
  return probe.sum() == 0.0;
}

PowerSums power_sums(double a, std::size_t n) {
  PowerSums r;
  if (n == 0) return r;
  const double dn = double(n);
  if (a * dn < 0.1) {
    // q close to 1: the closed forms below lose digits; the sums are short
    // work next to a fit that ends here only for a time constant beyond ten
    // windows.
    const double q = std::exp(-a);
    double p = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double di = double(i);
      r.s0 += p;
      r.s1 += di * p;
      r.s2 += di * di * p;
      p *= q;
    }
    return r;
  }
  // With E = 1 - q and G = sum_{i=1}^{n-1} q^i, shifting each sum by one
  // index gives E S1 = G - (n-1) q^n and E S2 = 2 S1 - G - (n-1)^2 q^n.
  const double e = -std::expm1(-a);
  const double qn = std::exp(-a * dn);
  const double g = std::exp(-a) * -std::expm1(-a * (dn - 1.0)) / e;
  r.s0 = -std::expm1(-a * dn) / e;
  r.s1 = (g - (dn - 1.0) * qn) / e;
  r.s2 = (2.0 * r.s1 - g - (dn - 1.0) * (dn - 1.0) * qn) / e;
  return r;
}

UniformFit fit_exponentials_uniform(const ModelShape& m, double dt, std::span<const double> yIn, int maxEvaluations) {
  UniformFit out;
  const int k = m.exponentials;
  if (k < 1 || k > kMaxExponentials || !(dt > 0) || yIn.size() < std::size_t(2 * k + 2)) return out;
  std::vector<double> shifted;
  std::span<const double> y = yIn;
  if (m.fixedOffset) {
    shifted.resize(yIn.size());
    for (std::size_t i = 0; i < yIn.size(); ++i) shifted[i] = yIn[i] - m.offset;
    y = shifted;
  }
  Problem pr;
  pr.exponentials = k;
  pr.freeOffset = !m.fixedOffset;
  pr.dt = dt;
  pr.y = y;
  sum_and_squares(y, 0.0, pr.sy, pr.yy);
  Eigen::VectorXd s(k);
  if (!grid_start(pr, s.data())) return out;

  Compressed functor{pr, {}, {}, {}};
  Eigen::LevenbergMarquardt<Compressed> lm(functor);
  lm.parameters.maxfev = maxEvaluations;
  lm.parameters.ftol = 1e-10;
  lm.parameters.xtol = 1e-10;
  const Eigen::LevenbergMarquardtSpace::Status status = lm.minimize(s);
  out.evaluations = int(lm.nfev) + 1;
  using S = Eigen::LevenbergMarquardtSpace::Status;
  const bool stopped = status == S::RelativeReductionTooSmall || status == S::RelativeErrorTooSmall ||
                       status == S::RelativeErrorAndReductionTooSmall || status == S::CosinusTooSmall ||
                       status == S::FtolTooSmall || status == S::XtolTooSmall || status == S::GtolTooSmall;
  if (!stopped || !s.allFinite()) return out;

  // Components in order of their time constants, then the final linear
  // parameters, the sum of squares and J^T J at that point.
  std::sort(s.data(), s.data() + k);
  const State st = evaluate(pr, s.data());
  if (!st.ok) return out;
  double a[kMaxExponentials], tau[kMaxExponentials];
  for (int i = 0; i < k; ++i) {
    tau[i] = std::exp(s[i]);
    a[i] = dt / tau[i];
  }
  const double offset = pr.freeOffset ? st.c[k] : 0.0;
  for (int i = 0; i < k; ++i) {
    out.p.push_back(st.c[i]);
    out.p.push_back(tau[i]);
  }
  if (pr.freeOffset) out.p.push_back(offset);
  out.rss = direct_rss(pr, a, st.c, offset);

  // J^T J in (A_i, tau_i, [C]): d f / d tau_i = w_i * i q_i^i with w_i = A_i a_i / tau_i.
  const int np = 2 * k + (pr.freeOffset ? 1 : 0);
  const std::size_t n = y.size();
  out.jtj.resize(np, np);
  double w[kMaxExponentials];
  for (int i = 0; i < k; ++i) w[i] = st.c[i] * a[i] / tau[i];
  for (int i = 0; i < k; ++i) {
    for (int l = i; l < k; ++l) {
      const PowerSums ps = power_sums(a[i] + a[l], n);
      const int ai = 2 * i, ti = 2 * i + 1, al = 2 * l, tl = 2 * l + 1;
      out.jtj(ai, al) = out.jtj(al, ai) = ps.s0;
      out.jtj(ai, tl) = out.jtj(tl, ai) = w[l] * ps.s1;
      out.jtj(ti, al) = out.jtj(al, ti) = w[i] * ps.s1;
      out.jtj(ti, tl) = out.jtj(tl, ti) = w[i] * w[l] * ps.s2;
    }
    if (pr.freeOffset) {
      const PowerSums ps = power_sums(a[i], n);
      out.jtj(2 * i, np - 1) = out.jtj(np - 1, 2 * i) = ps.s0;
      out.jtj(2 * i + 1, np - 1) = out.jtj(np - 1, 2 * i + 1) = w[i] * ps.s1;
    }
  }
  if (pr.freeOffset) out.jtj(np - 1, np - 1) = double(n);
  out.converged = std::isfinite(out.rss) && out.jtj.allFinite();
  return out;
}

}  // namespace kymo::fit_detail
