// Reading and saving parameter files (.kyt) through file dialogs: the
// "Parameters" section of the chosen file replaces or is replaced by the
// rows of a dialog descriptor, and the file's name becomes the dialog's
// title suffix.
//
//   kymo::gui::save_parameter_file(window, state.mainDescriptor, ui);
//   // ~/labparms/mine.kyt written; paramFileName == "mine"
#pragma once

#include <QString>

#include "params/dialog_descriptor.h"

class QWidget;

namespace kymo::gui {

class UiServices;

// "KYMTR Files (*.KYT)" for the main descriptor: the filter the descriptor
// carries, or one built from shortName and fileExtension when it has none.
QString parameter_file_filter(const DialogDescriptor& d);

// Asks for an existing parameter file and reads its section. A file that
// cannot be read, or holds none of the rows' keys (a file from another
// program), is reported and changes nothing. Returns 0.
int read_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui);

// Asks for a name (the extension is added when none is typed) and writes the
// section there, keeping anything else the file holds. Returns 0.
int save_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui);

}  // namespace kymo::gui
