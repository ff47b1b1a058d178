// Fit models, their derivatives and starting values; see curve_fit_models.h.
#include "analysis/curve_fit_models.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kymo::fit_detail {
namespace {

// An empty span gives 0 rather than a division by zero.
double mean_of(std::span<const double> v) {
  return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// A tenth of the points but at least three: 200 points give 20, 12 give 3. For very short data
// this can exceed n, so start_values caps it.
std::size_t tail_count(std::size_t n) { return std::max<std::size_t>(3, n / 10); }

// ok stays false, with a and b at zero, when the points cannot carry a line; callers must test it
// before using the slope.
struct LogLine {
  double a = 0.0, b = 0.0;  // ln|z| = a + b x
  bool ok = false;
};

// Log-linear least squares over the points [from, to) whose value has sign
// `sign` and at least `floor` in size.
LogLine log_line(std::span<const double> x, std::span<const double> z, std::size_t from, std::size_t to,
                 double sign, double floor) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (std::size_t i = from; i < to && i < z.size(); ++i) {
    const double v = sign * z[i];
    // Written as a negated comparison so that a NaN is skipped too. With a floor of zero it also
    // keeps zero and wrong-signed values out of the logarithm.
    if (!(v > floor)) continue;
    const double ly = std::log(v);
    sx += x[i];
    sy += ly;
    sxx += x[i] * x[i];
    sxy += x[i] * ly;
    ++n;
  }
  LogLine l;
  const double den = n * sxx - sx * sx;
  // The denominator is zero when the points used all share one x, which leaves the slope
  // undefined.
  if (n < 3 || den <= 0) return l;
  l.b = (n * sxy - sx * sy) / den;
  l.a = (sy - l.b * sx) / n;
  l.ok = std::isfinite(l.a) && std::isfinite(l.b);
  return l;
}

// Expects x in ascending order. The tiny lower limit keeps the result positive for callers that
// divide by it or scale by it.
double span_of(std::span<const double> x) { return x.empty() ? 1.0 : std::max(x.back() - x.front(), 1e-12); }

// One decaying exponential plus offset from the data: (A, tau) with the given C.
bool one_exponential(std::span<const double> x, std::span<const double> y, double c, double& a, double& tau) {
  const std::size_t n = y.size();
  std::vector<double> z(n);
  for (std::size_t i = 0; i < n; ++i) z[i] = y[i] - c;
  // Averages a few leading points so one noisy sample does not set sign and size: 200 points use
  // 5, 40 use 2, fewer than 20 just 1. It is never 0, so y must not be empty.
  const std::size_t head = std::max<std::size_t>(1, std::min<std::size_t>(5, n / 20));
  const double z0 = mean_of(std::span<const double>(z).first(head));
  if (z0 == 0.0 || !std::isfinite(z0)) return false;
  const double sign = z0 > 0 ? 1.0 : -1.0;
  // Down to a tenth of the start: below that, noise dominates the logarithm.
  std::size_t end = n;
  // The scan stops at the first point under the threshold, which includes any point that has
  // crossed to the other side of the offset.
  for (std::size_t i = head; i < n; ++i) {
    if (sign * z[i] < 0.1 * std::fabs(z0)) {
      end = i;
      break;
    }
  }
  // Keeps at least three points when the data have them, because log_line refuses fewer.
  const LogLine l = log_line(x, z, 0, std::max<std::size_t>(end, std::min<std::size_t>(n, 3)), sign, 0.0);
  if (l.ok && l.b < 0) {
    // From ln|z| = a + b x the time constant is -1/b, so a slope of -0.1 gives 10. The intercept
    // is the log of the size at x = 0, and the sign removed earlier is put back.
    tau = -1.0 / l.b;
    a = sign * std::exp(l.a);
  } else {
    tau = span_of(x) / 3.0;
    a = z0;
  }
  // Limits tau to what the window can show: 200 points over 100 ms allow 0.5 to 1000 ms.
  tau = std::clamp(tau, span_of(x) / double(std::max<std::size_t>(n, 2)), span_of(x) * 10.0);
  return std::isfinite(a) && std::isfinite(tau);
}

}  // namespace

double noise_sd(std::span<const double> y) {
  if (y.size() < 3) return 0.0;
  std::vector<double> d(y.size() - 1);
  for (std::size_t i = 1; i < y.size(); ++i) d[i - 1] = std::fabs(y[i] - y[i - 1]);
  // A median lets a few large jumps pass without inflating the estimate. The divisor is sqrt(2),
  // from differencing two independent points, times 0.6745, the median absolute value of a unit
  // normal.
  std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(d.size() / 2), d.end());
  // Median absolute difference of successive points of white noise = 0.954 sigma.
  return d[d.size() / 2] / 0.9539;
}

