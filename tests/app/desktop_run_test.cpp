// The desktop run: "&Go" on a recording made by the synthesiser, the real
// command panel, the results graph window with its menu, the clipboard, the
// printer's PDF fallback, and closing the main window in the middle of a run.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/gui/desktop_run.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/graph_window.h"
#include "app/gui/main_window.h"
#include "app/gui/panel_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/picture_output.h"
#include "app/gui/recordings_overview.h"
#include "app/gui/run_host_qt.h"
#include "app/gui_test_support.h"
#include "display/cursor_modes.h"
#include "display/panel_front_ends.h"
#include "display/results_plot.h"
#include "display/shared_mouse.h"
#include "recording/abf_synth.h"
#include "run/run_recording.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


QString synth(const TempHome& home, const QString& name, int sweeps) {
  return synth_recording(home, name, sweeps);
}

// The window with one recording chosen, as after "&Open".
struct Desk {
  TempHome home;
  AppState state;
  FakeUi ui;
  std::unique_ptr<MainWindow> window;
  QString recording;

  explicit Desk(int sweeps = 5) {
    window = std::make_unique<MainWindow>(state, ui);
    recording = synth(home, "cell.abf", sweeps);
    state.fileList.entries = {recording.toStdString()};
    state.displayName = "cell.abf";
    state.settings.showIndividualSweeps = 'N';  // the sweep loop does not wait
    state.dataDirectory = home.path("lab").toStdString();
    QDir().mkpath(home.path("lab"));
    window->show();
  }
  void go() { window->run_command(kCmdGo); }
  PanelWindow& panel() { return *window->run().panel_window(); }
  bool wait_title(const QString& title) {
    return QTest::qWaitFor([&] { return panel().title_text() == title; }, kWaitMs);
  }
  // Until the run waits for an answer under that title.
  bool wait_question(const QString& title) {
    return QTest::qWaitFor([&] { return panel().waiting() && panel().title_text() == title; },
                           kWaitMs);
  }
  bool wait_end() { return QTest::qWaitFor([&] { return !window->run().running(); }, kWaitMs); }
};

// A recording's picking answered by a script in the core, for comparison.
std::string picked_by_script(const QString& path, const std::vector<std::string>& answers) {
  class Host : public RunHost {
   public:
    explicit Host(std::vector<std::string> a) : panel_(std::move(a)) {}
    PanelFrontEnd* panel() override { return &panel_; }
    bool begin_pass(Session& s, PassKind, const std::string&) override {
      s.drawing = false;
      return true;
    }
    void end_pass(Session&, PassKind, const std::string&) override {}
    ScriptedPanel panel_;
  } host(answers);
  Session s;
  s.settings.averageMode = 'P';
  s.settings.showIndividualSweeps = 'N';
  run_recording(s, path.toStdString(), host);
  return s.settings.sweepListText;
}

// With KYMO_SHOTS set, the user guide's pictures of a real run go there.
void shot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("KYMO_SHOTS");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name);
}

// A pointer move over `w` without a button held, delivered to the widget.
void move_over(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// A drag with the left button held, as the window system delivers it.
void drag_over(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// Types `text` into a value field of a generated dialog as a user would:
// click, select all, type.
void type_into(ParamDialog* dialog, int row, const QString& text) {
  auto* field = qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + row));
  QVERIFY(field != nullptr);
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keySequence(field, QKeySequence::SelectAll);
  QTest::keyClicks(field, text);
}

// The value a band's axis shows at device row y.
float band_value_at(const DisplayState& pic, int band, float y) {
  const BandTransform& t = pic.bandTransform[std::size_t(band)];
  return (y - t.yOffset) / t.yScale;
}

// The values at the top and the bottom of the picture of a one-channel
// recording, whose one band fills the frame.
std::pair<float, float> band_span(const Session& s) {
  const float h = s.device.height;
  return {band_value_at(s.display, 0, (1 - s.display.pictureFrameTop) * h),
          band_value_at(s.display, 0, (1 - s.display.pictureFrameBottom) * h)};
}

GraphWindow small_graph(std::vector<float>& xs, std::vector<float>& ys) {
  GraphWindow g;
  init_graph(g, "Results", 1, nullptr);
  add_series(g, 1, int(xs.size()), xs, "Sweep", ys, "Peak (pA)", "cell", "LM", 0, 0, 0, 0, 1, 1);
  g.caption = "cell results";
  return g;
}

}  // namespace

class DesktopRunTest : public QObject {
  Q_OBJECT

 private slots:
  void goRunsToWhatNextAndCancelEndsTheRun();
  void panelButtonsPickSweepsAsTheScriptDoes();
  void pickingCountsItsCandidatesAndRemainingRelabelsTheButtons();
  void escapeIsCancelAndEnterTheFocusedButton();
  void everyButtonLabelFitsItsButton();
  void resultsWindowWritesThePlotFile();
  void graphWindowCopiesSvgAndPng();
  void printWithoutPrinterWritesAPdf();
  void timerClosesTheGraphWindowWithResultZero();
  void setCursorsModeFollowsTheRealMouse();
  void closingTheMainWindowMidRunEndsCleanly();
  void manualScalingSetsTheLimitsTheRunDraws();
  void measurementZoomBoxLeadsToAnalysisDOverTheBox();
  void plotRangesAreAskedForTheAnalysisThread();
  void closingTheMainWindowInManualScalingEndsCleanly();
  void pressAfterAnAnswerIsNotTakenByTheSweepLoop();
  void commandLineStartRunsAndEnds();
  void noiseTotalsMetafileAndSweepTextOverTwoRuns();
  void measurementWithoutItsWindowsIsRefusedBeforeTheRun();
};

