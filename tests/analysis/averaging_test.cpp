// Averaging, error envelopes, trace arithmetic and the picking of sweeps.
#include "analysis/averaging.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/sweep_picking.h"
#include "analysis/trace_arithmetic.h"
#include "params/sweep_list.h"

namespace kymo {
namespace {

// Adds a sweep of `channels` channels whose samples all hold `value`
// (channel c holds value + c).
void add(AverageAccumulator& acc, float value, int sweepNumber, const AnalysisSettings& s) {
  std::vector<std::vector<float>> data(static_cast<std::size_t>(acc.channelCount));
  std::vector<std::span<const float>> spans;
  for (int c = 0; c < acc.channelCount; ++c) {
    data[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(acc.samplesPerChannel),
                                             value + static_cast<float>(c));
  }
  // The spans are taken once the buffers are filled: assign() allocates, and a span taken earlier
  // would not point at the new samples.
  for (const auto& d : data) spans.emplace_back(d);
  accumulate_sweep(acc, spans, sweepNumber, s);
}

// Settings for a plain average of the listed sweeps, with clipping off. Tests of clipping or trace
// arithmetic change the returned copy. It must outlive the calls as a variable, because
// finish_average may rewrite its list.
AnalysisSettings averaging(const char* sweeps, char envelope) {
  AnalysisSettings s;
  s.averageMode = 'Y';
  s.errorEnvelope = envelope;
  s.sweepListText = sweeps;
  s.clipping = 'N';
  return s;
}

// The samples 1 and 3 have mean 2 and deviations of -1 and 1, so the sum of squares is 2. Dividing
// by n - 1 = 1 gives an SD of sqrt(2), and dividing that by sqrt(2) for two sweeps gives an s.e.m.
// of 1. Channel 1 holds 2 and 4: its mean is one higher and its spread is the same.
TEST(Average, MeanSdAndSemOfOneAndThree) {
  struct Case {
    char envelope;
    float spread;
  } cases[] = {{'S', std::sqrt(2.0f)}, {'M', 1.0f}};
  for (const auto& k : cases) {
    AnalysisSettings s = averaging("1,2", k.envelope);
    AverageAccumulator acc = make_accumulator(2, 3);
    add(acc, 1.0f, 1, s);
    add(acc, 3.0f, 2, s);
    const auto avg = finish_average(acc, s, 2);
    // The assertion ends the test here when either is missing, before the loops dereference them.
    ASSERT_TRUE(avg && avg->envelope);
    EXPECT_EQ(avg->divisor, 2);
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(avg->mean[c][i], 2.0f + c);
        EXPECT_FLOAT_EQ((*avg->envelope)[c][i], k.spread) << k.envelope;
        EXPECT_FLOAT_EQ((*avg->lower)[c][i], 2.0f + c - k.spread);
        EXPECT_FLOAT_EQ((*avg->upper)[c][i], 2.0f + c + k.spread);
      }
    }
  }
}

TEST(Average, DoubleSumsKeepTheSpreadOfLargeValues) {
  // In float, a sum of squares near 2e8 has no digits left for a spread of 0.2.
  AnalysisSettings s = averaging("1,2", 'S');
  // Neighbouring floats near 2e8 are 16 apart, while the squared deviations of these two samples
  // add up to only about 0.02.
  AverageAccumulator acc = make_accumulator(1, 1);
  const float a = 10000.1f, b = 10000.3f;
  add(acc, a, 1, s);
  add(acc, b, 2, s);
  const auto avg = finish_average(acc, s, 2);
  // The expected SD is taken from the floats as stored. Near 10000 they are about 0.001 apart, so
  // b - a is not exactly 0.2, and the literal difference would miss the tolerance of 1e-6.
  const double expected = std::fabs(static_cast<double>(b) - a) / std::sqrt(2.0);
  EXPECT_NEAR((*avg->envelope)[0][0], expected, 1e-6);
}

// With one sweep the divisor n - 1 would be 0, so the envelope and its two lines are absent rather
// than zero. The mean is then the only trace to append, and its title names sweep 4, the sweep's
// number in the file and not its place in the average.
TEST(Average, OneSweepHasNoEnvelope) {
  AnalysisSettings s = averaging("4", 'S');
  AverageAccumulator acc = make_accumulator(1, 2);
  add(acc, 7.0f, 4, s);
  const auto avg = finish_average(acc, s, 10);
  ASSERT_TRUE(avg);
  EXPECT_EQ(avg->mean[0], (std::vector<float>{7, 7}));
  EXPECT_FALSE(avg->envelope);
  EXPECT_FALSE(avg->lower);
  const auto traces = average_append_traces(*avg, s, "");
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].title, "average of sweeps 4");
}

