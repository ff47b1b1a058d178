// The sweep-list language: both readers, their effects on the caller's text,
// compacting, and the small string helpers.
#include "params/sweep_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace kymo {
namespace {

using Numbers = std::vector<std::int32_t>;
// Stands for a text that yields no numbers. The helpers below collect nothing when the count is 0,
// so a refused list and a list with everything excluded look the same here.
constexpr Numbers kInvalid = {};

// Both ends are included and the sign of step gives the direction. step must not be 0, because v
// would then never move.
Numbers range(int from, int to, int step = 1) {
  Numbers n;
  for (int v = from; step > 0 ? v <= to : v >= to; v += step) n.push_back(v);
  return n;
}

// All numbers of a text as the element-by-element calls see them, after a
// counting call (the way the run asks for them). Empty when invalid.
Numbers lenient_numbers(std::string text, int min, int max) {
  // The counting call may edit the text, which is why the helper takes its own copy. It turns
  // "5.." into "5..20", and only then can the element calls below reach the numbers after 5.
  const int count = parse_sweep_list(text, 0, min, max);
  Numbers out;
  // Positions count from 1, because 0 is the request for the count.
  for (int k = 1; k <= count; ++k) out.push_back(parse_sweep_list(text, k, min, max));
  return out;
}

// The strict reader uses index in both directions: 0 asks for the count, and a position is
// replaced by the number found there. The return value stays the count, so each pass needs a fresh
// copy of k.
Numbers strict_numbers(std::string text, int min, int max) {
  int index = 0;
  const int count = parse_sweep_list_strict(text, index, min, max);
  Numbers out;
  for (int k = 1; k <= count; ++k) {
    int i = k;
    EXPECT_EQ(parse_sweep_list_strict(text, i, min, max), count);
    out.push_back(i);
  }
  return out;
}

struct ListCase {
  const char* text;
  int min;
  int max;
  Numbers lenient;
  Numbers strict;
};

// A step after Q applies to the ranges before it, inclusions and exclusions alike.
// "1..20,X5..11Q2" first gives 1, 3, 5 up to 19 and then loses 5, 7, 9 and 11, which leaves 1, 3,
// 13, 15, 17, 19. After an X every following number is excluded, so "X3,8" drops both 3 and 8.
TEST(SweepListReaders, ReadTheListLanguage) {
  const ListCase cases[] = {
      {"1..5,8", 1, 20, {1, 2, 3, 4, 5, 8}, {1, 2, 3, 4, 5, 8}},
      {"5..", 1, 20, range(5, 20), range(5, 20)},
      {"1..10Q3", 1, 20, {1, 4, 7, 10}, {1, 4, 7, 10}},
      {"1..10,X4..6", 1, 20, {1, 2, 3, 7, 8, 9, 10}, {1, 2, 3, 7, 8, 9, 10}},
      {"1..10X,4..6", 1, 20, {1, 2, 3, 7, 8, 9, 10}, {1, 2, 3, 7, 8, 9, 10}},
      {"1..10,X3,8", 1, 20, {1, 2, 4, 5, 6, 7, 9, 10}, {1, 2, 4, 5, 6, 7, 9, 10}},
      {"1..10,x3,8", 1, 20, {1, 2, 4, 5, 6, 7, 9, 10}, {1, 2, 4, 5, 6, 7, 9, 10}},
      {"1..10q3", 1, 20, {1, 4, 7, 10}, {1, 4, 7, 10}},
      {"1..10", 1, 8, kInvalid, kInvalid},
      {"0,1", 0, 20, {0, 1}, {0, 1}},
      {"1,0", 0, 20, kInvalid, {1, 0}},  // only the lenient reader forbids a later 0
      {"1..5 ", 1, 20, range(1, 5), kInvalid},
      {"1..5abc", 1, 20, range(1, 5), kInvalid},
      {"1, 2", 1, 20, kInvalid, kInvalid},
      {"1 ,2", 1, 20, kInvalid, kInvalid},
      {"1,,2", 1, 20, kInvalid, kInvalid},
      {"1...5", 1, 20, kInvalid, kInvalid},
      {"1.5", 1, 20, kInvalid, kInvalid},
      {"1;2", 1, 20, kInvalid, kInvalid},
      {"1a..5", 1, 20, kInvalid, kInvalid},
      {"1X5", 1, 20, kInvalid, kInvalid},
      {"1,XX5", 1, 20, kInvalid, kInvalid},
      {"5..1", 1, 20, {5, 4, 3, 2, 1}, {5, 4, 3, 2, 1}},
      {"1..20Q5", 1, 20, {1, 6, 11, 16}, {1, 6, 11, 16}},
      {"1..20Q0", 1, 20, range(1, 20), range(1, 20)},
      {"1..20Q1", 1, 20, range(1, 20), range(1, 20)},
      {"1..10Q 3", 1, 20, {1, 4, 7, 10}, {1, 4, 7, 10}},
      {"1..10Q3 junk", 1, 20, {1, 4, 7, 10}, {1, 4, 7, 10}},
      {"1..5,2", 1, 20, {1, 2, 3, 4, 5, 2}, {1, 2, 3, 4, 5, 2}},
      {"1..5..8", 1, 20, {1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7, 8}},
      {"3..3", 1, 20, {3}, {3}},
      {",,7", 1, 20, {7}, {7}},
      {"X7", 1, 20, {7}, {7}},  // a leading X is only a separator before the first number
      {"1..10,X4,2..3", 1, 20, {1, 5, 6, 7, 8, 9, 10}, {1, 5, 6, 7, 8, 9, 10}},
      {"1..20,X5..11Q2", 1, 20, {1, 3, 13, 15, 17, 19}, {1, 3, 13, 15, 17, 19}},
      {"1..20,X4..20Q3", 1, 20, {1}, {1}},
      {"2..10,X1..9Q2", 1, 20, {2, 4, 6, 8, 10}, {2, 4, 6, 8, 10}},  // other residue
      {"1..5,3,3,X3", 1, 20, {1, 2, 4, 5}, {1, 2, 4, 5}},        // every copy goes
      {"1,X1", 1, 20, kInvalid, kInvalid},                        // nothing left
      {"10..1,X8..5", 1, 20, {10, 9, 4, 3, 2, 1}, {10, 9, 4, 3, 2, 1}},
      {"1..10,X20", 1, 20, range(1, 10), range(1, 10)},           // absent: ignored
      {"0", 1, 20, kInvalid, kInvalid},
      {"21", 1, 20, kInvalid, kInvalid},
      {"", 0, 20, kInvalid, kInvalid},  // no number is not channel 0
      {"abc", 0, 20, kInvalid, kInvalid},
      {" 1", 0, 20, kInvalid, kInvalid},
      {"..", 1, 20, kInvalid, kInvalid},
      {"99999999999", 1, INT_MAX, kInvalid, kInvalid},
      {"1,99999999999", 1, INT_MAX, kInvalid, kInvalid},
      {"2147483647", 1, INT_MAX, {INT_MAX}, {INT_MAX}},
      {"1..3", 5, 1, kInvalid, kInvalid},  // no sweeps: min above max
      // A range or exclusion that leads to no number is no list for the
      // strict reader: "1..xx" would otherwise run sweep 1 alone.
      {"1..xx", 1, 20, {1}, kInvalid},
      {"1..5,x", 1, 20, {1, 2, 3, 4, 5}, kInvalid},
      {"1..5,,", 1, 20, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" min " + std::to_string(c.min) + " max " +
                 std::to_string(c.max));
    // Each text is read by four routes, element by element and as a whole list, leniently and
    // strictly. The two routes of one reader must agree.
    EXPECT_EQ(lenient_numbers(c.text, c.min, c.max), c.lenient);
    EXPECT_EQ(strict_numbers(c.text, c.min, c.max), c.strict);
    std::string t = c.text;
    EXPECT_EQ(read_sweep_list(t, c.min, c.max, SweepListReader::lenient).list.entries, c.lenient);
    // The text is restored because the reading before may have completed or capitalised it.
    t = c.text;
    EXPECT_EQ(read_sweep_list(t, c.min, c.max, SweepListReader::strict).list.entries, c.strict);
  }
}

// Unlike the lenient sweep reader, a channel list accepts 0 after another number, since channel 0
// is a real channel. "2..0" counts down to it, 16 lies above the maximum of 15, and an empty text
// is refused instead of being taken as channel 0.
TEST(SweepListReaders, ChannelListsTakeChannelsInAnyOrder) {
  const std::vector<std::int32_t> kInvalid;
  const struct {
    const char* text;
    std::vector<std::int32_t> channels;
  } cases[] = {
      {"3,0", {3, 0}},   {"1,0", {1, 0}},    {"0,1", {0, 1}},      {"2..0", {2, 1, 0}},
      {"0..2,7", {0, 1, 2, 7}}, {"3,16", kInvalid}, {"", kInvalid}, {"a", kInvalid},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(read_channel_list(t, 15).list.entries, c.channels) << c.text;
  }
}

// Both readers take the text by reference and leave it in normal form: capital Q and X, and an
// open range closed with the maximum. Callers that show or store the text see that change.
TEST(SweepListReaders, LeaveTheTextAsLaterCallsNeedIt) {
  std::string t = "3..";
  EXPECT_EQ(parse_sweep_list(t, 0, 1, 12), 10);
  EXPECT_EQ(t, "3..12");

  t = "1..9q2";
  // The list is 1, 3, 5, 7, 9, so position 3 gives 5. Here the return value is the number itself,
  // and even an element call capitalises the q.
  EXPECT_EQ(parse_sweep_list(t, 3, 1, 20), 5);
  EXPECT_EQ(t, "1..9Q2");

  t = "3..q2";  // the maximum goes before the step part
  int index = 0;
  // From 3 to 12 in steps of 2 there are five numbers: 3, 5, 7, 9 and 11.
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 12), 5);
  EXPECT_EQ(t, "3..12Q2");

  t = "1..5,x7";
  index = 2;
  // The return value 5 is the count and index now holds the second number, 2. Excluding 7 changes
  // nothing, because it is not in the list.
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 20), 5);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(t, "1..5,X7");

  // An element call does not complete an open range; it reads up to the "..".
  t = "5..";
  EXPECT_EQ(parse_sweep_list(t, 1, 1, 20), 5);
  EXPECT_EQ(t, "5..");
}