// The order of names is the parameter layout that model_eval indexes and start_values fills, so
// the three must change together. positive runs parallel to names.
ModelShape model_shape(const FitRequest& r) {
  ModelShape m;
  m.model = r.model;
  switch (r.model) {
    case FitModel::Exp1:
    case FitModel::Exp2:
    case FitModel::Exp3: {
      m.exponentials = r.model == FitModel::Exp1 ? 1 : r.model == FitModel::Exp2 ? 2 : 3;
      m.fixedOffset = r.fixedOffset;
      m.offset = r.offset;
      for (int i = 1; i <= m.exponentials; ++i) {
        m.names.push_back("A" + std::to_string(i));
        m.positive.push_back(false);
        m.names.push_back("tau" + std::to_string(i));
        m.positive.push_back(true);
      }
      // A free offset comes last, at index 2 * exponentials; a held one takes no slot, so the
      // parameter vector is one shorter.
      if (!m.fixedOffset) {
        m.names.push_back("C");
        m.positive.push_back(false);
      }
      break;
    }
    case FitModel::RiseDecay:
      m.names = {"A", "tau_rise", "tau_decay", "x0", "C"};
      m.positive = {false, true, true, false, false};
      break;
    case FitModel::Boltzmann:
      m.names = {"bottom", "top", "x_half", "slope"};
      m.positive = {false, false, false, false};
      break;
    case FitModel::Line:
      m.names = {"intercept", "slope"};
      m.positive = {false, false};
      break;
  }
  return m;
}

// An empty g asks for the value alone; otherwise g needs one slot per parameter. Derivatives are
// by the time constants themselves, not by their logarithms.
double model_eval(const ModelShape& m, std::span<const double> p, double x, std::span<double> g) {
  const bool grad = !g.empty();
  switch (m.model) {
    case FitModel::Exp1:
    case FitModel::Exp2:
    case FitModel::Exp3: {
      double f = m.fixedOffset ? m.offset : p[std::size_t(2 * m.exponentials)];
      for (int i = 0; i < m.exponentials; ++i) {
        const double a = p[std::size_t(2 * i)], tau = p[std::size_t(2 * i + 1)];
        const double e = std::exp(-x / tau);
        f += a * e;
        if (grad) {
          g[std::size_t(2 * i)] = e;
          g[std::size_t(2 * i + 1)] = a * e * x / (tau * tau);
        }
      }
      if (grad && !m.fixedOffset) g[std::size_t(2 * m.exponentials)] = 1.0;
      return f;
    }
    case FitModel::RiseDecay: {
      const double a = p[0], tr = p[1], td = p[2], x0 = p[3], c = p[4];
      // Before the onset the curve depends on C alone, so every other derivative is zero. At x0
      // both exponentials are 1 and cancel, so the value has no jump there.
      if (x < x0) {
        if (grad) {
          std::fill(g.begin(), g.end(), 0.0);
          g[4] = 1.0;
        }
        return c;
      }
      const double u = x - x0;
      const double er = std::exp(-u / tr), ed = std::exp(-u / td);
      if (grad) {
        g[0] = ed - er;
        g[1] = -a * er * u / (tr * tr);
        g[2] = a * ed * u / (td * td);
        g[3] = a * (ed / td - er / tr);
        g[4] = 1.0;
      }
      return c + a * (ed - er);
    }
    case FitModel::Boltzmann: {
      const double b = p[0], t = p[1], xh = p[2], k = p[3];
      // Bounds the exponent because exp overflows a double a little above 709.
      const double arg = std::clamp((xh - x) / k, -700.0, 700.0);
      const double e = std::exp(arg), d = 1.0 + e;
      if (grad) {
        g[0] = 1.0 - 1.0 / d;
        g[1] = 1.0 / d;
        g[2] = -(t - b) * e / (k * d * d);
        g[3] = (t - b) * e * (xh - x) / (k * k * d * d);
      }
      return b + (t - b) / d;
    }
    case FitModel::Line:
      if (grad) {
        g[0] = 1.0;
        g[1] = x;
      }
      return p[0] + p[1] * x;
  }
  return 0.0;
}

