// Choosing recordings: one file has its header read at once (the "Sweeps"
// range and the dialog title follow it), several files only fill the list,
// "Auto read next?" takes the next numbered file, and a file that is no
// recording is reported without losing the current one.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include "app/gui/app_state.h"
#include "app/gui/open_recordings.h"
#include "params/param_input.h"
#include "app/gui/param_dialog.h"
#include "gui_test_support.h"
#include "recording/abf_synth.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;

namespace {

// A small recording of `sweeps` sweeps, written with the project's writer.
QString make_recording(const QString& path, int sweeps) {
  // Opening a file for writing does not create missing folders, so they are made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  SynthRecording r;
  r.file.sweeps = sweeps;
  r.file.samplesPerChannel = 200;
  const auto status = write_synth(path.toStdString(), r);
  // A failed write only warns, and the path is returned all the same. The calling test then fails
  // where it opens the file.
  if (!status) qWarning("%s", status.message.c_str());
  return path;
}

}  // namespace

// One TempHome serves all the tests, so files written by one are still there for the next. The
// tests therefore use file names or folders of their own, and lab/2019 must stay uncreated for the
// last one. Each test that opens recordings starts from a fresh AppState.
class OpenRecordingsTest : public QObject {
  Q_OBJECT
  TempHome home_;

 private slots:
  void filterIsTheAxonOne();
  void oneRecordingSetsRangeAndTitle();
  void sweepsFieldFollowsTheRange();
  void severalRecordingsFillTheList();
  void autoReadNextTakesTheNextNumber();
  void autoReadNextFallsBackToTheDialog();
  void notARecordingIsReported();
  void cancelKeepsTheChoice();
  void missingDataDirectoryStartsAtItsParent();
};

// The program's own filter separates the patterns with a semicolon, while Qt's file dialogs expect
// a space, so a converted form exists for them.
void OpenRecordingsTest::filterIsTheAxonOne() {
  QCOMPARE(QString(kRecordingsFilter), QString("Axon data Files (*.abf;*.dat)"));
  QCOMPARE(recordings_filter_for_qt(), QString("Axon data Files (*.abf *.dat)"));
}

void OpenRecordingsTest::oneRecordingSetsRangeAndTitle() {
  AppState state;
  init_app_state(state);
  const QString path = make_recording(home_.path("lab/day1/cell20.abf"), 20);
  // No recording known yet: any list of sweep numbers.
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].minValue, 1.0);
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].maxValue, double(kMaxScriptSweep));
  // These three settings are moved off the values expected at the end, so the checks below show
  // that reading a header resets them.
  state.settings.analysisType = 'H';
  state.settings.averageMode = 'Y';
  state.settings.offsetStartMs = 3;
  FakeUi ui;
  ui.openFilesAnswers.push_back({path});
  open_recordings(nullptr, state, ui);
  // The message may be evaluated even when the check passes, so shown[0] is read only if there is
  // an entry.
  QVERIFY2(ui.shown.empty(), ui.shown.empty() ? "" : qPrintable(ui.shown[0].text));
  // value(0) gives an empty string if no dialog was asked, where an index would run past the end.
  QCOMPARE(ui.filtersAsked.value(0), QString("Axon data Files (*.abf *.dat)"));
  // A single file is stored as one entry with its full path. Several files are stored as a
  // directory followed by bare names.
  QCOMPARE(state.fileList.entries.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(state.fileList.entries[0]), path);
  QCOMPARE(state.displayName, std::string("cell20.abf"));
  QVERIFY(state.headerLoaded);
  QCOMPARE(state.mainDescriptor.title, std::string("Kymtr - cell20 - 20 sweeps"));
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].minValue, 1.0);
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].maxValue, 20.0);
  QCOMPARE(QString::fromStdString(state.dataDirectory), home_.path("lab/day1"));
  QCOMPARE(state.settings.autoScaleMode, 'T');
  QCOMPARE(state.settings.analysisType, 'N');
  QCOMPARE(state.settings.averageMode, 'N');
  QCOMPARE(state.settings.showIndividualSweeps, 'N');
  QCOMPARE(state.settings.offsetStartMs, 0.0f);
}