void DesktopRunTest::measurementWithoutItsWindowsIsRefusedBeforeTheRun() {
  // H with one cursor set would plot zeros at 0 ms: it is refused with the
  // words kymo run uses, and no run starts.
  Desk d;
  d.state.settings.analysisType = 'H';
  d.state.settings.cursorCount = 1;
  d.state.settings.cursorEndMs[0] = 10.0f;
  d.state.settings.cursorWidthMs[0] = 10.0f;
  d.go();
  QVERIFY(!d.window->run().running());
  QVERIFY(!d.ui.shown.empty());
  QVERIFY2(d.ui.shown.back().text.contains("needs two cursor sets, the baseline window and the event window"),
           qPrintable(d.ui.shown.back().text));
  QVERIFY(d.window->command_action(kCmdGo)->isEnabled());
  QVERIFY(d.window->run().outcomes().empty());
}

void DesktopRunTest::goRunsToWhatNextAndCancelEndsTheRun() {
  Desk d;
  d.go();
  QVERIFY(d.window->run().running());
  // Nothing that could start a second run or change the parameters.
  QVERIFY(!d.window->command_action(kCmdOpen)->isEnabled());
  QVERIFY(!d.window->command_action(kCmdGo)->isEnabled());
  QCOMPARE(d.window->windowTitle(), QString("KYMTR - cell.abf"));
  QVERIFY(d.wait_title("What Next?"));
  QVERIFY(d.panel().isVisible());
  QCOMPARE(d.panel().button(PANEL_BUTTON1_ID)->text(), QString("&Print"));
  QVERIFY(d.panel().button(PANEL_BUTTON4_ID)->isVisible());
  shot(d.window.get(), "run-what-next.png");
  shot(&d.panel(), "run-panel.png");
  QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
  QVERIFY(d.window->command_action(kCmdGo)->isEnabled());
  QVERIFY(d.window->command_action(kCmdOpen)->isEnabled());
  QCOMPARE(d.window->windowTitle(), QString("KYMTR - cell.abf->Done"));
  QVERIFY(!d.panel().isVisible());
  QCOMPARE(d.window->run().outcomes().size(), std::size_t{1});
  QVERIFY(d.window->run().outcomes()[0].processed());
}

void DesktopRunTest::panelButtonsPickSweepsAsTheScriptDoes() {
  TempHome home;
  const QString path = synth(home, "pick.abf", 6);
  const std::vector<std::string> answers = {"K", "D", "K", "K", "D", "K", "cancel"};
  const std::string expected = picked_by_script(path, answers);

  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  state.fileList.entries = {path.toStdString()};
  state.displayName = "pick.abf";
  state.settings.averageMode = 'P';
  state.settings.showIndividualSweeps = 'N';
  w.show();
  w.run_command(kCmdGo);
  PanelWindow& panel = *w.run().panel_window();
  for (const std::string& a : answers) {
    const bool cancel = a == "cancel";
    // Each press only when the run waits for it: a press made in between
    // answers nothing.
    if (!cancel) {
      QVERIFY(QTest::qWaitFor([&] { return panel.waiting() &&
                                           panel.title_text() == "Pick sweeps for average"; },
                              kWaitMs));
    } else {
      QVERIFY2(QTest::qWaitFor([&] { return panel.title_text() == "Done Picking traces for average"; },
                               kWaitMs),
               qPrintable(panel.title_text() + " / " + panel.status_text()));
    }
    const int id = cancel ? PANEL_CANCEL_ID : a == "K" ? PANEL_BUTTON1_ID : PANEL_BUTTON2_ID;
    QTest::mouseClick(panel.button(id), Qt::LeftButton);
  }
  QVERIFY(QTest::qWaitFor([&] { return !w.run().running(); }, kWaitMs));
  QCOMPARE(state.settings.sweepListText, expected);
  QVERIFY(state.settings.sweepListText != "1..6");
}

