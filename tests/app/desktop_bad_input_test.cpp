// The desktop run with bad input: a data directory that is missing, a
// recording that disappeared after it was chosen.
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "app/gui/desktop_run.h"
#include "app/gui/main_commands.h"
#include "app/gui/main_window.h"
#include "app/gui/panel_window.h"
#include "app/gui_test_support.h"
#include "display/command_panel.h"
#include "recording/abf_synth.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


// The window is built from state and ui and is declared last, so it is destroyed first, while both
// still exist.
struct Desk {
  TempHome home;
  AppState state;
  FakeUi ui;
  std::unique_ptr<MainWindow> window;

  Desk() {
    window = std::make_unique<MainWindow>(state, ui);
    SynthRecording r;
    r.file.sweeps = 3;
    r.file.samplesPerChannel = 500;
    r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
    r.noiseRms = {1.0f};
    const QString path = home.path("cell.abf");
    if (!write_synth(path.toStdString(), r)) qFatal("no recording");
    state.fileList.entries = {path.toStdString()};
    state.displayName = "cell.abf";
    state.settings.showIndividualSweeps = 'N';
    window->show();
  }
  PanelWindow& panel() { return *window->run().panel_window(); }
  // The caption must match exactly, the text only in part. All messages since this Desk was made
  // are searched, so a false result means none was shown in its whole life.
  bool shown(const QString& caption, const QString& part) const {
    for (const auto& s : ui.shown)
      if (s.caption == caption && s.text.contains(part)) return true;
    return false;
  }
};

}  // namespace

class DesktopBadInputTest : public QObject {
  Q_OBJECT
 private slots:
  void missingDataDirectoryIsSaidAndTheRunGoesOn();
  void recordingGoneBeforeGoIsAnErrorNotACrash();
};

void DesktopBadInputTest::missingDataDirectoryIsSaidAndTheRunGoesOn() {
  Desk d;
  d.state.dataDirectory = d.home.path("no/such/folder").toStdString();
  // The command returns while the run is still going. The message is checked without waiting, so
  // it has to come before the return; the panel title and the end of the run are waited for.
  d.window->run_command(kCmdGo);
  QVERIFY(d.shown("Exiting on error", "Couln't find the data path"));
  QVERIFY(QTest::qWaitFor([&] { return d.panel().title_text() == "What Next?"; }, kWaitMs));
  d.panel().press(PANEL_CANCEL_ID);
  QVERIFY(QTest::qWaitFor([&] { return !d.window->run().running(); }, kWaitMs));
  QCOMPARE(d.window->run().outcomes().size(), std::size_t(1));
  QVERIFY(d.window->run().outcomes()[0].result == FileResult::processed);
  // The default folder is made when it is missing, and nothing is said.
  Desk fresh;
  fresh.state.dataDirectory = (QDir::homePath() + "/lab").toStdString();
  // Without this check the folder could be there already, and finding it after the run would prove
  // nothing.
  QVERIFY(!QDir(QDir::homePath() + "/lab").exists());
  fresh.window->run_command(kCmdGo);
  QVERIFY(!fresh.shown("Exiting on error", "data path"));
  QVERIFY(QDir(QDir::homePath() + "/lab").exists());
  fresh.window->run().stop();
}

void DesktopBadInputTest::recordingGoneBeforeGoIsAnErrorNotACrash() {
  Desk d;
  d.state.dataDirectory = d.home.path("").toStdString();
  // The file goes only after Desk has put its path in the file list, so the run still starts with
  // one entry.
  QVERIFY(QFile::remove(d.home.path("cell.abf")));
  d.window->run_command(kCmdGo);
  // Nothing is pressed here: with its only file unopened, the run has to end by itself, without
  // the "What Next?" answer the other test gives.
  QVERIFY(QTest::qWaitFor([&] { return !d.window->run().running(); }, kWaitMs));
  QVERIFY(d.shown("Error", "cell.abf"));
  // A file that fails still leaves one outcome, so the count alone cannot tell failure from
  // success; the result does.
  QCOMPARE(d.window->run().outcomes().size(), std::size_t(1));
  QVERIFY(d.window->run().outcomes()[0].result == FileResult::notOpened);
  // The menus are back for the next attempt.
  QVERIFY(d.window->isEnabled());
}

QTEST_MAIN(DesktopBadInputTest)
#include "desktop_bad_input_test.moc"
