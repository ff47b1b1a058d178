// The help window; see help_window.h.
#include "app/gui/help_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace kymo::gui {

QString find_user_guide() {
  const QString appDir = QCoreApplication::applicationDirPath();
  const QStringList candidates = {
      QStringLiteral(KYMO_INSTALLED_DOCS) + "/user-guide.md",
      appDir + "/../share/doc/kymotrac/user-guide.md",
      QStringLiteral(KYMO_SOURCE_DOCS) + "/user-guide.md",
  };
  for (const QString& path : candidates) {
    if (QFileInfo(path).isFile()) return QDir::cleanPath(path);
  }
  return {};
}

bool show_user_guide(QWidget* parent, QPointer<QTextBrowser>& browser) {
  const QString guide = find_user_guide();
  if (guide.isEmpty()) return false;
  if (!browser) {
    browser = new QTextBrowser(nullptr);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName("KymotracHelp");
    browser->setWindowTitle("Kymotrac Help");
    browser->setOpenExternalLinks(true);
    browser->resize(760, 640);
    browser->setSource(QUrl::fromLocalFile(guide), QTextDocument::MarkdownResource);
  }
  browser->show();
  browser->raise();
  browser->activateWindow();
  return true;
}

}  // namespace kymo::gui
