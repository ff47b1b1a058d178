// The About box; see about_box.h.
#include "app/gui/about_box.h"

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
  setFixedSize(dialog_units(fm, 0, 0, 180, 59).size());

  line1006_ = new QLabel(QString("%1, Version %2").arg(kProgramTitle, kProgramVersion), this);
  line1006_->setObjectName("line1006");
  line1006_->setAlignment(Qt::AlignCenter);
  line1006_->setGeometry(dialog_units(fm, 11, 6, 157, 8));

  // The compiler's date of this translation unit is the build date.
  line1007_ = new QLabel(QString("Built %1").arg(QString::fromLatin1(__DATE__)), this);
  line1007_->setObjectName("line1007");
  line1007_->setAlignment(Qt::AlignCenter);
  line1007_->setGeometry(dialog_units(fm, 7, 20, 166, 8));

  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  ok->setGeometry(dialog_units(fm, 64, 34, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString AboutBox::first_line() const { return line1006_->text(); }
QString AboutBox::second_line() const { return line1007_->text(); }

}  // namespace kymo::gui
