// The Help command: the user guide shipped in docs/ shown in a window of its
// own (a text browser, so it works without a web browser or network).
//
//   QPointer<QTextBrowser> help;   // kept by the main window
//   if (!kymo::gui::show_user_guide(mainWindow, help)) ... // guide not installed
#pragma once

#include <QString>

#include <QPointer>

class QTextBrowser;
class QWidget;

namespace kymo::gui {

// Path of user-guide.md: installed documentation first, then the source tree
// this program was built from. Empty when neither exists.
QString find_user_guide();

// Opens the help window at the guide's contents, or raises `window` when it
// is still open. Returns false, and shows nothing, when there is no guide.
// Centres `w` over `over` (or its screen) and keeps the whole window, with
// room for a title bar, inside the screen's available area.
void place_on_screen(QWidget* w, QWidget* over);

bool show_user_guide(QWidget* parent, QPointer<QTextBrowser>& window);

}  // namespace kymo::gui
