// Reading and writing sweep-list texts ("1..20,25", "1..40Q2,X7").
//
//   std::string t = "10,1..3,5,6";
//   kymo::compact_sweep_list(t, 20);   // t == "1..3,5,6,10"
//
// A reading is one linear pass over the text. Exclusions ("X") switch on for
// the rest of the text, so everything after the first X only removes: those
// removals are collected as progressions and applied in one sorted pass at the
// end instead of scanning the list once per excluded number, which keeps long
// texts with many exclusions linear.
#include "params/sweep_list.h"

#include <algorithm>
#include <climits>
#include <new>

namespace kymo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct NumberAt {
  bool found = false;     // a number came before any invalid character
  bool overflow = false;  // more than INT32_MAX
  std::int64_t value = 0;
  std::size_t end = 0;  // position just behind the digits
};

NumberAt number_at(std::string_view text, std::size_t from) {
  NumberAt n;
  std::size_t i = from;
  while (i < text.size() && list_char_class(text[i]) == 0) ++i;
  if (i >= text.size() || !is_digit(text[i])) return n;
  n.found = true;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    n.value = n.value * 10 + (text[i] - '0');
    if (n.value > INT32_MAX) {
      n.overflow = true;
      n.value = INT32_MAX;
    }
  }
  n.end = i;
  return n;
}

// The step after "Q": leading blanks, then digits; anything below 1 is 1.
std::int64_t step_after_q(std::string_view behind) {
  std::size_t i = 0;
  while (i < behind.size() && behind[i] == ' ') ++i;
  std::int64_t step = 0;
  for (; i < behind.size() && is_digit(behind[i]); ++i)
    step = std::min<std::int64_t>(step * 10 + (behind[i] - '0'), INT32_MAX);
  return std::max<std::int64_t>(step, 1);
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Completes an open range at the end of the list part ("5.." -> "5..20").
// Returns false when the completed text would be too long.
bool complete_open_range(std::string& text, std::size_t& list_len, int max) {
  std::size_t i = list_len;
  while (i > 0 && !is_digit(text[i - 1])) --i;
  // No digit at all: nothing to complete, and the text is invalid anyway.
  if (i == 0) return true;
  if (trimmed(std::string_view(text).substr(i, list_len - i)) != "..") return true;
  const std::string number = std::to_string(max);
  if (text.size() + number.size() > kSweepListMaxLength) return false;
  text.insert(list_len, number);
  list_len += number.size();
  return true;
}

// Numbers lo, lo + step, ..., hi removed by the exclusions; all share lo's
// residue modulo the list's step.
struct Excluded {
  std::int64_t residue;
  std::int64_t lo;
  std::int64_t hi;
};

// Removes from `entries` every number that one of the progressions holds.
void apply_exclusions(std::vector<std::int32_t>& entries, std::vector<Excluded>& excluded,
                      std::int64_t step) {
  if (excluded.empty()) return;
  std::sort(excluded.begin(), excluded.end(), [](const Excluded& a, const Excluded& b) {
    return a.residue != b.residue ? a.residue < b.residue : a.lo < b.lo;
  });
  // Merge overlapping or touching progressions so that a lookup needs to look
  // at one candidate only.
  std::size_t out = 0;
  for (std::size_t i = 1; i < excluded.size(); ++i) {
    Excluded& cur = excluded[out];
    const Excluded& next = excluded[i];
    if (next.residue == cur.residue && next.lo <= cur.hi + step)
      cur.hi = std::max(cur.hi, next.hi);
    else
      excluded[++out] = next;
  }
  excluded.resize(out + 1);

  // When the listed numbers lie close together, mark the excluded ones in a
  // table over their span: merged progressions of one residue do not overlap,
  // so marking costs at most the span.
  const auto [lo_it, hi_it] = std::minmax_element(entries.begin(), entries.end());
  if (lo_it == entries.end()) return;
  const std::int64_t lo = *lo_it;
  const std::int64_t hi = *hi_it;
  const std::int64_t span = hi - lo + 1;
  if (span <= 8 * static_cast<std::int64_t>(entries.size()) + 4096) {
    std::vector<unsigned char> gone(static_cast<std::size_t>(span), 0);
    for (const Excluded& e : excluded) {
      if (e.hi < lo || e.lo > hi) continue;
      std::int64_t v = e.lo;
      if (v < lo) v += (lo - v + step - 1) / step * step;  // first member >= lo
      for (; v <= std::min(e.hi, hi); v += step) gone[static_cast<std::size_t>(v - lo)] = 1;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](std::int32_t v) { return gone[static_cast<std::size_t>(v - lo)] != 0; }),
                  entries.end());
    return;
  }

  const auto is_excluded = [&](std::int64_t v) {
    const std::int64_t r = v % step;
    auto it = std::upper_bound(excluded.begin(), excluded.end(), std::pair{r, v},
                               [](const std::pair<std::int64_t, std::int64_t>& key,
                                  const Excluded& e) {
                                 return key.first != e.residue ? key.first < e.residue
                                                               : key.second < e.lo;
                               });
    if (it == excluded.begin()) return false;
    --it;
    return it->residue == r && v >= it->lo && v <= it->hi;
  };
  entries.erase(std::remove_if(entries.begin(), entries.end(), is_excluded), entries.end());
}

