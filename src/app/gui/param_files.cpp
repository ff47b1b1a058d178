// Parameter files through file dialogs; see param_files.h.
#include "app/gui/param_files.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

#include "app/gui/ui_services.h"
#include "params/ini_file.h"
#include "params/param_storage.h"

namespace kymo::gui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::optional<std::string> prepare_parameter_file_dialogs(DialogDescriptor& d) {
  std::string folder = std::move(d.paramDirectory);
  d.paramDirectory.clear();  // nothing to create now
  auto result = prepare_parameter_files(d);
  d.paramDirectory = std::move(folder);
  return result;
}

QString parameter_file_filter(const DialogDescriptor& d) {
  if (!d.fileFilterDescription.empty()) return qs(d.fileFilterDescription);
  return QString("%1 Files (*.%2)").arg(qs(d.shortName), qs(d.fileExtension).toUpper());
}

int read_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui) {
  // The offered folder may not exist yet; its nearest existing parent is shown.
  std::string folder = d.paramDirectory;
  trim_to_existing_directory(folder);
  const QString chosen = ui.open_file(owner, qs(folder), parameter_file_filter(d));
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
  // Numbers outside their row's range are limited to it, as kymo does; the
  // user is shown each value that was changed or kept.
  std::vector<std::string> warnings;
  read_parameter_section(kParametersSection, layout_rows(d), doc, &warnings);
  d.paramFileName = param_file_title_name(path);
  if (!warnings.empty()) {
    QString text = QString("%1: some values were not used as written:").arg(chosen);
    for (const std::string& w : warnings) text += "\n" + qs(w);
    ui.warning(owner, "Parameter file", text);
  }
  return 0;
}

int save_parameter_file(QWidget* owner, DialogDescriptor& d, UiServices& ui) {
  // The folder offered for parameter files exists only once a file is saved
  // in it: made for the dialog, removed again when the user goes elsewhere.
  std::error_code ec;
  const std::filesystem::path offered(QDir::cleanPath(qs(d.paramDirectory)).toStdString());
  bool made = false;
  if (!d.paramDirectory.empty() && !std::filesystem::exists(offered, ec))
    made = std::filesystem::create_directory(offered, ec);
  std::string folder = d.paramDirectory;
  trim_to_existing_directory(folder);
  QString suggested = qs(folder);
  if (!d.paramFileName.empty()) {
    suggested += "/" + qs(d.paramFileName) + "." + qs(d.fileExtension);
  }
  const QString chosen = ui.save_file(owner, suggested, parameter_file_filter(d));
  const std::string path =
      chosen.isEmpty() ? std::string() : with_default_extension(chosen.toStdString(), d.fileExtension);
  const bool savedThere =
      !path.empty() &&
      QDir::cleanPath(QFileInfo(qs(path)).absolutePath()).toStdString() == offered.string();
  auto unmake = [&] {
    if (made && !savedThere) std::filesystem::remove(offered, ec);  // only when still empty
  };
  if (chosen.isEmpty()) {
    unmake();
    return 0;
  }
  if (write_parameter_section(kParametersSection, d, path) == 0) {
    unmake();
    ui.warning(owner, "Error",
               QString("Could not write the parameter file %1.").arg(qs(path)));
    return 0;
  }
  unmake();
  d.paramFileName = param_file_title_name(path);
  return 0;
}

}  // namespace kymo::gui
