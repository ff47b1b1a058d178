// Exponential fits on a uniform grid by variable projection; see curve_fit_uniform.h.
#include "analysis/curve_fit_uniform.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/vector_clones.h"

namespace kymo::fit_detail {
namespace {

constexpr int kMaxExponentials = 3;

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

// The whole blocks of eight of data_sums: lanes 0-3 and 4-7 as two vectors
// of four. On x86 a second copy uses AVX2 where the processor has it; the
// operations and their order are the same, so the results are identical.
typedef double Quad __attribute__((vector_size(32)));
KYMO_AVX2_CLONES
void block_sums(const double* y, std::size_t blocks, double step, bool moment, double* p, double* sum0,
                double* sum1) {
  Quad p0, p1, s00 = {}, s01 = {}, s10 = {}, s11 = {}, i0 = {0, 1, 2, 3}, i1 = {4, 5, 6, 7};
  std::memcpy(&p0, p, sizeof p0);
  std::memcpy(&p1, p + 4, sizeof p1);
  for (std::size_t b = 0; b < blocks; ++b, y += kLanes) {
    Quad y0, y1;
    std::memcpy(&y0, y, sizeof y0);
    std::memcpy(&y1, y + 4, sizeof y1);
    const Quad v0 = y0 * p0, v1 = y1 * p1;
    s00 += v0;
    s01 += v1;
    if (moment) {
      s10 += i0 * v0;
      s11 += i1 * v1;
      i0 += double(kLanes);
      i1 += double(kLanes);
    }
    p0 *= step;
    p1 *= step;
  }
  std::memcpy(p, &p0, sizeof p0);
  std::memcpy(p + 4, &p1, sizeof p1);
  std::memcpy(sum0, &s00, sizeof s00);
  std::memcpy(sum0 + 4, &s01, sizeof s01);
  std::memcpy(sum1, &s10, sizeof s10);
  std::memcpy(sum1 + 4, &s11, sizeof s11);
}

// sum y_i q^i and, with Moment, sum i y_i q^i, for q = e^{-a}.
template <bool Moment>
void data_sums(std::span<const double> y, double a, double& s0, double& s1) {
  std::size_t end = y.size();
  if (a * double(end) > kLastExponent) end = std::min(end, std::size_t(kLastExponent / a) + 1);
  Lanes p = lane_powers(a), sum0, sum1;
  const std::size_t blocks = end / kLanes;
  block_sums(y.data(), blocks, std::exp(-kLanes * a), Moment, p.data(), sum0.data(), sum1.data());
  for (std::size_t i = blocks * kLanes, j = 0; i < end; ++i, ++j) {
    const double v = y[i] * p[Eigen::Index(j)];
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
  bool freeOffset = true;
  double dt = 1.0;
  std::span<const double> y;
  double yy = 0.0, sy = 0.0;  // sum y^2, sum y
};

// Fixed sizes for M exponentials with the offset free or held, so that the
// small matrices live on the stack and their algebra unrolls.
template <int M, bool Free>
struct Sized {
  static constexpr int L = M + (Free ? 1 : 0);  // linear parameters
  using Gram = Eigen::Matrix<double, L, L>;
  using Linear = Eigen::Matrix<double, L, 1>;
  using Cross = Eigen::Matrix<double, M, L>;
  using Square = Eigen::Matrix<double, M, M>;
  using Vector = Eigen::Matrix<double, M, 1>;

  // Everything one step of the solver needs at log time constants s.
  struct State {
    bool ok = false;
    double rss = 0.0;
    Linear c;  // amplitudes, then C when free
    Square h;  // reduced J^T J over the log time constants
    Vector g;  // reduced J^T (f - y)
  };

  static State evaluate(const Problem& pr, const double* s) {
    State st;
    const std::size_t n = pr.y.size();
    double a[M], d0[M], d1[M];
    for (int k = 0; k < M; ++k) {
      a[k] = pr.dt * std::exp(-s[k]);
      if (!std::isfinite(a[k]) || !(a[k] > 0)) return st;
      data_sums<true>(pr.y, a[k], d0[k], d1[k]);
    }
    Gram gram;
    Cross vtphi;
    Square vtv;
    Linear b;
    Vector vty;
    for (int k = 0; k < M; ++k) {
      for (int l = k; l < M; ++l) {
        const PowerSums ps = power_sums(a[k] + a[l], n);
        gram(k, l) = gram(l, k) = ps.s0;
        vtphi(k, l) = a[k] * ps.s1;
        vtphi(l, k) = a[l] * ps.s1;
        vtv(k, l) = vtv(l, k) = a[k] * a[l] * ps.s2;
      }
      b[k] = d0[k];
      vty[k] = a[k] * d1[k];
    }
    if constexpr (Free) {
      for (int k = 0; k < M; ++k) {
        const PowerSums ps = power_sums(a[k], n);
        gram(k, M) = gram(M, k) = ps.s0;
        vtphi(k, M) = a[k] * ps.s1;
      }
      gram(M, M) = double(n);
      b[M] = pr.sy;
    }
    const Eigen::LLT<Gram> llt(gram);
    if (llt.info() != Eigen::Success) return st;
    st.c = llt.solve(b);
    if (!st.c.allFinite()) return st;
    st.rss = std::max(0.0, pr.yy - b.dot(st.c));
    // Kaufman's form of the projected problem: with the linear parameters
    // at their optimum, J^T r over the time constants is exact and J^T J is
    // the Schur complement of the full normal matrix.
    const Eigen::Matrix<double, L, M> solved = llt.solve(vtphi.transpose());
    const Square schur = vtv - vtphi * solved;
    const Vector cm = st.c.template head<M>();
    st.h = cm.asDiagonal() * schur * cm.asDiagonal();
    st.g = cm.asDiagonal() * (vtphi * st.c - vty);
    st.ok = st.h.allFinite() && st.g.allFinite();
    return st;
  }

  // Eigen's Levenberg-Marquardt over the log time constants. The residual
  // vector it sees is M + 1 long: R with R^T R = J^T J as the Jacobian, z
  // with R^T z = J^T r, and a last entry that makes |z|^2 the sum of
  // squares. The solver's steps, its predicted and actual reductions and
  // its gradient test are then those of the full problem.
  struct Compressed {
    typedef double Scalar;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    typedef Eigen::VectorXd InputType;
    typedef Eigen::VectorXd ValueType;
    typedef Eigen::MatrixXd JacobianType;

    explicit Compressed(const Problem& problem) : pr(problem) {}
    const Problem& pr;
    mutable Vector at = Vector::Constant(std::numeric_limits<double>::quiet_NaN());
    mutable State st;
    mutable Square root = Square::Zero();

    int inputs() const { return M; }
    int values() const { return M + 1; }

    int operator()(const Eigen::VectorXd& s, Eigen::VectorXd& f) const {
      at = s;
      st = evaluate(pr, s.data());
      if (!st.ok) return -1;
      double zz = 0.0;
      // R from the Cholesky factor where J^T J is positive definite, else
      // from its eigenvectors, leaving out directions it does not see.
      // The projection of the residuals can hold no more than all of them:
      // a Cholesky factor that says so is too close to singular.
      const Eigen::LLT<Square> llt(st.h);
      Vector z = Vector::Zero();
      if (llt.info() == Eigen::Success) {
        z = llt.matrixL().solve(st.g);
        zz = z.squaredNorm();
      }
      if (llt.info() == Eigen::Success && zz <= st.rss * (1 + 1e-9)) {
        root = llt.matrixU();
        for (int i = 0; i < M; ++i) f[i] = z[i];
      } else {
        zz = 0.0;
        const Eigen::SelfAdjointEigenSolver<Square> eig(st.h);
        if (eig.info() != Eigen::Success) return -1;
        const double largest =
            std::max(eig.eigenvalues().cwiseAbs().maxCoeff(), std::numeric_limits<double>::min());
        root.setZero();
        for (int i = 0; i < M; ++i) {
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
      }
      if (!root.allFinite() || !std::isfinite(zz)) return -1;
      f[M] = std::sqrt(std::max(0.0, st.rss - zz));
      return 0;
    }
    // The solver asks for the Jacobian where it last evaluated the
    // residuals (an accepted step), so it is kept from there.
    int df(const Eigen::VectorXd& s, Eigen::MatrixXd& j) const {
      if (!(at == s)) {
        Eigen::VectorXd f(M + 1);
        if ((*this)(s, f) != 0) return -1;
      }
      if (!st.ok) return -1;
      j.setZero(M + 1, M);
      j.topRows(M) = root;
      return 0;
    }
  };

  // The best combination of time constants from a log-spaced grid between
  // one sample interval and three times the window.
  static bool grid_start(const Problem& pr, double* s) {
    constexpr int kGrid = 9;
    const std::size_t n = pr.y.size();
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
    int pick[M], idx[M];
    for (int k = 0; k < M; ++k) pick[k] = idx[k] = k;
    Gram gram;
    Linear b;
    // Every increasing choice of M grid points.
    for (;;) {
      for (int k = 0; k < M; ++k) {
        for (int l = 0; l < M; ++l) gram(k, l) = pair[idx[k]][idx[l]];
        b[k] = d0[idx[k]];
        if constexpr (Free) gram(k, M) = gram(M, k) = single[idx[k]];
      }
      if constexpr (Free) {
        gram(M, M) = double(n);
        b[M] = pr.sy;
      }
      const Eigen::LLT<Gram> llt(gram);
      if (llt.info() == Eigen::Success) {
        const Linear c = llt.solve(b);
        const double rss = pr.yy - b.dot(c);
        if (c.allFinite() && rss < best) {
          best = rss;
          std::copy(idx, idx + M, pick);
        }
      }
      int k = M - 1;
      while (k >= 0 && idx[k] == kGrid - M + k) --k;
      if (k < 0) break;
      ++idx[k];
      for (int l = k + 1; l < M; ++l) idx[l] = idx[l - 1] + 1;
    }
    if (!std::isfinite(best)) return false;
    for (int k = 0; k < M; ++k) s[k] = std::log(tau[pick[k]]);
    return true;
  }
};

// The whole blocks of eight of direct_rss, as block_sums: term k of the
// model (p, eight lanes each) runs for live[k] blocks and is zero after.
KYMO_AVX2_CLONES
void block_squares(const double* y, std::size_t blocks, double offset, const double* step, const std::size_t* live,
                   double* p, double* acc) {
  Quad p0[kMaxExponentials], p1[kMaxExponentials], a0 = {}, a1 = {};
  for (int k = 0; k < kMaxExponentials; ++k) {
    std::memcpy(&p0[k], p + kLanes * k, sizeof(Quad));
    std::memcpy(&p1[k], p + kLanes * k + 4, sizeof(Quad));
  }
  for (std::size_t b = 0; b < blocks; ++b, y += kLanes) {
    Quad f0, f1;
    std::memcpy(&f0, y, sizeof f0);
    std::memcpy(&f1, y + 4, sizeof f1);
    f0 -= offset;
    f1 -= offset;
    for (int k = 0; k < kMaxExponentials; ++k) {
      if (b == live[k]) p0[k] = p1[k] = Quad{};
      f0 -= p0[k];
      f1 -= p1[k];
      p0[k] *= step[k];
      p1[k] *= step[k];
    }
    a0 += f0 * f0;
    a1 += f1 * f1;
  }
  for (int k = 0; k < kMaxExponentials; ++k) {
    if (blocks >= live[k]) p0[k] = p1[k] = Quad{};
    std::memcpy(p + kLanes * k, &p0[k], sizeof(Quad));
    std::memcpy(p + kLanes * k + 4, &p1[k], sizeof(Quad));
  }
  std::memcpy(acc, &a0, sizeof a0);
  std::memcpy(acc + 4, &a1, sizeof a1);
}

// sum (y_i - model_i)^2 over the window, the model built from running
// powers (as data_sums); a term is dropped once it falls below e^-690 of its
// amplitude, before it could turn subnormal.
double direct_rss(const Problem& pr, int m, const double* a, const double* c, double offset) {
  alignas(32) double p[kMaxExponentials * kLanes];
  double step[kMaxExponentials];
  std::size_t live[kMaxExponentials];
  const std::size_t n = pr.y.size(), blocks = n / kLanes;
  for (int k = 0; k < kMaxExponentials; ++k) {
    const bool used = k < m;
    step[k] = used ? std::exp(-kLanes * a[k]) : 0.0;
    for (int j = 0; j < kLanes; ++j) p[kLanes * k + j] = used ? c[k] * std::exp(-a[k] * j) : 0.0;
    live[k] = !used ? 0 : a[k] * double(n) <= 690.0 ? blocks + 1 : std::size_t(690.0 / a[k]) / kLanes;
  }
  Lanes acc;
  block_squares(pr.y.data(), blocks, offset, step, live, p, acc.data());
  for (std::size_t i = blocks * kLanes, j = 0; i < n; ++i, ++j) {
    double r = pr.y[i] - offset;
    for (int k = 0; k < kMaxExponentials; ++k) r -= p[kLanes * k + int(j)];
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

namespace {

template <int M, bool Free>
UniformFit fit_sized(const Problem& pr, int maxEvaluations) {
  using Z = Sized<M, Free>;
  UniformFit out;
  Eigen::VectorXd s(M);
  if (!Z::grid_start(pr, s.data())) return out;
  typename Z::Compressed functor(pr);
  Eigen::LevenbergMarquardt<typename Z::Compressed> lm(functor);
  lm.parameters.maxfev = maxEvaluations;
  lm.parameters.ftol = 1e-10;
  lm.parameters.xtol = 1e-10;
  const Eigen::LevenbergMarquardtSpace::Status status = lm.minimize(s);
  out.evaluations = int(lm.nfev) + 1;
  using S = Eigen::LevenbergMarquardtSpace::Status;
  // Tolerances that cannot be met any more mean the solver stands at the
  // minimum as closely as the arithmetic allows.
  const bool stopped = status == S::RelativeReductionTooSmall || status == S::RelativeErrorTooSmall ||
                       status == S::RelativeErrorAndReductionTooSmall || status == S::CosinusTooSmall ||
                       status == S::FtolTooSmall || status == S::XtolTooSmall || status == S::GtolTooSmall;
  if (!stopped || !s.allFinite()) return out;

  // Components in order of their time constants, then the final linear
  // parameters, the sum of squares and J^T J at that point.
  // The solver's last evaluation is most often at the point it ends on.
  const bool reuse = std::is_sorted(s.data(), s.data() + M) && functor.at == s && functor.st.ok;
  std::sort(s.data(), s.data() + M);
  const typename Z::State st = reuse ? functor.st : Z::evaluate(pr, s.data());
  if (!st.ok) return out;
  double a[M], tau[M], amp[M];
  for (int i = 0; i < M; ++i) {
    tau[i] = std::exp(s[i]);
    a[i] = pr.dt / tau[i];
    amp[i] = st.c[i];
  }
  const double offset = Free ? st.c[Z::L - 1] : 0.0;
  for (int i = 0; i < M; ++i) {
    out.p.push_back(amp[i]);
    out.p.push_back(tau[i]);
  }
  if (Free) out.p.push_back(offset);
  out.rss = direct_rss(pr, M, a, amp, offset);

  // J^T J in (A_i, tau_i, [C]): d f / d tau_i = w_i i q_i^i with w_i = A_i a_i / tau_i.
  constexpr int np = 2 * M + (Free ? 1 : 0);
  const std::size_t n = pr.y.size();
  Eigen::Matrix<double, np, np, Eigen::RowMajor> jtj;
  double w[M];
  for (int i = 0; i < M; ++i) w[i] = amp[i] * a[i] / tau[i];
  for (int i = 0; i < M; ++i) {
    for (int l = i; l < M; ++l) {
      const PowerSums ps = power_sums(a[i] + a[l], n);
      const int ai = 2 * i, ti = 2 * i + 1, al = 2 * l, tl = 2 * l + 1;
      jtj(ai, al) = jtj(al, ai) = ps.s0;
      jtj(ai, tl) = jtj(tl, ai) = w[l] * ps.s1;
      jtj(ti, al) = jtj(al, ti) = w[i] * ps.s1;
      jtj(ti, tl) = jtj(tl, ti) = w[i] * w[l] * ps.s2;
    }
    if (Free) {
      const PowerSums ps = power_sums(a[i], n);
      jtj(2 * i, np - 1) = jtj(np - 1, 2 * i) = ps.s0;
      jtj(2 * i + 1, np - 1) = jtj(np - 1, 2 * i + 1) = w[i] * ps.s1;
    }
  }
  if (Free) jtj(np - 1, np - 1) = double(n);
  out.jtj.assign(jtj.data(), jtj.data() + np * np);
  out.converged = std::isfinite(out.rss) && jtj.allFinite();
  return out;
}

}  // namespace

UniformFit fit_exponentials_uniform(const ModelShape& m, double dt, std::span<const double> yIn, int maxEvaluations) {
  const int k = m.exponentials;
  if (k < 1 || k > kMaxExponentials || !(dt > 0) || yIn.size() < std::size_t(2 * k + 2)) return {};
  std::vector<double> shifted;
  std::span<const double> y = yIn;
  if (m.fixedOffset) {
    shifted.resize(yIn.size());
    for (std::size_t i = 0; i < yIn.size(); ++i) shifted[i] = yIn[i] - m.offset;
    y = shifted;
  }
  Problem pr;
  pr.freeOffset = !m.fixedOffset;
  pr.dt = dt;
  pr.y = y;
  sum_and_squares(y, 0.0, pr.sy, pr.yy);
  switch (2 * k + (pr.freeOffset ? 1 : 0)) {
    case 2: return fit_sized<1, false>(pr, maxEvaluations);
    case 3: return fit_sized<1, true>(pr, maxEvaluations);
    case 4: return fit_sized<2, false>(pr, maxEvaluations);
    case 5: return fit_sized<2, true>(pr, maxEvaluations);
    case 6: return fit_sized<3, false>(pr, maxEvaluations);
    default: return fit_sized<3, true>(pr, maxEvaluations);
  }
}

}  // namespace kymo::fit_detail
