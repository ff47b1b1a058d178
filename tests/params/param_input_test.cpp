// Checking typed values as the parameter dialog does, and naming rows.
#include "params/param_input.h"

#include <gtest/gtest.h>

#include "params/parameter_table.h"

namespace kymo {
namespace {

// index is the position in the list from main_parameter_rows, so inserting or moving a row there
// means renumbering these cases.
struct Row {
  int index;
  const char* text;
  const char* error;  // nullptr: accepted
};

// The rows write into s, so accepted cases leave their values behind and a later case for the same
// row replaces an earlier one. The order of the table therefore matters to the checks after the
// loop.
TEST(ValidateParamField, AcceptsOrGivesTheDialogMessage) {
  AnalysisSettings s;
  auto rows = main_parameter_rows(s);
  const Row cases[] = {
      {4, "30", "Calibration bar\nmust be an integer between 0 and 25!"},
      {4, "1.5", "Calibration bar\nmust be an integer between 0 and 25!"},
      {4, "1e3", "Calibration bar\nmust be an integer between 0 and 25!"},
      {4, "", "Calibration bar\nmust be an integer between 0 and 25!"},
      {4, "-", "Calibration bar\nmust be an integer between 0 and 25!"},
      {4, "007", nullptr},
      {4, " 25 ", nullptr},
      {29, "99999999999", "Number of Rows (or columns)\nmust be an integer!"},
      {29, "-3", nullptr},
      {45, "0", "Metafile Upscaling\nmust be an integer between 1 and 20!"},
      {10, "abc", "Filtering (Hz)\nmust be a number!"},
      {10, "1.5.3", "Filtering (Hz)\nmust be a number!"},
      {10, "nan", "Filtering (Hz)\nmust be a number!"},
      {10, "1e39", "Filtering (Hz)\nmust be a number!"},
      {10, "2e3", nullptr},
      {10, "-.5", nullptr},
      {2, "x",
       "Automatic Vertical Scaling:All,One,Ten,Full,Edit,Keep Same\n"
       "must be one of the letters AOTFEK!"},
      {2, "k", nullptr},
      {11, "Halfwidth", nullptr},
      {39, "dv/dt", nullptr},
      {39, "Normal", nullptr},  // the option is " Normal"; blanks do not count
      {3, "maybe", "Axes\nmust be 1 or 0 (Y or N)!"},
      {3, "n", nullptr},
      {1, "any text at all", nullptr},
  };
  for (const Row& c : cases) {
    auto err = validate_param_field(rows[c.index], c.text);
    if (c.error) {
      // ASSERT, because the next line dereferences the optional and must not run when it is empty.
      ASSERT_TRUE(err) << c.text;
      EXPECT_EQ(*err, c.error);
    } else {
      EXPECT_FALSE(err) << c.text << ": " << err.value_or("");
    }
  }
  // What the last accepted text for each row left: "007" stored 7 and " 25 " then made it 25, just
  // as "-.5" replaced "2e3" in the filter. Choices are kept as one capital letter, so "Halfwidth"
  // leaves H, and "Normal" replaces what "dv/dt" had set.
  EXPECT_EQ(s.calibrationBar, 25);
  EXPECT_EQ(s.offsetRowCount, -3);
  EXPECT_EQ(s.filterHz, -0.5f);
  EXPECT_EQ(s.autoScaleMode, 'K');
  EXPECT_EQ(s.analysisType, 'H');
  EXPECT_EQ(s.triggerMode, 'N');
  EXPECT_EQ(s.showAxes, 'N');
}

// Uses values one step past the limit: 26 where 25 is the highest, and 800 characters where 799
// fit. In both cases the field keeps what it held before, so a caller can show the message and go
// on with the old value.
TEST(ValidateParamField, RefusedValuesAreNotStored) {
  AnalysisSettings s;
  auto rows = main_parameter_rows(s);
  s.calibrationBar = 3;
  EXPECT_TRUE(validate_param_field(rows[4], "26"));
  EXPECT_EQ(s.calibrationBar, 3);
  EXPECT_TRUE(validate_param_field(rows[1], std::string(800, 'c')));
  EXPECT_EQ(s.commentText, "");
  EXPECT_FALSE(validate_param_field(rows[1], std::string(799, 'c')));
}

TEST(ValidateParamField, SweepListsUseTheRowRange) {
  AnalysisSettings s;
  auto rows = main_parameter_rows(s);
  // Before a recording is read the range is [0, 0].
  EXPECT_EQ(validate_param_field(rows[0], "1"),
            "Sweeps\nmust be a valid list of numbers  between 0 and 0!");
  s.firstSweep = 1;
  s.lastSweep = 20;
  // The rows are built again after the sweep limits change, so that row 0 is checked against 1 to
  // 20 instead of 0 to 0.
  rows = main_parameter_rows(s);
  EXPECT_FALSE(validate_param_field(rows[0], "1..5"));
  EXPECT_EQ(s.sweepListText, "1..5");
  EXPECT_FALSE(validate_param_field(rows[0], "1..10,x4"));
  EXPECT_EQ(s.sweepListText, "1..10,X4");  // upper-cased as the reader leaves it
  EXPECT_EQ(validate_param_field(rows[0], "1..21"),
            "Sweeps\nmust be a valid list of numbers  between 1 and 20!");
  // Numbers parted by a blank are no list, and an empty text is refused too, although an empty
  // list is what the defaults hold.
  EXPECT_TRUE(validate_param_field(rows[0], "1 2"));
  EXPECT_TRUE(validate_param_field(rows[0], ""));
  // Three refusals later the list is still the last one accepted.
  EXPECT_EQ(s.sweepListText, "1..10,X4");
}

// A row answers to its full label, to the name of its settings field or to a short caption, and
// case does not matter for the field name. An unknown or empty name gives -1, so the result must
// be checked before it is used as an index.
TEST(FindParamRow, ByLabelFieldNameOrCaption) {
  AnalysisSettings s;
  auto rows = main_parameter_rows(s);
  EXPECT_EQ(find_param_row(rows, "Calibration bar"), 4);
  EXPECT_EQ(find_param_row(rows, "calibrationbar"), 4);
  EXPECT_EQ(find_param_row(rows, "analysisType"), 11);
  EXPECT_EQ(find_param_row(rows, "Analysis type"), 11);
  EXPECT_EQ(find_param_row(rows, "Average:Yes,Pick,Q(alt pick),No"), 17);
  EXPECT_EQ(find_param_row(rows, "Trigger"), 39);
  EXPECT_EQ(find_param_row(rows, "nothing like it"), -1);
  EXPECT_EQ(find_param_row(rows, ""), -1);
  // For a name that finds no row, the suggestions come with the nearest first, and an optional
  // last argument limits how many are returned.
  const auto near = closest_param_labels(rows, "Calibraton bar");
  ASSERT_FALSE(near.empty());
  EXPECT_EQ(near[0], "Calibration bar");
  EXPECT_EQ(closest_param_labels(rows, "filterhz", 1).at(0), "Filtering (Hz)");
}

// An empty result means the value was stored. The text is split at its first equals sign, so
// "Comment=a=b" stores "a=b", and blanks around key and value are dropped. Sweeps are checked
// against 1 to 32000 here, although the settings hold no recording's range.
TEST(ApplyParamAssignment, KindsOfFailure) {
  AnalysisSettings s;
  EXPECT_FALSE(apply_param_assignment(s, "Sweeps=1..32000"));
  EXPECT_EQ(s.sweepListText, "1..32000");
  EXPECT_FALSE(apply_param_assignment(s, "Comment=a=b"));
  EXPECT_EQ(s.commentText, "a=b");
  EXPECT_FALSE(apply_param_assignment(s, " filterHz = 100"));
  EXPECT_EQ(s.filterHz, 100.0f);

  auto e = apply_param_assignment(s, "Sweeps=32001");
  ASSERT_TRUE(e);
  // The kind lets a caller tell a known key with a bad value from text without an equals sign and
  // from a key that matches no row. For the unknown key, the message also carries the nearest
  // label.
  EXPECT_EQ(e->kind, ParamAssignmentError::Kind::Refused);
  EXPECT_EQ(e->message, "Sweeps\nmust be a valid list of numbers  between 1 and 32000!");
  e = apply_param_assignment(s, "no equals sign");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ParamAssignmentError::Kind::Syntax);
  e = apply_param_assignment(s, "Calibraton bar=3");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ParamAssignmentError::Kind::UnknownKey);
  EXPECT_NE(e->message.find("\"Calibration bar\""), std::string::npos);
}

}  // namespace
}  // namespace kymo
