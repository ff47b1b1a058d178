// The run plan: the letters of a parameter set fitted to one another, once,
// before a file runs, without touching the settings.
#include <gtest/gtest.h>

#include "run/run_plan.h"

namespace kymo {
namespace {

// Each row sets a handful of letters on otherwise default settings, plans from them and then
// adopts the plan. The plan is checked before adoption and the settings after it, so a rule that
// changes a letter shows up in both places.
TEST(RunPlan, LettersFittedToOneAnother) {
  struct Case {
    const char* name;
    char analysis, average, arithmetic, scaling;
    // Zero in the rows without spikes. The rows with 15 expect an average of N and lose equal
    // gains, whatever the analysis letter.
    int staChannel;
    // The plan's letters.
    char planAnalysis, planAverage, afterSetCursors;
    bool traceArithmetic, noise;
    LimitsSource limits;
  } cases[] = {
      {"average of sweeps", 'N', 'Y', 'N', 'A', 0, 'N', 'Y', 'N', false, false, LimitsSource::scanned},
      {"M never averages", 'M', 'Y', 'N', 'T', 0, 'M', 'N', 'M', false, false, LimitsSource::scanned},
      {"H measures single sweeps", 'H', 'P', 'N', 'K', 0, 'H', 'N', 'H', false, false,
       LimitsSource::kept},
      {"I measures single sweeps; E keeps the limits given", 'I', 'Y', 'N', 'E', 0, 'I', 'N', 'I', false, false,
       LimitsSource::kept},
      {"spikes turn the analysis off", 'H', 'Y', 'N', 'F', 15, 'N', 'N', 'H', false, false,
       LimitsSource::typedIn},
      {"spikes keep D", 'D', 'Y', 'N', 'O', 15, 'D', 'N', 'D', false, false, LimitsSource::scanned},
      {"spikes still collect G's noise", 'G', 'N', 'N', 'A', 15, 'N', 'N', 'G', false, true,
       LimitsSource::scanned},
      {"subtraction is an average of two", 'N', 'N', 'S', 'A', 0, 'N', 'Y', 'N', true, false,
       LimitsSource::scanned},
      {"addition under M is not", 'M', 'N', 'A', 'A', 0, 'M', 'N', 'M', true, false,
       LimitsSource::scanned},
      {"set cursors returns to M", 'S', 'N', 'N', 'S', 0, 'S', 'N', 'M', false, false,
       LimitsSource::asBefore},
      {"G", 'G', 'N', 'N', 'A', 0, 'G', 'N', 'G', false, true, LimitsSource::scanned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisSettings st;
    st.analysisType = c.analysis;
    st.averageMode = c.average;
    st.traceArithmetic = c.arithmetic;
    st.autoScaleMode = c.scaling;
    st.staChannel = c.staChannel;
    // Asked for in every row, so that the spike rows can show the plan turning it off.
    st.equalGains = 'Y';
    // Copied before planning, because adopt_plan further down overwrites the same settings.
    const AnalysisSettings before = st;
    const RunPlan plan = plan_run(st, RecordingInfo{});
    EXPECT_EQ(static_cast<char>(plan.analysis), c.planAnalysis);
    EXPECT_EQ(static_cast<char>(plan.average), c.planAverage);
    // This can differ from the planned analysis: H with spikes plans N, yet the letter kept here
    // is still H. The S row leaves setCursorsFor at its default and expects M.
    EXPECT_EQ(static_cast<char>(plan.afterSetCursors), c.afterSetCursors);
    EXPECT_EQ(plan.traceArithmetic(), c.traceArithmetic);
    EXPECT_EQ(plan.noiseCollection, c.noise);
    EXPECT_EQ(plan.limits, c.limits);
    EXPECT_EQ(plan.equalGains, c.staChannel == 0);
    EXPECT_EQ(st.analysisType, before.analysisType) << "planning changes nothing";
    EXPECT_EQ(st.averageMode, before.averageMode);

    // Only from here on may the settings change; the checks that planning left them alone have to
    // come before this call.
    adopt_plan(plan, st);
    EXPECT_EQ(st.analysisType, c.planAnalysis);
    // The adopted letter can go either way: P under H becomes N, while subtraction with N becomes
    // Y.
    EXPECT_EQ(st.averageMode, c.planAverage);
    EXPECT_EQ(st.equalGains, c.staChannel == 0 ? 'Y' : 'N');
    // F is the one scaling letter that adoption replaces. The row with F plans typedIn limits and
    // leaves S behind; K, E and the others stay as they were.
    EXPECT_EQ(st.autoScaleMode, c.scaling == 'F' ? 'S' : c.scaling);
  }
}

TEST(RunPlan, SetCursorsPlacesTheWindowsOfTheAnalysisChosenForIt) {
  // The letter the run leaves behind is also the analysis whose windows the
  // mouse places (H and I centre them on their end points).
  struct Case {
    char analysis, setCursorsFor, afterSetCursors;
  } cases[] = {
      {'S', 'M', 'M'}, {'S', 'H', 'H'}, {'S', 'I', 'I'}, {'S', 'G', 'G'},
      {'S', 'Q', 'M'},  // a letter from an unknown writer
      {'D', 'H', 'D'},  // only S reads the choice
      {'H', 'M', 'H'},
  };
  for (const Case& c : cases) {
    AnalysisSettings st;
    st.analysisType = c.analysis;
    st.setCursorsFor = c.setCursorsFor;
    // The plan is made from a default RecordingInfo, so the two letters alone decide the result: S
    // with H gives H, but D with H stays D.
    EXPECT_EQ(static_cast<char>(plan_run(st, RecordingInfo{}).afterSetCursors), c.afterSetCursors)
        << c.analysis << " for " << c.setCursorsFor;
  }
}

}  // namespace
}  // namespace kymo
