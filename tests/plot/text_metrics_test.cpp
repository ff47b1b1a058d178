// Arial advance widths and the decoding of texts in UTF-8 or Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "plot/text_metrics.h"

namespace kymo {
namespace {

TEST(TextMetrics, KnownArialAdvances) {
  struct Case {
    char32_t c;
    int advance;
  };
  const Case cases[] = {{' ', 569},  {'0', 1139}, {'9', 1139}, {'A', 1366}, {'m', 1706},
                        {'W', 1933}, {'i', 455},  {'@', 2079}, {'~', 1196}, {'(', 682},
                        {0xB5, 1180}, {'\t', 0},  {0x4E2D, 1139}};
  for (const Case& c : cases) EXPECT_EQ(arial_advance(c.c), c.advance) << static_cast<unsigned>(c.c);
}

TEST(TextMetrics, CodingOfTheText) {
  // "µs" as UTF-8 (two bytes for µ) and as Windows-1252 (one byte) measure
  // the same; a stray byte makes the text Windows-1252.
  EXPECT_EQ(arial_text_advance("\xC2\xB5s"), 1180 + 1024);
  EXPECT_EQ(arial_text_advance("\xB5s"), 1180 + 1024);
  EXPECT_TRUE(is_valid_utf8("\xC2\xB5s"));
  EXPECT_FALSE(is_valid_utf8("\xB5s"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point("\x80", pos, false), 0x20ACu);  // euro sign
  pos = 0;
  EXPECT_EQ(next_code_point("\x81", pos, false), 0xFFFDu);  // unused byte
}

TEST(TextMetrics, ExtentScalesWithTheCellHeight) {
  EXPECT_EQ(arial_text_extent("", 19), (TextExtent{0, 19}));
  EXPECT_EQ(arial_text_extent("1.5", 2288), (TextExtent{1139 + 569 + 1139, 2288}));
  EXPECT_EQ(arial_text_extent("m", 22).cx, 16);  // 1706 * 22 / 2288 = 16.4
  const std::string huge(1 << 20, '@');
  EXPECT_EQ(arial_text_extent(huge, 16384).cx, 1000000000);  // held, not overflowed
}

}  // namespace
}  // namespace kymo
