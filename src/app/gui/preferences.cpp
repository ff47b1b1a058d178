// Preferences in KYMTR.ini and the preferences dialog; see preferences.h.
#include "app/gui/preferences.h"

#include <array>
#include <cstdlib>

#include "app/gui/param_dialog.h"
#include "app/gui/ui_services.h"
#include "params/ini_file.h"
#include "params/param_storage.h"
#include "platform/paths.h"

namespace kymo::gui {

namespace {

// The capacity counts a closing zero, so cut() keeps at most 99 bytes. The preferences dialog
// gives its font row the same limit, so a face typed there and one read from the file obey one
// rule.
constexpr std::size_t kFontFaceCapacity = 100;

// The standard integer reading of a profile value: leading blanks and a sign,
// digits up to the first other character, 0 when there are none. Values
// beyond int range saturate instead of overflowing.
int profile_int(const std::string& text) {
  // "12abc" gives 12, and "3000000000" gives 2147483647. strtoll stops at the limits of long long
  // by itself, so the two comparisons below also catch numbers too long for that type.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// The capacity must be at least 1: the subtraction is unsigned, and 0 would wrap round to a huge
// limit.
std::string cut(std::string s, std::size_t capacity) {
  if (s.size() > capacity - 1) s.resize(capacity - 1);
  return s;
}

// The caller asks only about a status that is neither Ok nor Missing; those two have no sentence
// here and would give an empty string.
QString status_problem(FileReadStatus status, const std::string& path) {
  const QString p = QString::fromStdString(path);
  switch (status) {
    case FileReadStatus::NotAFile:
      return QString("The settings file %1 is not a file. Settings are not loaded or saved.").arg(p);
    case FileReadStatus::Unreadable:
      return QString("The settings file %1 cannot be read. Settings are not loaded or saved.").arg(p);
    case FileReadStatus::TooLarge:
      return QString("The settings file %1 is too large to be a settings file. "
                     "It is left as it is; settings are not loaded or saved.").arg(p);
    case FileReadStatus::NotText:
      return QString("The settings file %1 is not a text file. "
                     "It is left as it is; settings are not loaded or saved.").arg(p);
    default:
      return {};
  }
}

// "classic" in any case, blanks around it allowed; anything else is light.
bool is_classic(const std::string& value) {
  QString v = QString::fromStdString(value).trimmed().toLower();
  return v == kColoursClassic;
}

// Shared by the two writers that store the colours. write_preferences() does not call it, so there
// the value already in the file stays.
void set_colours(const AppState& state, IniDocument& ini) {
  ini.set(kGeneralSection, kColoursKey, state.classicColors ? kColoursClassic : kColoursLight);
}

}  // namespace

// Run both after reading the file and after the dialog, each time before the values are written,
// so that an unusable face or size does not reach the file from those paths.
void sanitize_dialog_font(DialogDescriptor& d) {
  if (d.fontFace.empty()) d.fontFace = kDefaultFontFace;
  if (d.fontSize < kMinFontSize || d.fontSize > kMaxFontSize) d.fontSize = kDefaultFontSize;
}

std::vector<QString> read_preferences(AppState& state) {
  std::vector<QString> problems;
  DialogDescriptor& d = state.mainDescriptor;
  IniDocument ini;
  const FileReadStatus status = ini.load(state.iniPath, IniContent::anyBytes);
  if (status == FileReadStatus::Ok) {
    // Keys in the order the program has always read them; a missing key keeps
    // the current value, except StatusBoxOn which then means "on".
    d.fontFace = cut(ini.get(kGeneralSection, "Font").value_or(d.fontFace), kFontFaceCapacity);
    // Unlike the keys around it, an absent key here overrides the value already in the descriptor.
    d.statusBoxOn = profile_int(ini.get(kGeneralSection, "StatusBoxOn").value_or("1"));
    if (auto v = ini.get(kGeneralSection, "Font size")) d.fontSize = profile_int(*v);
    // Kept whole: a folder name cut to the old 99 characters would name
    // another folder.
    state.dataDirectory = ini.get(kGeneralSection, "Data Directory").value_or(state.dataDirectory);
    // Only the first character counts, so "Hide" is read as 'H'. An empty value keeps the current
    // mode, as there is no first character to take.
    if (auto v = ini.get(kGeneralSection, "MainWindow"); v && !v->empty()) d.mainWindowMode = (*v)[0];
    if (auto v = ini.get(kGeneralSection, "MessageBox")) d.showErrorBox = profile_int(*v);
    if (auto v = ini.get(kGeneralSection, kColoursKey)) state.classicColors = is_classic(*v);
    // The rows point at the values to fill, so the section is read straight into the variables
    // behind the main descriptor's layout.
    read_parameter_section(kParametersSection, layout_rows(d), ini);
  } else if (status != FileReadStatus::Missing) {
    problems.push_back(status_problem(status, state.iniPath));
  }
  // Done whatever the status was, since the program goes on with these values even when no file
  // was read, and before the write below, so that the file receives the corrected ones.
  sanitize_dialog_font(d);
  if (state.dataDirectory.empty()) state.dataDirectory = default_data_directory();
  // A file that exists but could not be read as settings is left out: writing would replace
  // content the program never understood.
  if (status == FileReadStatus::Ok || status == FileReadStatus::Missing) {
    std::string error;
    ensure_parent_directory(state.iniPath);
    if (!write_preferences(d, state.dataDirectory, state.iniPath, &error)) {
      problems.push_back(QString("The settings file %1 cannot be written (%2). "
                                 "Changes to settings will not be kept.")
                             .arg(QString::fromStdString(state.iniPath),
                                  QString::fromStdString(error)));
    }
  }
  return problems;
}

bool write_preferences(const DialogDescriptor& d, const std::string& dataDirectory,
                       const std::string& path, std::string* error) {
  IniDocument ini;
  // The present content is loaded first because save() writes the whole document: keys this
  // function does not set survive only by being in `ini`. If loading fails, saving would lose
  // them, so it gives up before changing anything.
  if (!ini_load_for_update(path, ini, IniContent::anyBytes)) {
    if (error) *error = "the file cannot be read whole";
    return false;
  }
  ini.set(kGeneralSection, "Font", d.fontFace);
  ini.set(kGeneralSection, "Font size", std::to_string(d.fontSize));
  // Flags are normalised on the way out: an integer such as 5, which profile_int() lets in, goes
  // back as "1".
  ini.set(kGeneralSection, "MessageBox", d.showErrorBox ? "1" : "0");
  ini.set(kGeneralSection, "MainWindow", std::string(1, d.mainWindowMode));
  ini.set(kGeneralSection, "Data Directory", dataDirectory);
  write_parameter_section(kParametersSection, layout_rows(d), ini);
  ini.set(kGeneralSection, "StatusBoxOn", d.statusBoxOn ? "1" : "0");
  return ini.save(path, error);
}

// Leaves the font, message box, window mode and status keys as the file has them, so changes to
// those reach the file only through write_preferences().
bool write_data_directory_and_parameters(const AppState& state, std::string* error) {
  IniDocument ini;
  if (!ini_load_for_update(state.iniPath, ini, IniContent::anyBytes)) {
    if (error) *error = "the file cannot be read whole";
    return false;
  }
  ensure_parent_directory(state.iniPath);
  ini.set(kGeneralSection, "Data Directory", state.dataDirectory);
  write_parameter_section(kParametersSection, layout_rows(state.mainDescriptor), ini);
  set_colours(state, ini);
  return ini.save(state.iniPath, error);
}

// Works on a fresh load of the file rather than on the state, so parameters changed in memory but
// not yet stored stay unstored.
bool store_colours(const AppState& state, std::string* error) {
  IniDocument ini;
  if (!ini_load_for_update(state.iniPath, ini, IniContent::anyBytes)) {
    if (error) *error = "the file cannot be read whole";
    return false;
  }
  ensure_parent_directory(state.iniPath);
  set_colours(state, ini);
  return ini.save(state.iniPath, error);
}

// Passes no error string, so a caller learns that storing failed but not why.
bool store_parameters(const AppState& state) {
  return write_data_directory_and_parameters(state);
}

// The rows hold pointers into state.mainDescriptor, so the dialog edits the live preferences
// directly. The state must therefore outlive the form.
void build_preferences_form(AppState& state, PreferencesForm& form) {
  DialogDescriptor& main = state.mainDescriptor;
  auto& rows = form.rows;
  rows[0].target = &main.showErrorBox;
  rows[0].flags = PARAM_BOOL;
  rows[0].label = "Annoying Error Messages?";
  rows[1].target = &main.statusBoxOn;
  rows[1].flags = PARAM_BOOL;
  rows[1].label = "Status upon completion?";
  rows[2].target = &main.mainWindowMode;
  rows[2].flags = PARAM_CHOICE;
  // One letter for each choice in the label, in the same order: 'O' for On, 'H' for HideInEdit.
  // The chosen letter is what write_preferences() stores.
  rows[2].letters = "OH";
  rows[2].label = "MainWindow:On,HideInEdit";
  rows[3].target = TextTarget{&main.fontFace, kFontFaceCapacity};
  rows[3].flags = PARAM_TEXT;
  rows[3].label = "Dialog Font";
  rows[4].target = &main.fontSize;
  rows[4].flags = PARAM_INT;
  rows[4].label = "Dialog Font Size";

  // Needs the finished rows, so it follows the last of them; the descriptor is then given both the
  // rows and this layout.
  compute_page_layout(rows, form.layout);
  DialogDescriptor& d = form.descriptor;  // engine defaults
  d.rows = rows;
  d.pageLayout = &form.layout;
  d.fontFace = main.fontFace;
  d.readSaveEnabled = 0;
  d.valueWidthPct = 45;
  // The label column starts 2 past the value column and ends as far from the right edge as the
  // values start from the left. With valueLeftPct at 2, the values span 2 to 47, and the labels
  // start at 49 with width 49, ending at 98.
  d.labelLeftPct = d.valueLeftPct + d.valueWidthPct + 2;
  d.labelWidthPct = 100 - 2 * d.valueLeftPct - d.valueWidthPct - 2;
  d.title = "Windows Kymotrac Preferences";
  // In the dialog font the user chose, like every other dialog.
  d.fontSize = main.fontSize;
  d.dialogX = 70;
  d.dialogY = 10;
  d.dialogWidth = 180;
  // Refused values are marked in view, and boxed when the user wants boxes.
  d.showErrorBox = main.showErrorBox;
}

int preferences_dialog(QWidget* owner, AppState& state, UiServices& ui) {
  DialogDescriptor& main = state.mainDescriptor;
  PreferencesForm form;
  build_preferences_form(state, form);
  DialogDescriptor& d = form.descriptor;
  // The result is not used: accepted edits are already in `main`, through the row targets. The
  // dialog's own descriptor holds copies of the font and box settings, so it is `main` that must
  // be made usable before writing.
  run_param_dialog(owner, d, {}, ui);
  sanitize_dialog_font(main);
  std::string error;
  if (!write_preferences(main, state.dataDirectory, state.iniPath, &error)) {
    ui.warning(owner, "Error",
               QString("Could not save the preferences in %1: %2")
                   .arg(QString::fromStdString(state.iniPath), QString::fromStdString(error)));
  }
  // Also returned when saving failed; the warning above is the only sign of that.
  return 0;
}

}  // namespace kymo::gui
