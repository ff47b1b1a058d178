// The About box; see about_box.h.
#include "app/gui/about_box.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "app/gui/main_commands.h"

namespace kymo::gui {

namespace {

// Dialog units of the classic layout turned into pixels of the current font:
// a horizontal unit is a quarter of the average character width, a vertical
// unit an eighth of the line height.
QRect dialog_units(const QFontMetrics& fm, int x, int y, int w, int h) {
  const double ux = fm.averageCharWidth() / 4.0;
  const double uy = fm.height() / 8.0;
  return QRect(int(x * ux), int(y * uy), int(w * ux), int(h * uy));
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle(QString("About %1").arg(kShortName));
  const QFontMetrics fm(font());
  // Wide enough for its title beside a window manager's buttons.
  QSize box = dialog_units(fm, 0, 0, 180, 59).size();
  box.setWidth(std::max(box.width(), fm.horizontalAdvance(windowTitle()) + 12 * fm.height()));
  setFixedSize(box);

  line1006_ = new QLabel(QString("%1, Version %2").arg(kProgramTitle, kProgramVersion), this);
  line1006_->setObjectName("line1006");
  line1006_->setAlignment(Qt::AlignCenter);
  line1006_->setGeometry(0, dialog_units(fm, 11, 6, 157, 8).y(), box.width(), fm.height() + 4);

  // The compiler's date of this translation unit is the build date.
  line1007_ = new QLabel(QString("Built %1").arg(QString::fromLatin1(__DATE__)), this);
  line1007_->setObjectName("line1007");
  line1007_->setAlignment(Qt::AlignCenter);
  line1007_->setGeometry(0, dialog_units(fm, 7, 20, 166, 8).y(), box.width(), fm.height() + 4);

  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  const QRect okAt = dialog_units(fm, 64, 34, 50, 14);
  ok->setGeometry((box.width() - okAt.width()) / 2, okAt.y(), okAt.width(), okAt.height());
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString AboutBox::first_line() const { return line1006_->text(); }
QString AboutBox::second_line() const { return line1007_->text(); }

}  // namespace kymo::gui