TEST(Average, AppendTitlesAreCutTo56Characters) {
  AnalysisSettings s = averaging("1,2", 'M');
  AverageAccumulator acc = make_accumulator(1, 1);
  add(acc, 1.0f, 1, s);
  add(acc, 3.0f, 2, s);
  auto avg = finish_average(acc, s, 2);
  auto traces = average_append_traces(*avg, s, "");
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0].title, "average of sweeps 1,2");
  EXPECT_EQ(traces[1].title, "s.e.m. of sweeps 1,2");
  // The second trace holds the s.e.m. itself, 1 for the samples 1 and 3, and not the mean with the
  // s.e.m. added.
  EXPECT_EQ(traces[1].channels[0][0], 1.0f);

  // Lengthening the sweep text alone is enough, since the titles are built from it at each call.
  // The two prefixes have 18 and 17 characters, so the full titles would have 118 and 117.
  avg->sweepsText = std::string(100, '7');
  traces = average_append_traces(*avg, s, "");
  EXPECT_EQ(traces[0].title.size(), 56u);
  EXPECT_EQ(traces[1].title.size(), 56u);
}

TEST(Average, LimitsNeverChangeTheMeanOrItsEnvelope) {
  // Clipping belongs to the drawing, at the limits its axis shows; the mean
  // and its envelope are the same whatever the limits.
  AnalysisSettings s = averaging("1,2", 'S');
  // The limits run from 1 to 2.5, while the mean is 3 and the upper line about 4.41. Clipping in
  // the sums or in the finish would pull both down to 2.5 and fail the checks.
  s.clipping = 'Y';
  s.autoScaleMode = 'E';
  s.yUpperLimit[0] = 2.5f;
  s.yLowerLimit[0] = 1.0f;
  AverageAccumulator acc = make_accumulator(1, 1);
  add(acc, 2.0f, 1, s);
  add(acc, 4.0f, 2, s);
  const auto avg = finish_average(acc, s, 2);
  EXPECT_EQ(avg->mean[0][0], 3.0f);
  EXPECT_FLOAT_EQ((*avg->upper)[0][0], 3.0f + std::sqrt(2.0f));
  EXPECT_FLOAT_EQ((*avg->lower)[0][0], 3.0f - std::sqrt(2.0f));
}