void DesktopRunTest::pickingCountsItsCandidatesAndRemainingRelabelsTheButtons() {
  // The bar counts the candidates shown of those the list holds (a drop
  // shortens the list); after "&Remaining" the buttons are the sweep loop's
  // and do what they say.
  Desk d(5);
  d.state.settings.averageMode = 'P';
  d.state.settings.showIndividualSweeps = 'Y';
  d.go();
  PanelWindow& panel = d.panel();
  struct Step {
    int percent;        // of the candidate on screen
    const char* line;   // its status line
    int answer;         // the button pressed
  };
  const Step steps[] = {
      {20, "Frame #  1, sweep   1 of   5", PANEL_BUTTON1_ID},  // Keep
      {40, "Frame #  2, sweep   2 of   5", PANEL_BUTTON2_ID},  // Drop: 4 left
      {50, "Frame #  3, sweep   2 of   4", PANEL_BUTTON1_ID},  // Keep
      {75, "Frame #  4, sweep   3 of   4", PANEL_BUTTON3_ID},  // Remaining
  };
  for (const Step& step : steps) {
    // The question of this candidate (the last one's stays on screen until
    // the run asks again).
    QVERIFY2(QTest::qWaitFor([&] { return panel.waiting() && panel.status_text() == step.line; },
                             kWaitMs),
             qPrintable(panel.status_text()));
    QCOMPARE(panel.title_text(), QString("Pick sweeps for average"));
    QCOMPARE(panel.button(PANEL_BUTTON3_ID)->text(), QString("&Remaining"));
    QCOMPARE(panel.progress_box()->percent(), step.percent);
    auto overlay_marks = [&] {
      auto guard = d.window->surface().lock();
      return d.window->surface().overlay().size();
    };
    QVERIFY2(overlay_marks() > 0, "the candidate is highlighted above the picture");
    QTest::mouseClick(panel.button(step.answer), Qt::LeftButton);
    // Sweeps are shown one by one: the loop asks after each with its own
    // buttons, which do what they say.
    QVERIFY(d.wait_question("Displaying"));
    // Whatever the answer, the highlight is gone (a kept sweep is drawn in
    // its own colour in the picture).
    QCOMPARE(overlay_marks(), std::size_t{0});
    QCOMPARE(panel.button(PANEL_BUTTON1_ID)->text(), QString("&Ok"));
    QCOMPARE(panel.button(PANEL_BUTTON2_ID)->text(), QString("&Swps off"));
    QCOMPARE(panel.button(PANEL_BUTTON3_ID)->text(), QString("&Erase"));
    QVERIFY(!panel.button(PANEL_BUTTON4_ID)->isVisible());
    QTest::mouseClick(panel.button(step.answer == PANEL_BUTTON3_ID ? PANEL_BUTTON2_ID
                                                                     : PANEL_BUTTON1_ID),
                      Qt::LeftButton);
  }
  // After "&Remaining", "&Swps off": the last sweep runs through unasked.
  QVERIFY(d.wait_question("What Next?"));
  QTest::mouseClick(panel.button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
  QCOMPARE(d.state.settings.sweepListText, std::string("1,3..5"));
}

void DesktopRunTest::escapeIsCancelAndEnterTheFocusedButton() {
  QWidget owner;
  PanelWindow panel(&owner);
  CommandPanel record;
  record.event = std::make_shared<AutoResetEvent>();
  panel.attach(&record);
  PanelView view;
  view.active = true;
  view.buttonCount = 2;
  view.buttonLabel = {"&Keep", "&Drop", "", ""};
  view.focusId = PANEL_BUTTON2_ID;
  panel.apply_layout(view);
  owner.show();  // the panel is a bar inside its window
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  QVERIFY(panel.button(PANEL_BUTTON2_ID)->isVisible());
  QVERIFY(!panel.button(PANEL_BUTTON3_ID)->isVisible());
  panel.button(PANEL_BUTTON2_ID)->setFocus();
  QTest::keyClick(&panel, Qt::Key_Return);
  QCOMPARE(record.pressed.load(), PANEL_BUTTON2_ID);
  QVERIFY(record.event->try_wait());
  QTest::keyClick(&panel, Qt::Key_Escape);
  QCOMPARE(record.pressed.load(), PANEL_CANCEL_ID);
  // The bar: the text changes colour where the fill ends.
  panel.progress_box()->set_percent(40);
  const QImage bar = panel.progress_box()->grab().toImage();
  QCOMPARE(bar.pixelColor(2, bar.height() / 2), panel.progress_box()->bar_color());
  QCOMPARE(bar.pixelColor(bar.width() - 3, bar.height() / 2), panel.progress_box()->text_color());
}

void DesktopRunTest::everyButtonLabelFitsItsButton() {
  // The run's longest labels, four at a time with Cancel: each button is as
  // wide as its label needs, inside the panel, and apart from the next.
  QWidget owner;
  PanelWindow panel(&owner);
  const std::array<std::string, 4> layouts[] = {
      {"&Keep", "&Drop", "&Remaining", "&Ztextfix"},
      {"&Print", "&Copy", "&SetCursors", "&MeasZm"},
      {"&Ok", "&Baseline", "&Max", "Mi&n"},
      {"&Print", "&Copy", "&AppendAve", ""},
  };
  owner.show();
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  for (const auto& labels : layouts) {
    PanelView view;
    view.active = true;
    view.buttonCount = labels[3].empty() ? 3 : 4;
    view.buttonLabel = labels;
    panel.apply_layout(view);
    int right = 0;
    for (int id : {PANEL_BUTTON1_ID, PANEL_BUTTON2_ID, PANEL_BUTTON3_ID, PANEL_BUTTON4_ID, PANEL_CANCEL_ID}) {
      const QPushButton* b = panel.button(id);
      if (!b->isVisible()) continue;
      const int need = b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) +
                       2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
      QVERIFY2(b->width() >= need, qPrintable(b->text()));
      QVERIFY2(b->x() > right, qPrintable(b->text()));
      right = b->x() + b->width();
    }
    QVERIFY(right < panel.width());
  }
}