TEST(SweepListReaders, PositionsOutsideTheListGiveZero) {
  std::string t = "4..6";
  EXPECT_EQ(parse_sweep_list(t, 4, 1, 20), 0);
  EXPECT_EQ(parse_sweep_list(t, -1, 1, 20), 0);
  int index = 4;
  // Past the end the strict reader still returns the count of 3, and only index falls to 0. A
  // caller has to look at index to know whether there was a number.
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 20), 3);
  EXPECT_EQ(index, 0);
  index = 2;
  t = "4..6;";
  // When the text itself is refused, both the count and index are 0.
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 20), 0);
  EXPECT_EQ(index, 0);
}

TEST(SweepListReaders, ReportWhyAReadingFailed) {
  std::string t = "1..5;";
  SweepListStatus status = SweepListStatus::ok;
  int index = 0;
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 20, &status), 0);
  EXPECT_EQ(status, SweepListStatus::invalid);

  // A text that would fill memory is refused, not expanded.
  t = "1..2000000000";
  EXPECT_EQ(parse_sweep_list(t, 0, 1, INT_MAX, &status), 0);
  EXPECT_EQ(status, SweepListStatus::tooManyEntries);
  std::string many;
  // Each range is 100000 numbers long, so the limit has to be held against the running total, here
  // about two million, as well as against a single range.
  for (int i = 0; i < 20; ++i) many += "1..100000,";
  many += "1";
  EXPECT_EQ(read_sweep_list(many, 1, 100000, SweepListReader::lenient).status,
            SweepListStatus::tooManyEntries);
  // A huge exclusion costs nothing: it is never expanded.
  t = "1..3,X1..2000000000";
  // The count is 0 because everything was excluded, not because the reading failed. Only the
  // status tells the two cases apart.
  EXPECT_EQ(parse_sweep_list(t, 0, 1, INT_MAX, &status), 0);
  EXPECT_EQ(status, SweepListStatus::ok);

  EXPECT_EQ(sweep_list_status_message(SweepListStatus::outOfMemory), "Out of memory in findint");
  EXPECT_EQ(sweep_list_status_message(SweepListStatus::ok), "");
}

