// The About box: program name and version on the first line, the date this
// build was compiled on the second.
//
//   kymo::gui::AboutBox box(mainWindow);
//   box.exec();
#pragma once

#include <QDialog>

class QLabel;

namespace kymo::gui {

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);
  QString first_line() const;
  QString second_line() const;

 private:
  QLabel* line1006_;
  QLabel* line1007_;
};

}  // namespace kymo::gui
