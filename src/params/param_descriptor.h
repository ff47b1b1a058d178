// One editable value of a generated dialog or a parameter file: where the
// value lives, what kind it is, its label (also its key in parameter files),
// its key letters when it is a choice, and its valid range.
//
//   kymo::ParamDescriptor row{};
//   row.target = &settings.calibrationBar;
//   row.flags = kymo::PARAM_INT | kymo::PARAM_RANGE;
//   row.label = "Calibration bar";
//   row.maxValue = 25;
//   row.minValue = 0;
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kymo {

// Kind bits: the low six bits of `flags` hold exactly one of them.
inline constexpr std::uint32_t PARAM_TEXT = 1;
inline constexpr std::uint32_t PARAM_INT = 2;
inline constexpr std::uint32_t PARAM_REAL = 4;
inline constexpr std::uint32_t PARAM_CHOICE = 8;
inline constexpr std::uint32_t PARAM_CHECK = 16;
inline constexpr std::uint32_t PARAM_BOOL = 32;
// Modifiers.
inline constexpr std::uint32_t PARAM_RANGE =
    64;  // value (or every sweep-list number) in [min, max]
inline constexpr std::uint32_t PARAM_PAGE_END = 512;  // last row of its dialog page
inline constexpr std::uint32_t PARAM_KIND_MASK = 63;

// A text target: the string and its capacity counting a terminator, so the
// text holds at most capacity - 1 characters (the field widths that stored
// parameter files and other callers rely on).
struct TextTarget {
  std::string* text = nullptr;
  std::size_t capacity = 0;
};

// Where a row's value lives. char serves choice rows (the key letter) and
// check rows ('Y' or 'N'); std::int32_t integer and boolean rows; float reals.
using ParamTarget = std::variant<std::monostate, TextTarget, std::int32_t*, float*, char*>;

// A value kept per cursor set (the measurement cursors' end and width): the
// row edits set 1, and parameter files keep every set and the number in use
// as further keys (param_storage.h) that readers without them pass over.
struct ParamSetArray {
  float* values = nullptr;        // values[0] is the row's own target
  int size = 0;                   // sets that exist
  std::int32_t* count = nullptr;  // sets in use
};

struct ParamDescriptor {
  ParamTarget target;
  std::string_view letters;  // choice rows: one key letter per option; empty otherwise
  std::uint32_t flags = 0;
  std::string_view label;  // "Caption:Option,Option" for choices; the storage key
  double maxValue = 0;
  double minValue = 0;
  // The settings field the row edits ("analysisType"), so scripts can name a
  // row without its long label; empty for rows of the small dialogs.
  std::string_view fieldName;
  ParamSetArray sets;  // rows of a value per cursor set; empty otherwise
};

inline std::uint32_t param_kind(const ParamDescriptor& row) {
  return row.flags & PARAM_KIND_MASK;
}

// The caption of a row: a choice label up to its first colon, else the label.
std::string_view param_caption(const ParamDescriptor& row);

}  // namespace kymo