// Returns values in the order of model_shape's names. On failure it sets why and returns an empty
// vector.
std::vector<double> start_values(const ModelShape& m, std::span<const double> x, std::span<const double> y,
                                 std::string& why) {
  const std::size_t n = y.size();
  const std::size_t tail = std::min(n, tail_count(n));
  // Means over both ends stand for the starting and final levels, so a single noisy end point does
  // not decide them.
  const double first = mean_of(y.first(tail)), last = mean_of(y.last(tail));
  switch (m.model) {
    case FitModel::Exp1:
    case FitModel::Exp2:
    case FitModel::Exp3: {
      const double c = m.fixedOffset ? m.offset : last;
      double a = 0, tau = 0;
      if (!one_exponential(x, y, c, a, tau)) {
        why = "the data show no decay to fit";
        return {};
      }
      // More exponentials start from the fit of fewer (refined_starts); here
      // the components share the amplitude around the one time constant.
      std::vector<double> p;
      // Rows go by number of components and hold factors on tau: with tau = 10, two components
      // start at 3 and 30, three at 2, 10 and 50. Distinct values matter, since equal time
      // constants would make the components interchangeable.
      const double spread[3][3] = {{1, 0, 0}, {0.3, 3, 0}, {0.2, 1, 5}};
      for (int i = 0; i < m.exponentials; ++i) {
        p.push_back(a / m.exponentials);
        p.push_back(tau * spread[m.exponentials - 1][i]);
      }
      if (!m.fixedOffset) p.push_back(c);
      return p;
    }
    case FitModel::RiseDecay: {
      // The baseline comes from the start of the window, so this estimate relies on the event
      // beginning after those points.
      const double c = first;
      std::size_t peak = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (std::fabs(y[i] - c) > std::fabs(y[peak] - c)) peak = i;
      const double height = y[peak] - c;
      if (height == 0.0) {
        why = "the data show no event to fit";
        return {};
      }
      // Walks back from the peak until the preceding point is within a tenth of the height from
      // baseline. x0 is then put one mean spacing earlier.
      std::size_t onset = peak;
      while (onset > 0 && std::fabs(y[onset - 1] - c) > 0.1 * std::fabs(height)) --onset;
      const double dt = span_of(x) / double(std::max<std::size_t>(n - 1, 1));
      const double x0 = x[onset] - dt;
      const double tp = std::max(x[peak] - x0, dt);
      const double tr = std::max(tp / 3.0, dt / 2.0);
      double a = 0, td = 0;
      // The part after the peak is shifted to begin at x = 0 and fitted as one decay towards the
      // final level. Only its time constant is used.
      std::vector<double> tx(x.begin() + std::ptrdiff_t(peak), x.end()), ty(y.begin() + std::ptrdiff_t(peak), y.end());
      for (double& v : tx) v -= x[peak];
      if (tx.size() < 3 || !one_exponential(tx, ty, last, a, td)) td = span_of(x) / 3.0;
      // Keeping decay at least twice rise makes the difference of exponentials below positive and
      // the two time constants distinct.
      td = std::max(td, tr * 2.0);
      // The height of a unit-amplitude curve at the peak time; dividing by it makes the starting
      // curve reach the measured peak. With tp = 3, tr = 1, td = 10 it is 0.741 - 0.050 = 0.691,
      // so a height of 2 gives A = 2.89.
      const double shape = std::exp(-tp / td) - std::exp(-tp / tr);
      return {height / (shape > 1e-6 ? shape : 1.0), tr, td, x0, c};
    }
    case FitModel::Boltzmann: {
      const double noise = noise_sd(y);
      // The noise of a mean over tail points is noise / sqrt(tail), so with noise 1 and 16 points
      // the levels must differ by more than 1. The second test rejects equal levels.
      if (!(std::fabs(last - first) > 4.0 * noise / std::sqrt(double(tail)) && std::fabs(last - first) > 0)) {
        why = "the data hold no transition between two levels";
        return {};
      }
      const auto crossing = [&](double fraction) {
        // The level is a fraction of the way from first to last, so falling steps work as rising
        // ones do.
        const double level = first + fraction * (last - first);
        for (std::size_t i = 1; i < n; ++i)
          if ((y[i - 1] - level) * (y[i] - level) <= 0) return x[i];
        return x[n / 2];
      };
      const double x25 = crossing(0.25), x50 = crossing(0.5), x75 = crossing(0.75);
      // A Boltzmann passes 25 % and 75 % at ln 3 slopes either side of x_half, 2.197 slopes apart:
      // crossings at -40 and -18 give about 10.
      double k = (x75 - x25) / (2.0 * std::log(3.0));
      // A sharp step can put both crossings on one sample, giving a zero slope that model_eval
      // would divide by.
      if (!(std::fabs(k) > 0)) k = span_of(x) / 20.0 * (x75 >= x25 ? 1 : -1);
      return {first, last, x50, k};
    }
    case FitModel::Line: {
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (std::size_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
      }
      const double den = double(n) * sxx - sx * sx;
      // Every point at one x: the fit reports the slope as not identifiable.
      if (den == 0) return {sy / double(n), 0.0};
      const double b = (double(n) * sxy - sx * sy) / den;
      return {(sy - b * sx) / double(n), b};
    }
  }
  return {};
}

