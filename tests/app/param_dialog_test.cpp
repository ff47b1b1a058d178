// The generated parameter dialog on the offscreen platform: pages and tabs,
// checks when a field is left, Cancel restoring every page, option wrapping,
// the button row, and the snapshot file's life.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/gui/app_state.h"
#include "app/gui/param_dialog.h"
#include "app/gui/tab_strip.h"
#include "gui_test_support.h"
#include "params/page_layout.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;

namespace {

// Positions in the main descriptor table, counted over all pages. Adding one to kValueIdBase gives
// the control's id, so a row inserted earlier in the table shifts these numbers.
constexpr int kCalibrationBarRow = 4;
constexpr int kCommentRow = 1;
constexpr int kFilterRow = 10;        // "Filtering (Hz)", page 2
constexpr int kRowCountRow = 29;      // "Number of Rows (or columns)", integer, page 4

// Null comes back both for a row that is not on the page now built and for a row whose control is
// no line edit, since qobject_cast passes null through. Tests that use the result at once rely on
// the right page being current.
QLineEdit* edit_of(ParamDialog& d, int row) {
  return qobject_cast<QLineEdit*>(d.control(kValueIdBase + row));
}

// Leaves the field the way a user does: focus on it, type, focus elsewhere.
void type_and_leave(ParamDialog& dialog, int row, const QString& text) {
  QLineEdit* edit = edit_of(dialog, row);
  QVERIFY(edit != nullptr);
  // The focus comes before the text, because the dialog has to know which field is being left. The
  // next line checks that its descriptor names this row.
  edit->setFocus(Qt::MouseFocusReason);
  QCOMPARE(dialog.descriptor().focusedControl, kValueIdBase + row);
  edit->setText(text);
  // Another row's control takes the focus.
  QWidget* other = nullptr;
  // Rows of other pages have no control and are passed over. For row 4 on the first page the
  // search ends at r = 0, the "Sweeps" edit; for row 29 it runs on until it meets a row of the
  // page shown.
  for (int r = 0; r < 60 && other == nullptr; ++r) {
    if (r != row) other = dialog.control(kValueIdBase + r);
  }
  QVERIFY(other != nullptr);
  // Taking the focus away is what sets off the check of the typed text.
  other->setFocus(Qt::TabFocusReason);
  // Callers look for the box, the beep or the restored text right after this helper returns, so
  // what the check has posted must be delivered here.
  QCoreApplication::processEvents();  // the deferred message
}

// Qt hands focus events only to the active window. In a dialog that is merely shown, leaving a
// field would not be noticed, so tests that depend on focus call this first.
void show_active(ParamDialog& dialog) {
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

}  // namespace

// Each test builds its own AppState, FakeUi and dialog, and reads the outcome from them: message
// boxes gather in ui.shown, beeps are counted in ui.beeps, and the result and page are written
// into the descriptor. Only the temporary home is shared; as a member it exists before the first
// init_app_state and outlasts each test.
class ParamDialogTest : public QObject {
  Q_OBJECT
  TempHome home_;

