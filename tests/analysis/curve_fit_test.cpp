// Curve fits: agreement with scipy's curve_fit on clean sweeps (reference
// written once into curve_fit_reference.txt by make_curve_fit_reference.py),
// coverage of the 95 % intervals over 1,000 seeded noisy repeats, the t
// quantile, and the data a fit must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/curve_fit.h"
#include "analysis/curve_fit_uniform.h"

namespace {

using kymo::FitModel;
using kymo::FitRequest;
using kymo::FitResult;
using kymo::FitStatus;

// The model with the given parameters (the offset last, or `fixed`).
double truth_at(FitModel model, const std::vector<double>& p, double x, const double* fixed) {
  FitResult r;
  r.model = model;
  r.status = FitStatus::Ok;
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
  for (std::size_t i = 0; i < p.size(); ++i) r.parameters.push_back({names[i], p[i], 0, 0, 0, false});
  if (fixed) r.parameters.push_back({"C", *fixed, 0, 0, 0, true});
  return kymo::fit_value(r, x);
}

struct Reference {
  std::string name;
  FitModel model;
  bool fixed = false;
  double offset = 0;
  int n = 0;
  double dx = 0, sigma = 0;
  std::vector<double> truth, scipy;
};

std::vector<Reference> load_references() {
  std::ifstream in(std::string(KYMO_SOURCE_DIR) + "/tests/analysis/curve_fit_reference.txt");
  std::vector<Reference> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Reference r;
    std::string key, offset, colon;
    s >> r.name >> key >> offset >> r.n >> r.dx >> r.sigma >> colon;
    r.model = *kymo::parse_fit_model(key);
    r.fixed = offset != "free";
    if (r.fixed) r.offset = std::stod(offset);
    std::string word;
    std::vector<double>* into = &r.truth;
    while (s >> word) {
      if (word == ":") {
        into = &r.scipy;
        continue;
      }
      into->push_back(std::stod(word));
    }
    out.push_back(r);
  }
  return out;
}

TEST(CurveFit, CleanSweepsAgreeWithScipy) {
  const std::vector<Reference> refs = load_references();
  ASSERT_EQ(refs.size(), 8u);
  for (const Reference& r : refs) {
    SCOPED_TRACE(r.name);
    std::vector<double> x(std::size_t(r.n)), y(std::size_t(r.n));
    double ymax = 0;
    for (int i = 0; i < r.n; ++i) {
      x[std::size_t(i)] = i * r.dx;
      y[std::size_t(i)] = truth_at(r.model, r.truth, x[std::size_t(i)], r.fixed ? &r.offset : nullptr) +
                          r.sigma * std::sin(1.7 * i + 0.3) * std::cos(0.37 * i);
      ymax = std::max(ymax, std::fabs(y[std::size_t(i)]));
    }
    FitRequest req;
    req.model = r.model;
    req.fixedOffset = r.fixed;
    req.offset = r.offset;
    const FitResult f = kymo::fit_curve(x, y, req);
    ASSERT_TRUE(f.ok()) << f.message;
    std::vector<double> got;
    for (const kymo::FitParameter& p : f.parameters)
      if (!p.fixed) got.push_back(p.value);
    ASSERT_EQ(got.size(), r.scipy.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Relative to the value, or to 1 % of the trace's size for a value near 0.
      const double scale = std::max(std::fabs(r.scipy[i]), 0.01 * ymax);
      EXPECT_NEAR(got[i], r.scipy[i], 1e-4 * scale) << f.parameters[i].name;
    }
  }
}

// Over 1,000 noisy repeats with a fixed seed, each 95 % interval holds the
// true value in 93 to 97 % of them (1,000 draws of a 95 % event: SD 0.7 %).
// Intervals from z instead of t, without s^2, or from a wrong J^T J fall far
// outside.
struct CoverageCase {
  const char* name;
  FitModel model;
  int n;
  double dx, sigma;
  std::vector<double> truth;
};