struct Bounds {
  int min;
  int max;
  bool strict;
  bool minAnywhere = false;  // min (0 for channels) allowed at every position
};

SweepListStatus read_list(std::string& text, Bounds b, bool counting,
                          std::vector<std::int32_t>& entries) {
  for (char& c : text) c = upper(c);
  if (text.size() > kSweepListMaxLength) return SweepListStatus::invalid;

  // The "Q" part is not part of the list; only the part before it is read.
  std::size_t list_len = text.find('Q');
  std::int64_t step = 1;
  if (list_len == std::string::npos)
    list_len = text.size();
  else
    step = step_after_q(std::string_view(text).substr(list_len + 1));

  if (counting && !complete_open_range(text, list_len, b.max)) return SweepListStatus::invalid;
  const std::string_view list = std::string_view(text).substr(0, list_len);

  const NumberAt first = number_at(list, 0);
  // A text with no number denotes nothing, even where 0 would be allowed.
  if (!first.found || first.overflow || first.value < b.min || first.value > b.max)
    return SweepListStatus::invalid;
  entries.push_back(static_cast<std::int32_t>(first.value));
  std::int64_t previous = first.value;
  bool excluding = false;
  std::vector<Excluded> excluded;
  const auto residue = [step](std::int64_t v) { return ((v % step) + step) % step; };

  for (std::size_t pos = first.end;;) {
    std::size_t next = pos;
    for (; next < list.size() && !is_digit(list[next]); ++next)
      if (b.strict && list_char_class(list[next]) < 0) return SweepListStatus::invalid;
    if (next >= list.size()) {
      // "1..xx": a range or exclusion that leads to no number is a text the
      // strict reader cannot take at its word (it would run sweep 1 alone).
      // Trailing commas add nothing and take nothing away.
      if (b.strict && list.substr(pos).find_first_of(".X") != std::string_view::npos)
        return SweepListStatus::invalid;
      break;
    }

    std::string separator(trimmed(list.substr(pos, next - pos)));
    const NumberAt n = number_at(list, pos);
    const std::int64_t lowest = b.strict || b.minAnywhere ? b.min : 1;
    if (!n.found || n.overflow || n.value < lowest || n.value > b.max)
      return SweepListStatus::invalid;
    pos = n.end;

    if (const auto x = separator.find('X'); x != std::string::npos) {
      separator.erase(x, 1);
      excluding = true;
    }
    if (separator == ",") {
      if (excluding) {
        excluded.push_back({residue(n.value), n.value, n.value});
      } else {
        if (entries.size() >= kSweepListMaxEntries) return SweepListStatus::tooManyEntries;
        entries.push_back(static_cast<std::int32_t>(n.value));
      }
      previous = n.value;
    } else if (separator == "..") {
      // The range leaves `previous` alone: "1..5..8" runs 1..5 and then 1..8.
      const std::int64_t span = n.value - previous;
      const std::int64_t count = (span >= 0 ? span : -span) / step;
      if (count == 0) continue;
      const std::int64_t dir = span > 0 ? step : -step;
      const std::int64_t last = previous + count * dir;
      if (excluding) {
        const std::int64_t lo = std::min(previous + dir, last);
        excluded.push_back({residue(lo), lo, std::max(previous + dir, last)});
      } else {
        const std::size_t needed = entries.size() + static_cast<std::size_t>(count);
        if (needed > kSweepListMaxEntries) return SweepListStatus::tooManyEntries;
        // One allocation for a long range instead of a chain of doublings.
        if (needed > entries.capacity()) entries.reserve(std::max(needed, 2 * entries.capacity()));
        for (std::int64_t k = 1; k <= count; ++k)
          entries.push_back(static_cast<std::int32_t>(previous + k * dir));
      }
    } else {
      return SweepListStatus::invalid;
    }
  }
  apply_exclusions(entries, excluded, step);
  return SweepListStatus::ok;
}

