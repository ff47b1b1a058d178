// No state of the parameter dialog leaves Cancel as the only way out: a
// stored sweep list without a known recording, a value read from a file that
// is out of range, and a value the user has not touched never block OK. A
// refused value is marked where the user looks, with or without message
// boxes, and Enter presses the default button, never a greyed one.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/gui/app_state.h"
#include "app/gui/open_recordings.h"
#include "app/gui/param_dialog.h"
#include "app/gui/preferences.h"
#include "app/gui/tab_strip.h"
#include "gui_test_support.h"
#include "recording/abf_synth.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;

namespace {

// Rows count from kValueIdBase, so row 4 is the control with id kValueIdBase + 4. The comment row
// doubles as a neutral place to send the focus when a test has to leave another field.
constexpr int kCalibrationBarRow = 4;
constexpr int kCommentRow = 1;

// The result is null when the control in that row is not a line edit. tab_through checks for this;
// callers that use the pointer directly must pass a row known to hold an edit.
QLineEdit* edit_of(ParamDialog& d, int row) {
  return qobject_cast<QLineEdit*>(d.control(kValueIdBase + row));
}

// Must run before any test that moves the focus, because Qt gives keyboard focus only to widgets
// of the active window. A QVERIFY that fails here returns from this helper only, and the calling
// test carries on.
void show_active(ParamDialog& dialog) {
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// The user passes through a field with Tab, changing nothing.
void tab_through(ParamDialog& dialog, int row) {
  QLineEdit* edit = edit_of(dialog, row);
  QVERIFY(edit != nullptr);
  edit->setFocus(Qt::TabFocusReason);
  QTest::keyClick(edit, Qt::Key_Tab);
  QCoreApplication::processEvents();
}

// Creates the missing folders first, then hands the path back so that a call can stand directly
// inside a list of files.
QString make_recording(const QString& path, int sweeps) {
  SynthRecording r;
  r.file.sweeps = sweeps;
  r.file.samplesPerChannel = 200;
  QDir().mkpath(QFileInfo(path).absolutePath());
  write_synth(path.toStdString(), r);
  return path;
}

}  // namespace

// Each test builds its own AppState, FakeUi and ParamDialog, sets the state before the dialog is
// constructed, and then acts as a user would: focus, text, keys, buttons. Results are read back
// from the settings and from the descriptor's result. Only home_ is shared between the tests.
class DialogExitsTest : public QObject {
  Q_OBJECT
  TempHome home_;

