// Trace arithmetic: see trace_arithmetic.h.
#include "analysis/trace_arithmetic.h"

#include <algorithm>

#include "format/number_format.h"
#include "params/sweep_list.h"

namespace kymo {

// The text is taken by value, so nothing the list reader does to it reaches the caller's settings.
std::optional<TracePair> trace_arithmetic_pair(std::string text, int sweepsInFile) {
  const SweepListResult r =
      read_sweep_list(text, 1, std::max(sweepsInFile, 1), SweepListReader::lenient);
  if (r.status != SweepListStatus::ok || r.list.entries.empty()) return std::nullopt;
  TracePair pair;
  pair.first = r.list.entries[0];
  // With a single entry `second` stays 0, which is no valid sweep number because the list starts
  // at 1.
  if (r.list.entries.size() > 1) pair.second = r.list.entries[1];
  return pair;
}

std::string trace_arithmetic_text(char mode, const TracePair& pair) {
  const std::string a = compact_number(pair.first, 3);
  const std::string b = compact_number(pair.second, 3);
  // The operands appear in reverse order here: the pair {3, 5} reads "Subtract trace 5 from trace
  // 3", matching a - b.
  if (mode == 'S') return ", Subtract trace " + b + " from trace " + a;
  if (mode == 'A') return ", Add trace " + b + ", to trace " + a;
  return {};
}

namespace {

template <typename Op>
std::vector<float> combine(std::span<const float> a, std::span<const float> b, Op op) {
  // The result takes the shorter length, so neither input is read past its end: 1000 and 800
  // samples give 800, and an empty input gives an empty result.
  std::vector<float> out(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = op(a[i], b[i]);
  return out;
}

}  // namespace

std::vector<float> subtract_trace(std::span<const float> a, std::span<const float> b) {
  return combine(a, b, [](float x, float y) { return x - y; });
}

std::vector<float> add_trace(std::span<const float> a, std::span<const float> b) {
  return combine(a, b, [](float x, float y) { return x + y; });
}

}  // namespace kymo