SweepListResult read(std::string& text, Bounds b, bool counting) {
  SweepListResult r;
  try {
    r.status = read_list(text, b, counting, r.list.entries);
  } catch (const std::bad_alloc&) {
    r.status = SweepListStatus::outOfMemory;
  }
  if (r.status != SweepListStatus::ok) r.list.entries = {};
  return r;
}

}  // namespace

std::string_view sweep_list_status_message(SweepListStatus status) {
  switch (status) {
    case SweepListStatus::ok: return "";
    case SweepListStatus::invalid: return "Invalid sweep list";
    case SweepListStatus::tooManyEntries: return "Sweep list has too many entries";
    case SweepListStatus::outOfMemory: return "Out of memory in findint";
  }
  return "";
}

SweepListResult read_sweep_list(std::string& text, int min, int max, SweepListReader reader) {
  return read(text, {min, max, reader == SweepListReader::strict}, true);
}

SweepListResult read_channel_list(std::string& text, int max) {
  return read(text, {0, max, false, true}, true);
}

int parse_sweep_list(std::string& text, int index, int min, int max, SweepListStatus* status) {
  const SweepListResult r = read(text, {min, max, false}, index == 0);
  if (status) *status = r.status;
  const auto& e = r.list.entries;
  if (index == 0) return static_cast<int>(e.size());
  if (index < 1 || static_cast<std::size_t>(index) > e.size()) return 0;
  return e[static_cast<std::size_t>(index) - 1];
}

int lenient_sweep_count(std::string_view listText, int sweepsInFile) {
  std::string text(listText);
  return parse_sweep_list(text, 0, 1, sweepsInFile > 0 ? sweepsInFile : 1);
}

int parse_sweep_list_strict(std::string& text, int& index, int min, int max,
                            SweepListStatus* status) {
  const SweepListResult r = read(text, {min, max, true}, index == 0);
  if (status) *status = r.status;
  const auto& e = r.list.entries;
  if (index < 1 || static_cast<std::size_t>(index) > e.size())
    index = 0;
  else
    index = e[static_cast<std::size_t>(index) - 1];
  return static_cast<int>(e.size());
}

int findint(std::string_view text, std::size_t& rest) {
  const NumberAt n = number_at(text, 0);
  if (!n.found) return 0;
  rest = n.end;
  return static_cast<int>(n.value);
}

