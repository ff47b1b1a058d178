// Parameter files through the (scripted) file dialogs: saving names the
// dialog title, reading brings the values back, a file from another program
// or a missing file is reported and changes nothing; and the one-page dialog
// that the analysis uses for a few values.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "app/gui/app_state.h"
#include "app/gui/main_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/param_files.h"
#include "app/gui/ui_services.h"
#include "gui_test_support.h"
#include "params/param_storage.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;

// Each test has a temporary home of its own, made before init_app_state so that the folders come
// from it. FakeUi plays the user: an answer must be queued before the call that asks for it, and
// an empty queue means that the file dialog was cancelled. Boxes pile up in ui.shown over a whole
// test, so later counts include earlier ones.
class ParamFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void saveThenReadRoundTrips();
  void foreignFileChangesNothing();
  void valuesOutsideTheirRangeAreLimitedAndShown();
  void missingFileIsReported();
  void cancelledDialogsChangeNothing();
  void smallDialogRunsModally();
  void paramFolderIsMadeOnlyBySavingThere();
  void fileDialogOpensLargeAndRemembersItsSize();
};

void ParamFilesTest::saveThenReadRoundTrips() {
  TempHome home;
  AppState state;
  init_app_state(state);
  // An empty optional means that there was nothing to report.
  QVERIFY(!prepare_parameter_file_dialogs(state.mainDescriptor).has_value());
  QCOMPARE(parameter_file_filter(state.mainDescriptor), QString("KYMTR Files (*.KYT)"));
  state.settings.calibrationBar = 12;
  state.settings.commentText = "slice 3";
  FakeUi ui;
  const QString dir = QString::fromStdString(state.mainDescriptor.paramDirectory);
  QCOMPARE(dir, home.path("labparms"));
  // Made only by a save into it.
  QVERIFY(!QFileInfo::exists(dir));
  // The name is given without an ending; the save adds ".kyt" itself, as the check for the file
  // shows.
  ui.saveFileAnswers.push_back(dir + "/mine");
  save_parameter_file(nullptr, state.mainDescriptor, ui);
  QVERIFY(ui.shown.empty());
  QVERIFY(QFile::exists(dir + "/mine.kyt"));
  // Only the bare name is kept, without folder or ending, since it goes into the dialog's title.
  QCOMPARE(state.mainDescriptor.paramFileName, std::string("mine"));
  QCOMPARE(ui.filtersAsked.value(0), QString("KYMTR Files (*.KYT)"));

  // The settings and the file name are changed after saving, so the old values can come back only
  // from the file.
  state.settings.calibrationBar = 0;
  state.settings.commentText = "changed";
  state.mainDescriptor.paramFileName.clear();
  ui.openFileAnswers.push_back(dir + "/mine.kyt");
  read_parameter_file(nullptr, state.mainDescriptor, ui);
  QCOMPARE(state.settings.calibrationBar, 12);
  QCOMPARE(state.settings.commentText, std::string("slice 3"));
  QCOMPARE(state.mainDescriptor.paramFileName, std::string("mine"));

  // The dialog shows the file's name after the title.
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  QCOMPARE(dialog.windowTitle(), QString("Windows Kymotrac - mine"));
  dialog.press(kIdCancel);
}

void ParamFilesTest::foreignFileChangesNothing() {
  TempHome home;
  AppState state;
  init_app_state(state);
  state.settings.calibrationBar = 3;
  const QString path = home.path("other.kyt");
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // The section has the right name but none of its keys is a known parameter. A file is therefore
  // judged by its keys, not by its section heading.
  f.write("[Parameters]\nGain=20\nColour=blue\n[Window]\nx=1\n");
  // Closing flushes the bytes to disk before the file is read through another handle.
  f.close();
  FakeUi ui;
  ui.openFileAnswers.push_back(path);
  read_parameter_file(nullptr, state.mainDescriptor, ui);
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QVERIFY(ui.shown[0].text.contains("holds no parameters"));
  QCOMPARE(state.settings.calibrationBar, 3);
  // The name stays empty too, so a refused file never appears in the title.
  QVERIFY(state.mainDescriptor.paramFileName.empty());
}