 private slots:
  void storedSweepListNeverTraps_data();
  void storedSweepListNeverTraps();
  void outOfRangeLoadedValueIsMarkedNotBlocking();
  void refusedValueIsMarkedWithoutBoxes();
  void preferencesMarkRefusedValuesToo();
  void enterPressesOkWhileGoIsGreyed();
  void enterPressesGoWhenItWorks();
};

// The choice column selects the setup branch, and its null string in the first row means no file
// is opened. The row names matter too, since the test turns them into folder names.
void DialogExitsTest::storedSweepListNeverTraps_data() {
  QTest::addColumn<QString>("choice");
  QTest::newRow("nothing chosen") << QString();
  QTest::newRow("three recordings") << QString("three");
  QTest::newRow("not a recording") << QString("text");
  QTest::newRow("one recording of fewer sweeps") << QString("short");
}

void DialogExitsTest::storedSweepListNeverTraps() {
  QFETCH(QString, choice);
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 1;
  // The list reaches sweep 45: within the 50 sweeps of the three recordings, but beyond the 20 of
  // the short one.
  state.settings.sweepListText = "1..40,45";  // as stored by an earlier session
  FakeUi ui;
  // Gives each row its own folder under the shared home, e.g. "three recordings" becomes
  // lab/three_recordings.
  const QString dir = home_.path("lab/" + QString(QTest::currentDataTag()).replace(' ', '_'));
  if (choice == "three") {
    QStringList files;
    for (const char* n : {"a1.abf", "a2.abf", "a3.abf"}) files << make_recording(dir + "/" + n, 50);
    ui.openFilesAnswers.push_back(files);
  } else if (choice == "text") {
    QDir().mkpath(dir);
    QFile f(dir + "/notes.abf");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a recording\n");
    f.close();
    ui.openFilesAnswers.push_back({f.fileName()});
  } else if (choice == "short") {
    ui.openFilesAnswers.push_back({make_recording(dir + "/cell.abf", 20)});
  }
  if (!choice.isEmpty()) open_recordings(nullptr, state, ui);
  // Set again after opening, so the list is out of range for the 20 sweeps whatever opening did to
  // it.
  if (choice == "short") state.settings.sweepListText = "1..40,45";  // e.g. read from a file
  // Drops messages from opening the files, so that the check after OK counts the dialog's own
  // only.
  ui.shown.clear();

  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  tab_through(dialog, kSweepsRow);
  tab_through(dialog, kSweepsRow);
  edit_of(dialog, kCommentRow)->setText("changed");
  dialog.tab_strip()->set_current_index(1);
  // The page really changed, so the sweep list did not hold the user on the first page.
  QCOMPARE(dialog.tab_strip()->current_index(), 1);
  dialog.tab_strip()->set_current_index(0);
  tab_through(dialog, kSweepsRow);
  dialog.press(kIdOk);
  // The conditional keeps shown[0] from being read when the list is empty.
  QVERIFY2(ui.shown.empty(), ui.shown.empty() ? "" : qPrintable(ui.shown[0].text));
  QVERIFY(dialog.is_closed());
  QCOMPARE(state.mainDescriptor.result, kDialogAccepted);
  QCOMPARE(state.settings.sweepListText, std::string("1..40,45"));
  QCOMPARE(state.settings.commentText, std::string("changed"));
}

void DialogExitsTest::outOfRangeLoadedValueIsMarkedNotBlocking() {
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 1;
  state.settings.calibrationBar = 999;  // read from a parameter file; range 0..25
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  QLineEdit* bar = edit_of(dialog, kCalibrationBarRow);
  // Marked as soon as it is shown, before the field has had the focus.
  QVERIFY(dialog.marked_invalid(kValueIdBase + kCalibrationBarRow));
  QVERIFY(bar->toolTip().contains("between 0 and 25"));
  tab_through(dialog, kCalibrationBarRow);
  QVERIFY(ui.shown.empty());
  // A new value out of range is still refused, and the old one comes back.
  bar->setFocus(Qt::MouseFocusReason);
  bar->setText("30");
  // Moving the focus away is what triggers the check of the typed 30, which is above the limit of
  // 25.
  edit_of(dialog, kCommentRow)->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QCOMPARE(ui.shown.size(), std::size_t{1});
  // The field returns to the value it held before, not to the nearest limit. As 999 is itself out
  // of range, the mark stays.
  QCOMPARE(bar->text(), QString("999"));
  QVERIFY(dialog.marked_invalid(kValueIdBase + kCalibrationBarRow));
  // A valid value clears the mark.
  bar->setText("12");
  edit_of(dialog, kCommentRow)->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QVERIFY(!dialog.marked_invalid(kValueIdBase + kCalibrationBarRow));
  // The setting holds 12 before OK is pressed: an accepted value is written when the field is
  // left, so Cancel has to put 999 back.
  QCOMPARE(state.settings.calibrationBar, 12);
  // Back to the stored value by Cancel, and OK keeps it.
  dialog.press(kIdCancel);
  QCOMPARE(state.settings.calibrationBar, 999);
  ParamDialog again(nullptr, state.mainDescriptor, {}, ui);
  show_active(again);
  tab_through(again, kCalibrationBarRow);
  again.press(kIdOk);
  QVERIFY(again.is_closed());
  QCOMPARE(state.mainDescriptor.result, kDialogAccepted);
  QCOMPARE(state.settings.calibrationBar, 999);
}

void DialogExitsTest::refusedValueIsMarkedWithoutBoxes() {
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 0;
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  show_active(dialog);
  QVERIFY(!dialog.error_line()->isVisible());
  QLineEdit* bar = edit_of(dialog, kCalibrationBarRow);
  QVERIFY(!dialog.marked_invalid(kValueIdBase + kCalibrationBarRow));
  bar->setFocus(Qt::MouseFocusReason);
  bar->setText("30");
  edit_of(dialog, kCommentRow)->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QVERIFY(ui.shown.empty());
  // 0 is the value the field held before the 30 was typed.
  QCOMPARE(bar->text(), QString("0"));
  QVERIFY(dialog.marked_invalid(kValueIdBase + kCalibrationBarRow));
  QVERIFY(bar->styleSheet().contains("red") || bar->styleSheet().contains("#d00000"));
  QVERIFY(dialog.error_line()->isVisible());
  QVERIFY(dialog.error_line()->text().startsWith("Parameter Error"));
  QVERIFY(dialog.error_line()->text().contains("between 0 and 25"));
  // The line is inside the dialog, above the buttons.
  QVERIFY(dialog.rect().contains(dialog.error_line()->geometry()));
  // Both positions are in the dialog's coordinates, so they compare directly.
  QVERIFY(dialog.error_line()->geometry().bottom() < dialog.control(kIdOk)->y());
  // Whole: the message wraps within the line's room instead of being cut.
  QVERIFY(dialog.error_line()->wordWrap());
  QVERIFY(dialog.error_line()->heightForWidth(dialog.error_line()->width()) <=
          dialog.error_line()->height());
  // It goes away by itself (after a few seconds), and so does the mark.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.error_line()->isVisible(), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.marked_invalid(kValueIdBase + kCalibrationBarRow), 20000);
}

void DialogExitsTest::preferencesMarkRefusedValuesToo() {
  AppState state;
  init_app_state(state);
  state.mainDescriptor.showErrorBox = 0;
  // The dialog works on the form's descriptor, so the form is declared first and outlives it.
  PreferencesForm form;
  build_preferences_form(state, form);
  FakeUi ui;
  ParamDialog dialog(nullptr, form.descriptor, {}, ui);
  show_active(dialog);
  constexpr int kFontSizeRow = 4;
  QLineEdit* size = edit_of(dialog, kFontSizeRow);
  size->setFocus(Qt::MouseFocusReason);
  // Refused because it is not a number, where the other tests use a number out of range.
  size->setText("big");
  edit_of(dialog, 3)->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QVERIFY(ui.shown.empty());
  QCOMPARE(size->text(), QString("13"));
  QVERIFY(dialog.marked_invalid(kValueIdBase + kFontSizeRow));
  QVERIFY(dialog.error_line()->isVisible());
  QVERIFY(dialog.error_line()->text().contains("Dialog Font Size"));
  dialog.press(kIdOk);
  QVERIFY(dialog.is_closed());
  // OK goes through after the refusal because the field already holds 13 again.
  QCOMPARE(state.mainDescriptor.fontSize, 13);
}

void DialogExitsTest::enterPressesOkWhileGoIsGreyed() {
  AppState state;
  init_app_state(state);
  DialogActions actions;
  actions.goAvailable = false;
  actions.goUnavailableReason = "not now";
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, actions, ui);
  show_active(dialog);
  auto* go = qobject_cast<QPushButton*>(dialog.control(kIdGo));
  auto* ok = qobject_cast<QPushButton*>(dialog.control(kIdOk));
  QVERIFY(!go->isEnabled());
  QVERIFY(!go->isDefault());
  QVERIFY(ok->isDefault());
  QLineEdit* comment = edit_of(dialog, kCommentRow);
  comment->setFocus(Qt::MouseFocusReason);
  comment->setText("by Enter");
  // The focus never leaves the comment field, so Enter alone must both store the text and press
  // OK.
  QTest::keyClick(comment, Qt::Key_Return);
  QCoreApplication::processEvents();
  QVERIFY(dialog.is_closed());
  QCOMPARE(state.mainDescriptor.result, kDialogAccepted);
  QCOMPARE(state.settings.commentText, std::string("by Enter"));
}

void DialogExitsTest::enterPressesGoWhenItWorks() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);  // "&Go" available
  show_active(dialog);
  QVERIFY(qobject_cast<QPushButton*>(dialog.control(kIdGo))->isDefault());
  // Key_Enter is the keypad key; the previous test covers Key_Return.
  QTest::keyClick(edit_of(dialog, kCommentRow), Qt::Key_Enter);
  QCoreApplication::processEvents();
  QVERIFY(dialog.is_closed());
  // kDialogGo rather than kDialogAccepted shows that Enter pressed Go and not OK.
  QCOMPARE(state.mainDescriptor.result, kDialogGo);
}

// Supplies main() with the QApplication the widgets need. The moc output is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(DialogExitsTest)
#include "dialog_exits_test.moc"
