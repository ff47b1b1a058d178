// The preferences kept in section "General" of KYMTR.ini (dialog font and
// size, error boxes, main-window mode, data directory, completion status),
// their reading at start-up, their writing, and the preferences dialog.
//
//   kymo::gui::AppState state;
//   kymo::gui::init_app_state(state);
//   std::vector<QString> problems = kymo::gui::read_preferences(state);
//   // KYMTR.ini now exists with every key (unless it could not be written)
#pragma once

#include <QString>
#include <array>
#include <string>
#include <vector>

#include "app/gui/app_state.h"
#include "params/page_layout.h"

class QWidget;

namespace kymo::gui {

class UiServices;

inline constexpr const char* kGeneralSection = "General";
// The pictures' colours, an extra key of "General" that older readers of the
// file pass over: "light" (the default) or "classic".
inline constexpr const char* kColoursKey = "Colours";
inline constexpr const char* kColoursLight = "light";
inline constexpr const char* kColoursClassic = "classic";
inline constexpr const char* kDefaultFontFace = "comic sans ms";
inline constexpr int kDefaultFontSize = 13;
// Dialog fonts outside this range make unusable windows (a size of 10,000
// would ask for a window a hundred thousand pixels wide); they are replaced by
// the default size like a size of 0.
inline constexpr int kMinFontSize = 6;
inline constexpr int kMaxFontSize = 72;

// The start-up reading: when state.iniPath exists, its "General" keys (with
// "Colours" into state.classicColors) and
// "Parameters" section replace the built-in values; then the face and size
// are made usable and every key is written back, so a missing file is created
// and a partial one completed. Returns problems to show the user (a file that
// is not a readable file, or cannot be written); the file is then left as it
// was and the program carries on with the values it has.
std::vector<QString> read_preferences(AppState& state);

// Writes "Font", "Font size", "MessageBox", "MainWindow", "Data Directory",
// the "Parameters" section and "StatusBoxOn", in that order, keeping the rest
// of the file. Returns false (file untouched) when the file cannot be read
// whole or written; `error` then says why.
bool write_preferences(const DialogDescriptor& d, const std::string& dataDirectory,
                       const std::string& path, std::string* error = nullptr);

// What the main window writes when it closes: "Data Directory", the
// "Parameters" section and "Colours".
bool write_data_directory_and_parameters(const AppState& state, std::string* error = nullptr);

// Stores "Colours" alone now, as the user switches "Classic colours".
bool store_colours(const AppState& state, std::string* error = nullptr);

// Stores "Data Directory" and the parameters in KYMTR.ini now (a safe
// write: the old file stays whole if writing fails). Called after every OK
// of the parameter dialog and after every run, so that a crash loses
// nothing that was accepted. Returns false when the file cannot be written.
bool store_parameters(const AppState& state);

// The preferences dialog's rows over the main descriptor and its own
// descriptor. Not movable once built: the descriptor points at the rows.
struct PreferencesForm {
  std::array<ParamDescriptor, 5> rows{};
  PageLayout layout;
  DialogDescriptor descriptor;
  PreferencesForm() = default;
  PreferencesForm(const PreferencesForm&) = delete;
  PreferencesForm& operator=(const PreferencesForm&) = delete;
};
void build_preferences_form(AppState& state, PreferencesForm& form);

// The five-row preferences dialog over the main descriptor; afterwards the
// preferences are written whichever button closed it. Returns 0.
int preferences_dialog(QWidget* owner, AppState& state, UiServices& ui);

// Font face and size made usable: an empty face becomes "comic sans ms", a
// size outside [kMinFontSize, kMaxFontSize] (0 included) becomes 13.
void sanitize_dialog_font(DialogDescriptor& d);

}  // namespace kymo::gui