void ParamFilesTest::valuesOutsideTheirRangeAreLimitedAndShown() {
  // "Calibration bar" runs from 0 to 25: 99 is read as 25, and the user is
  // told, value by value, as kymo tells it; a value within range is silent.
  TempHome home;
  AppState state;
  init_app_state(state);
  const QString path = home.path("wide.kyt");
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // The value out of range stands first, so the comment arrives only if reading goes on after it.
  f.write("[Parameters]\nCalibration bar=99\nComment=slice 4\n");
  f.close();
  FakeUi ui;
  ui.openFileAnswers.push_back(path);
  read_parameter_file(nullptr, state.mainDescriptor, ui);
  QCOMPARE(state.settings.calibrationBar, 25);
  QCOMPARE(state.settings.commentText, std::string("slice 4"));
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QVERIFY2(ui.shown[0].text.contains("Calibration bar=99: out of range; 25 is used"),
           qPrintable(ui.shown[0].text));

  // Truncating removes the old text, which would otherwise remain behind the shorter new one.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[Parameters]\nCalibration bar=7\n");
  f.close();
  ui.openFileAnswers.push_back(path);
  read_parameter_file(nullptr, state.mainDescriptor, ui);
  QCOMPARE(state.settings.calibrationBar, 7);
  // Still the one box from the first read: the value 7 added none.
  QCOMPARE(ui.shown.size(), std::size_t{1});
}

void ParamFilesTest::missingFileIsReported() {
  TempHome home;
  AppState state;
  init_app_state(state);
  FakeUi ui;
  // The file dialog returns a path that does not exist, so the failure comes up in the reading and
  // not in the choosing.
  ui.openFileAnswers.push_back(home.path("gone.kyt"));
  read_parameter_file(nullptr, state.mainDescriptor, ui);
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QVERIFY(ui.shown[0].text.startsWith("Could not read"));
  // A folder that cannot be written to: reported, title unchanged.
  ui.saveFileAnswers.push_back("/nonexistent-folder/x/mine.kyt");
  save_parameter_file(nullptr, state.mainDescriptor, ui);
  // The second box joins the first, which is why the new message is at index 1.
  QCOMPARE(ui.shown.size(), std::size_t{2});
  QVERIFY(ui.shown[1].text.startsWith("Could not write"));
  QVERIFY(state.mainDescriptor.paramFileName.empty());
}

void ParamFilesTest::cancelledDialogsChangeNothing() {
  TempHome home;
  AppState state;
  init_app_state(state);
  // Two levels below the folder that is made next. Going up from "deeper" past "old", the first
  // one that exists is "labparms".
  state.mainDescriptor.paramDirectory = home.path("labparms/old/deeper").toStdString();
  QDir().mkpath(home.path("labparms"));
  FakeUi ui;
  read_parameter_file(nullptr, state.mainDescriptor, ui);
  save_parameter_file(nullptr, state.mainDescriptor, ui);
  QVERIFY(ui.shown.empty());
  // Both dialogs did come up, so the silence is that of a cancel and not of a call that returned
  // early.
  QCOMPARE(ui.fileDialogs, 2);
  // The folder offered is the nearest one that exists.
  QCOMPARE(ui.directoriesAsked.value(0), home.path("labparms"));
}

void ParamFilesTest::smallDialogRunsModally() {
  TempHome home;
  float low = -100, high = 100;
  std::array<ParamDescriptor, 2> rows{};
  rows[0].target = &low;
  rows[0].flags = PARAM_REAL;
  rows[0].label = "Minimum";
  rows[1].target = &high;
  rows[1].flags = PARAM_REAL;
  rows[1].label = "Maximum";
  PageLayout layout;
  compute_page_layout(rows, layout);
  FakeUi ui;
  QString title;
  int pixelSize = 0;
  // The start values here, and the 99 in result, differ from what is expected, so the test passes
  // only if the timer's code and the call really set them.
  bool tabs = true;
  // Answer the modal dialog from the event loop it runs.
  QTimer::singleShot(0, [&] {
    // The call below blocks in its own event loop, so the timer has to be armed first. The dialog
    // is reached as the active modal widget because the caller never gets a pointer to it.
    auto* dialog = qobject_cast<ParamDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    title = dialog->windowTitle();
    pixelSize = dialog->control_font().pixelSize();
    tabs = dialog->control(kIdTabs) != nullptr;
    QVERIFY(dialog->control(kIdRead)->isHidden());
    // Row 1 is "Maximum"; row 0 is left alone to show that an untouched value survives OK.
    qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + 1))->setText("250");
    dialog->press(kIdOk);
  });
  std::int32_t result = 99;
  // The return value tells whether the dialog could be run, while the user's choice comes back
  // through the last argument.
  QCOMPARE(run_small_param_dialog(rows, layout, nullptr, ui, &result), 0);
  QCOMPARE(result, kDialogAccepted);
  QCOMPARE(title, QString("Parameters"));
  QCOMPARE(pixelSize, 13);
  QVERIFY(!tabs);
  // The rows point at the local variables, so OK writes straight into them.
  QCOMPARE(high, 250.0f);
  QCOMPARE(low, -100.0f);
}

