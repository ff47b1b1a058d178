// Checking a value typed for a row before it is stored: the same checks and
// "Parameter Error" texts whether the value comes from the parameter dialog,
// `kymo params set` or `kymo run --set`. Also finding a row by the name a user
// gives it (its label, its caption or its settings field name), with the
// closest labels offered when the name is unknown.
//
//   kymo::AnalysisSettings s;
//   if (auto err = kymo::apply_param_assignment(s, "Calibration bar=30"))
//     std::puts(err->message.c_str());   // "Calibration bar\nmust be an integer between 0 and 25!"
//   kymo::apply_param_assignment(s, "analysisType=H");   // nullopt: stored
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/analysis_settings.h"
#include "params/param_descriptor.h"

namespace kymo {

// The widest sweep list the command line accepts for the "Sweeps" row when no
// recording bounds it.
inline constexpr int kMaxScriptSweep = 32000;

// Checks `text` for `row` and, when valid, stores it into the row's target and
// returns nullopt; otherwise returns the message the dialog shows in its
// "Parameter Error" box and leaves the target unchanged.
//  - integer / real rows: a whole decimal number (surrounding blanks allowed),
//    within [minValue, maxValue] when the row has PARAM_RANGE;
//  - text rows with PARAM_RANGE: a sweep list whose numbers all lie in the
//    range, stored upper-cased as the reader leaves it;
//  - other text rows: anything that fits the target;
//  - choice rows: one of the key letters (either case) or an option's name;
//  - check and boolean rows: 1, 0, Y, N (either case).
std::optional<std::string> validate_param_field(const ParamDescriptor& row, std::string_view text);

// The row whose label, caption (a choice label before its colon) or field
// name equals `key` without regard to case; -1 when none does.
int find_param_row(std::span<const ParamDescriptor> rows, std::string_view key);

// Up to `count` labels closest to `key` (by edit distance over labels,
// captions and field names), nearest first: always the nearest, the others
// only when they are a few edits away.
std::vector<std::string> closest_param_labels(std::span<const ParamDescriptor> rows,
                                              std::string_view key, std::size_t count = 3);

struct ParamAssignmentError {
  enum class Kind {
    Syntax,      // not KEY=VALUE
    UnknownKey,  // no row has that name; message lists the closest labels
    Refused,     // the value failed the row's check; message is the dialog's text
  };
  Kind kind;
  std::string message;
};

// Applies "KEY=VALUE" to one of `rows`. The first '=' separates key and value
// (labels contain no '='), so values may hold '='.
std::optional<ParamAssignmentError> apply_param_assignment(std::span<const ParamDescriptor> rows,
                                                           std::string_view assignment);

// The same over the main table of `settings`, with the "Sweeps" row accepting
// 1 to kMaxScriptSweep (the recording is not known yet).
std::optional<ParamAssignmentError> apply_param_assignment(AnalysisSettings& settings,
                                                           std::string_view assignment);

}  // namespace kymo