// The same field is checked twice: before a header is known, when "1..5" passes on its form alone,
// and after a recording of 20 sweeps has set the range.
void OpenRecordingsTest::sweepsFieldFollowsTheRange() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  {
    // Before any header every valid list is taken: a stored list never
    // traps the user in the dialog.
    ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
    qobject_cast<QLineEdit*>(dialog.control(kValueIdBase + kSweepsRow))->setText("1..5");
    dialog.validate_param_field(kValueIdBase + kSweepsRow);
    QCOMPARE(state.mainDescriptor.validationFailed, 0);
    QCOMPARE(state.settings.sweepListText, std::string("1..5"));
    // Runs the events posted so far while the dialog still exists.
    QCoreApplication::processEvents();
    dialog.press(kIdCancel);
  }
  ui.openFilesAnswers.push_back({make_recording(home_.path("lab/cell.abf"), 20)});
  open_recordings(nullptr, state, ui);
  const int beepsBefore = ui.beeps;
  // Built after the recording is opened, so that it starts with the new range and list.
  ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
  auto* sweeps = qobject_cast<QLineEdit*>(dialog.control(kValueIdBase + kSweepsRow));
  QCOMPARE(sweeps->text(), QString("1..20"));  // the header's list
  sweeps->setText("1..5");
  dialog.validate_param_field(kValueIdBase + kSweepsRow);
  QCOMPARE(state.mainDescriptor.validationFailed, 0);
  QCOMPARE(state.settings.sweepListText, std::string("1..5"));
  QCOMPARE(ui.beeps, beepsBefore);
  // Beyond the recording's 20 sweeps: refused.
  sweeps->setText("1..25");
  dialog.validate_param_field(kValueIdBase + kSweepsRow);
  QCOMPARE(state.mainDescriptor.validationFailed, 1);
  QCoreApplication::processEvents();
  QCOMPARE(state.settings.sweepListText, std::string("1..5"));
  dialog.press(kIdCancel);
}

// Several files only fill the list. No header is read, so the range and the title set by the
// single recording before them have to return to their defaults.
void OpenRecordingsTest::severalRecordingsFillTheList() {
  AppState state;
  init_app_state(state);
  const QString dir = home_.path("lab/three");
  QStringList files;
  for (const char* n : {"a1.abf", "a2.abf", "a3.abf"}) files << make_recording(dir + "/" + n, 2);
  FakeUi ui;
  // One recording first: its sweep range must not outlive the choice.
  ui.openFilesAnswers.push_back({make_recording(home_.path("lab/one.abf"), 2)});
  open_recordings(nullptr, state, ui);
  // Shows that the single recording did narrow the range to 2, without which the reset below would
  // prove nothing.
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].maxValue, 2.0);
  ui.openFilesAnswers.push_back(files);
  open_recordings(nullptr, state, ui);
  // The directory comes first, then the bare names in the order in which the dialog returned them.
  QCOMPARE(state.fileList.entries,
           (std::vector<std::string>{dir.toStdString(), "a1.abf", "a2.abf", "a3.abf"}));
  QVERIFY(!state.headerLoaded);
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].maxValue, double(kMaxScriptSweep));
  QCOMPARE(QString::fromStdString(state.dataDirectory), dir);
  // The dialog's title no longer names the single recording.
  QCOMPARE(state.mainDescriptor.title, std::string("Windows Kymotrac"));
}

// The next name is worked out from displayName and looked up in dataDirectory: cell0099.abf leads
// to cell0100.abf, with the width of the number kept.
void OpenRecordingsTest::autoReadNextTakesTheNextNumber() {
  AppState state;
  init_app_state(state);
  const QString dir = home_.path("lab/chain");
  make_recording(dir + "/cell0099.abf", 3);
  // Has 4 sweeps against 3 in the file before it, so the title shows which header was read.
  make_recording(dir + "/cell0100.abf", 4);
  state.dataDirectory = dir.toStdString();
  state.displayName = "cell0099.abf";
  state.settings.autoReadNext = 'Y';
  FakeUi ui;
  open_recordings(nullptr, state, ui);
  // The next file exists, so the user is not asked.
  QCOMPARE(ui.fileDialogs, 0);
  QCOMPARE(state.displayName, std::string("cell0100.abf"));
  QCOMPARE(QString::fromStdString(state.fileList.entries.at(0)), dir + "/cell0100.abf");
  QCOMPARE(state.mainDescriptor.title, std::string("Kymtr - cell0100 - 4 sweeps"));
  // The option stays on, so another Open would go on to the number after this one.
  QCOMPARE(state.settings.autoReadNext, 'Y');
}

