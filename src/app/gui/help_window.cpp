// The help window; see help_window.h.
#include "app/gui/help_window.h"

#include <QScreen>
#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace kymo::gui {

// Finds the Markdown user guide on disk and shows it in one text browser, which later calls bring
// forward instead of building again. The guide is looked up on every call, before the browser is
// touched, so a missing file makes the call fail even while a window is open.
QString find_user_guide() {
  const QString appDir = QCoreApplication::applicationDirPath();
  const QStringList candidates = {
      QStringLiteral(KYMO_INSTALLED_DOCS) + "/user-guide.md",
      appDir + "/../share/doc/kymotrac/user-guide.md",
      QStringLiteral(KYMO_SOURCE_DOCS) + "/user-guide.md",
  };
  // The first regular file wins; cleanPath then folds the "/../" out of the path.
  for (const QString& path : candidates) {
    if (QFileInfo(path).isFile()) return QDir::cleanPath(path);
  }
  return {};
}

void place_on_screen(QWidget* w, QWidget* over) {
  QScreen* screen = over != nullptr && over->screen() != nullptr ? over->screen() : w->screen();
  if (screen == nullptr) return;
  const QRect avail = screen->availableGeometry();
  // A frame and a title bar come around the client area.
  const int frameTop = QFontMetrics(w->font()).height() + 12;
  // With 1040 pixels available and a font 16 high, frameTop is 28 and the height is capped at 996.
  const QSize size(std::min(w->width(), avail.width() - 16),
                   std::min(w->height(), avail.height() - frameTop - 16));
  if (size != w->size()) w->resize(size);
  // A hidden `over` still picks the screen, but the window is then centred on the available area.
  const QRect around = over != nullptr && over->isVisible() ? over->frameGeometry() : avail;
  QPoint at = around.center() - QPoint(size.width() / 2, size.height() / 2);
  at.setX(std::clamp(at.x(), avail.left() + 8, avail.right() - size.width() - 8));
  at.setY(std::clamp(at.y(), avail.top() + frameTop, avail.bottom() - size.height() - 8));
  w->move(at);
}

bool show_user_guide(QWidget* parent, QPointer<QTextBrowser>& browser) {
  const QString guide = find_user_guide();
  if (guide.isEmpty()) return false;
  // Closing deletes the browser and so nulls the QPointer; the next call builds a new one.
  if (!browser) {
    browser = new QTextBrowser(nullptr);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName("KymotracHelp");
    browser->setWindowTitle("Kymotrac Help");
    browser->setOpenExternalLinks(true);
    browser->resize(760, 640);
    browser->setSource(QUrl::fromLocalFile(guide), QTextDocument::MarkdownResource);
    // Comes after resize() because placement works from the current size; an open window is not
    // moved again.
    place_on_screen(browser, parent);
  }
  browser->show();
  browser->raise();
  browser->activateWindow();
  return true;
}

}  // namespace kymo::gui