// Four sweeps are listed but only two are summed, as after a cancel. The mean must be (2 + 4) / 2
// = 3; dividing by the length of the list would give 1.5.
TEST(Average, CancelledRunDividesByTheSweepsSummed) {
  AnalysisSettings s = averaging("1..4", 'N');
  AverageAccumulator acc = make_accumulator(1, 1);
  add(acc, 2.0f, 1, s);
  add(acc, 4.0f, 2, s);
  const auto avg = finish_average(acc, s, 4);
  EXPECT_EQ(avg->divisor, 2);
  EXPECT_EQ(avg->mean[0][0], 3.0f);
  std::string named = avg->sweepsText;
  // The text is read back into numbers instead of being compared, so the test does not depend on
  // whether it is written "1,2" or "1..2".
  const auto read = read_sweep_list(named, 1, 4, SweepListReader::lenient);
  EXPECT_EQ(read.list.entries, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(s.sweepListText, "1..4");  // the parameter is left as the user wrote it
}

// No sweep is added, so there is no average to return, yet finish_average still replaces the
// unusable list in the settings. The "0" is a number but lies below the first sweep, 1.
TEST(Average, EmptyOrInvalidListBecomesOne) {
  for (const char* text : {"", "abc", "0"}) {
    AnalysisSettings s = averaging(text, 'S');
    AverageAccumulator acc = make_accumulator(1, 1);
    EXPECT_FALSE(finish_average(acc, s, 5)) << text;
    EXPECT_EQ(s.sweepListText, "1") << text;
  }
}

// The accumulator holds one channel of 2 samples and is offered two channels of 4. The sweep still
// counts as added, and only its first 2 samples on the first channel reach the sum.
TEST(Average, ExtraChannelsAndSamplesAreIgnored) {
  AnalysisSettings s = averaging("1", 'N');
  AverageAccumulator acc = make_accumulator(1, 2);
  const std::vector<float> longer{1, 2, 3, 4};
  const std::array<std::span<const float>, 2> spans{longer, longer};
  EXPECT_TRUE(accumulate_sweep(acc, spans, 1, s).added);
  EXPECT_EQ(acc.sum[0], (std::vector<double>{1, 2}));
}

TEST(Average, RunningMeanOfTheSweepsSoFar) {
  AnalysisSettings s = averaging("1..20", 'N');
  AverageAccumulator acc = make_accumulator(2, 2);
  // Before the first sweep there is nothing to divide by, so the answer is an empty trace. A
  // channel outside the accumulator, as in the last check, gives the same.
  EXPECT_TRUE(running_mean(acc, 0).empty());
  add(acc, 1.0f, 1, s);
  add(acc, 4.0f, 2, s);
  // Channel 0 holds 1 and 4, and channel 1 holds 2 and 5, as add() raises each channel by its
  // index.
  EXPECT_EQ(running_mean(acc, 0), (std::vector<float>{2.5f, 2.5f}));
  EXPECT_EQ(running_mean(acc, 1), (std::vector<float>{3.5f, 3.5f}));
  EXPECT_TRUE(running_mean(acc, 2).empty());
}

// Sweeps of different lengths: the average is as long as the longest, and
// each sample is the mean (and SD) of the sweeps that reached it; a missing
// sample never counts as zero.
TEST(Average, SweepsOfDifferentLengthsAverageOverTheSweepsThatReachEachSample) {
  AverageAccumulator acc = make_accumulator(1, 4);
  const AnalysisSettings s = averaging("1..3", 'S');
  // Sample 2 is reached by the second and third sweeps only, so its mean is (3 + 5) / 2 = 4.
  // Sample 3 is reached by the second alone and stays 3; counting the missing samples as zero
  // would give 1.
  const std::vector<std::vector<float>> sweeps = {{1, 1}, {3, 3, 3, 3}, {5, 5, 5}};
  for (std::size_t k = 0; k < sweeps.size(); ++k) {
    const std::vector<std::span<const float>> one{std::span<const float>(sweeps[k])};
    accumulate_sweep(acc, one, int(k) + 1, s);
  }
  // finish_average needs settings it can change, as it may rewrite the list, so it gets a copy of
  // the const ones.
  AnalysisSettings settings = s;
  const auto r = finish_average(acc, settings, 3);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mean[0], (std::vector<float>{3, 3, 4, 3}));
  // Three sweeps were summed, so the envelope exists for the whole trace. Where a single sweep
  // reaches a sample its spread is 0, unlike an average of one sweep, which has no envelope at
  // all.
  ASSERT_TRUE(r->envelope);
  EXPECT_FLOAT_EQ((*r->envelope)[0][0], 2.0f);            // 1, 3, 5
  EXPECT_FLOAT_EQ((*r->envelope)[0][2], std::sqrt(2.0f));  // 3, 5
  EXPECT_FLOAT_EQ((*r->envelope)[0][3], 0.0f);            // one sweep: no spread
  EXPECT_EQ(running_mean(acc, 0), (std::vector<float>{3, 3, 4, 3}));
}