void DesktopRunTest::resultsWindowWritesThePlotFile() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  const QString path = synth(home, "m.abf", 4);
  state.fileList.entries = {path.toStdString()};
  state.displayName = "m.abf";
  state.dataDirectory = home.path().toStdString();
  state.settings.showIndividualSweeps = 'N';
  state.settings.analysisType = 'M';
  state.settings.cursorCount = 1;
  state.settings.cursorEndMs[0] = 60.0f;
  state.settings.cursorWidthMs[0] = 40.0f;
  state.headerLoaded = false;
  w.show();
  w.run_command(kCmdGo);
  QTRY_VERIFY_WITH_TIMEOUT(w.run().host() != nullptr && w.run().host()->graph_window() != nullptr,
                           kWaitMs);
  GraphWindowQt* g = w.run().host()->graph_window();
  QVERIFY(QTest::qWaitForWindowExposed(g));
  shot(g, "run-results.png");
  QCOMPARE(g->menu()->actions().size(), 6);
  QCOMPARE(g->menu()->actions()[0]->text(), QString("&Stop Plotting"));
  QCOMPARE(g->menu()->actions()[3]->text(), QString("&Write Plot File"));
  QCOMPARE(g->menu()->actions()[4]->text(), QString("Save &picture..."));
  QCOMPARE(g->menu()->actions()[5]->text(), QString("Save results &table..."));
  // The picture as the name asks: HP-GL/2 for a plotter, a CGM metafile, SVG.
  struct Picture {
    const char* name;
    QByteArray start;
  } pictures[] = {{"graph.plt", QByteArray("\x1b" "E\x1b&l1O\x1b%1B\nIN;")},
                  {"graph.cgm", QByteArray("\x00", 1)},
                  {"graph.svg", QByteArray("<?xml")}};
  for (const Picture& p : pictures) {
    ui.saveFileAnswers.push_back(home.path(p.name));
    QVERIFY2(g->save_picture(), p.name);
    QFile file(home.path(p.name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.size() > 200 && bytes.startsWith(p.start), p.name);
  }
  // The table: a header, then one row per sweep with the file's name.
  const QString table = home.path("table.csv");
  ui.saveFileAnswers.push_back(table);
  QVERIFY(g->save_results_table());
  // The names offered are the recording's.
  QCOMPARE(ui.directoriesAsked.back(), home.path("m-results.tsv"));
  QFile t(table);
  QVERIFY(t.open(QIODevice::ReadOnly));
  const QList<QByteArray> rows = t.readAll().trimmed().split('\n');
  QCOMPARE(rows.size(), 1 + 4);
  QVERIFY(rows[0].startsWith("file,folder,recording,sweep,start (s),"));
  const QByteArray start = (path + "," + home.path() + ",m.abf,1,").toUtf8();
  QVERIFY2(rows[1].startsWith(start), rows[1].constData());
  const QString out = home.path("results.txt");
  ui.saveFileAnswers.push_back(out);
  QVERIFY(g->write_plot_file());
  QCOMPARE(ui.directoriesAsked.back(), home.path("m-plot.txt"));
  QFile f(out);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  QVERIFY(lines.size() >= 2 + 4);            // caption, header, one line per sweep
  QVERIFY(lines[1].contains('\t'));
  g->stop_plotting();
  QVERIFY(QTest::qWaitFor([&] { return !w.run().running(); }, kWaitMs));
  QCOMPARE(w.run().outcomes()[0].graphResult, kGraphStopPlotting);
}

void DesktopRunTest::graphWindowCopiesSvgAndPng() {
  FakeUi ui;
  std::vector<float> xs{1, 2, 3}, ys{4, 5, 3};
  auto* w = new GraphWindowQt(small_graph(xs, ys), ui, QDir::tempPath());
  w->resize(400, 300);
  w->start(0);
  QVERIFY(w->copy());
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QVERIFY(data != nullptr);
  QVERIFY(data->hasFormat("image/svg+xml"));
  QVERIFY(data->hasFormat("image/png"));
  QVERIFY(data->data("image/svg+xml").contains("<svg"));
  QVERIFY(data->data("image/png").startsWith("\x89PNG"));
  w->close();
}

void DesktopRunTest::printWithoutPrinterWritesAPdf() {
  if (printer_available()) QSKIP("a printer is installed; the fallback is not used");
  TempHome home;
  FakeUi ui;
  std::vector<float> xs{1, 2, 3}, ys{4, 5, 3};
  auto* w = new GraphWindowQt(small_graph(xs, ys), ui, home.path());
  w->start(0);
  QVERIFY(w->print());
  const QString pdf = home.path("cell_results-print.pdf");
  QVERIFY2(QFile::exists(pdf), qPrintable(w->last_message()));
  QFile f(pdf);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QVERIFY(f.read(5) == "%PDF-");
  QVERIFY(w->last_message().contains(pdf));
  QVERIFY(ui.shown.empty());  // not an error
  w->close();
}

void DesktopRunTest::timerClosesTheGraphWindowWithResultZero() {
  FakeUi ui;
  std::vector<float> xs{1, 2}, ys{3, 4};
  int result = -1;
  auto* w = new GraphWindowQt(small_graph(xs, ys), ui, QDir::tempPath());
  w->on_closed = [&](int r) { result = r; };
  w->start(20);
  QVERIFY(QTest::qWaitFor([&] { return result != -1; }, kWaitMs));
  QCOMPARE(result, 0);

  // A right click before the time keeps it open.
  int second = -1;
  auto* kept = new GraphWindowQt(small_graph(xs, ys), ui, QDir::tempPath());
  kept->on_closed = [&](int r) { second = r; };
  kept->start(100000);
  QTest::mousePress(kept, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  QVERIFY(!kept->timer_active());
  kept->menu()->close();
  kept->stop_plotting();
  QCOMPARE(second, kGraphStopPlotting);
}

void DesktopRunTest::setCursorsModeFollowsTheRealMouse() {
  Desk d;
  d.state.settings.cursorEndMs[0] = 20.0f;
  d.state.settings.cursorWidthMs[0] = 10.0f;
  d.go();
  QVERIFY(d.wait_title("What Next?"));
  QTest::mouseClick(d.panel().button(PANEL_BUTTON3_ID), Qt::LeftButton);  // "&SetCursors"
  QVERIFY(d.wait_title(kSetCursorsTitle));
  const DisplayState& pic = d.window->run().session()->display;
  auto px = [&](float t) { return int(std::lround(t * pic.xScale + pic.xOffset)); };
  const int y = int(std::lround(pic.bandTransform[0].yOffset));
  QWidget* surface = d.window->centralWidget();
  // The pointer moves over the picture, then a shift-click marks the baseline
  // (end 30 ms, width 10 ms); a control-click ends the mode.
  // Until the mode's read-out follows the pointer to 30 ms.
  const QRegularExpression at30("Latency (29\\.[5-9]|30\\.[0-4]) ms");
  QVERIFY(QTest::qWaitFor([&] {
    move_over(surface, QPoint(px(10), y));
    QTest::qWait(25);
    move_over(surface, QPoint(px(30), y));
    QTest::qWait(25);
    return at30.match(d.panel().status_text()).hasMatch();
  }, kWaitMs));
  shot(d.window.get(), "run-set-cursors.png");
  QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, QPoint(px(30), y));
  QTest::mouseClick(surface, Qt::LeftButton, Qt::ControlModifier, QPoint(px(30), y));
  QVERIFY(d.wait_end());
  QVERIFY2(std::fabs(d.state.settings.offsetStartMs - 20.0f) < 0.6f,
           qPrintable(QString("offset %1 + %2, %3 cursors, x %4").arg(d.state.settings.offsetStartMs).arg(d.state.settings.offsetLengthMs).arg(d.state.settings.cursorCount).arg(px(30))));
  QCOMPARE(d.state.settings.offsetLengthMs, 10.0f);
  QCOMPARE(d.state.settings.cursorCount, 0);
  QCOMPARE(d.state.settings.analysisType, 'M');  // the saved N becomes M
}