void ParamFilesTest::paramFolderIsMadeOnlyBySavingThere() {
  TempHome home;
  AppState state;
  FakeUi ui;
  {
    // The braces also destroy the window, so closing it must not create the folder either.
    MainWindow window(state, ui);  // start-up: settings read and written
  }
  const QString folder = home.path("labparms");
  QVERIFY(!QFileInfo::exists(folder));
  // Cancelled, and saved elsewhere: the folder made for the dialog goes again.
  save_parameter_file(nullptr, state.mainDescriptor, ui);
  QVERIFY(!QFileInfo::exists(folder));
  // One dialog was asked for, which shows that the save got as far as the user before it was
  // cancelled.
  QCOMPARE(ui.filtersAsked.size(), 1);
  ui.saveFileAnswers.push_back(home.path("elsewhere.kyt"));
  save_parameter_file(nullptr, state.mainDescriptor, ui);
  QVERIFY(QFileInfo::exists(home.path("elsewhere.kyt")));
  QVERIFY(!QFileInfo::exists(folder));
  // Only now does the chosen file lie inside the folder, so this time the folder stays.
  ui.saveFileAnswers.push_back(folder + "/there");
  save_parameter_file(nullptr, state.mainDescriptor, ui);
  QVERIFY(QFileInfo::exists(folder + "/there.kyt"));
}

void ParamFilesTest::fileDialogOpensLargeAndRemembersItsSize() {
  TempHome home;
  // Wide enough for name, size, type and date; never beyond the screen.
  QVERIFY(file_dialog_size({}, {1920, 1080}).width() >= 900);
  QVERIFY(file_dialog_size({}, {1920, 1080}).height() >= 600);
  const QSize small = file_dialog_size({}, {800, 600});
  QVERIFY(small.width() <= 800 && small.height() <= 600);
  // A remembered size that fits the screen is used unchanged.
  QCOMPARE(file_dialog_size({1100, 700}, {1920, 1080}), QSize(1100, 700));

  // The real dialog opens at that size, and its new size is kept.
  QVERIFY(!remembered_file_dialog_size().isValid());
  QSize opened;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    opened = dialog->size();
    // Size, type and date columns are sized to what they show.
    auto* view = dialog->findChild<QTreeView*>("treeView");
    // "treeView" is the name of the detail list inside Qt's own file dialog. A native dialog has
    // no such child.
    QVERIFY(view != nullptr);
    // Starts at 1 because column 0, the name, is not sized to its contents.
    for (int c = 1; c < view->header()->count(); ++c)
      QCOMPARE(view->header()->sectionResizeMode(c), QHeaderView::ResizeToContents);
    dialog->resize(1010, 640);
    // Queued, so that the dialog closes from its own loop after this function has returned and the
    // new size is in place.
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  });
  const QStringList chosen = default_ui_services().open_files(nullptr, home.path(), "All (*)");
  QVERIFY(chosen.isEmpty());
  // On a small screen 900 cannot be reached, so nine tenths of the available width will do: 720 on
  // a screen 800 wide.
  QVERIFY2(opened.width() >= 900 || opened.width() >= QGuiApplication::primaryScreen()->availableSize().width() * 9 / 10,
           qPrintable(QString("%1x%2").arg(opened.width()).arg(opened.height())));
  // The size is kept even though the dialog was cancelled.
  QCOMPARE(remembered_file_dialog_size(), QSize(1010, 640));
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    opened = dialog->size();
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  });
  // open_file follows open_files on purpose: both share one remembered size.
  default_ui_services().open_file(nullptr, home.path(), "All (*)");
  // The expected size goes through file_dialog_size as well, because the test's screen may be
  // smaller than 1010 by 640.
  QCOMPARE(opened, file_dialog_size({1010, 640}, QGuiApplication::primaryScreen()->availableSize()));
}

QTEST_MAIN(ParamFilesTest)
#include "param_files_test.moc"