// A list text of the longest accepted length: "1,2,3,...".
std::string long_list(std::size_t length, int& last) {
  // Builds a list of exactly the given length and reports in last the highest number in it. The
  // numbers run up from 1 without a gap, so last is also how many there are.
  std::string t;
  last = 0;
  for (int v = 1;; ++v) {
    const std::string next = (v > 1 ? "," : "") + std::to_string(v);
    // The length is checked before adding, so no number is cut short and last is one that really
    // stands in the text.
    if (t.size() + next.size() > length) break;
    t += next;
    last = v;
  }
  t.append(length - t.size(), ',');  // pad with separators the readers skip
  return t;
}

TEST(SweepListReaders, HandleTextsOfTheLongestLength) {
  int last = 0;
  const std::string full = long_list(kSweepListMaxLength, last);
  ASSERT_EQ(full.size(), kSweepListMaxLength);
  std::string t = full;
  EXPECT_EQ(parse_sweep_list(t, 0, 1, 100000), last);
  int index = 0;
  t = full;
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 100000), last);
  index = last;
  EXPECT_EQ(parse_sweep_list_strict(t, index, 1, 100000), last);
  EXPECT_EQ(index, last);

  // A single character above the longest length is enough for the whole text to be refused.
  t = full + "1";
  EXPECT_EQ(parse_sweep_list(t, 0, 1, 100000), 0);

  // Exclusions all over a long text: every odd number up to lastOdd goes.
  std::string ex = "1..20000,X";
  // Six characters are kept free for the largest addition, five digits and a comma, so the text
  // stays within the limit whatever the last number is.
  for (int v = 1; ex.size() + 6 < kSweepListMaxLength; v += 2) ex += std::to_string(v) + ",";
  ex.pop_back();
  // The last number is read back from the text, so the expectations below follow the length limit
  // if it changes.
  const int lastOdd = std::stoi(ex.substr(ex.rfind(',') + 1));
  const Numbers got = read_sweep_list(ex, 1, 20000, SweepListReader::strict).list.entries;
  // There are (lastOdd + 1) / 2 odd numbers up to lastOdd; for 9 that is 5, namely 1, 3, 5, 7 and
  // 9.
  EXPECT_EQ(got.size(), 20000u - static_cast<std::size_t>((lastOdd + 1) / 2));
  EXPECT_TRUE(std::none_of(got.begin(), got.end(),
                           [&](int v) { return v % 2 == 1 && v <= lastOdd; }));

  // Completing an open range may not push the text past the longest length.
  std::string open = std::string(kSweepListMaxLength - 3, ',') + "1..";
  const std::string before = open;
  EXPECT_EQ(parse_sweep_list(open, 0, 1, 9), 0);
  EXPECT_EQ(open, before);
  // With one comma less there is room for the digit, and the same range now gives its nine
  // numbers.
  open.erase(0, 1);
  EXPECT_EQ(parse_sweep_list(open, 0, 1, 9), 9);
}