TEST(CurveFit, IntervalsCoverTheTrueValuesNinetyFivePercentOfTheTime) {
  const CoverageCase cases[] = {
      {"exp1", FitModel::Exp1, 60, 0.25, 2.0, {-40.0, 3.0, -5.0}},
      {"exp2", FitModel::Exp2, 200, 0.1, 1.0, {-40.0, 1.0, -20.0, 8.0, -2.0}},
      {"boltzmann", FitModel::Boltzmann, 40, 0.25, 2.0, {-10.0, 50.0, 5.0, 1.2}},
      {"line", FitModel::Line, 12, 1.0, 1.0, {3.0, -0.7}},
  };
  for (const CoverageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(20261218);
    std::normal_distribution<double> noise(0.0, c.sigma);
    std::vector<int> covered(c.truth.size(), 0);
    int fits = 0;
    for (int rep = 0; rep < 1000; ++rep) {
      std::vector<double> x(std::size_t(c.n)), y(std::size_t(c.n));
      for (int i = 0; i < c.n; ++i) {
        x[std::size_t(i)] = i * c.dx;
        y[std::size_t(i)] = truth_at(c.model, c.truth, x[std::size_t(i)], nullptr) + noise(rng);
      }
      FitRequest req;
      req.model = c.model;
      const FitResult f = kymo::fit_curve(x, y, req);
      if (!f.ok()) continue;
      ++fits;
      for (std::size_t k = 0; k < c.truth.size(); ++k)
        if (f.parameters[k].ciLow <= c.truth[k] && c.truth[k] <= f.parameters[k].ciHigh) ++covered[k];
    }
    EXPECT_GE(fits, 995);
    for (std::size_t k = 0; k < c.truth.size(); ++k) {
      const double share = double(covered[k]) / double(fits);
      EXPECT_GE(share, 0.93) << "parameter " << k;
      EXPECT_LE(share, 0.97) << "parameter " << k;
    }
  }
}

TEST(CurveFit, TQuantile) {
  const struct {
    double p, dof, want;
  } cases[] = {{0.975, 1, 12.706204736}, {0.975, 2, 4.302652730}, {0.975, 10, 2.228138852},
               {0.975, 30, 2.042272456}, {0.975, 1000, 1.962339081}, {0.95, 5, 2.015048373},
               {0.025, 10, -2.228138852}, {0.5, 7, 0.0},
               // Fractional and very large degrees of freedom and a far tail
               // (scipy.stats.t.ppf), where a first guess is far off or very close.
               {0.975, 2.5, 3.574654842}, {0.99, 1.5, 11.197316180}, {0.9995, 3, 12.923978637},
               {0.975, 1995, 1.961153802}, {0.975, 1e6, 1.959966357}};
  for (const auto& c : cases) EXPECT_NEAR(kymo::t_quantile(c.p, c.dof), c.want, 1e-8) << c.p << " " << c.dof;
  EXPECT_TRUE(std::isnan(kymo::t_quantile(0.975, 0)));
}

TEST(CurveFit, ReportsTheWeightedTauAndTheFitStatistics) {
  std::vector<double> x(400), y(400);
  for (int i = 0; i < 400; ++i) {
    x[std::size_t(i)] = 10.0 + i * 0.05;  // a window that does not start at 0
    const double t = i * 0.05;
    y[std::size_t(i)] = -30 * std::exp(-t / 1.0) - 10 * std::exp(-t / 6.0) + 0.05 * std::sin(1.3 * i);
  }
  FitRequest req;
  req.model = FitModel::Exp2;
  req.fixedOffset = true;
  req.offset = 0.0;
  const FitResult f = kymo::fit_curve(x, y, req);
  ASSERT_TRUE(f.ok()) << f.message;
  ASSERT_EQ(f.parameters.size(), 5u);
  EXPECT_TRUE(f.parameters[4].fixed);
  EXPECT_EQ(f.parameters[4].name, "C");
  EXPECT_NEAR(f.parameters[1].value, 1.0, 0.01);
  EXPECT_NEAR(f.parameters[3].value, 6.0, 0.05);
  ASSERT_TRUE(f.weightedTau);
  EXPECT_NEAR(*f.weightedTau, (30 * 1.0 + 10 * 6.0) / 40.0, 0.05);
  EXPECT_GT(f.r2, 0.999);
  EXPECT_NEAR(f.residualSd, 0.05 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(kymo::fit_value(f, 10.0), -40.0, 0.05);
  // AIC and BIC from the same residuals: BIC - AIC = k (ln n - 2).
  EXPECT_NEAR(f.bic - f.aic, 4 * (std::log(400.0) - 2.0), 1e-9);
}

// The closed forms of sum i^p q^i against plain summation, over rates from a
// time constant far beyond the window (where the closed forms would cancel)
// to one far below a sample interval.
TEST(CurveFit, PowerSumsMatchPlainSummation) {
  const struct {
    double a;
    std::size_t n;
  } cases[] = {{0.0, 5}, {1e-7, 2000}, {4.9e-5, 2000}, {5.1e-5, 2000}, {0.003, 2000},
               {0.1, 2000}, {0.1, 7}, {2.0, 50}, {40.0, 10}, {800.0, 10}};
  for (const auto& c : cases) {
    long double s0 = 0, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < c.n; ++i) {
      const long double p = std::exp(-(long double)(c.a) * (long double)(i));
      s0 += p;
      s1 += p * i;
      s2 += p * i * i;
    }
    const kymo::fit_detail::PowerSums got = kymo::fit_detail::power_sums(c.a, c.n);
    EXPECT_NEAR(got.s0, double(s0), 1e-12 * double(s0)) << c.a << " " << c.n;
    EXPECT_NEAR(got.s1, double(s1), 1e-12 * double(s1) + 1e-300) << c.a << " " << c.n;
    EXPECT_NEAR(got.s2, double(s2), 1e-12 * double(s2) + 1e-300) << c.a << " " << c.n;
  }
}