void DesktopRunTest::closingTheMainWindowMidRunEndsCleanly() {
  Desk d(40);
  // The sweep loop waits after each sweep until "&Ok": the run is mid-file.
  d.state.settings.showIndividualSweeps = 'Y';
  d.go();
  QVERIFY(d.wait_title("Displaying"));
  QVERIFY(d.window->run().running());
  // Three sweeps in, for the user guide's picture of a run under way.
  for (int k = 0; k < 3; ++k) {
    QVERIFY(QTest::qWaitFor([&] { return d.panel().waiting(); }, kWaitMs));
    QTest::mouseClick(d.panel().button(PANEL_BUTTON1_ID), Qt::LeftButton);
  }
  QVERIFY(QTest::qWaitFor([&] { return d.panel().waiting(); }, kWaitMs));
  shot(d.window.get(), "run-under-way.png");
  shot(&d.panel(), "run-panel-under-way.png");
  d.window->close();
  QVERIFY(!d.window->run().running());
}

void DesktopRunTest::manualScalingSetsTheLimitsTheRunDraws() {
  // Scaling letter E asks "Manual Scaling" before the file; OK draws the
  // file with the limits typed, Cancel with the limits as they were. Both
  // leave the letter at K, so that the next run keeps them.
  struct Case {
    const char* name;
    bool ok;
  };
  for (const Case c : {Case{"OK", true}, Case{"Cancel", false}}) {
    Desk d;
    d.state.mainDescriptor.fontFace = "DejaVu Sans";
    d.state.settings.autoScaleMode = 'E';
    d.state.settings.yUpperLimit[0] = 40.0f;
    d.state.settings.yLowerLimit[0] = -80.0f;
    d.state.settings.yUpperLimit[1] = 7.0f;
    d.state.settings.yLowerLimit[1] = -7.0f;
    d.go();
    QTRY_VERIFY_WITH_TIMEOUT(d.window->run().host()->rows_dialog() != nullptr, kWaitMs);
    ParamDialog* dialog = d.window->run().host()->rows_dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(dialog->isModal());
    const DialogDescriptor& desc = dialog->descriptor();
    QCOMPARE(dialog->windowTitle(), QString("Manual Scaling"));
    QCOMPARE(desc.fontFace, std::string("DejaVu Sans"));
    QCOMPARE(desc.fontSize, 13);
    QCOMPARE(std::tuple(desc.dialogX, desc.dialogY, desc.dialogWidth), std::tuple(70, 10, 200));
    QCOMPARE(desc.readSaveEnabled, 0);
    QVERIFY(dialog->control(kIdTabs) == nullptr);
    // The fixed labels, each followed by the channel it scales: the
    // recording has one channel, so the second pair names none.
    const QStringList labels = {"Maximum Current (pA): Im (pA)", "Minimum Current (pA): Im (pA)",
                                "Maximum dI/dt (pA/ms)", "Minimum dI/dt (pA/ms)"};
    const QStringList shown = {"40", "-80", "7", "-7"};
    for (int row = 0; row < 4; ++row) {
      QCOMPARE(qobject_cast<QLabel*>(dialog->control(kLabelIdBase + row))->text(), labels[row]);
      QCOMPARE(qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + row))->text(), shown[row]);
    }
    type_into(dialog, 0, "20");
    type_into(dialog, 1, "-60");
    type_into(dialog, 2, "3");
    type_into(dialog, 3, "-2.5");
    if (c.ok) shot(dialog, "run-manual-scaling.png");
    QTest::mouseClick(qobject_cast<QPushButton*>(dialog->control(c.ok ? kIdOk : kIdCancel)),
                      Qt::LeftButton);
    QVERIFY2(d.wait_question("What Next?"), c.name);
    QVERIFY(d.window->run().host()->rows_dialog() == nullptr);
    const float upper = c.ok ? 20.0f : 40.0f, lower = c.ok ? -60.0f : -80.0f;
    // The picture's axis runs from the lower to the upper limit (round
    // numbers, which its ticks keep).
    const auto [top, bottom] = band_span(*d.window->run().session());
    QVERIFY2(std::fabs(top - upper) < 0.5f && std::fabs(bottom - lower) < 0.5f,
             qPrintable(QString("%1: axis %2 .. %3").arg(c.name).arg(bottom).arg(top)));
    QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
    QVERIFY(d.wait_end());
    const AnalysisSettings& st = d.state.settings;
    QCOMPARE(st.yUpperLimit[0], upper);
    QCOMPARE(st.yLowerLimit[0], lower);
    QCOMPARE(st.yUpperLimit[1], c.ok ? 3.0f : 7.0f);
    QCOMPARE(st.yLowerLimit[1], c.ok ? -2.5f : -7.0f);
    QCOMPARE(st.autoScaleMode, 'K');

    // "Keep Same": the next run draws with the same limits, without asking.
    d.go();
    QVERIFY(d.wait_question("What Next?"));
    QVERIFY(d.window->run().host()->rows_dialog() == nullptr);
    const auto [top2, bottom2] = band_span(*d.window->run().session());
    QVERIFY2(std::fabs(top2 - upper) < 0.5f && std::fabs(bottom2 - lower) < 0.5f,
             qPrintable(QString("%1, second run: axis %2 .. %3").arg(c.name).arg(bottom2).arg(top2)));
    QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
    QVERIFY(d.wait_end());
  }
}