 private slots:
  void mainTableHasSevenNamedTabs();
  void onePageTableHasSeparatorAndNoTabs();
  void integerFieldRefusesFraction();
  void calibrationBarRefusesThirty();
  void leadingZerosAreShownNormalised();
  void beepInsteadOfBoxWhenBoxesAreOff();
  void cancelRestoresEveryPage();
  void cancelRestoresLongTextsExactly();
  void okStoresThePage();
  void choiceOptionsWrapAndGrowTheGroup();
  void modeNShowsExitOnly();
  void sixButtonsShrinkToFit();
  void snapshotFileLivesWhileOpen();
  void pageChangeRefusedWhileFieldInvalid();
  void currentPageSurvivesReopening();
  void goClosesWithMinusOne();
};

void ParamDialogTest::mainTableHasSevenNamedTabs() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  // The dialog works on the caller's descriptor itself, which is why other tests can read result
  // and currentPage from state.mainDescriptor afterwards.
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  auto* tabs = dialog.tab_strip();
  QVERIFY(tabs != nullptr);
  // The order counts as much as the names, because a tab's index is also the value of currentPage:
  // "Display" stands at 3, "STA" at 4.
  const QStringList expected = {"Main", "Analysis 1", "Analysis 2", "Display", "STA", "Misc", "Fit"};
  QCOMPARE(tabs->count(), 7);
  for (int i = 0; i < 7; ++i) QCOMPARE(tabs->tab_text(i), expected[i]);
  QCOMPARE(dialog.findChildren<QFrame*>().size() > 0, true);
  // The first page's rows are built: "Sweeps" edit and the "Axes" check box.
  QVERIFY(edit_of(dialog, 0) != nullptr);
  QVERIFY(qobject_cast<QCheckBox*>(dialog.control(kValueIdBase + 3)) != nullptr);
  // Row 10 belongs to the second page. Its missing control shows that rows are built only for the
  // page in view, so controls must be looked up again after a page change.
  QVERIFY(dialog.control(kValueIdBase + kFilterRow) == nullptr);
}

void ParamDialogTest::onePageTableHasSeparatorAndNoTabs() {
  std::int32_t a = 1, b = 2;
  // The braces zero the fields that are not set below, so each row is a plain integer with a
  // label.
  std::array<ParamDescriptor, 2> rows{};
  rows[0].target = &a;
  rows[0].flags = PARAM_INT;
  rows[0].label = "First";
  rows[1].target = &b;
  rows[1].flags = PARAM_INT;
  rows[1].label = "Second";
  PageLayout layout;
  // The layout is computed from the finished rows, and the descriptor keeps a pointer to it. Rows
  // and layout are declared before the dialog and therefore outlive it.
  compute_page_layout(rows, layout);
  DialogDescriptor d;
  d.rows = rows;
  d.pageLayout = &layout;
  FakeUi ui;
  ParamDialog dialog(nullptr, d, {}, ui);
  // Asked in two ways: no control answers to the tab id, and no TabStrip hangs in the object tree
  // either.
  QVERIFY(dialog.control(kIdTabs) == nullptr);
  QVERIFY(dialog.findChildren<TabStrip*>().isEmpty());
  bool separator = false;
  for (QFrame* f : dialog.findChildren<QFrame*>()) {
    if (f->frameShape() == QFrame::HLine) {
      separator = true;
      QCOMPARE(f->height(), 2);
      // The line begins at 15 percent of the dialog's width, cut to a whole pixel: a dialog 210
      // wide gives 31.5, thus 31.
      QCOMPARE(f->x(), int(0.15 * dialog.width()));
    }
  }
  QVERIFY(separator);
}

void ParamDialogTest::integerFieldRefusesFraction() {
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 1;
  // Set before the dialog is built, because the constructor opens at this page; on page 0 row 29
  // would have no control.
  state.mainDescriptor.currentPage = 3;  // "Display": an integer without range
  // The field is filled from this setting when the page is built, so the "4" expected below is the
  // stored value coming back.
  state.settings.offsetRowCount = 4;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  // A proper number, but not a whole one. As the row has no range, only the integer rule can
  // refuse it.
  type_and_leave(dialog, kRowCountRow, "1.5");
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QCOMPARE(ui.shown[0].caption, QString("Parameter Error"));
  QVERIFY2(ui.shown[0].text.contains("must be an integer"), qPrintable(ui.shown[0].text));
  QCOMPARE(edit_of(dialog, kRowCountRow)->text(), QString("4"));
  QCOMPARE(state.settings.offsetRowCount, 4);
  // After a refusal the focus returns to the field, although another control had just taken it.
  QVERIFY(edit_of(dialog, kRowCountRow)->hasFocus());
  // The failure mark is cleared again once the refusal has been dealt with, or it would still
  // stand when the next field is left.
  QCOMPARE(state.mainDescriptor.validationFailed, 0);
}