// m is the larger model and s the fit with one component fewer. Models other than two or three
// exponentials get an empty list.
std::vector<std::vector<double>> refined_starts(const ModelShape& m, std::span<const double> s,
                                                std::span<const double> x, std::span<const double> y) {
  std::vector<std::vector<double>> out;
  const auto with_offset = [&](std::vector<double> p, double c) {
    if (!m.fixedOffset) p.push_back(c);
    return p;
  };
  if (m.exponentials == 2) {
    // s = (A, tau[, C]) of one exponential.
    const double a = s[0], tau = s[1], c = m.fixedOffset ? m.offset : s[2];
    // Peeling: the slow component from the late half, the fast from what the
    // slow leaves early on.
    const std::size_t n = y.size();
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i) z[i] = y[i] - c;
    // Each component keeps its own sign: a rise and decay from the baseline
    // is a fast and a slow exponential of opposite signs.
    // The slow component from the second half of the part of the window
    // where the signal stands clear of the noise.
    const double noise = noise_sd(y);
    std::size_t last = 0;
    // Five-point means keep a lone outlier from extending the signal part as easily; last ends as
    // the final index of the last window that stands clear.
    for (std::size_t i = 0; i + 4 < n; ++i) {
      const double m5 = (z[i] + z[i + 1] + z[i + 2] + z[i + 3] + z[i + 4]) / 5.0;
      if (std::fabs(m5) > 4.0 * noise) last = i + 4;
    }
    // Guarantees at least four points in each half, enough for log_line's minimum of three.
    if (last >= 8) {
      const std::size_t from = last / 2;
      const std::span<const double> late = std::span<const double>(z).subspan(from, last - from);
      const double slowSign = mean_of(late) >= 0 ? 1.0 : -1.0;
      // The noise as floor drops points whose logarithm would be mostly noise.
      const LogLine slow = log_line(x, z, from, last, slowSign, noise);
      if (slow.ok && slow.b < 0) {
        const double a2 = slowSign * std::exp(slow.a), t2 = -1.0 / slow.b;
        std::vector<double> r(from);
        // Extending the slow component back over the early half and subtracting it leaves the fast
        // one. C is already removed from z, hence the zero offset in the next fit.
        for (std::size_t i = 0; i < from; ++i) r[i] = z[i] - a2 * std::exp(-x[i] / t2);
        double a1 = 0, t1 = 0;
        if (one_exponential(x.first(from), r, 0.0, a1, t1) && t1 < t2)
          out.push_back(with_offset({a1, t1, a2, t2}, c));
      }
    }
    // These two splits are added whether or not peeling worked, so there is always a start. A = 10
    // and tau = 20 give 5 at 6 and 5 at 40 here.
    out.push_back(with_offset({a * 0.5, tau * 0.3, a * 0.5, tau * 2.0}, c));
    out.push_back(with_offset({a * 0.8, tau * 0.5, a * 0.2, tau * 5.0}, c));
  } else if (m.exponentials == 3) {
    // s = (A1, tau1, A2, tau2[, C]) of two exponentials (tau1 < tau2 or not).
    const double a1 = s[0], t1 = s[1], a2 = s[2], t2 = s[3], c = m.fixedOffset ? m.offset : s[4];
    // Three guesses at what two components missed: the first splits component 1, the second splits
    // component 2, the third adds a small, much slower one. Time constants 5 and 50 make that last
    // one 275.
    out.push_back(with_offset({a1 * 0.5, t1 * 0.3, a1 * 0.5, t1 * 1.5, a2, t2}, c));
    out.push_back(with_offset({a1, t1, a2 * 0.5, t2 * 0.5, a2 * 0.5, t2 * 2.0}, c));
    out.push_back(with_offset({a1, t1, a2, t2, (a1 + a2) * 0.1, (t1 + t2) * 5.0}, c));
  }
  return out;
}

}  // namespace kymo::fit_detail