void DesktopRunTest::measurementZoomBoxLeadsToAnalysisDOverTheBox() {
  Desk d;
  d.state.settings.autoScaleMode = 'A';
  d.go();
  QVERIFY(d.wait_title("What Next?"));
  QTest::mouseClick(d.panel().button(PANEL_BUTTON4_ID), Qt::LeftButton);  // "&MeasZm"
  QVERIFY(d.wait_title(kMeasureTitle));
  const DisplayState& pic = d.window->run().session()->display;
  const BandTransform band = pic.bandTransform[0];
  auto px = [&](float t) { return int(std::lround(t * pic.xScale + pic.xOffset)); };
  auto py = [&](float v) { return int(std::lround(v * band.yScale + band.yOffset)); };
  QWidget* surface = d.window->centralWidget();
  // True once the mode's read-out names the point `at`: the mode has polled
  // the mouse since the pointer got there, and every press or release made
  // before has been read (one per poll, in order).
  const QRegularExpression reading("(-?[0-9.]+)ms, *(-?[0-9.]+) pA");
  auto read_out_at = [&](QPoint at) {
    const QRegularExpressionMatch m = reading.match(d.panel().status_text());
    if (!m.hasMatch()) return false;
    const float t = (float(at.x()) - pic.xOffset) / pic.xScale;
    const float v = (float(at.y()) - band.yOffset) / band.yScale;
    return std::fabs(m.captured(1).toFloat() - t) < 0.3f / std::fabs(pic.xScale) + 0.006f &&
           std::fabs(m.captured(2).toFloat() - v) < 0.3f / std::fabs(band.yScale) + 0.006f;
  };
  auto wait_read_out = [&](QPoint at, bool held) {
    return QTest::qWaitFor([&] {
      held ? drag_over(surface, at) : move_over(surface, at);
      QTest::qWait(20);
      return read_out_at(at);
    }, kWaitMs);
  };
  // The box: 20 ms to 50 ms, from -30 to 5 pA, dragged from its top left.
  const QPoint from(px(20), py(5)), to(px(50), py(-30));
  // The first position the mode sees is where the pointer was: only a
  // second one is a move.
  QVERIFY(QTest::qWaitFor([&] {
    move_over(surface, from + QPoint(0, 9));
    QTest::qWait(20);
    move_over(surface, from + QPoint(0, 8));
    QTest::qWait(20);
    return read_out_at(from + QPoint(0, 8));
  }, kWaitMs));
  QVERIFY(wait_read_out(from, false));
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
  QVERIFY(wait_read_out(from + QPoint(0, 1), true));  // the box starts here or at `from`
  QVERIFY(wait_read_out(to, true));
  shot(d.window.get(), "run-zoom-box.png");
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
  QVERIFY(wait_read_out(to + QPoint(1, 0), false));  // the box ends here or at `to`
  QTest::mouseClick(d.panel().button(PANEL_BUTTON1_ID), Qt::LeftButton);  // "&Ok"
  QVERIFY(d.wait_end());
  QVERIFY(d.window->run().outcomes()[0].zoomed);

  // Within a pixel and a half: 1/xScale ms and 1/|yScale| pA each.
  const float ms = 1.5f / std::fabs(pic.xScale);
  const float pa = 1.5f / std::fabs(band.yScale);
  auto near = [](float a, float b, float tol) { return std::fabs(a - b) <= tol; };
  const AnalysisSettings zoom = d.state.settings;
  QCOMPARE(zoom.analysisType, 'D');
  QCOMPARE(zoom.cursorCount, 1);
  QCOMPARE(zoom.exactMinMax, 'Y');
  QVERIFY2(near(zoom.cursorEndMs[0], 50, ms) && near(zoom.cursorWidthMs[0], 30, 2 * ms),
           qPrintable(QString("window ends %1, %2 wide").arg(zoom.cursorEndMs[0]).arg(zoom.cursorWidthMs[0])));
  QVERIFY2(near(zoom.yUpperLimit[0], 5, pa) && near(zoom.yLowerLimit[0], -30, pa),
           qPrintable(QString("limits %1 .. %2").arg(zoom.yLowerLimit[0]).arg(zoom.yUpperLimit[0])));

  // The next run shows that window of that channel with the box's limits.
  d.go();
  QVERIFY(d.wait_question("What Next?"));
  const Session& next = *d.window->run().session();
  // Whole samples (0.1 ms apart) of the window, its last one left out.
  QVERIFY2(near(next.display.xMin, zoom.cursorEndMs[0] - zoom.cursorWidthMs[0], 0.15f) &&
               near(next.display.xMax, zoom.cursorEndMs[0], 0.35f),
           qPrintable(QString("time axis %1 .. %2, window %3 .. %4").arg(next.display.xMin).arg(next.display.xMax).arg(zoom.cursorEndMs[0] - zoom.cursorWidthMs[0]).arg(zoom.cursorEndMs[0])));
  QCOMPARE(next.settings.yUpperLimit[0], zoom.yUpperLimit[0]);
  QCOMPARE(next.settings.yLowerLimit[0], zoom.yLowerLimit[0]);
  // The axis ends at the box's limits ("Set exact min and max").
  const auto [top, bottom] = band_span(next);
  const float hair = 1e-4f * (zoom.yUpperLimit[0] - zoom.yLowerLimit[0]);
  QVERIFY2(std::fabs(top - zoom.yUpperLimit[0]) <= hair && std::fabs(bottom - zoom.yLowerLimit[0]) <= hair,
           qPrintable(QString("axis %1 .. %2").arg(bottom).arg(top)));
  shot(d.window.get(), "run-zoomed.png");
  QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
}