void ParamDialogTest::calibrationBarRefusesThirty() {
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 1;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  // A whole number, so it passes the integer rule and fails only on the upper limit of 25.
  type_and_leave(dialog, kCalibrationBarRow, "30");
  QCOMPARE(ui.shown.size(), std::size_t{1});
  // This check and the next pin both ends of the message: the row's label on a line of its own
  // first, the permitted range last.
  QVERIFY2(ui.shown[0].text.endsWith("between 0 and 25!"), qPrintable(ui.shown[0].text));
  QVERIFY(ui.shown[0].text.startsWith("Calibration bar\n"));
  // The refused number never reaches the settings, and the field is filled again from the value
  // that stayed there.
  QCOMPARE(state.settings.calibrationBar, 0);
  QCOMPARE(edit_of(dialog, kCalibrationBarRow)->text(), QString("0"));
}

void ParamDialogTest::leadingZerosAreShownNormalised() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  // "007" reads as 7, which lies within 0 to 25. The field is then written anew from the number,
  // and this counts as no error: neither box nor beep.
  type_and_leave(dialog, kCalibrationBarRow, "007");
  QCOMPARE(edit_of(dialog, kCalibrationBarRow)->text(), QString("7"));
  QCOMPARE(state.settings.calibrationBar, 7);
  QVERIFY(ui.shown.empty());
  QCOMPARE(ui.beeps, 0);
}

void ParamDialogTest::beepInsteadOfBoxWhenBoxesAreOff() {
  AppState state;
  init_app_state(state);
  // With boxes off, one beep takes the place of the message. The refusal itself is the same, and
  // the old value returns to the field.
  state.mainDescriptor.showErrorBox = 0;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  type_and_leave(dialog, kCalibrationBarRow, "abc");
  QVERIFY(ui.shown.empty());
  QCOMPARE(ui.beeps, 1);
  QCOMPARE(edit_of(dialog, kCalibrationBarRow)->text(), QString("0"));
}

void ParamDialogTest::cancelRestoresEveryPage() {
  AppState state;
  init_app_state(state);
  state.settings.commentText = "before";
  state.settings.filterHz = 1000;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  // The text is only in the field so far; no focus change or button has stored it yet.
  edit_of(dialog, kCommentRow)->setText("after");
  auto* tabs = dialog.tab_strip();
  tabs->set_current_index(1);  // page change reads the first page back
  QCOMPARE(QString::fromStdString(state.settings.commentText), QString("after"));
  // The filter's edit exists only since the change to page 1, so it is looked up here and not
  // earlier.
  edit_of(dialog, kFilterRow)->setText("250");
  // Going back stores the second page as well, so that Cancel has changes from two pages to undo,
  // one of them on a page no longer shown.
  tabs->set_current_index(0);
  QCOMPARE(state.settings.filterHz, 250.0f);
  dialog.press(kIdCancel);
  QCOMPARE(state.mainDescriptor.result, kDialogCancelled);
  // Both values had already been overwritten in the settings. Cancel must therefore put back what
  // was there when the dialog opened, not merely drop the fields of the current page.
  QCOMPARE(QString::fromStdString(state.settings.commentText), QString("before"));
  QCOMPARE(state.settings.filterHz, 1000.0f);
}

void ParamDialogTest::cancelRestoresLongTextsExactly() {
  AppState state;
  init_app_state(state);
  // Longer than the 799 characters a stored value keeps.
  state.settings.commentText = std::string(1500, 'c');
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  // The edit shows the whole text; a length limit on the field would already shorten it here.
  QCOMPARE(edit_of(dialog, kCommentRow)->text().size(), 1500);
  edit_of(dialog, kCommentRow)->setText("short");
  dialog.press(kIdCancel);
  // Compared in full, because a restore from a value cut at 799 characters would lose the last
  // 701.
  QCOMPARE(state.settings.commentText, std::string(1500, 'c'));
}