TEST(Average, LongSweepsOfManyLengthsSumToTheBitsOfOnePlainLoop) {
  // The sums run on whole vector registers; sweeps that end before, at or
  // after the middle and a subtracted second sweep give exactly the sums of
  // one plain loop.
  constexpr int kLength = 40000;
  for (const char arithmetic : {'N', 'S'}) {
    SCOPED_TRACE(arithmetic);
    AverageAccumulator acc = make_accumulator(2, kLength);
    AnalysisSettings s = averaging("1..4", 'S');
    s.traceArithmetic = arithmetic;
    // One sweep has the full length, 9000 and 19968 end before the middle at 20000, and 30001 ends
    // after it. The odd length also leaves a remainder after whole registers.
    const int lengths[] = {kLength, 9000, 19968, 30001};
    std::vector<double> sum(kLength), sumSq(kLength);
    for (int k = 0; k < 4; ++k) {
      std::vector<float> a(static_cast<std::size_t>(lengths[k]));
      for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::sin(0.001f * float(i) * float(k + 1)) * 1000.0f + 0.1f * float(k);
      // Channel 1 is channel 0 reversed, so mixing up the channels would show in the sums compared
      // below.
      const std::vector<float> b(a.rbegin(), a.rend());
      const std::vector<std::span<const float>> channels{std::span<const float>(a),
                                                         std::span<const float>(b)};
      const AccumulateResult r = accumulate_sweep(acc, channels, k + 1, s);
      // In the subtracting mode sweeps 3 and 4 are not part of the pair and are refused, so the
      // plain loop must skip them too.
      if (!r.added) continue;
      // Sweep 2 is the one subtracted. Its squares are added with a plus sign all the same.
      const double sign = (arithmetic == 'S' && k == 1) ? -1.0 : 1.0;
      for (std::size_t i = 0; i < a.size(); ++i) {
        sum[i] += sign * double(a[i]);
        // The product of two floats fits a double exactly, so the bits agree even if one side
        // multiplies and adds in a single rounded step. Sweeps must be added in the same order on
        // both sides, because the rounding of a sum depends on it.
        sumSq[i] += double(a[i]) * double(a[i]);
      }
    }
    EXPECT_TRUE(acc.sum[0] == sum);
    EXPECT_TRUE(acc.sumSq[0] == sumSq);
    // The sweep of 9000 samples ends before index 9999. Of the four added sweeps three reach it;
    // of the subtracted pair, sweeps 1 and 2, only the first does.
    EXPECT_EQ(covered_counts(acc)[9999], arithmetic == 'S' ? 1 : 3);
  }
}

TEST(Average, ProgressText) {
  AnalysisSettings s = averaging("1..20", 'N');
  AverageAccumulator acc = make_accumulator(1, 1);
  const std::vector<float> x{1};
  const std::array<std::span<const float>, 1> spans{x};
  accumulate_sweep(acc, spans, 1, s);
  // Sweep 3 is the second one added, so N counts the sweeps summed and does not follow the sweep
  // number. The list is shown as it was written.
  EXPECT_EQ(accumulate_sweep(acc, spans, 3, s).progressText, "Adding # 3 to ave. N = 2, swps:1..20");
}

TEST(EnvelopeLine, FactorTimesSdPlusTracePlusOffset) {
  Traces t{{1, 2}};
  const Traces sd{{0.5f, 1.0f}};
  envelope_line(t, sd, -1.0f, 0.0f);
  EXPECT_EQ(t[0], (std::vector<float>{0.5f, 1.0f}));
  // envelope_line changes the trace in place, so this call starts from the result of the first: 2
  // x 0.5 + 0.5 + 1 = 2.5 and 2 x 1 + 1 + 1 = 4.
  envelope_line(t, sd, 2.0f, 1.0f);
  EXPECT_EQ(t[0], (std::vector<float>{2.5f, 4.0f}));
}

// ---- trace arithmetic ----

TEST(TraceArithmetic, SubtractThreeFiveUsesOnlyTheFirstTwoSweeps) {
  // The result is 10 - 4 = 6 or 10 + 4 = 14, with a divisor of 1, so the pair is not halved as an
  // average would be. Sweep 7 with its 100 would show at once if it were summed. No envelope comes
  // out, although the settings ask for the SD.
  for (char mode : {'S', 'A'}) {
    AnalysisSettings s = averaging("3,5", 'S');
    s.traceArithmetic = mode;
    AverageAccumulator acc = make_accumulator(1, 2);
    add(acc, 10.0f, 3, s);
    add(acc, 4.0f, 5, s);
    add(acc, 100.0f, 7, s);  // shown but not added
    const auto avg = finish_average(acc, s, 10);
    ASSERT_TRUE(avg);
    EXPECT_EQ(avg->divisor, 1);
    EXPECT_EQ(avg->mean[0][0], mode == 'S' ? 6.0f : 14.0f);
    EXPECT_FALSE(avg->envelope);

    const auto pair = trace_arithmetic_pair(s.sweepListText, 10);
    ASSERT_TRUE(pair);
    const std::string text = trace_arithmetic_text(mode, *pair);
    EXPECT_EQ(text, mode == 'S' ? ", Subtract trace 5 from trace 3" : ", Add trace 5, to trace 3");
    // For a difference or sum the arithmetic text becomes the whole title in place of "average of
    // sweeps", its leading comma included.
    const auto traces = average_append_traces(*avg, s, text);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].title, text);
  }
}

