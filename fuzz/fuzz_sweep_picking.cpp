// Fuzzes the "Sweeps" text edits of sweep picking: any starting text, any
// order of answers. Besides memory safety it checks what picking promises:
// after a drop the dropped sweep is gone from the list and nothing else
// changed; "Remaining" keeps every sweep and its position.
//
// Input: byte 0 the number of sweeps in the file, then text up to a 0 byte,
// then pairs (answer, choice of sweep) of bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/sweep_picking.h"
#include "params/sweep_list.h"

namespace {

std::vector<std::int32_t> listed(std::string text, int max, kymo::SweepListReader reader) {
  auto r = kymo::read_sweep_list(text, 1, max, reader);
  return r.status == kymo::SweepListStatus::ok ? r.list.entries : std::vector<std::int32_t>{};
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int max = 1 + data[0] % 60;
  std::size_t at = 1;
  std::string text;
  while (at < size && data[at] != 0 && text.size() < 120) text += static_cast<char>(data[at++]);
  ++at;

  kymo::AnalysisSettings s;
  s.averageMode = 'P';
  s.sweepListText = text;
  kymo::PickState state;
  for (; at + 1 < size && s.averageMode == 'P'; at += 2) {
    const auto before = listed(s.sweepListText, max, kymo::SweepListReader::lenient);
    const auto beforeStrict = listed(s.sweepListText, max, kymo::SweepListReader::strict);
    // The run walks the list with the strict reader: a text it refuses is
    // never picked from.
    if (before.empty() || beforeStrict.empty()) break;
    const int sweep = before[data[at + 1] % before.size()];
    const auto answer = static_cast<kymo::PickAnswer>(data[at] % 5);
    const bool hasStep = s.sweepListText.find_first_of("Qq") != std::string::npos;
    kymo::apply_pick_answer(answer, sweep, max, 0, s, state);
    check(s.sweepListText.size() < kymo::kSweepListMaxLength);
    const auto after = listed(s.sweepListText, max, kymo::SweepListReader::lenient);
    if (answer == kymo::PickAnswer::drop && !hasStep) {
      auto expected = before;
      std::erase(expected, sweep);
      check(after == expected);
    }
    if (answer == kymo::PickAnswer::stop && !hasStep) {
      auto expected = before;
      std::erase_if(expected, [&](int n) { return n >= sweep; });
      check(after == expected);
      break;
    }
    if (answer == kymo::PickAnswer::remaining) {
      check(listed(s.sweepListText, max, kymo::SweepListReader::strict) == beforeStrict);
    }
  }
  return 0;
}
