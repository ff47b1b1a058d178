// The status text that titles a file's pictures, and the cursor store of the
// set-cursors mode.
#include <gtest/gtest.h>

#include <string>

#include "run/run_file.h"
#include "run/session.h"

namespace {

TEST(StatusText, PartsInOrder) {
  kymo::AnalysisSettings s;
  s.sweepListText = "1..20";
  s.averageMode = 'Y';
  s.errorEnvelope = 'M';
  s.commentText = "cell 3";
  s.filterHz = 1000.0f;
  s.offsetStartMs = 2.5f;
  s.offsetLengthMs = 10.0f;
  EXPECT_EQ(kymo::build_status_text(s, "a.abf", false, 20),
            "File = a.abf, Sweeps = 1..20, sem, cell 3, Filter = 1000Hz, DC offset: 2.5 - 12.5 ms");
}

TEST(StatusText, TraceArithmeticAndIntegration) {
  kymo::AnalysisSettings s;
  s.sweepListText = "3,5";
  s.traceArithmetic = 'S';
  s.averageMode = 'Y';
  s.errorEnvelope = 'S';  // no envelope with trace arithmetic
  EXPECT_EQ(kymo::build_status_text(s, "t.abf", true, 6), "File = t.abf, Subtract trace 5 from trace 3");
  s.traceArithmetic = 'A';
  EXPECT_EQ(kymo::build_status_text(s, "t.abf", true, 6), "File = t.abf, Add trace 5, to trace 3");

  kymo::AnalysisSettings i;
  i.sweepListText = "1";
  i.analysisType = 'I';
  i.cursorCount = 2;
  i.cursorEndMs[1] = 20.0f;  // the window centred on 20 ms, as it is measured
  i.cursorWidthMs[1] = 10.0f;
  EXPECT_NE(kymo::build_status_text(i, "c.abf", false, 1).find(", Integrate from 15 to 25 ms"),
            std::string::npos);
  i.cursorCount = 3;  // the third set is integrated when there is one
  i.cursorEndMs[2] = 50.0f;
  i.cursorWidthMs[2] = 20.0f;
  EXPECT_NE(kymo::build_status_text(i, "c.abf", false, 1).find(", Integrate from 40 to 60 ms"),
            std::string::npos);
}

TEST(StatusText, HoldsLongSweepListsAndCommentsWhole) {
  kymo::AnalysisSettings s;
  s.sweepListText.clear();
  for (int k = 1; k < 3000; k += 2) s.sweepListText += std::to_string(k) + ",";
  s.sweepListText += "3001";
  s.commentText = std::string(2000, 'c');
  const std::string t = kymo::build_status_text(s, "long.abf", false, 3001);
  EXPECT_NE(t.find(s.sweepListText), std::string::npos);
  EXPECT_NE(t.find(s.commentText), std::string::npos);
}

TEST(CursorStore, SetsBaselineAndLimit) {
  kymo::AnalysisSettings s;
  EXPECT_TRUE(kymo::store_cursor_pick(s, 20.0f, 5.0f));
  EXPECT_TRUE(kymo::store_cursor_pick(s, -30.0f, 4.0f));  // minimum
  EXPECT_EQ(s.cursorCount, 2);
  EXPECT_EQ(s.cursorEndMs[1], -30.0f);
  // Both negative: the baseline 5..15 ms becomes the offset period.
  EXPECT_TRUE(kymo::store_cursor_pick(s, -15.0f, -10.0f));
  EXPECT_EQ(s.cursorCount, 2);
  EXPECT_EQ(s.offsetLengthMs, 10.0f);
  EXPECT_EQ(s.offsetStartMs, 5.0f);
  for (int k = 2; k < 10; ++k) EXPECT_TRUE(kymo::store_cursor_pick(s, 1.0f, 1.0f));
  EXPECT_FALSE(kymo::store_cursor_pick(s, 1.0f, 1.0f)) << "ten sets at most";
  EXPECT_EQ(s.cursorCount, 10);
}

}  // namespace