// Separators ahead of the number are skipped and rest becomes the index just after its last digit:
// in ",,.X7a" the 7 is at index 4, so rest is 5. Any other character first means no number. A
// number too large is held at INT_MAX, with all its digits still consumed.
TEST(Findint, ReadsTheFirstNumber) {
  const struct {
    const char* text;
    int value;
    std::size_t rest;  // 99: untouched
  } cases[] = {
      {"12,3", 12, 2},   {",,.X7a", 7, 5}, {"Q5", 5, 2},
      {"a7", 0, 99},     {"", 0, 99},      {" 7", 0, 99},
      {",.", 0, 99},     {"007", 7, 3},    {"99999999999", INT_MAX, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t rest = 99;
    EXPECT_EQ(findint(c.text, rest), c.value);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(ListCharClass, SortsCharacters) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(list_char_class(c), 1);
  for (char c : std::string(",.QX")) EXPECT_EQ(list_char_class(c), 0);
  // Small q and x belong to no class here, although the readers accept them, so they have to be
  // capitalised before they are classified. The last character is a negative value where char is
  // signed.
  for (char c : std::string(" qx;-+a\t\xB5")) EXPECT_EQ(list_char_class(c), -1);
  // The terminator is checked by itself because a loop over a string does not reach it.
  EXPECT_EQ(list_char_class('\0'), -1);
}

// The numbers are sorted, and three or more in a row become a range, while a pair such as 5,6
// stays as it is. Duplicates are kept: 1,1,2,3 becomes "1,1..3". Steps and exclusions are worked
// out first and do not appear in the result.
TEST(Compacting, WritesTheSortedShortForm) {
  const struct {
    const char* text;
    int max;
    const char* compact;  // nullptr: refused, text left as read
  } cases[] = {
      {"7,3,4,5,10,11", 20, "3..5,7,10,11"},
      {"10,1..3,5,6", 20, "1..3,5,6,10"},
      {"1,1,2,3", 20, "1,1..3"},
      {"2,1", 20, "1,2"},
      {"5", 20, "5"},
      {"5..", 8, "5..8"},
      {"1..10Q3", 20, "1,4,7,10"},
      {"1..10,X4..6", 20, "1..3,7..10"},
      {"3,3,3", 20, "3,3,3"},
      {"1..5;", 20, "1..5"},  // the lenient reader ignores trailing characters
      {"1,;2", 20, nullptr},
      {"1,X1", 20, nullptr},
      {"", 20, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = c.text;
    const int n = compact_sweep_list(t, c.max);
    if (c.compact) {
      EXPECT_EQ(t, c.compact);
      // The result counts one more than the characters of the text, as a C string with its
      // terminator does. That also keeps 0 free to mean refused.
      EXPECT_EQ(n, static_cast<int>(t.size()) + 1);
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(t, c.text);
    }
  }
}

TEST(Compacting, ReadsBackAsTheSortedList) {
  const char* texts[] = {"20..1,5,5,6", "1..20,3,X9Q4", "9,7,5,3,1,2,4,6,8", "1..20,1..20"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string t = text;
    // The expected numbers are taken before compacting, since the text is replaced by its short
    // form afterwards.
    Numbers sorted = read_sweep_list(t, 1, 20, SweepListReader::lenient).list.entries;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_GT(compact_sweep_list(t, 20), 0);
    // The lenient reader took the original, but the short form is checked with the strict one, so
    // compacting must not write anything that only the lenient reader would accept.
    EXPECT_EQ(read_sweep_list(t, 1, 20, SweepListReader::strict).list.entries, sorted);
  }
}

TEST(Compacting, RefusesAFormLongerThanATextMayBe) {
  // Every number twice: "1,1,2,2,..." has no short form and is far too long.
  std::string t = "1..30000,1..30000";
  EXPECT_EQ(compact_sweep_list(t, 30000), 0);
  EXPECT_EQ(t, "1..30000,1..30000");
}

// Removing a value takes out every copy of it. Removing a range leaves its start in place and
// begins one step further on, so a range from 3 to 3 removes nothing.
TEST(ListHelpers, RemoveValuesAndRanges) {
  SweepList l{{1, 2, 3, 2, 5, 2}};
  remove_list_value(l, 2);
  EXPECT_EQ(l.entries, (Numbers{1, 3, 5}));
  remove_list_value(l, 7);
  EXPECT_EQ(l.entries, (Numbers{1, 3, 5}));

  SweepList r{range(1, 12)};
  remove_list_range(r, 2, 8, 3);  // 5 and 8; 2 itself stays
  EXPECT_EQ(r.entries, (Numbers{1, 2, 3, 4, 6, 7, 9, 10, 11, 12}));
  remove_list_range(r, 12, 9, 1);  // downwards: 11, 10, 9
  EXPECT_EQ(r.entries, (Numbers{1, 2, 3, 4, 6, 7, 12}));
  remove_list_range(r, 3, 3, 1);
  EXPECT_EQ(r.entries, (Numbers{1, 2, 3, 4, 6, 7, 12}));
}

TEST(ListHelpers, DeleteAndTrim) {
  std::string t = "1,2";
  delete_char_at(t, 1);
  EXPECT_EQ(t, "12");
  // A position past the end is ignored and the text stays whole.
  delete_char_at(t, 5);
  EXPECT_EQ(t, "12");
  const struct {
    const char* in;
    const char* out;
  } trims[] = {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {" ..", ".."}};
  for (const auto& c : trims) {
    std::string s = c.in;
    trim_blanks(s);
    EXPECT_EQ(s, c.out);
  }
}

// The recording has 6 sweeps. "12..1,x3" loses 3 by exclusion and 12 to 7 because they do not
// exist, which leaves 6, 5, 4, 2, 1. An open range ends at the last sweep and so does not count as
// reaching past it. A 0 below the first sweep is invalid, not cut off.
TEST(SweepListReaders, AListReachingPastTheLastSweepKeepsTheSweepsThatExist) {
  const std::vector<std::int32_t> kNone;
  const struct {
    const char* text;
    SweepListStatus status;
    std::vector<std::int32_t> sweeps;
    bool pastEnd;
    const char* inOrder;
  } cases[] = {
      {"1..6", SweepListStatus::ok, {1, 2, 3, 4, 5, 6}, false, "1..6"},
      {"1..12", SweepListStatus::ok, {1, 2, 3, 4, 5, 6}, true, "1..6"},
      {"12..1,x3", SweepListStatus::ok, {6, 5, 4, 2, 1}, true, "6..4,2,1"},
      {"3..", SweepListStatus::ok, {3, 4, 5, 6}, false, "3..6"},
      {"8..12", SweepListStatus::ok, kNone, true, ""},
      {"1..xx", SweepListStatus::invalid, kNone, false, ""},
      {"0..3", SweepListStatus::invalid, kNone, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = c.text;
    const SweepsInRecording r = read_sweeps_in_recording(t, 6);
    // For "8..12" the status is ok although no sweep is left, so a caller has to check sweeps for
    // being empty as well.
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.sweeps, c.sweeps);
    EXPECT_EQ(r.pastEnd, c.pastEnd);
    // The short form keeps the order given instead of sorting: 6, 5, 4, 2, 1 becomes "6..4,2,1",
    // with the pair at the end left as single numbers.
    EXPECT_EQ(sweep_list_in_order(r.sweeps), c.inOrder);
  }
}

}  // namespace
}  // namespace kymo