void DesktopRunTest::plotRangesAreAskedForTheAnalysisThread() {
  // The host's answer to an XY plot's ranges, asked from another thread as
  // the run asks it: OK gives the values typed, Cancel keeps them, and a
  // host that stops releases the asking thread and closes the dialog.
  QWidget owner;
  PanelWindow panel(&owner);
  DrawingSurface surface;
  SharedMouse mouse;
  FakeUi ui;
  QtRunHost host(&owner, &panel, &surface, &mouse, ui, QDir::tempPath());
  owner.show();
  enum class Answer { ok, cancel, stop };
  for (const Answer a : {Answer::ok, Answer::cancel, Answer::stop}) {
    std::array<PlotRangeRow, 4> rows = {{{"Minimum X value", -1.5f},
                                         {"Maximum X value", 2.0f},
                                         {"Minimum Y value", -40.0f},
                                         {"Maximum Y value", 10.0f}}};
    std::atomic<int> asked{-1};
    std::thread analysis([&] { asked.store(host.ask_plot_ranges(rows) ? 1 : 0); });
    QVERIFY(QTest::qWaitFor([&] { return host.rows_dialog() != nullptr; }, kWaitMs));
    QPointer<ParamDialog> dialog = host.rows_dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), QString("Parameters"));
    QCOMPARE(dialog->control_font().pixelSize(), 13);
    QCOMPARE(dialog->descriptor().dialogWidth, 180);
    const QStringList shown = {"-1.5", "2", "-40", "10"};
    for (int row = 0; row < 4; ++row) {
      QCOMPARE(qobject_cast<QLabel*>(dialog->control(kLabelIdBase + row))->text(),
               QString::fromUtf8(rows[std::size_t(row)].caption.data(),
                                 qsizetype(rows[std::size_t(row)].caption.size())));
      QCOMPARE(qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + row))->text(), shown[row]);
    }
    type_into(dialog, 1, "5");
    type_into(dialog, 2, "-25.5");
    if (a == Answer::stop) {
      host.stop();
    } else {
      QTest::mouseClick(qobject_cast<QPushButton*>(dialog->control(a == Answer::ok ? kIdOk : kIdCancel)),
                        Qt::LeftButton);
    }
    QVERIFY(QTest::qWaitFor([&] { return asked.load() != -1; }, kWaitMs));
    analysis.join();
    QCOMPARE(asked.load(), a == Answer::ok ? 1 : 0);
    QCOMPARE(rows[1].value, a == Answer::ok ? 5.0f : 2.0f);
    QCOMPARE(rows[2].value, a == Answer::ok ? -25.5f : -40.0f);
    QCOMPARE(rows[0].value, -1.5f);
    QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitMs));  // gone, not hidden
  }
  // Stopped, the host asks nothing more.
  std::array<PlotRangeRow, 4> rows{};
  QVERIFY(!host.ask_plot_ranges(rows));
  QVERIFY(host.rows_dialog() == nullptr);
}

void DesktopRunTest::closingTheMainWindowInManualScalingEndsCleanly() {
  Desk d;
  d.state.settings.autoScaleMode = 'E';
  d.state.settings.yUpperLimit[0] = 40.0f;
  d.go();
  QTRY_VERIFY_WITH_TIMEOUT(d.window->run().host()->rows_dialog() != nullptr, kWaitMs);
  QPointer<ParamDialog> dialog = d.window->run().host()->rows_dialog();
  type_into(dialog, 0, "20");
  d.window->close();
  QVERIFY(!d.window->run().running());
  QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitMs));
  QCOMPARE(d.state.settings.yUpperLimit[0], 40.0f);  // closing is no OK
}

namespace {

// The panel's questions asked the way a run asks them, on a thread of its
// own, one step at a time: each step runs when the test lets it, so a press
// can be made exactly between two questions.
class SteppedRun {
 public:
  SteppedRun(PanelWindow& window) : front_(&window) {
    record_.event = std::make_shared<AutoResetEvent>();
    record_.frontEnd = &front_;
    window.attach(&record_);
    settings_.showIndividualSweeps = 'N';
  }
  ~SteppedRun() {
    // A test that failed half way: let every step through and answer Cancel.
    stopping_.store(true);
    while (thread_.joinable() && !finished_.load()) {
      gate_.set();
      press_button(record_, PANEL_CANCEL_ID);
      QTest::qWait(5);
    }
    if (thread_.joinable()) thread_.join();
  }
  // Starts the run: each step waits for go(), then runs; its result is kept.
  void start(std::vector<std::function<int(CommandPanel&, AnalysisSettings&, PanelWaitState&)>> steps) {
    thread_ = std::thread([this, steps] {
      for (const auto& step : steps) {
        gate_.wait();
        const int r = step(record_, settings_, wait_);
        std::lock_guard lock(mutex_);
        results_.push_back(r);
      }
      finished_.store(true);
    });
  }
  void go() { gate_.set(); }
  // Waits until `count` steps have given their result.
  bool wait_results(std::size_t count) {
    return QTest::qWaitFor([&] { std::lock_guard lock(mutex_); return results_.size() >= count; },
                           kWaitMs);
  }
  int result(std::size_t k) {
    std::lock_guard lock(mutex_);
    return k < results_.size() ? results_[k] : -1;
  }
  char sweep_display() { return settings_.showIndividualSweeps; }  // after the last step