int compact_sweep_list(std::string& text, int max) {
  SweepListResult r = read(text, {1, max, false}, true);
  auto& e = r.list.entries;
  if (r.status != SweepListStatus::ok || e.empty()) return 0;
  std::sort(e.begin(), e.end());

  std::string out;
  for (std::size_t i = 0; i < e.size();) {
    // A run rises by exactly 1; equal numbers end it and are written again.
    std::size_t j = i;
    while (j + 1 < e.size() && e[j + 1] == e[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(e[i]);
    if (j == i + 1) {
      out += ',';
      out += std::to_string(e[j]);
    } else if (j > i + 1) {
      out += "..";
      out += std::to_string(e[j]);
    }
    if (out.size() > kSweepListMaxLength) return 0;
    i = j + 1;
  }
  text = std::move(out);
  return static_cast<int>(text.size()) + 1;
}

SweepsInRecording read_sweeps_in_recording(std::string& text, int sweepsInFile) {
  SweepsInRecording out;
  const int max = std::max(sweepsInFile, 1);
  SweepListResult r = read(text, {1, max, true}, true);
  if (r.status == SweepListStatus::ok || r.status == SweepListStatus::outOfMemory) {
    out.status = r.status;
    out.sweeps = std::move(r.list.entries);
    return out;
  }
  // Read again without the recording's bound: a list that is sound but names
  // sweeps behind the last one runs the sweeps that exist.
  std::string wide = text;
  SweepListResult w = read(wide, {1, INT32_MAX, true}, false);
  if (w.status != SweepListStatus::ok) {
    out.status = r.status;
    return out;
  }
  auto& e = w.list.entries;
  e.erase(std::remove_if(e.begin(), e.end(), [max](std::int32_t v) { return v > max; }), e.end());
  out.status = SweepListStatus::ok;
  out.pastEnd = true;
  out.sweeps = std::move(e);
  return out;
}

std::string sweep_list_in_order(const std::vector<std::int32_t>& e) {
  std::string out;
  for (std::size_t i = 0; i < e.size();) {
    // A run moves by exactly 1 in one direction, as the strict reader reads "5..1".
    std::size_t j = i;
    const std::int64_t dir = i + 1 < e.size() ? std::int64_t(e[i + 1]) - e[i] : 0;
    if (dir == 1 || dir == -1)
      while (j + 1 < e.size() && std::int64_t(e[j + 1]) - e[j] == dir) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(e[i]);
    if (j == i + 1) {
      out += ',';
      out += std::to_string(e[j]);
    } else if (j > i + 1) {
      out += "..";
      out += std::to_string(e[j]);
    }
    i = j + 1;
  }
  return out;
}

int list_char_class(char c) {
  if (is_digit(c)) return 1;
  if (c == ',' || c == '.' || c == 'Q' || c == 'X') return 0;
  return -1;
}

void remove_list_value(SweepList& list, std::int32_t value) {
  auto& e = list.entries;
  e.erase(std::remove(e.begin(), e.end(), value), e.end());
}

void remove_list_range(SweepList& list, std::int32_t previous, std::int32_t last,
                       std::int32_t step) {
  const std::int64_t s = std::max<std::int64_t>(step, 1);
  const std::int64_t span = std::int64_t{last} - previous;
  const std::int64_t count = (span >= 0 ? span : -span) / s;
  if (count == 0) return;
  const std::int64_t dir = span > 0 ? s : -s;
  const std::int64_t lo = std::min(previous + dir, previous + count * dir);
  const std::int64_t hi = std::max(previous + dir, previous + count * dir);
  auto& e = list.entries;
  e.erase(std::remove_if(e.begin(), e.end(),
                         [&](std::int32_t v) {
                           return v >= lo && v <= hi && (v - lo) % s == 0;
                         }),
          e.end());
}

void delete_char_at(std::string& text, std::size_t position) {
  if (position < text.size()) text.erase(position, 1);
}

void trim_blanks(std::string& text) {
  text.erase(text.find_last_not_of(' ') + 1);  // npos + 1 == 0 clears an all-blank text
  text.erase(0, text.find_first_not_of(' '));
}

}  // namespace kymo