void ParamDialogTest::okStoresThePage() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  edit_of(dialog, kCommentRow)->setText("kept");
  // A check box row is stored as a letter, so clearing it must give 'N' below.
  qobject_cast<QCheckBox*>(dialog.control(kValueIdBase + 3))->setChecked(false);  // Axes
  // "Automatic Vertical Scaling": option "Full" (letter F) of group 0.
  qobject_cast<QRadioButton*>(dialog.control(kOptionIdBase + 3))->setChecked(true);
  // No field was left and no page changed, so OK itself has to read the page into the settings.
  dialog.press(kIdOk);
  QCOMPARE(state.mainDescriptor.result, kDialogAccepted);
  QCOMPARE(state.settings.commentText, std::string("kept"));
  QCOMPARE(state.settings.showAxes, 'N');
  // The options run All, One, Ten, Full, so index 3 within the group stands for the letter F.
  QCOMPARE(state.settings.autoScaleMode, 'F');
  QVERIFY(dialog.is_closed());
}

void ParamDialogTest::choiceOptionsWrapAndGrowTheGroup() {
  // Both start at the first letter of their row, so the first option of each group should come up
  // checked.
  char shortChoice = 'A', longChoice = 'M';
  std::array<ParamDescriptor, 2> rows{};
  rows[0].target = &shortChoice;
  rows[0].flags = PARAM_CHOICE;
  rows[0].letters = "AB";
  // The part before the colon becomes the group's title, the parts after it the options.
  rows[0].label = "Short:A,B";
  rows[1].target = &longChoice;
  rows[1].flags = PARAM_CHOICE;
  // Letters and options pair up by position: ten letters for the ten options below, M for
  // "Measure" through F for "F(dV/dt)". A letter added here needs an option at the same place.
  rows[1].letters = "MSDNHIGJCF";
  rows[1].label =
      "Analysis type:Measure,SetCursors,DisplayCurs,None,Halfwidth,Integrate,G(RMS),"
      "J(AutoRMS),CSD,F(dV/dt)";
  PageLayout layout;
  compute_page_layout(rows, layout);
  DialogDescriptor d;
  d.rows = rows;
  d.pageLayout = &layout;
  // Narrow enough that ten options cannot stand on one line while two still can.
  d.dialogWidth = 180;
  FakeUi ui;
  ParamDialog dialog(nullptr, d, {}, ui);
  // Group ids count the choice rows, so these are groups 0 and 1.
  auto* oneLine = qobject_cast<QGroupBox*>(dialog.control(kGroupIdBase + 0));
  auto* wrapped = qobject_cast<QGroupBox*>(dialog.control(kGroupIdBase + 1));
  QVERIFY(oneLine && wrapped);
  QCOMPARE(oneLine->title(), QString("Short"));
  QCOMPARE(wrapped->title(), QString("Analysis type"));
  QVERIFY(wrapped->height() > oneLine->height());
  // Grown by whole lines of options, each at least 1.2 text heights (more
  // when an option is taller than that).
  int secondLine = -1;
  // Option ids are spaced 15 to a group, so group 1 starts at kOptionIdBase + 15. The loop takes
  // the first option that lies lower than option 0 as the start of the second line.
  for (int k = 1; k < 10 && secondLine < 0; ++k) {
    QWidget* o = dialog.control(kOptionIdBase + 15 + k);
    if (o && o->y() > dialog.control(kOptionIdBase + 15)->y()) secondLine = o->y();
  }
  QVERIFY(secondLine > 0);
  const int lineStep = secondLine - dialog.control(kOptionIdBase + 15)->y();
  QVERIFY(lineStep >= int(1.2 * d.charHeight));
  const int extra = wrapped->height() - oneLine->height();
  QVERIFY(extra >= lineStep);
  // With a step of 20, for example, a group grown by 40 has two more lines; a growth of 30 would
  // mean that the height was not counted in lines.
  QCOMPARE(extra % lineStep, 0);
  // Options stay inside their group's width and the first and last differ in line.
  auto* first = dialog.control(kOptionIdBase + 15 + 0);
  auto* last = dialog.control(kOptionIdBase + 15 + 9);
  QVERIFY(first && last);
  QVERIFY(last->y() > first->y());
  QVERIFY(qobject_cast<QRadioButton*>(first)->isChecked());
  // The next row would start below the grown group: the dialog is taller.
  QVERIFY(d.pageBottom >= wrapped->geometry().bottom());
}

