// The "Auto read next?" name rule.
#include <gtest/gtest.h>

#include "app/gui/next_name.h"

namespace {

TEST(NextNumberedName, IncrementsTrailingDigitsKeepingWidth) {
  const struct {
    const char* name;
    const char* next;
  } cases[] = {
      {"cell0099.abf", "cell0100.abf"},
      {"a9.abf", "a10.abf"},
      {"data.abf", "data1.abf"},
      {"cell0100.abf", "cell0101.abf"},
      {"0999.abf", "1000.abf"},
      {"99", "100"},
      {"x", "x1"},
      {"12b.abf", "12b1.abf"},        // digits not at the end of the stem stay
      {"exp3.run.abf", "exp4.run.abf"},  // split at the first point
      {"", "1"},
      // Far beyond any integer type: still one more, no overflow.
      {"n99999999999999999999999.abf", "n100000000000000000000000.abf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kymo::gui::next_numbered_name(c.name), c.next) << c.name;
  }
}

}  // namespace
