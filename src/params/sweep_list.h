// The sweep-list language: texts such as "1..20,25" or "1..40Q2,X7" that name
// sweeps (or channels), the two readers that turn such a text into numbers, and
// the writer that turns picked sweeps back into a compact text.
//
//   std::string t = "1..10,x4..6";
//   int n = kymo::parse_sweep_list(t, 0, 1, 20);   // 7; t is now "1..10,X4..6"
//   int fifth = kymo::parse_sweep_list(t, 5, 1, 20);   // 8
//
//   std::string open = "3..";
//   int k = 0;
//   kymo::parse_sweep_list_strict(open, k, 1, 12);   // 10; open is now "3..12"
//
//   kymo::SweepListResult all =
//       kymo::read_sweep_list(t, 1, 20, kymo::SweepListReader::strict);
//
// Syntax: numbers joined by "," (single) or ".." (range from the previous
// single number; an open ".." at the end runs to the maximum), "Q<n>" at the
// end takes every n-th number of each range, and an "X" next to a separator
// removes every number and range from there to the end instead of adding it.
// Letters may be lower case. The readers keep no state between calls; they
// change the caller's text in place, and later calls rely on it:
//   - the text is left upper-cased;
//   - a counting call (index 0) completes an open range at the end by
//     appending the maximum, so element calls read the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kymo {

// Longest text the readers accept (longer texts are invalid, and a counting
// call does not complete an open range past this length).
inline constexpr std::size_t kSweepListMaxLength = 16384;
// Most entries a text may produce (far more than any recording holds); a text
// producing more is refused instead of filling memory.
inline constexpr std::size_t kSweepListMaxEntries = std::size_t{1} << 20;

// The numbers a text denotes, in the order the text produces them (not
// sorted, duplicates kept). Position k (1-based) is entries[k - 1].
struct SweepList {
  std::vector<std::int32_t> entries;
};

enum class SweepListReader { lenient, strict };

enum class SweepListStatus {
  ok,
  invalid,        // syntax error or a number outside the bounds
  tooManyEntries, // more than kSweepListMaxEntries numbers
  outOfMemory,    // the list could not be allocated
};

struct SweepListResult {
  SweepListStatus status = SweepListStatus::invalid;
  SweepList list;  // empty unless status is ok
};

// Message for a failed reading, as the program shows it ("Out of memory in
// findint" for outOfMemory); "" for ok.
std::string_view sweep_list_status_message(SweepListStatus status);

// Reads the whole list at once (a counting call: an open range is completed in
// the text). Preferred over asking positions one by one, which reads the text
// again for each position.
[[nodiscard]] SweepListResult read_sweep_list(std::string& text, int min, int max,
                                              SweepListReader reader);

// A list of channel numbers 0...max ("Display Channels (top to bottom)"): the
// lenient reader's syntax, but 0 may stand anywhere, so that channels come in
// any order ("3,0", "1,0").
[[nodiscard]] SweepListResult read_channel_list(std::string& text, int max);

// The sweeps of a recording of `sweepsInFile` sweeps that `text` names, read
// strictly. A sound list that also names sweeps behind the last one ("1..12"
// for 6 sweeps) keeps the sweeps that exist, in its order, with `pastEnd` set
// so that the caller can say so; status is not ok for a text that is no list.
struct SweepsInRecording {
  SweepListStatus status = SweepListStatus::invalid;
  std::vector<std::int32_t> sweeps;
  bool pastEnd = false;
};
[[nodiscard]] SweepsInRecording read_sweeps_in_recording(std::string& text, int sweepsInFile);

// A strict list text that names `sweeps` in this order: runs that rise or fall
// by one are written "a..b" ({1,2,3,7,6,5} gives "1..3,7..5").
std::string sweep_list_in_order(const std::vector<std::int32_t>& sweeps);

// The lenient reader. index 0: the number of entries; index k >= 1: the k-th
// entry. 0 for an invalid text (or a position outside the list). Trailing
// characters after the last number are ignored; numbers after the first must
// be 1...max (the first min...max). `status`, when given, receives why a
// reading failed.
int parse_sweep_list(std::string& text, int index, int min, int max,
                     SweepListStatus* status = nullptr);

// How many sweeps `listText` names, read leniently against 1..sweepsInFile
// (at least 1); the text itself is left as it is.
int lenient_sweep_count(std::string_view listText, int sweepsInFile);

// The strict reader: any character other than digits and ",.QX" (before the
// "Q" part) makes the text invalid, every number must be min...max, and
// ranges may run downwards ("5..1"). Returns the number of entries, 0 for an
// invalid text. `index` on entry is 0 (count only) or a position k >= 1; it
// receives the k-th entry (0 when it was 0, the text is invalid or k is
// outside the list).
int parse_sweep_list_strict(std::string& text, int& index, int min, int max,
                            SweepListStatus* status = nullptr);

// The first unsigned integer of `text`, skipping leading ',', '.', 'Q', 'X'.
// Returns 0 and leaves `rest` untouched when another character comes before
// the first digit or there is no digit; otherwise `rest` receives the position
// just behind the digits. Values beyond INT32_MAX read as INT32_MAX.
int findint(std::string_view text, std::size_t& rest);

// Rewrites `text` as the sorted compact form of its list (lenient reader, min 1):
// picks 7, 3, 4, 5, 10, 11 become "3..5,7,10,11". Returns the new length plus
// one; returns 0 and leaves the text as read (upper-cased) when the text is
// invalid or its compact form would be longer than kSweepListMaxLength.
int compact_sweep_list(std::string& text, int max);

// 1 for a digit, 0 for a separator character of ",.QX", -1 for anything else
// (the blank included).
int list_char_class(char c);

// Removes every occurrence of `value`; entries behind move up.
void remove_list_value(SweepList& list, std::int32_t value);
// Removes every occurrence of the numbers a range from `previous` to `last`
// produces with the given step (previous +/- step, ... up to and including
// `last`); `previous` itself is not removed.
void remove_list_range(SweepList& list, std::int32_t previous, std::int32_t last,
                       std::int32_t step);

// Removes the character at `position` (nothing when it is past the end).
void delete_char_at(std::string& text, std::size_t position);
// Removes trailing, then leading blanks.
void trim_blanks(std::string& text);

}  // namespace kymo
