// The parameter dialog in a face that is not installed, at small to very
// large sizes: it draws with an installed stand-in, every caption, field and
// option is whole, and every page's tab is in view without scrolling.
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/gui/app_state.h"
#include "app/gui/font_resolution.h"
#include "app/gui/param_dialog.h"
#include "app/gui/tab_strip.h"
#include "gui_test_support.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;

namespace {

constexpr const char* kMissingFace = "Kymotrac Missing Face";

QString where(const QWidget* w, int size, int page) {
  return QString("size %1 page %2 widget %3 (%4)")
      .arg(size)
      .arg(page)
      .arg(w->objectName(), w->metaObject()->className());
}

// Every shown control of the dialog's current page is whole: inside the
// dialog, and at least as large as its text needs in its own font.
void check_page_whole(ParamDialog& dialog, int size, int page) {
  const QRect inside = dialog.rect();
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&dialog) || w->parentWidget() != &dialog) continue;
    const QString at = where(w, size, page);
    QVERIFY2(inside.contains(w->geometry()), qPrintable(at + " outside the dialog"));
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty()) continue;
      QVERIFY2(fm.horizontalAdvance(label->text()) <= label->contentsRect().width(),
               qPrintable(at + " cut: " + label->text()));
      QVERIFY2(fm.height() <= label->contentsRect().height(), qPrintable(at + " too low"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      QVERIFY2(edit->sizeHint().height() <= edit->height(), qPrintable(at + " too low"));
      if (edit->text().size() <= 24)
        QVERIFY2(fm.horizontalAdvance(edit->text()) + 8 <= edit->width(),
                 qPrintable(at + " value cut: " + edit->text()));
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
               qobject_cast<QPushButton*>(w)) {
      auto* button = qobject_cast<QAbstractButton*>(w);
      if (button->text() == "__") continue;  // the minimise button shows a mark only
      QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(at + " cut: " + button->text()));
      QVERIFY2(w->sizeHint().height() <= w->height(), qPrintable(at + " too low"));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      QVERIFY2(fm.horizontalAdvance(box->title()) + 2 * fm.averageCharWidth() <= box->width(),
               qPrintable(at + " caption cut: " + box->title()));
    }
  }
  // Options lie inside their group's frame, below its caption.
  for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
    if (!box->isVisibleTo(&dialog)) continue;
    const int group = box->objectName().toInt() - kGroupIdBase;
    for (int k = 0; k < kMaxOptions; ++k) {
      QWidget* option = dialog.control(kOptionIdBase + 15 * group + k);
      if (option == nullptr) continue;
      QVERIFY2(box->geometry().contains(option->geometry()),
               qPrintable(where(option, size, page) + " outside its group"));
      QVERIFY2(option->y() >= box->y() + QFontMetrics(box->font()).height(),
               qPrintable(where(option, size, page) + " on the group's caption"));
      // Each circle stands apart from the previous option's caption, so it
      // is clear which caption it belongs to.
      QWidget* previous = k > 0 ? dialog.control(kOptionIdBase + 15 * group + k - 1) : nullptr;
      if (previous != nullptr && previous->y() == option->y()) {
        const int captionEnd = previous->x() + previous->sizeHint().width();
        QVERIFY2(option->x() - captionEnd >= QFontMetrics(option->font()).averageCharWidth(),
                 qPrintable(where(option, size, page) + " crowds the previous option"));
      }
    }
  }
}

}  // namespace

class DialogFitTest : public QObject {
  Q_OBJECT
  TempHome home_;

 private slots:
  void missingFaceDrawsWithAnInstalledOne();
  void installedFaceIsKept();
  void everythingWholeAtEverySize_data();
  void everythingWholeAtEverySize();
};

void DialogFitTest::missingFaceDrawsWithAnInstalledOne() {
  QVERIFY(!font_face_installed(kMissingFace));
  const QFont font = resolve_font(kMissingFace, 13);
  QVERIFY2(font_face_installed(font.family()), qPrintable(font.family()));
  QVERIFY(font_face_installed(QFontInfo(font).family()));
  QCOMPARE(font.pixelSize(), 13);

  AppState state;
  init_app_state(state);
  state.mainDescriptor.fontFace = kMissingFace;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  QCOMPARE(dialog.control_font().family(), font.family());
  // The preference stays as the user wrote it.
  QCOMPARE(state.mainDescriptor.fontFace, std::string(kMissingFace));
}

void DialogFitTest::installedFaceIsKept() {
  const QStringList families = QFontDatabase::families();
  QVERIFY(!families.isEmpty());
  const QString face = families.front();
  QCOMPARE(resolved_font_family(face.toUpper()), face.toUpper());
  QVERIFY(font_face_installed(face.toLower()));
}

void DialogFitTest::everythingWholeAtEverySize_data() {
  QTest::addColumn<int>("size");
  for (int size : {6, 8, 13, 20, 36, 72}) QTest::addRow("%d px", size) << size;
}

void DialogFitTest::everythingWholeAtEverySize() {
  QFETCH(int, size);
  AppState state;
  init_app_state(state);
  DialogDescriptor& d = state.mainDescriptor;
  d.fontFace = kMissingFace;
  d.fontSize = size;
  size_main_dialog(d);
  // Long values where they are shown whole.
  state.settings.sweepListText = "1..20";
  FakeUi ui;
  ParamDialog dialog(nullptr, d, {}, ui);
  dialog.show();
  TabStrip* tabs = dialog.tab_strip();
  QVERIFY(tabs != nullptr);
  QCOMPARE(tabs->count(), 7);
  // Every tab is in view: inside the strip, the strip inside the dialog, none
  // narrower than its caption.
  QVERIFY(dialog.rect().contains(tabs->geometry()));
  for (int p = 0; p < tabs->count(); ++p) {
    QPushButton* tab = tabs->tab_button(p);
    QVERIFY(tab->isVisibleTo(&dialog));
    QVERIFY2(tabs->rect().contains(tab->geometry()), qPrintable(tab->text()));
    QVERIFY2(tab->sizeHint().width() <= tab->width(), qPrintable(tab->text()));
  }
  for (int p = 0; p < tabs->count(); ++p) {
    tabs->tab_button(p)->click();
    QCOMPARE(int(d.currentPage), p);
    check_page_whole(dialog, size, p);
    if (QTest::currentTestFailed()) return;
  }
  dialog.press(kIdCancel);
}

QTEST_MAIN(DialogFitTest)
#include "dialog_fit_test.moc"
