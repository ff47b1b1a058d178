// What the windows ask of the user through the desktop: message boxes, beeps
// and file dialogs. Windows and dialogs call these instead of QMessageBox and
// QFileDialog directly, so that tests can answer them without a modal loop.
//
//   kymo::gui::UiServices& ui = kymo::gui::default_ui_services();
//   ui.warning(parent, "Error", "Could not open x.abf");
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace kymo::gui {

class UiServices {
 public:
  virtual ~UiServices() = default;
  // A message box with a warning icon and an OK button.
  virtual void warning(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A message box with an error icon.
  virtual void error(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The question beep that replaces "Parameter Error" boxes when they are off.
  virtual void beep() = 0;
  // Several existing files; empty when cancelled.
  virtual QStringList open_files(QWidget* parent, const QString& directory,
                                 const QString& filter) = 0;
  // One existing file; empty when cancelled.
  virtual QString open_file(QWidget* parent, const QString& directory,
                            const QString& filter) = 0;
  // A name to write; `suggested` is a full path or empty; empty when cancelled.
  virtual QString save_file(QWidget* parent, const QString& suggested,
                            const QString& filter) = 0;
};

// The text a message box shows for `caption` and `text`. Window managers
// shorten captions, so the box's own text must say what happened: a caption
// that carries the message ("This is not an ABF File!!", "Parameter Error")
// comes first in the body too; a caption that names only the program or the
// kind of box ("KYMTR", "Error") is left to the title.
QString message_body(const QString& caption, const QString& text);

// The size a file dialog opens at: the size it had when last closed, or
// one wide enough for the name, size, type and date columns; never larger
// than the screen's free area.
QSize file_dialog_size(QSize remembered, QSize available);
// The size file dialogs had when last closed (kept in the user's
// configuration folder), or an invalid size.
QSize remembered_file_dialog_size();
void remember_file_dialog_size(QSize size);

// Real dialogs. Lives for the whole process.
UiServices& default_ui_services();

}  // namespace kymo::gui
