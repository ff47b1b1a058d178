// The desktop implementation of UiServices: Qt's message boxes and file dialogs.
#include "app/gui/ui_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kymo::gui {

QString message_body(const QString& caption, const QString& text) {
  static const QStringList kTitlesOnly = {"", "KYMTR", "Error", "OK", "Kymotrac"};
  if (kTitlesOnly.contains(caption.trimmed(), Qt::CaseInsensitive) ||
      text.contains(caption.trimmed(), Qt::CaseInsensitive))
    return text;
  if (text.trimmed().isEmpty()) return caption;
  return caption + "\n\n" + text;
}

namespace {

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