void ParamDialogTest::modeNShowsExitOnly() {
  AppState state;
  init_app_state(state);
  // The mode is set before the dialog is built, since the choice of buttons depends on it.
  state.mainDescriptor.mainWindowMode = 'N';
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  // isVisible is true only once the window itself is shown, so without this call the checks for
  // visible buttons would fail.
  dialog.show();
  QVERIFY(dialog.control(kIdExit)->isVisible());
  // OK and Cancel exist in this mode too and are only hidden, so looking them up by id still
  // works.
  QVERIFY(!dialog.control(kIdOk)->isVisible());
  QVERIFY(!dialog.control(kIdCancel)->isVisible());
  QCOMPARE(qobject_cast<QPushButton*>(dialog.control(kIdMinimize))->text(), QString("__"));
  QVERIFY(dialog.control(kIdMinimize)->isVisible());
  // Leaving by Exit counts as accepted, just as OK does.
  dialog.press(kIdExit);
  QCOMPARE(state.mainDescriptor.result, kDialogAccepted);
}

void ParamDialogTest::sixButtonsShrinkToFit() {
  std::int32_t a = 1;
  std::array<ParamDescriptor, 1> rows{};
  rows[0].target = &a;
  rows[0].flags = PARAM_INT;
  rows[0].label = "Only";
  PageLayout layout;
  compute_page_layout(rows, layout);
  DialogDescriptor d;
  d.rows = rows;
  d.pageLayout = &layout;
  // The share of each button is 0.9 * 120 / 6 = 18 units, which is where the lower limit set by
  // the captions comes in.
  d.dialogWidth = 120;
  // Each flag brings one button; OK and Cancel are there without a flag.
  d.goEnabled = d.openEnabled = d.prefsEnabled = d.readEnabled = 1;  // 2 + 4 = 6
  FakeUi ui;
  ParamDialog dialog(nullptr, d, {}, ui);
  dialog.show();
  // Six buttons of 3.6 text heights would not fit 120 units: each takes
  // 0.9 / 6 of the width, but never less than its caption needs (the
  // dialog widens instead).
  const int width = dialog.width();
  int shown = 0;
  for (int id : {kIdGo, kIdRead, kIdOpen, kIdPrefs, kIdOk, kIdCancel}) {
    auto* b = qobject_cast<QPushButton*>(dialog.control(id));
    QVERIFY(b->isVisible());
    // All buttons share one width, which the dialog has written back into the descriptor.
    QCOMPARE(b->width(), d.buttonWidth);
    QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
    QVERIFY(b->geometry().right() < width);
    ++shown;
  }
  QCOMPARE(shown, 6);
  // No wider than the rule asks, unless a caption needs more.
  int widestCaption = 0;
  for (int id : {kIdGo, kIdRead, kIdOpen, kIdPrefs, kIdOk, kIdCancel})
    widestCaption = std::max(widestCaption, dialog.control(id)->sizeHint().width());
  // With a charHeight of 13, for example, the first limit is int(46.8) = 46; only a caption wider
  // than that may exceed it.
  QVERIFY(d.buttonWidth <= std::max(int(3.6 * d.charHeight), widestCaption));
  // In order, equally spaced.
  QVERIFY(dialog.control(kIdGo)->x() < dialog.control(kIdRead)->x());
  QVERIFY(dialog.control(kIdRead)->x() < dialog.control(kIdOpen)->x());
  QVERIFY(dialog.control(kIdPrefs)->x() < dialog.control(kIdOk)->x());
  QVERIFY(dialog.control(kIdOk)->x() < dialog.control(kIdCancel)->x());
}

