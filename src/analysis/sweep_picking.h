// Picking the sweeps of an average one by one (Average "Pick" or "Q(alt pick)"):
// what each answer of the panel does to the run and to the "Sweeps" text.
//
// The caller shows the candidate sweep, waits for the panel's button and
// hands the answer here; this code neither draws nor waits.
//
//   kymo::PickState state;   // one per run
//   auto answer = kymo::pick_answer_from_button(wait_for_button(panel, 2));
//   auto out = kymo::apply_pick_answer(answer, sweepNumber, sweepsInFile,
//                                      acc.averagedCount, settings, state);
//   if (out.accumulate) kymo::accumulate_sweep(acc, channels, sweepNumber, settings);
//   listRequest = out.listRequest;
//
// Dropping sweeps 5, 6 and 7 of "1..20" in turn gives "1..20,X5..7,"; stopping
// at sweep 9 after dropping 5 gives "1..20,X5,9..20".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "params/analysis_settings.h"

namespace kymo {

inline constexpr int kButtonKeep = 33004;       // "&Keep"
inline constexpr int kButtonDrop = 33005;       // "&Drop"
inline constexpr int kButtonRemaining = 33006;  // "&Remaining"
inline constexpr int kButtonTextFix = 33007;    // "&Ztextfix"
inline constexpr int kButtonCancel = 33008;

enum class PickAnswer { keep, drop, remaining, textFix, stop };

// Keep, Drop, Remaining and Ztextfix by their ids; Cancel, no answer (0) and
// anything else stop the picking.
PickAnswer pick_answer_from_button(int buttonId);

// The letter the answer stands for: K, D, R, Z or S.
char pick_answer_letter(PickAnswer answer);

// Lasts for the picking of one run.
struct PickState {
  bool exclusionWritten = false;  // ",X" is in the text
  int lastDropped = -99;
  bool inRange = false;           // the last drops form a range "a..b,"
};

struct PickOutcome {
  bool accumulate = false;       // add the current sweep to the average
  bool drawKept = false;         // Pick: draw the kept sweep again in its normal colour
  bool averageBecomesY = false;  // Remaining: average this and all later sweeps unasked
  bool eraseSurface = false;     // Remaining: erase the plot surface
  // 0 nothing; 1 the list changed, process the same position again;
  // 2 the list changed, stop after this sweep.
  int listRequest = 0;
  std::string progressText;      // empty when the answer sets none
};

// Applies an answer for the candidate `sweepNumber`; edits settings.sweepListText
// and settings.averageMode (Remaining). `averagedCount` is the number of sweeps
// averaged so far (for the progress text).
PickOutcome apply_pick_answer(PickAnswer answer, int sweepNumber, int sweepsInFile,
                              int averagedCount, AnalysisSettings& settings, PickState& state);

}  // namespace kymo
