// The desktop implementation of UiServices: Qt's message boxes and file dialogs.
#include "app/gui/ui_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeView>
#include <QScreen>
#include <QSettings>

namespace kymo::gui {

// Shows modal message boxes and file dialogs behind the UiServices interface. Both kinds of box
// get their text from message_body. The three file pickers share run_file_dialog, which reads the
// last size and layout from the settings, runs the dialog, and writes them back when it closes.
// The service object holds no state of its own: what lasts from one dialog to the next lives in
// QSettings.
QString message_body(const QString& caption, const QString& text) {
  static const QStringList kTitlesOnly = {"", "KYMTR", "Error", "OK", "Kymotrac"};
  if (kTitlesOnly.contains(caption.trimmed(), Qt::CaseInsensitive) ||
      text.contains(caption.trimmed(), Qt::CaseInsensitive))
    return text;
  if (text.trimmed().isEmpty()) return caption;
  return caption + "\n\n" + text;
}

QSize file_dialog_size(QSize remembered, QSize available) {
  // Room for a long name, the size, the type and the date in the detail view.
  QSize size = remembered.isValid() && !remembered.isEmpty() ? remembered : QSize(960, 620);
  if (available.isValid() && !available.isEmpty()) {
    // Multiplying before dividing keeps the integer result exact to the pixel: a free area of 1920
    // by 1080 allows at most 1824 by 972.
    size = size.boundedTo(QSize(available.width() * 95 / 100, available.height() * 90 / 100));
  }
  return size.expandedTo(QSize(320, 240));
}

QSize remembered_file_dialog_size() {
  const QSettings settings("kymotrac", "dialogs");
  // A missing key gives an invalid size, which file_dialog_size replaces with its default.
  return settings.value("FileDialog/size").toSize();
}

void remember_file_dialog_size(QSize size) {
  QSettings settings("kymotrac", "dialogs");
  settings.setValue("FileDialog/size", size);
}

namespace {

// A file dialog at a readable size, in the detail view, remembering its
// size and column widths for the next one.
QStringList run_file_dialog(QWidget* parent, QFileDialog::FileMode mode,
                            QFileDialog::AcceptMode accept, const QString& start,
                            const QString& filter) {
  QFileDialog dialog(parent, QString(), start, filter);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  dialog.setViewMode(QFileDialog::Detail);
  QSettings settings("kymotrac", "dialogs");
  const QByteArray state = settings.value("FileDialog/state").toByteArray();
  if (!state.isEmpty()) dialog.restoreState(state);
  // restoreState can bring back another view mode, so the detail view is set again.
  dialog.setViewMode(QFileDialog::Detail);
  QSize available;
  if (QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
    available = screen->availableSize();
  dialog.resize(file_dialog_size(remembered_file_dialog_size(), available));
  // Size, type and date are shown whole; the name takes the rest.
  if (auto* view = dialog.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = view->header();
    // Otherwise the last column would also grow and take room from the name.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c)
      header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  // Without a saved state the side bar gets a starting width; later dialogs take it from the
  // state.
  if (state.isEmpty()) {
    if (auto* splitter = dialog.findChild<QSplitter*>("splitter")) {
      const int side = dialog.fontMetrics().averageCharWidth() * 22;
      splitter->setSizes({side, std::max(1, dialog.width() - side)});
    }
  }
  const bool chosen = dialog.exec() == QDialog::Accepted;
  // Saved after a cancel too. The size has its own key because saveState does not hold it.
  remember_file_dialog_size(dialog.size());
  settings.setValue("FileDialog/state", dialog.saveState());
  return chosen ? dialog.selectedFiles() : QStringList();
}

class DesktopUiServices final : public UiServices {
 public:
  void warning(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox::warning(parent, caption, message_body(caption, text));
  }
  void error(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox::critical(parent, caption, message_body(caption, text));
  }
  void beep() override { QApplication::beep(); }
  QStringList open_files(QWidget* parent, const QString& directory,
                         const QString& filter) override {
    return run_file_dialog(parent, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, directory,
                           filter);
  }
  // A cancelled dialog gives an empty list, and value(0) then yields an empty string instead of
  // reading past the end.
  QString open_file(QWidget* parent, const QString& directory, const QString& filter) override {
    return run_file_dialog(parent, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, directory,
                           filter)
        .value(0);
  }
  QString save_file(QWidget* parent, const QString& suggested, const QString& filter) override {
    return run_file_dialog(parent, QFileDialog::AnyFile, QFileDialog::AcceptSave, suggested,
                           filter)
        .value(0);
  }
};

}  // namespace

UiServices& default_ui_services() {
  // A function-local static is built once, at the first call.
  static DesktopUiServices services;
  return services;
}

}  // namespace kymo::gui