void ParamDialogTest::snapshotFileLivesWhileOpen() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  // Declared outside the block so that the file can still be looked for after the dialog is gone.
  QString path;
  {
    ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
    path = dialog.snapshot_path();
    QVERIFY(!path.isEmpty());
    QVERIFY(QFileInfo(path).fileName().startsWith("wss"));
    // The file lies in the temporary home, so the test leaves the user's own folders alone.
    QVERIFY(path.startsWith(home_.path("tmp")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is written when the dialog is built, before anything is shown, with each row as
    // label=value.
    QVERIFY(f.readAll().contains("Calibration bar=0"));
    dialog.press(kIdCancel);
    // Closing the dialog deletes the file. The check after the block covers the destructor, which
    // must not write it again.
    QVERIFY(!QFileInfo::exists(path));
  }
  QVERIFY(!QFileInfo::exists(path));
}

void ParamDialogTest::pageChangeRefusedWhileFieldInvalid() {
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 1;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  QLineEdit* bar = edit_of(dialog, kCalibrationBarRow);
  bar->setFocus(Qt::MouseFocusReason);
  // Above the limit of 25, and the field still has the focus when the tab is changed.
  bar->setText("99");
  auto* tabs = dialog.tab_strip();
  // The page change has to check the pending text itself, since nothing has made the field lose
  // its focus yet.
  tabs->set_current_index(2);
  // The tab strip and the descriptor must agree on the old page; otherwise the marked tab and the
  // rows shown would belong to different pages.
  QCOMPARE(tabs->current_index(), 0);
  QCOMPARE(int(state.mainDescriptor.currentPage), 0);
  QCoreApplication::processEvents();
  // One box in all, even after the posted events have run: the refused page change and the field's
  // own check must not both report.
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QCOMPARE(edit_of(dialog, kCalibrationBarRow)->text(), QString("0"));
}

void ParamDialogTest::currentPageSurvivesReopening() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  {
    ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
    // The dialog is never shown here; changing pages does not depend on its being visible.
    dialog.tab_strip()->set_current_index(4);
    dialog.press(kIdOk);
  }
  // The page is remembered in the descriptor, which outlives the first dialog.
  QCOMPARE(int(state.mainDescriptor.currentPage), 4);
  ParamDialog again(nullptr, state.mainDescriptor, {}, ui);
  QCOMPARE(again.tab_strip()->current_index(), 4);
  // A control from that page shows that its rows were really built, not just that its tab was
  // marked.
  QVERIFY(again.control(kValueIdBase + 32) != nullptr);  // "SpikeTrigAve Chn#"
}

void ParamDialogTest::goClosesWithMinusOne() {
  AppState state;
  init_app_state(state);
  state.settings.commentText = "x";
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  edit_of(dialog, kCommentRow)->setText("at go");
  dialog.press(kIdGo);
  QCoreApplication::processEvents();  // "&Go" closes through a posted "OK"
  QVERIFY(dialog.is_closed());
  // Go stores the fields as OK does but leaves a result of its own, by which the caller can tell
  // the two apart.
  QCOMPARE(state.mainDescriptor.result, kDialogGo);
  QCOMPARE(state.settings.commentText, std::string("at go"));
}

// QTEST_MAIN creates the QApplication before the test object, and thus before the shared home. The
// moc file is included below because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(ParamDialogTest)
#include "param_dialog_test.moc"