 private:
  PanelWindowFrontEnd front_;
  CommandPanel record_;
  AnalysisSettings settings_;
  PanelWaitState wait_;
  AutoResetEvent gate_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> results_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace

void DesktopRunTest::pressAfterAnAnswerIsNotTakenByTheSweepLoop() {
  // A press made after the run took its answer and before it asks again
  // answers nothing: not the sweep loop's look at the panel ("&Drop" is its
  // "&Swps on"), not the next question. Cancel always counts.
  QWidget owner;
  PanelWindow panel(&owner);
  owner.show();
  panel.set_shown(true);
  auto question = [](CommandPanel& p, AnalysisSettings& st, PanelWaitState& w) {
    p.title = "Pick sweeps for average";
    p.buttonLabel = {"&Keep", "&Drop", "&Remaining", "&Ztextfix"};
    p.buttonCount = 4;
    p.active = 1;
    layout_panel(p);
    return wait_for_button(2, st, p, w);
  };
  auto sweep_loop_look = [](CommandPanel& p, AnalysisSettings& st, PanelWaitState& w) {
    return wait_for_button(1, st, p, w);
  };
  SteppedRun run(panel);
  run.start({question, sweep_loop_look, question, question, sweep_loop_look});
  auto ask = [&](std::size_t step, int answer) {
    run.go();
    QVERIFY(QTest::qWaitFor([&] { return panel.waiting(); }, kWaitMs));
    QCOMPARE(panel.button(PANEL_BUTTON2_ID)->text(), QString("&Drop"));
    QTest::mouseClick(panel.button(answer), Qt::LeftButton);
    QVERIFY(run.wait_results(step + 1));
    QCOMPARE(run.result(step), answer);
  };
  // "&Drop" answered, then pressed again before the sweep loop looks.
  ask(0, PANEL_BUTTON2_ID);
  QTest::mouseClick(panel.button(PANEL_BUTTON2_ID), Qt::LeftButton);
  run.go();
  QVERIFY(run.wait_results(2));
  QCOMPARE(run.result(1), 0);
  // "&Keep" answered, then pressed again before the next question.
  ask(2, PANEL_BUTTON1_ID);
  QTest::mouseClick(panel.button(PANEL_BUTTON1_ID), Qt::LeftButton);
  ask(3, PANEL_BUTTON2_ID);
  // Cancel between two questions still ends the loop.
  QTest::mouseClick(panel.button(PANEL_CANCEL_ID), Qt::LeftButton);
  run.go();
  QVERIFY(run.wait_results(5));
  QCOMPARE(run.result(4), PANEL_CANCEL_ID);
  QCOMPARE(run.sweep_display(), 'N');
}

void DesktopRunTest::commandLineStartRunsAndEnds() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  const QString path = synth(home, "cl.abf", 3);
  QSignalSpy quit(&w, &MainWindow::quit_requested);
  w.start({path});
  QVERIFY(QTest::qWaitFor([&] { return w.run().running(); }, kWaitMs));
  // One recording, named as it was given.
  QCOMPARE(current_recording_line(&w), "Recording: " + path);
  PanelWindow& panel = *w.run().panel_window();
  // The sweep loop waits after each sweep ("Individual Sweep Display" Y).
  QVERIFY(QTest::qWaitFor([&] {
    if (panel.title_text() == "What Next?") return true;
    if (panel.button(PANEL_BUTTON1_ID)->isVisible()) QTest::mouseClick(panel.button(PANEL_BUTTON1_ID), Qt::LeftButton);
    return false;
  }, kWaitMs));
  QTest::mouseClick(panel.button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return quit.count() > 0; }, kWaitMs));
}

void DesktopRunTest::noiseTotalsMetafileAndSweepTextOverTwoRuns() {
  // G with "Enable CGM output" and "ASCII output": each run writes the
  // metafile into the data folder and the sweeps as text beside the
  // recording, and the noise totals keep adding up from one "&Go" to the
  // next, as they do over the files of one kymo run.
  Desk d(3);
  d.state.settings.analysisType = 'G';
  d.state.settings.cgmOutput = 'Y';
  d.state.settings.asciiOutput = 'Y';
  std::int64_t counts[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    d.go();
    QVERIFY(d.wait_question("What Next?"));
    QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
    QVERIFY(d.wait_end());
    counts[run] = d.window->run().session()->noiseTotals.count;
  }
  QVERIFY(counts[0] > 0);
  QCOMPARE(counts[1], 2 * counts[0]);
  const QString cgm = d.home.path("lab/cell.cgm");
  QVERIFY(QFileInfo(cgm).size() > 100);
  QFile metafile(cgm);
  QVERIFY(metafile.open(QIODevice::ReadOnly));
  const QByteArray head = metafile.read(2);
  QCOMPARE(head.size(), qsizetype(2));
  QCOMPARE(int(static_cast<unsigned char>(head.at(0))) >> 4, 0);  // BEGIN METAFILE
  QFile text(d.home.path("cell_sweeps.txt"));
  QVERIFY(text.open(QIODevice::ReadOnly));
  QVERIFY(text.readAll().count("\"ms\", \"Im (pA)\"") == 3);
  QVERIFY2(d.window->run().host()->last_text().contains("cell_sweeps.txt"),
           qPrintable(d.window->run().host()->last_text()));
}

QTEST_MAIN(DesktopRunTest)
#include "desktop_run_test.moc"
