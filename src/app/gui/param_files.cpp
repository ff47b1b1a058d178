// Parameter files through file dialogs; see param_files.h.
#include "app/gui/param_files.h"

#include "app/gui/ui_services.h"
#include "params/ini_file.h"
#include "params/param_storage.h"

namespace kymo::gui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString parameter_file_filter(const DialogDescriptor& d) {
  if (!d.fileFilterDescription.empty()) return qs(d.fileFilterDescription);
  return QString("%1 Files (*.%2)").arg(qs(d.shortName), qs(d.fileExtension).toUpper());
}

int read_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui) {
  trim_to_existing_directory(d.paramDirectory);
  const QString chosen = ui.open_file(owner, qs(d.paramDirectory), parameter_file_filter(d));
  if (chosen.isEmpty()) return 0;
  const std::string path = chosen.toStdString();
  IniDocument doc;
  const FileReadStatus status = doc.load(path);
  if (status != FileReadStatus::Ok) {
    ui.warning(owner, "Error", QString("Could not read the parameter file %1.").arg(chosen));
    return 0;
  }
  // A file from another program has none of our keys: reading it would
  // change nothing, and saying so is clearer than silence.
  int known = 0;
  for (const ParamDescriptor& row : layout_rows(d)) {
    if (doc.get(kParametersSection, row.label)) ++known;
  }
  if (known == 0) {
    ui.warning(owner, "Error",
               QString("%1 holds no parameters of this program; nothing was changed.").arg(chosen));
    return 0;
  }
  read_parameter_section(kParametersSection, layout_rows(d), doc);
  d.paramFileName = param_file_title_name(path);
  return 0;
}

int save_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui) {
  trim_to_existing_directory(d.paramDirectory);
  QString suggested = qs(d.paramDirectory);
  if (!d.paramFileName.empty()) {
    suggested += "/" + qs(d.paramFileName) + "." + qs(d.fileExtension);
  }
  const QString chosen = ui.save_file(owner, suggested, parameter_file_filter(d));
  if (chosen.isEmpty()) return 0;
  const std::string path = with_default_extension(chosen.toStdString(), d.fileExtension);
  if (write_parameter_section(kParametersSection, d, path) == 0) {
    ui.warning(owner, "Error",
               QString("Could not write the parameter file %1.").arg(qs(path)));
    return 0;
  }
  d.paramFileName = param_file_title_name(path);
  return 0;
}

}  // namespace kymo::gui