// The next name would be cell0101.abf, which does not exist. The file dialog opens in its place
// and the option is switched off, while the current recording stays chosen although the dialog is
// cancelled.
void OpenRecordingsTest::autoReadNextFallsBackToTheDialog() {
  AppState state;
  init_app_state(state);
  const QString dir = home_.path("lab/end");
  make_recording(dir + "/cell0100.abf", 3);
  state.dataDirectory = dir.toStdString();
  state.displayName = "cell0100.abf";
  state.settings.autoReadNext = 'Y';
  FakeUi ui;  // the dialog is cancelled
  open_recordings(nullptr, state, ui);
  QCOMPARE(ui.fileDialogs, 1);
  QCOMPARE(state.settings.autoReadNext, 'N');
  QCOMPARE(state.displayName, std::string("cell0100.abf"));
  QVERIFY(ui.shown.empty());
}

// A file with the right extension but the wrong content gives one error message and leaves the
// list, header flag, name and title of the earlier recording as they were.
void OpenRecordingsTest::notARecordingIsReported() {
  AppState state;
  init_app_state(state);
  const QString good = make_recording(home_.path("lab/good.abf"), 5);
  FakeUi ui;
  ui.openFilesAnswers.push_back({good});
  open_recordings(nullptr, state, ui);
  QCOMPARE(state.displayName, std::string("good.abf"));

  const QString bad = home_.path("lab/notes.abf");
  QFile f(bad);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("these are my notes, not a recording\n");
  // Closing flushes the text to disk before open_recordings reads the file.
  f.close();
  ui.openFilesAnswers.push_back({bad});
  open_recordings(nullptr, state, ui);
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QCOMPARE(ui.shown[0].caption, QString("Error"));
  QVERIFY(ui.shown[0].text.startsWith("Error opening file in GetInfo"));
  QVERIFY(ui.shown[0].text.contains("notes.abf"));
  // The recording chosen before stays chosen, ready to run.
  QCOMPARE(state.fileList.entries.size(), std::size_t{1});
  QVERIFY(QString::fromStdString(state.fileList.entries[0]).endsWith("good.abf"));
  QVERIFY(state.headerLoaded);
  QCOMPARE(state.displayName, std::string("good.abf"));
  QCOMPARE(state.mainDescriptor.title, std::string("Kymtr - good - 5 sweeps"));
  QVERIFY(QFile::exists(bad));
}

// The queue holds one answer, so the second call finds it empty and counts as cancelled. Both
// calls still open a dialog.
void OpenRecordingsTest::cancelKeepsTheChoice() {
  AppState state;
  init_app_state(state);
  FakeUi ui;
  ui.openFilesAnswers.push_back({make_recording(home_.path("lab/keep.abf"), 2)});
  open_recordings(nullptr, state, ui);
  open_recordings(nullptr, state, ui);  // cancelled
  QCOMPARE(ui.fileDialogs, 2);
  QCOMPARE(state.displayName, std::string("keep.abf"));
  QVERIFY(!state.fileList.empty());
}

// When the stored directory is gone, the dialog starts at the nearest folder above it that exists.
// Here both "gone" and "2019" are missing, so it starts at lab.
void OpenRecordingsTest::missingDataDirectoryStartsAtItsParent() {
  AppState state;
  init_app_state(state);
  QDir().mkpath(home_.path("lab"));
  state.dataDirectory = home_.path("lab/2019/gone").toStdString();
  FakeUi ui;
  open_recordings(nullptr, state, ui);
  QCOMPARE(ui.directoriesAsked.value(0), home_.path("lab"));
  QVERIFY(ui.shown.empty());
  // Nothing existing at all: the dialog still opens somewhere usable.
  state.dataDirectory = "nowhere/at/all";
  open_recordings(nullptr, state, ui);
  // For the relative path that exists nowhere, only the opening of the dialog is checked, not the
  // folder it starts in.
  QCOMPARE(ui.fileDialogs, 2);
}

QTEST_MAIN(OpenRecordingsTest)
#include "open_recordings_test.moc"
