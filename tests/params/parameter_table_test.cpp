// The main table's rows and pages, and the page split for other tables.
#include "params/parameter_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace kymo {
namespace {

// The page counts 10, 7, 7, 8, 11, 12 and 3 add up to the 58 rows, so adding or moving a row means
// changing the counts here as well.
TEST(ParameterTable, MainTableHas58RowsOnSevenNamedPages) {
  AnalysisSettings s;
  ParameterTable table;
  DialogDescriptor d;
  EXPECT_TRUE(build_parameter_table(d, s, table).empty());
  EXPECT_EQ(table.rowCount, 58);
  EXPECT_EQ(d.rows.size(), 58u);
  ASSERT_EQ(table.pageLayout.pageCount, 7);
  const int counts[] = {10, 7, 7, 8, 11, 12, 3};
  const char* names[] = {"Main", "Analysis 1", "Analysis 2", "Display", "STA", "Misc", "Fit"};
  for (int p = 0; p < 7; ++p) {
    EXPECT_EQ(table.pageLayout.rowsPerPage[p], counts[p]) << p;
    EXPECT_EQ(table.pageNames[p], names[p]);
  }
  // The descriptor refers to the layout and names inside the table instead of holding copies, so
  // the table must outlive it.
  EXPECT_EQ(d.pageLayout, &table.pageLayout);
  EXPECT_EQ(d.pageNames, &table.pageNames);
  EXPECT_EQ(layout_row_count(table.pageLayout), 58);
}

// Settings files use the labels as keys and the letters as values, so a changed label or letter
// would leave existing files unread for that row. The row numbers are fixed here for the same rows
// that other tests address by index.
TEST(ParameterTable, FlagsLabelsAndTargets) {
  AnalysisSettings s;
  const auto rows = main_parameter_rows(s);
  struct Case {
    int row;
    unsigned flags;
    const char* label;
  };
  const Case cases[] = {
      {0, 65, "Sweeps"},
      {4, 66, "Calibration bar"},
      {9, 528, "Auto read next?"},
      {16, 520, "Polarity:Auto,Positive,Negative"},
      {23, 516, "CSD Electrode spacing (or SkewVal)"},
      {39, 8, "Trigger: Normal,DV/DT"},
      {45, 66, "Metafile Upscaling"},
      {52, 8, "Set cursors for:Measure,Halfwidth,Integrate,G(RMS)"},
      {54, 516, "Width of measurement cursor (ms)"},  // now closes the Misc page
      {55, 8, "Curve fit:None,1 exp,2 exp,3 exp,Rise-decay,Boltzmann,Line"},
      {56, 66, "Fit window (cursor set #)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows[c.row].flags, c.flags) << c.label;
    EXPECT_EQ(rows[c.row].label, c.label);
  }
  EXPECT_EQ(rows[2].letters, "AOTFEK");
  EXPECT_EQ(rows[11].letters, "MSDNHIGJCFXYZW");
  EXPECT_EQ(rows[12].letters, "TNVABCDEF");
  EXPECT_EQ(rows[52].letters, "MHIG");
  EXPECT_EQ(rows[45].minValue, 1);
  EXPECT_EQ(rows[45].maxValue, 20);
  EXPECT_EQ(rows[4].maxValue, 25);
  // Rows point into the given record, the array rows at their first element.
  EXPECT_EQ(std::get<char*>(rows[11].target), &s.analysisType);
  EXPECT_EQ(std::get<float*>(rows[50].target), &s.yUpperLimit[0]);
  EXPECT_EQ(std::get<TextTarget>(rows[0].target).text, &s.sweepListText);
  EXPECT_EQ(std::get<TextTarget>(rows[0].target).capacity, kSweepListCapacity);
  // Every choice row has as many letters as its label has options; non-choice
  // rows have none, and every row has a field name.
  for (const ParamDescriptor& r : rows) {
    EXPECT_FALSE(r.fieldName.empty()) << r.label;
    if (param_kind(r) == PARAM_CHOICE) {
      // The options start after the first colon. For a label without one, npos + 1 wraps to 0 and
      // the whole label is counted.
      const auto options = r.label.substr(r.label.find(':') + 1);
      // Commas plus one give the number of options: "Measure,Halfwidth,Integrate,G(RMS)" has three
      // commas, so four options for the letters MHIG.
      EXPECT_EQ(static_cast<std::size_t>(std::count(options.begin(), options.end(), ',') + 1),
                r.letters.size())
          << r.label;
    } else {
      EXPECT_TRUE(r.letters.empty()) << r.label;
    }
  }
}

// The range is copied from the record when the rows are made, so each call here sees the bounds of
// that moment. A table already built does not follow later changes by itself.
TEST(ParameterTable, SweepsRangeFollowsTheRecordBounds) {
  AnalysisSettings s;
  EXPECT_EQ(main_parameter_rows(s)[0].minValue, 0);
  EXPECT_EQ(main_parameter_rows(s)[0].maxValue, 0);
  s.firstSweep = 1;
  s.lastSweep = 20;
  EXPECT_EQ(main_parameter_rows(s)[0].minValue, 1);
  EXPECT_EQ(main_parameter_rows(s)[0].maxValue, 20);

  ParameterTable table;
  DialogDescriptor d;
  (void)build_parameter_table(d, s, table);
  // The new range is set through the table and read through the descriptor, which shows that both
  // look at the same rows.
  set_sweeps_row_range(table, 1, 7);
  EXPECT_EQ(d.rows[0].minValue, 1);
  EXPECT_EQ(d.rows[0].maxValue, 7);
}

// Makes n integer rows and marks those listed in ends, counted from 0, as the last of their page.
// Each index must be below n. The mark is added with |=, so the kind of the row is kept.
std::vector<ParamDescriptor> rows_with_ends(int n, std::vector<int> ends) {
  std::vector<ParamDescriptor> rows(static_cast<std::size_t>(n));
  for (auto& r : rows) r.flags = PARAM_INT;
  for (int e : ends) rows[static_cast<std::size_t>(e)].flags |= PARAM_PAGE_END;
  return rows;
}

// A page runs up to and including its marked row. With 8 rows and marks on 2 and 5 the pages are
// rows 0 to 2, 3 to 5 and 6 to 7. An empty table still has one page, with no rows on it.
TEST(PageLayout, SplitCases) {
  struct Case {
    int rows;
    std::vector<int> ends;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {3, {}, {3}},            // no page end: one page
      {3, {2}, {3}},           // page end on the last row: no empty page
      {8, {2, 5}, {3, 3, 2}},  // last row closes the final page
      {8, {2, 5, 7}, {3, 3, 2}},
      {1, {0}, {1}},
      {0, {}, {0}},
  };
  for (const Case& c : cases) {
    PageLayout layout;
    EXPECT_FALSE(compute_page_layout(rows_with_ends(c.rows, c.ends), layout));
    ASSERT_EQ(layout.pageCount, static_cast<int>(c.pages.size())) << c.rows;
    for (std::size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(layout.rowsPerPage[p], c.pages[p]);
    EXPECT_EQ(layout_row_count(layout), c.rows);
  }
}

TEST(PageLayout, MoreThanSevenPagesIsReportedAndKeepsEveryRow) {
  PageLayout layout;
  // Eight marks ask for nine pages of one row each. The first six pages get their row, and the
  // seventh takes rows 6, 7 and 8, so 6 + 3 still gives all 9.
  auto err = compute_page_layout(rows_with_ends(9, {0, 1, 2, 3, 4, 5, 6, 7}), layout);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "Error in Dialog Preparation, pagesizes");
  EXPECT_EQ(layout.pageCount, 7);
  EXPECT_EQ(layout.rowsPerPage[6], 3);
  EXPECT_EQ(layout_row_count(layout), 9);
}

TEST(PageLayout, TooManyRowsIsReportedAndCutToTheTable) {
  // 70 rows are more than the table can take, while the marks ask for only six pages, so the row
  // limit is the only error expected.
  std::vector<ParamDescriptor> rows = rows_with_ends(70, {10, 20, 30, 40, 50});
  ParameterTable table;
  DialogDescriptor d;
  // One name for several pages: the pages without a name get "Page" and their number, counted from
  // 1.
  const char* names[] = {"A"};
  auto errors = link_parameter_table(d, table, rows, names);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Not enough room for dialog menu items");
  EXPECT_EQ(table.rowCount, MAX_PARAM_ROWS);
  EXPECT_EQ(layout_row_count(table.pageLayout), MAX_PARAM_ROWS);
  EXPECT_EQ(table.pageNames[0], "A");
  EXPECT_EQ(table.pageNames[1], "Page2");
  // The rows reached through the descriptor must agree with the shortened layout, or a dialog
  // would run past the end of the table.
  EXPECT_EQ(layout_rows(d).size(), std::size_t(MAX_PARAM_ROWS));
}

}  // namespace
}  // namespace kymo
