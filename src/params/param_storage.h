// The parameter set as text: the value forms of each kind of row, and the
// "Parameters" section of KYMTR.ini and .kyt files that holds one key per row
// (the key is the row's whole label, choices included).
//
//   kymo::write_parameter_section("Parameters", dialog, "/home/me/labparms/mine.kyt");
//   kymo::read_parameter_section("Parameters", dialog, path);   // missing keys keep values
//
//   Sweeps=1..20
//   Automatic Vertical Scaling:All,One,Ten,Full,Edit,Keep Same=A
//   Axes=1
//   CSD Electrode spacing (or SkewVal)=0.107
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/dialog_descriptor.h"
#include "params/ini_file.h"

namespace kymo {

inline constexpr const char* kParametersSection = "Parameters";
// Texts longer than this are stored as their first kTextCutLength characters
// and "...", so every stored value fits the 800-character read.
inline constexpr std::size_t kStoredTextMax = 799;
inline constexpr std::size_t kTextCutLength = 795;

// The text form of an integer, real, boolean or check row ("7", "0.107",
// "1"/"0"); a text row's text (cut as stored); empty for a choice row, whose
// callers use its letter.
std::string format_param_value(const ParamDescriptor& row);
std::string format_param_value(const DialogDescriptor& d, int row);

// Stores `text` into an integer, real or boolean row with the standard
// conversions (leading blanks and a sign allowed, reading stops at the first
// other character, no digits gives 0). Other kinds are left alone.
void parse_param_value(const ParamDescriptor& row, std::string_view text);
void parse_param_value(const DialogDescriptor& d, std::string_view text, int row);

// The value exactly as it is written under the row's key: format_param_value,
// the letter of a choice row, line breaks turned into blanks.
std::string stored_param_text(const ParamDescriptor& row);

// Stores a value read from a file into any kind of row (text rows copy it,
// within the target's capacity; choice rows take the first character; check
// rows 'Y' when it starts with "1", else 'N').
void store_param_text(const ParamDescriptor& row, std::string_view text);

// The keys of the cursor sets beyond the first: "<label> 2" ... "<label> 10"
// for a row with sets, and kCursorSetCountKey for the number in use. Written
// beside the row's own key; a file without them (from an older program)
// leaves the sets and the count as they were.
inline constexpr const char* kCursorSetCountKey = "Measurement cursor sets in use";

// One key per row into / out of a document. Reading checks the number rows
// that have a range as the dialog does: a value outside the range becomes the
// nearer limit and a text that is no number leaves the value as it was, each
// with a warning added to `warnings` (when given).
int write_parameter_section(std::string_view section, std::span<const ParamDescriptor> rows,
                            IniDocument& doc);
int read_parameter_section(std::string_view section, std::span<const ParamDescriptor> rows,
                           const IniDocument& doc, std::vector<std::string>* warnings = nullptr);

// The file forms: the rows the descriptor's layout covers. Writing returns the
// number of keys written: 0 when the file could not be read whole (it is then
// left untouched) or the new file could not be written. Reading returns the
// number of rows; a missing or unreadable file leaves every value as it was,
// and `status` (when given) tells which happened.
int write_parameter_section(std::string_view section, const DialogDescriptor& d,
                            const std::string& path);
int read_parameter_section(std::string_view section, const DialogDescriptor& d,
                           const std::string& path, FileReadStatus* status = nullptr,
                           std::vector<std::string>* warnings = nullptr);

// Cuts a '/'-separated directory path back until it names something that
// exists: "/home/me/labparms/old/x" becomes "/home/me/labparms" when only that
// exists. A path with no '/' left stays as it is; "/" is never cut.
void trim_to_existing_directory(std::string& path);

// Builds the parameter-file filter into the descriptor ("KYMTR Files (*.KYT)",
// "*.kyt"; the extension is left in small letters) and creates
// `paramDirectory` when missing. Returns "Could not create parameter file
// space" when the directory cannot be created because its parent is missing;
// other failures are silent (the file dialogs then start elsewhere).
std::optional<std::string> prepare_parameter_files(DialogDescriptor& d);

// The name a parameter file is known by in the dialog title: the file name
// without directory, cut at its last point ("mine" for ".../mine.kyt").
std::string param_file_title_name(std::string_view path);

// `path` with ".<extension>" added when its file name has no extension.
std::string with_default_extension(std::string_view path, std::string_view extension);

}  // namespace kymo
