// The desktop implementation of UiServices: Qt's message boxes and file dialogs.
#include "app/gui/ui_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kymo::gui {

namespace {

class DesktopUiServices final : public UiServices {
 public:
  void warning(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox::warning(parent, caption, text);
  }
  void error(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox::critical(parent, caption, text);
  }
  void beep() override { QApplication::beep(); }
  QStringList open_files(QWidget* parent, const QString& directory,
                         const QString& filter) override {
    return QFileDialog::getOpenFileNames(parent, QString(), directory, filter);
  }
  QString open_file(QWidget* parent, const QString& directory, const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, QString(), directory, filter);
  }
  QString save_file(QWidget* parent, const QString& suggested, const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, QString(), suggested, filter);
  }
};

}  // namespace

UiServices& default_ui_services() {
  static DesktopUiServices services;
  return services;
}

}  // namespace kymo::gui