TEST(TraceArithmetic, PairsAndSampleBySampleForms) {
  EXPECT_FALSE(trace_arithmetic_pair("", 10));
  // A list with one sweep still gives a pair, with 0 as its second number, so a caller must look
  // at that number as well as at the optional.
  EXPECT_EQ(trace_arithmetic_pair("4", 10)->second, 0);
  EXPECT_EQ(trace_arithmetic_text('N', {3, 5}), "");
  // The operands differ in length, and the result ends with the shorter one: 5 - 1 and 6 - 1, with
  // the third sample of `a` left out.
  const std::vector<float> a{5, 6, 7}, b{1, 1};
  EXPECT_EQ(subtract_trace(a, b), (std::vector<float>{4, 5}));
  EXPECT_EQ(add_trace(a, b), (std::vector<float>{6, 7}));
}

// ---- picking ----

struct Step {
  PickAnswer answer;
  int sweep;
};

// Answers a series of steps and returns the edited list. One PickState runs through all the steps,
// which lets a drop extend the range begun by the one before; each call to pick() starts afresh.
// `last` receives the outcome of the final step only.
std::string pick(const char* start, std::vector<Step> steps, int sweepsInFile = 20,
                 PickOutcome* last = nullptr) {
  AnalysisSettings s;
  s.averageMode = 'P';
  s.sweepListText = start;
  PickState state;
  for (const Step& step : steps) {
    const PickOutcome out = apply_pick_answer(step.answer, step.sweep, sweepsInFile, 0, s, state);
    if (last) *last = out;
  }
  return s.sweepListText;
}

// Reads a list as sweep numbers. The text is taken by value, so the caller's string stays as it
// was whatever the reader does to its argument.
std::vector<std::int32_t> numbers(std::string text, int max = 20) {
  return read_sweep_list(text, 1, max, SweepListReader::lenient).list.entries;
}

