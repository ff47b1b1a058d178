// Fuzzes both sweep-list readers and compacting on arbitrary texts.
//
//   ./fuzz_sweep_list -max_total_time=600 corpus/
//
// Input: byte 0 picks the reader (unless KYMO_FUZZ_READER fixes it) and the
// kind of maximum, bytes 1-2 the bounds, the rest is the text.
// Besides not crashing, a reading must agree with itself (count vs. element
// calls vs. the whole list), stay inside its bounds, agree with a plain
// one-removal-at-a-time model on short texts, and compacting must read back
// as the sorted list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "params/sweep_list.h"

namespace {

using Numbers = std::vector<std::int32_t>;

// Stops with the failed condition's line so a crash file explains itself.
#define check(ok)                                                          \
  do {                                                                     \
    if (!(ok)) {                                                           \
      std::fprintf(stderr, "invariant failed at line %d: %s\n", __LINE__, #ok); \
      std::abort();                                                        \
    }                                                                      \
  } while (false)

// The readers' rules written out directly, removing each excluded number from
// the list as it is met. Only for short texts: it is quadratic.
std::optional<Numbers> model(std::string text, int min, int max, bool strict) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::size_t len = text.find('Q');
  std::int32_t step = 1;
  if (len == std::string::npos) {
    len = text.size();
  } else {
    std::size_t i = len + 1;
    while (i < text.size() && text[i] == ' ') ++i;
    long long s = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      s = std::min<long long>(s * 10 + (text[i] - '0'), INT32_MAX);
    step = static_cast<std::int32_t>(std::max<long long>(s, 1));
  }
  // Complete an open range as a counting call does.
  std::size_t d = len;
  while (d > 0 && !(text[d - 1] >= '0' && text[d - 1] <= '9')) --d;
  if (d > 0) {
    std::string tail = text.substr(d, len - d);
    kymo::trim_blanks(tail);
    if (tail == "..") {
      const std::string m = std::to_string(max);
      if (text.size() + m.size() > kymo::kSweepListMaxLength) return std::nullopt;
      text.insert(len, m);
      len += m.size();
    }
  }
  const std::string list = text.substr(0, len);

  std::size_t rest = std::string::npos;
  const int first = kymo::findint(list, rest);
  if (rest == std::string::npos || first < min || first > max || first == INT32_MAX)
    return std::nullopt;
  kymo::SweepList l;
  l.entries.push_back(first);
  int previous = first;
  bool excluding = false;
  std::size_t pos = rest;
  for (;;) {
    std::size_t next = pos;
    while (next < list.size() && !(list[next] >= '0' && list[next] <= '9')) {
      if (strict && kymo::list_char_class(list[next]) < 0) return std::nullopt;
      ++next;
    }
    if (next >= list.size()) break;
    std::string sep = list.substr(pos, next - pos);
    kymo::trim_blanks(sep);
    std::size_t r = std::string::npos;
    const int n = kymo::findint(std::string_view(list).substr(pos), r);
    if (r == std::string::npos || n < (strict ? min : 1) || n > max || n == INT32_MAX)
      return std::nullopt;
    pos += r;
    if (const auto x = sep.find('X'); x != std::string::npos) {
      kymo::delete_char_at(sep, x);
      excluding = true;
    }
    if (sep == ",") {
      if (excluding)
        kymo::remove_list_value(l, n);
      else
        l.entries.push_back(n);
      previous = n;
    } else if (sep == "..") {
      if (excluding) {
        kymo::remove_list_range(l, previous, n, step);
      } else {
        const long long dir = n > previous ? step : -step;
        for (long long v = previous + dir; dir > 0 ? v <= n : v >= n; v += dir)
          l.entries.push_back(static_cast<std::int32_t>(v));
      }
    } else {
      return std::nullopt;
    }
  }
  return l.entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
#ifdef KYMO_FUZZ_READER  // 0 lenient, 1 strict: one reader per long run
  const bool strict = KYMO_FUZZ_READER;
#else
  const bool strict = data[0] & 1;
#endif
  // Small bounds make ranges dense and exclusions hit; now and then a wide one.
  const int min = data[1] % 4;
  const int max = (data[0] & 2) ? data[2] * 40 : data[2] % 40;
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  const auto reader = strict ? kymo::SweepListReader::strict : kymo::SweepListReader::lenient;

  std::string text = input;
  const kymo::SweepListResult all = kymo::read_sweep_list(text, min, max, reader);
  const Numbers& e = all.list.entries;
  check(all.status == kymo::SweepListStatus::ok || e.empty());
  check(text.size() >= input.size() && text.size() <= input.size() + 11);
  check(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
  for (std::size_t i = 0; i < e.size(); ++i)
    check(e[i] <= max && e[i] >= (strict ? min : std::min(min, 1)));

  // The count and element calls on the completed text read the same list.
  std::string again = text;
  int index = 0;
  const int count = strict ? kymo::parse_sweep_list_strict(again, index, min, max)
                           : kymo::parse_sweep_list(again, 0, min, max);
  check(again == text);
  check(count == static_cast<int>(e.size()));
  for (int k : {1, count / 2, count}) {
    if (k < 1 || k > count) continue;
    int i = k;
    const int got = strict ? (kymo::parse_sweep_list_strict(again, i, min, max), i)
                           : kymo::parse_sweep_list(again, k, min, max);
    check(got == e[static_cast<std::size_t>(k) - 1]);
  }

  if (input.size() <= 200) {
    const auto expected = model(input, min, max, strict);
    check(expected ? (all.status == kymo::SweepListStatus::ok && *expected == e)
                   : all.status != kymo::SweepListStatus::ok);
  }

  // Compacting reads back as the sorted list of the lenient reader.
  std::string compact = input;
  Numbers sorted = kymo::read_sweep_list(compact, 1, max, kymo::SweepListReader::lenient)
                       .list.entries;
  std::sort(sorted.begin(), sorted.end());
  compact = input;
  if (kymo::compact_sweep_list(compact, max) > 0) {
    check(compact.size() <= kymo::kSweepListMaxLength);
    std::string back = compact;
    check(kymo::read_sweep_list(back, 1, max, kymo::SweepListReader::strict).list.entries ==
          sorted);
    check(back == compact);
  }
  return 0;
}