// Exponentials on a uniform grid take a fast path that assumes the grid;
// times held as floats (rounded) still count as the grid, while a gap or a
// moved sample must not: each gives back the time constants of clean data.
TEST(CurveFit, OnlyUniformTimesAreFittedAsAGrid) {
  const auto grid = [](double start, int n, double dt) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = start + i * dt;
    return x;
  };
  std::vector<double> floats = grid(1000.0, 2000, 0.05), gap = grid(0.0, 600, 0.05), moved = grid(0.0, 600, 0.05);
  for (double& v : floats) v = double(float(v));
  gap.erase(gap.begin() + 100, gap.begin() + 140);
  moved[50] += 0.02;
  const struct {
    const char* what;
    std::vector<double> x;
  } cases[] = {{"exact grid", grid(0.0, 600, 0.05)}, {"float times", floats}, {"a gap", gap}, {"a moved sample", moved}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> y(c.x.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double t = c.x[i] - c.x[0];
      y[i] = -40.0 * std::exp(-t / 1.5) - 20.0 * std::exp(-t / 8.0) - 2.0;
    }
    FitRequest req;
    req.model = FitModel::Exp2;
    const FitResult f = kymo::fit_curve(c.x, y, req);
    ASSERT_TRUE(f.ok()) << f.message;
    EXPECT_NEAR(f.parameters[1].value, 1.5, 1.5e-5);
    EXPECT_NEAR(f.parameters[3].value, 8.0, 8e-5);
    EXPECT_NEAR(f.parameters[4].value, -2.0, 1e-4);
  }
}

struct BadCase {
  const char* what;
  FitModel model;
  std::vector<double> x, y;
  FitStatus status;
  const char* message;
};

TEST(CurveFit, DataThatCannotCarryTheModelGetsAReasonAndNoNumbers) {
  std::vector<double> ramp(50), flat(50, 2.5), nan(50), steady(50), same(20, 1.0), line(20);
  for (int i = 0; i < 50; ++i) {
    ramp[std::size_t(i)] = i;
    nan[std::size_t(i)] = std::exp(-i / 10.0);
    steady[std::size_t(i)] = 5.0 + 0.1 * std::sin(1.9 * i);
  }
  nan[17] = std::nan("");
  for (int i = 0; i < 20; ++i) line[std::size_t(i)] = i;
  const BadCase cases[] = {
      {"too few points", FitModel::Exp2, {0, 1, 2, 3, 4}, {5, 3, 2, 1, 0.5}, FitStatus::TooFewPoints, "needs at least 6"},
      {"NaN", FitModel::Exp1, ramp, nan, FitStatus::NotFinite, "not a number"},
      {"flat", FitModel::Exp1, ramp, flat, FitStatus::Flat, "flat"},
      {"Boltzmann without a transition", FitModel::Boltzmann, ramp, steady, FitStatus::NoTransition, "no transition"},
      {"every x equal", FitModel::Line, same, line, FitStatus::Singular, "not identifiable"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    FitRequest req;
    req.model = c.model;
    const FitResult f = kymo::fit_curve(c.x, c.y, req);
    EXPECT_EQ(f.status, c.status) << f.message;
    EXPECT_FALSE(f.ok());
    EXPECT_TRUE(f.parameters.empty());
    EXPECT_FALSE(f.weightedTau);
    EXPECT_NE(f.message.find(c.message), std::string::npos) << f.message;
  }
}

}  // namespace
