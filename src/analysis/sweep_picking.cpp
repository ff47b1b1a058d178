// Picking sweeps for an average: see sweep_picking.h.
#include "analysis/sweep_picking.h"

#include <algorithm>

#include "params/sweep_list.h"

namespace kymo {

namespace {

// The list proper and its "Q<step>" part, which must stay last: anything
// written behind the Q would not be part of the list.
struct SplitText {
  std::string list;
  std::string step;
};

// An open range at the end ("5..") must be closed before anything is
// appended, or "5..,X8," would no longer read; a counting call closes it.
SplitText split_step(std::string& text, int sweepsInFile) {
  parse_sweep_list(text, 0, 1, std::max(sweepsInFile, 1));
  const std::size_t q = text.find_first_of("Qq");
  if (q == std::string::npos) return {text, {}};
  return {text.substr(0, q), text.substr(q)};
}

// Exclusion starts at an X in a separator; an X in front of the first number
// is skipped with the other leading separators and excludes nothing.
bool has_exclusion(const std::string& list) {
  const std::size_t first = list.find_first_of("0123456789");
  return first != std::string::npos && list.find_first_of("Xx", first) != std::string::npos;
}

// Characters after the last digit mean nothing to the readers (nothing
// follows them), but would become part of the separator in front of a number
// appended behind them: "3..2_p" + ",X3" must not read "_p,X".
void cut_after_last_digit(std::string& list) {
  const std::size_t last = list.find_last_of("0123456789");
  list.resize(last == std::string::npos ? 0 : last + 1);
}

bool ends_with_number(const std::string& list, int n) {
  const std::string digits = std::to_string(n);
  return list.size() >= digits.size() &&
         list.compare(list.size() - digits.size(), digits.size(), digits) == 0 &&
         (list.size() == digits.size() ||
          list_char_class(list[list.size() - digits.size() - 1]) != 1);
}

// The separator in front of a newly excluded number: ",X" opens the exclusion
// part of the text (an X anywhere before the end already has).
std::string exclusion_separator(const std::string& list, PickState& state) {
  const bool open = has_exclusion(list);
  state.exclusionWritten = true;
  return open ? "," : ",X";
}

std::vector<std::int32_t> strict_entries(std::string text, int max) {
  const SweepListResult r = read_sweep_list(text, 1, std::max(max, 1), SweepListReader::strict);
  return r.status == SweepListStatus::ok ? r.list.entries : std::vector<std::int32_t>{};
}

// After drops the text ends with ","; the run goes on without asking, so the
// text should read as the plain list of averaged sweeps. It is compacted only
// when that keeps every position of the run's list, since the sweep loop
// walks the text by position.
void tidy_after_picking(std::string& text, int sweepsInFile) {
  SplitText parts = split_step(text, sweepsInFile);
  cut_after_last_digit(parts.list);
  const std::string trimmed = parts.list + parts.step;
  std::string compacted = trimmed;
  if (compact_sweep_list(compacted, std::max(sweepsInFile, 1)) > 0 &&
      strict_entries(compacted, sweepsInFile) == strict_entries(trimmed, sweepsInFile) &&
      !strict_entries(trimmed, sweepsInFile).empty()) {
    text = compacted;
  } else {
    text = trimmed;
  }
}

}  // namespace

PickAnswer pick_answer_from_button(int buttonId) {
  switch (buttonId) {
    case kButtonKeep: return PickAnswer::keep;
    case kButtonDrop: return PickAnswer::drop;
    case kButtonRemaining: return PickAnswer::remaining;
    case kButtonTextFix: return PickAnswer::textFix;
    default: return PickAnswer::stop;
  }
}

char pick_answer_letter(PickAnswer answer) {
  switch (answer) {
    case PickAnswer::keep: return 'K';
    case PickAnswer::drop: return 'D';
    case PickAnswer::remaining: return 'R';
    case PickAnswer::textFix: return 'Z';
    case PickAnswer::stop: break;
  }
  return 'S';
}

PickOutcome apply_pick_answer(PickAnswer answer, int sweepNumber, int sweepsInFile,
                              int averagedCount, AnalysisSettings& s, PickState& state) {
  PickOutcome out;
  std::string& text = s.sweepListText;
  switch (answer) {
    case PickAnswer::keep:
      out.accumulate = true;
      out.drawKept = s.averageMode == 'P';
      break;

    case PickAnswer::drop: {
      out.progressText = "Dropping # " + std::to_string(sweepNumber) + " from ave. N = " +
                         std::to_string(averagedCount) + ", swps:" + text;
      SplitText parts = split_step(text, sweepsInFile);
      cut_after_last_digit(parts.list);
      const bool consecutive = sweepNumber == state.lastDropped + 1 &&
                               ends_with_number(parts.list, state.lastDropped) &&
                               has_exclusion(parts.list);
      if (consecutive && state.inRange) {
        // Replace the range's end: "X5..6" becomes "X5..7".
        parts.list.resize(parts.list.size() - std::to_string(state.lastDropped).size());
      } else if (consecutive) {
        parts.list += "..";
        state.inRange = true;
      } else {
        parts.list += exclusion_separator(parts.list, state);
        state.inRange = false;
      }
      parts.list += std::to_string(sweepNumber) + ",";
      state.lastDropped = sweepNumber;
      text = parts.list + parts.step;
      out.listRequest = 1;
      break;
    }

    case PickAnswer::remaining:
      s.averageMode = 'Y';
      out.averageBecomesY = true;
      out.eraseSurface = true;
      out.accumulate = true;
      tidy_after_picking(text, sweepsInFile);
      state = PickState{};
      break;

    case PickAnswer::textFix:
      compact_sweep_list(text, std::max(sweepsInFile, 1));
      state = PickState{};
      // The current sweep is still undecided: ask again at the same position.
      out.listRequest = 1;
      break;

    case PickAnswer::stop: {
      SplitText parts = split_step(text, sweepsInFile);
      cut_after_last_digit(parts.list);
      parts.list += exclusion_separator(parts.list, state);
      parts.list += std::to_string(sweepNumber) + ".." + std::to_string(sweepsInFile);
      text = parts.list + parts.step;
      out.listRequest = 2;
      break;
    }
  }
  return out;
}

}  // namespace kymo