std::vector<std::int32_t> range(int a, int b) {
  std::vector<std::int32_t> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// Removes the dropped numbers and leaves the others in their order, so the result compares
// directly with the entries of a list read in ascending order.
std::vector<std::int32_t> without(std::vector<std::int32_t> v, std::vector<int> drop) {
  std::erase_if(v, [&](int n) { return std::find(drop.begin(), drop.end(), n) != drop.end(); });
  return v;
}

constexpr auto D = PickAnswer::drop;
constexpr auto S = PickAnswer::stop;
constexpr auto R = PickAnswer::remaining;
constexpr auto Z = PickAnswer::textFix;
constexpr auto K = PickAnswer::keep;

// A drop next to the last one extends its range, so 5, 6, 7 become X5..7, while a drop after a gap
// starts a new number, as in X5..6,8. Drops leave a trailing comma for the next number. A stop
// excludes the current sweep and everything up to the last, 20, and leaves no comma.
TEST(Picking, TextEdits) {
  struct Case {
    const char* start;
    std::vector<Step> steps;
    const char* text;
    std::vector<int> dropped;  // of 1..20
  } cases[] = {
      {"1..20", {{D, 5}, {D, 6}, {D, 7}}, "1..20,X5..7,", {5, 6, 7}},
      {"1..20", {{D, 5}, {S, 9}}, "1..20,X5,9..20", {5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"1..20", {{S, 18}}, "1..20,X18..20", {18, 19, 20}},
      {"1..20", {{S, 20}}, "1..20,X20..20", {20}},
      {"1..20", {{D, 5}, {D, 7}}, "1..20,X5,7,", {5, 7}},
      {"1..20", {{D, 5}, {D, 6}, {D, 8}}, "1..20,X5..6,8,", {5, 6, 8}},
      {"1..20", {{D, 5}, {D, 6}, {D, 8}, {D, 9}}, "1..20,X5..6,8..9,", {5, 6, 8, 9}},
      {"1..20", {{K, 4}, {D, 5}}, "1..20,X5,", {5}},
      // An exclusion the user wrote: the next number must not run into it.
      {"1..20,X3", {{D, 5}}, "1..20,X3,5,", {3, 5}},
      // The step part stays last, or the exclusion would not count.
      {"1..20Q1", {{D, 5}}, "1..20,X5,Q1", {5}},
      {"1..20,", {{D, 5}}, "1..20,X5,", {5}},
      {"1..20X", {{D, 5}}, "1..20,X5,", {5}},
      {"1..20,X", {{D, 5}}, "1..20,X5,", {5}},
  };
  for (const auto& k : cases) {
    const std::string text = pick(k.start, k.steps);
    EXPECT_EQ(text, k.text) << k.start;
    // Matching text is not enough: the list is also read back, to show that the reader excludes
    // exactly the sweeps the edits were meant to drop.
    EXPECT_EQ(numbers(text), without(range(1, 20), k.dropped)) << text;
  }
}

TEST(Picking, AnOpenRangeIsClosedBeforeTheExclusion) {
  // The open end is filled in with the last sweep of the file, 20, before ",X17," is added.
  const std::string text = pick("15..", {{D, 17}});
  EXPECT_EQ(text, "15..20,X17,");
  EXPECT_EQ(numbers(text), (std::vector<std::int32_t>{15, 16, 18, 19, 20}));
  EXPECT_EQ(pick("15..", {{S, 17}}), "15..20,X17..20");
}

TEST(Picking, OutcomesOfEachAnswer) {
  PickOutcome out;
  pick("1..20", {{D, 5}}, 20, &out);
  EXPECT_EQ(out.listRequest, 1);
  EXPECT_FALSE(out.accumulate);
  // The progress text shows the list without the exclusion this drop has just written.
  EXPECT_EQ(out.progressText, "Dropping # 5 from ave. N = 0, swps:1..20");
  pick("1..20", {{S, 5}}, 20, &out);
  EXPECT_EQ(out.listRequest, 2);
  pick("1..20", {{K, 5}}, 20, &out);
  EXPECT_TRUE(out.accumulate);
  EXPECT_TRUE(out.drawKept);
  EXPECT_EQ(out.listRequest, 0);
}

TEST(Picking, RemainingAfterDropsNamesExactlyTheAveragedSweeps) {
  AnalysisSettings s;
  s.averageMode = 'Q';
  s.sweepListText = "1..20";
  PickState state;
  // apply_pick_answer is called directly because the test must see the settings afterwards, the
  // average mode as well as the list. The drops write X5..7, and the last answer folds them into
  // the compact list. Sweep 8, where it is given, is itself averaged.
  for (int n : {5, 6, 7}) apply_pick_answer(D, n, 20, 0, s, state);
  const PickOutcome out = apply_pick_answer(R, 8, 20, 4, s, state);
  EXPECT_TRUE(out.accumulate);
  EXPECT_TRUE(out.averageBecomesY);
  EXPECT_TRUE(out.eraseSurface);
  EXPECT_EQ(s.averageMode, 'Y');
  EXPECT_EQ(s.sweepListText, "1..4,8..20");
}

TEST(Picking, RemainingKeepsTheOrderOfAnUnsortedList) {
  // Compacting would sort the list and move the run's positions; only the
  // trailing comma goes.
  const std::string text = pick("20..1", {{D, 19}, {R, 18}});
  EXPECT_EQ(text, "20..1,X19");
}

TEST(Picking, TextFixCompactsAndForgetsTheRange) {
  PickOutcome out;
  const std::string text = pick("1..20", {{D, 5}, {Z, 6}}, 20, &out);
  EXPECT_EQ(text, "1..4,6..20");
  EXPECT_EQ(out.listRequest, 1);  // the current sweep is asked again
  // After the fix the exclusion of 5 is no longer in the text, so dropping 6 must write a new X6.
  // Had the state kept the old range, the drop would try to extend it to 5..6.
  EXPECT_EQ(pick("1..20", {{D, 5}, {Z, 6}, {D, 6}}), "1..4,6..20,X6,");
}

// The ids 33004 to 33008 are the five answers, in an order that differs from the enumerators'
// letters above. Any id outside them, such as 0 or 12345 here, is taken as stop.
TEST(Picking, ButtonsAndLetters) {
  struct Case {
    int id;
    char letter;
  } cases[] = {{33004, 'K'}, {33005, 'D'}, {33006, 'R'}, {33007, 'Z'},
               {33008, 'S'}, {0, 'S'},     {12345, 'S'}};
  for (const auto& k : cases) {
    EXPECT_EQ(pick_answer_letter(pick_answer_from_button(k.id)), k.letter) << k.id;
  }
}

}  // namespace
}  // namespace kymo
