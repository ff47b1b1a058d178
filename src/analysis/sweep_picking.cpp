// Picking sweeps for an average: see sweep_picking.h.
#include "analysis/sweep_picking.h"

#include <algorithm>

#include "analysis/sweep_list.h"

namespace kymo {

namespace {

// The list proper and its "Q<step>" part, which must stay last: anything
// written behind the Q would not be part of the list.
struct SplitText {
  std::string list;
  std::string step;
};

SplitText split_step(const std::string& text) {
  const std::size_t q = text.find_first_of("Qq");
  if (q == std::string::npos) return {text, {}};
  return {text.substr(0, q), text.substr(q)};
}

bool has_exclusion(const std::string& list) {
  return list.find_first_of("Xx") != std::string::npos;
}

// Opens the exclusion part of the text (",X") unless the text has one, and
// makes sure a number can follow: "1..20,X3" + drop of 5 must become
// "1..20,X3,5,", never "1..20,X35,".
void open_exclusion(std::string& list, PickState& state) {
  if (!state.exclusionWritten && !has_exclusion(list)) {
    list += (!list.empty() && list.back() == ',') ? "X" : ",X";
  } else if (!list.empty() && list.back() != ',' && list.back() != 'X' && list.back() != 'x') {
    list += ',';
  }
  state.exclusionWritten = true;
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
  SplitText parts = split_step(text);
  while (!parts.list.empty() && parts.list.back() == ',') parts.list.pop_back();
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
      SplitText parts = split_step(text);
      open_exclusion(parts.list, state);
      if (sweepNumber == state.lastDropped + 1 && !parts.list.empty() && parts.list.back() == ',') {
        if (state.inRange && state.rangeTextLength <= parts.list.size()) {
          parts.list.resize(state.rangeTextLength);  // replace the range's end
        } else {
          parts.list.back() = '.';
          parts.list += '.';
          state.inRange = true;
          state.rangeTextLength = parts.list.size();
        }
      } else {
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
      SplitText parts = split_step(text);
      open_exclusion(parts.list, state);
      parts.list += std::to_string(sweepNumber) + ".." + std::to_string(sweepsInFile);
      text = parts.list + parts.step;
      out.listRequest = 2;
      break;
    }
  }
  return out;
}

std::vector<std::string> pick_title_lines(const std::string& fileName,
                                          const std::string& sweepListText) {
  const std::string title = "File: " + fileName + ", Sweeps: " + sweepListText;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < title.size(); at += 78) lines.push_back(title.substr(at, 78));
  return lines;
}

}  // namespace kymo
