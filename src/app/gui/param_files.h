// Reading and saving parameter files (.kyt) through file dialogs: the
// "Parameters" section of the chosen file replaces or is replaced by the
// rows of a dialog descriptor, and the file's name becomes the dialog's
// title suffix.
//
//   kymo::gui::save_parameter_file(window, state.mainDescriptor, ui);
//   // ~/labparms/mine.kyt written; paramFileName == "mine"
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "params/dialog_descriptor.h"

class QWidget;

namespace kymo::gui {

class UiServices;

// Prepares the descriptor's parameter-file filter. The folder offered for
// parameter files is not created here: only a save into it creates it.
// Returns an error text as prepare_parameter_files does.
std::optional<std::string> prepare_parameter_file_dialogs(DialogDescriptor& d);

// "KYMTR Files (*.KYT)" for the main descriptor: the filter the descriptor
// carries, or one built from shortName and fileExtension when it has none.
QString parameter_file_filter(const DialogDescriptor& d);

// Asks for an existing parameter file and reads its section. A file that
// cannot be read, or holds none of the rows' keys (a file from another
// program), is reported and changes nothing. Returns 0.
int read_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui);

// Asks for a name (the extension is added when none is typed) and writes the
// section there, keeping anything else the file holds. The dialog opens in
// d.paramDirectory; when that folder does not exist yet it is made for the
// dialog and removed again unless the file is saved in it. Returns 0.
int save_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui);

}  // namespace kymo::gui
