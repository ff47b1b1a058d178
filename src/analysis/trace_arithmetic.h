// Trace arithmetic ("Subtract:Subtract,Add,No"): the first two sweeps of the
// "Sweeps" list combined as first minus (S) or plus (A) second. The averaging
// machinery does the work (a fixed count of 1, see averaging.h); this file
// names the pair and writes the text that titles the plot and the appended
// sweep.
//
//   // Sweeps "3,5", Subtract S:
//   auto pair = kymo::trace_arithmetic_pair("3,5", 20);              // {3, 5}
//   kymo::trace_arithmetic_text('S', *pair)   // ", Subtract trace 5 from trace 3"
//   kymo::subtract_trace(a, b)                // a - b, sample by sample
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kymo {

struct TracePair {
  int first = 0;   // a: the trace the other is subtracted from or added to
  int second = 0;  // b; 0 when the list names only one sweep
};

// The first and second entries of the sweep list (lenient reader, 1..sweepsInFile);
// none for an empty or invalid list.
std::optional<TracePair> trace_arithmetic_pair(std::string sweepListText, int sweepsInFile);

// ", Subtract trace b from trace a" (S) or ", Add trace b, to trace a" (A);
// empty for any other letter.
std::string trace_arithmetic_text(char mode, const TracePair& pair);

// Sample by sample a - b (subtract) or a + b (add), over the shorter length.
std::vector<float> subtract_trace(std::span<const float> a, std::span<const float> b);
std::vector<float> add_trace(std::span<const float> a, std::span<const float> b);

}  // namespace kymo
