// The main window's state; see app_state.h.
#include "app/gui/app_state.h"

#include "params/param_input.h"
#include "platform/paths.h"

namespace kymo::gui {

void init_app_state(AppState& state) {
  state.settings.sweepListText.clear();
  // Built before forget_sweep_range below, which changes nothing while the descriptor has no row
  // at kSweepsRow.
  state.tableErrors = build_parameter_table(state.mainDescriptor, state.settings, state.table);
  DialogDescriptor& d = state.mainDescriptor;
  d.currentPage = 0;
  forget_sweep_range(d);
  d.fontFace = "comic sans ms";
  d.title = kMainDialogTitle;
  d.fontSize = 13;
  d.dialogX = 70;
  d.dialogY = 10;
  // Holds only until size_main_dialog runs, which works out both width and height from fontSize.
  d.dialogWidth = 600;
  d.goEnabled = 1;
  d.goClosesDialog = 1;
  d.openEnabled = 1;
  d.mainWindowMode = 'H';
  d.fileExtension = "kyt";
  d.shortName = "KYMTR";
  d.paramDirectory = default_param_directory();
  state.dataDirectory = default_data_directory();
  state.iniPath = config_file_path();
}

void forget_sweep_range(DialogDescriptor& d) {
  // An index equal to the row count is already past the end, so a table too short is left as it
  // is.
  if (d.rows.size() <= static_cast<std::size_t>(kSweepsRow)) return;
  d.rows[kSweepsRow].minValue = 1;
  d.rows[kSweepsRow].maxValue = kMaxScriptSweep;
}

void size_main_dialog(DialogDescriptor& d) {
  // Dividing by 13.1 keeps the sum in floating point until the cast drops the fraction: size 26
  // gives 476.3, so 476.
  d.dialogWidth = static_cast<int>(d.fontSize / 13.1 * 240);
  d.dialogHeight = static_cast<int>(d.fontSize / 13.1 * 260);
}

}  // namespace kymo::gui
