// What the desktop run leaves the user, against what `kymo run` gives for the
// same recording and parameters: the results table, the curve fits of the
// results window's "Fit" page, the XY plot's ranges dialog with its
// least-squares line, and the HP-GL plot file of the sweep picture.
#include <sys/wait.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/gui/desktop_run.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/fit_results.h"
#include "app/gui/graph_window.h"
#include "app/gui/main_window.h"
#include "app/gui/open_recordings.h"
#include "app/gui/panel_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/run_host_qt.h"
#include "app/gui_test_support.h"
#include "display/panel_front_ends.h"
#include "plot/hpgl_bitmap.h"
#include "plot/recording_canvas.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// kymo with `args` (quoted already) in `dir`; its standard output in `out`.
int run_kymo(const QString& dir, const QString& args, QByteArray* out = nullptr) {
  const QString cmd = "cd '" + dir + "' && '" KYMO_BIN "' " + args + " > kymo.out 2> kymo.err";
  const int status = std::system(cmd.toLocal8Bit().constData());
  if (out) *out = read_file(dir + "/kymo.out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The main window with one recording chosen, as after "&Open".
struct Desk {
  TempHome home;
  AppState state;
  FakeUi ui;
  std::unique_ptr<MainWindow> window;

  Desk() {
    window = std::make_unique<MainWindow>(state, ui);
    state.settings.showIndividualSweeps = 'N';  // the sweep loop does not wait
    state.dataDirectory = home.path("lab").toStdString();
    QDir().mkpath(home.path("lab"));
  }
  // Opens the recording as a drop on the window does: its header read and
  // its defaults applied, before the test sets its parameters.
  bool choose(const QString& path) {
    open_dropped_recordings(window.get(), state, ui, {path});
    return state.headerLoaded;
  }
  void go() {
    window->show();
    window->run_command(kCmdGo);
  }
  PanelWindow& panel() { return *window->run().panel_window(); }
  bool wait_question(const QString& title) {
    return QTest::qWaitFor([&] { return panel().waiting() && panel().title_text() == title; },
                           kWaitMs);
  }
  void cancel() { QTest::mouseClick(panel().button(PANEL_CANCEL_ID), Qt::LeftButton); }
  GraphWindowQt* wait_graph() {
    if (!QTest::qWaitFor(
            [&] { return window->run().host() && window->run().host()->graph_window(); }, kWaitMs))
      return nullptr;
    return window->run().host()->graph_window();
  }
  bool wait_end() {
    return QTest::qWaitFor([&] { return !window->run().running(); }, kWaitMs);
  }
  QString log() const { return window->findChild<QPlainTextEdit*>("runLog")->toPlainText(); }
};

// With KYMO_SHOTS set, pictures of the windows go there for review.
void shot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("KYMO_SHOTS");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name);
}

// The lines of `text` that start with `start`.
QStringList lines_starting(const QString& text, const QString& start) {
  QStringList found;
  for (const QString& l : text.split('\n'))
    if (l.startsWith(start)) found << l.trimmed();
  return found;
}

SweepResultRow fit_row(int sweep, std::vector<ResultValue> values, std::string problem = {}) {
  SweepResultRow r;
  r.sweep = sweep;
  r.values = std::move(values);
  r.fitProblem = std::move(problem);
  return r;
}

}  // namespace

class DesktopOutputsTest : public QObject {
  Q_OBJECT

 private slots:
  void fitTableKeepsTheFitColumnsAndSaysWhyNot();
  void fitPageAndTableAreKymos();
  void fitsWithoutAResultsGraphGetTheirOwnWindow();
  void xyRangesAreAskedAndTheLineIsKymos();
  void hpglPlotFileHasOnePageAndSpansTheAxis();
};

void DesktopOutputsTest::fitTableKeepsTheFitColumnsAndSaysWhyNot() {
  const std::vector<SweepResultRow> rows = {
      fit_row(1, {{"mean Im 10\u201320 ms (pA)", 1.0f},
                  {"fit tau1 (ms)", 4.5f},
                  {"fit tau1 SE (ms)", 0.25f},
                  {"fit R2", 0.99f}}),
      fit_row(2,
              {{"mean Im 10\u201320 ms (pA)", 2.0f},
               {"fit tau1 (ms)", std::nullopt},
               {"fit tau1 SE (ms)", std::nullopt},
               {"fit R2", std::nullopt}},
              "the trace is flat"),
      fit_row(3, {{"mean Im 10\u201320 ms (pA)", 3.0f}}),  // not fitted, not tried
  };
  const FitTable t = fit_table(rows, "exp1 over cursor set 1");
  QCOMPARE(t.columns, (QStringList{"sweep", "tau1 (ms)", "tau1 SE (ms)", "R2", "why not fitted"}));
  QCOMPARE(int(t.rows.size()), 2);
  QCOMPARE(t.fitted(), 1);
  QVERIFY2(t.summary.contains("exp1 over cursor set 1") && t.summary.contains("1 of 2 sweeps"),
           qPrintable(t.summary));
  QCOMPARE(fit_table_text(t, 0, 1, 0, 4),
           QString("sweep\ttau1 (ms)\ttau1 SE (ms)\tR2\twhy not fitted\n"
                   "1\t4.5\t0.25\t0.99\t\n"
                   "2\t\t\t\tthe trace is flat\n"));
  // A block of the table: its own header, its own cells.
  QCOMPARE(fit_table_text(t, 1, 1, 3, 4), QString("R2\twhy not fitted\n\tthe trace is flat\n"));

  // The page: the same cells, Copy of a selection and of everything.
  FitResultsView view(t);
  QCOMPARE(view.table()->rowCount(), 2);
  QCOMPARE(view.table()->item(1, 4)->text(), QString("the trace is flat"));
  QCOMPARE(view.copy(), fit_table_text(t, 0, 1, 0, 4));
  view.table()->setRangeSelected(QTableWidgetSelectionRange(0, 1, 0, 2), true);
  QCOMPARE(view.copy(), QString("tau1 (ms)\ttau1 SE (ms)\n4.5\t0.25\n"));
  QCOMPARE(QApplication::clipboard()->text(), QString("tau1 (ms)\ttau1 SE (ms)\n4.5\t0.25\n"));

  // Without any fit there is no page.
  QVERIFY(fit_table(std::vector<SweepResultRow>{fit_row(1, {{"peak (pA)", 1.0f}})}).empty());
}

void DesktopOutputsTest::fitPageAndTableAreKymos() {
  // The demo's EPSCs fitted with two exponentials, measured in the same
  // window: the desktop's Fit page and results table hold what kymo's
  // table holds, cell for cell.
  Desk d;
  const QString lab = d.home.path("lab");
  QCOMPARE(run_kymo(lab, "synth demo.abf --demo"), 0);
  const QString demo = lab + "/demo.abf";
  QCOMPARE(
      run_kymo(lab, "run '" + demo +
                        "' --set analysisType=M --set 'Display Channels (top to bottom)=1'"
                        " --cursors 90:67.4 --fit exp2 --fit-window 1 --table kymo.tsv --quiet"),
      0);
  const QByteArray kymoTable = read_file(lab + "/kymo.tsv");
  QVERIFY(kymoTable.startsWith("file\tfolder\trecording\tsweep\tstart (s)\t"));

  QVERIFY(d.choose(demo));
  AnalysisSettings& st = d.state.settings;
  st.analysisType = 'M';
  st.displayChannelsText = "1";
  st.cursorCount = 1;
  st.cursorEndMs[0] = 90.0f;
  st.cursorWidthMs[0] = 67.4f;
  st.fitModel = '2';
  st.fitWindow = 1;
  d.go();  // measuring with cursors, "What Next?" does not wait
  GraphWindowQt* g = d.wait_graph();
  QVERIFY(g != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(g));

  // Two pages, the graph first; a right click on the graph still opens the
  // window's menu.
  QTabWidget* pages = g->pages();
  QVERIFY(pages != nullptr);
  QCOMPARE(pages->count(), 2);
  QCOMPARE(pages->tabText(0), QString("&Graph"));
  QCOMPARE(pages->tabText(1), QString("&Fit"));
  QTest::mouseClick(pages->widget(0), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
  QVERIFY(QTest::qWaitFor([&] { return g->menu()->isVisible(); }, kWaitMs));
  g->menu()->close();
  shot(g, "run-fit-graph.png");
  pages->setCurrentIndex(1);
  shot(g, "run-fit-results.png");

  // The Fit page: every sweep fitted, with each parameter's SE and interval.
  const FitTable& fits = g->fit_view()->fits();
  QCOMPARE(int(fits.rows.size()), 20);
  QCOMPARE(fits.fitted(), 20);
  for (const char* c :
       {"A1 (pA)", "tau1 (ms)", "tau1 SE (ms)", "tau1 95% low (ms)", "tau1 95% high (ms)",
        "tau2 (ms)", "weighted tau (ms)", "residual SD (pA)", "R2", "AIC", "BIC"})
    QVERIFY2(fits.columns.contains(c), c);
  QVERIFY(!fits.columns.contains("why not fitted"));
  QVERIFY2(g->fit_view()->findChild<QLabel*>()->text().contains(
               "exp2 over cursor set 1 (22.6\u201390 ms)"),
           qPrintable(g->fit_view()->findChild<QLabel*>()->text()));

  // Cell for cell kymo's: the same columns of kymo's table, sweep by sweep.
  const QList<QByteArray> kymoRows = kymoTable.trimmed().split('\n');
  QCOMPARE(kymoRows.size(), 1 + 20);
  const QList<QByteArray> header = kymoRows[0].split('\t');
  for (int c = 1; c < fits.columns.size(); ++c) {
    const int k = int(header.indexOf("fit " + fits.columns[c].toUtf8()));
    QVERIFY2(k >= 0, qPrintable(fits.columns[c]));
    for (int r = 0; r < 20; ++r) {
      const QList<QByteArray> cells = kymoRows[r + 1].split('\t');
      QCOMPARE(g->fit_view()->table()->item(r, c)->text().toUtf8(), cells[k]);
    }
  }
  // Copy gives the whole table with its header.
  const QString copied = g->fit_view()->copy();
  QVERIFY(copied.startsWith(
      "sweep\tA1 (pA)\tA1 SE (pA)\tA1 95% low (pA)\tA1 95% high (pA)\ttau1 (ms)"));
  QCOMPARE(copied.count('\n'), 21);

  // "Save results table..." writes kymo's table, byte for byte.
  d.ui.saveFileAnswers.push_back(lab + "/desktop.tsv");
  QVERIFY(g->save_results_table());
  QCOMPARE(read_file(lab + "/desktop.tsv"), kymoTable);
  g->stop_plotting();
  QVERIFY(d.wait_end());
}

void DesktopOutputsTest::fitsWithoutAResultsGraphGetTheirOwnWindow() {
  // Analysis "None" plots no results; its fits still come to a window, one
  // with the Fit page alone. A sweep that cannot be fitted says why.
  Desk d;
  const QString lab = d.home.path("lab");
  QCOMPARE(run_kymo(lab, "synth flat.abf --sweeps 2 --baseline 0=3"), 0);
  QVERIFY(d.choose(lab + "/flat.abf"));
  AnalysisSettings& st = d.state.settings;
  st.analysisType = 'N';
  st.cursorCount = 1;
  st.cursorEndMs[0] = 40.0f;
  st.cursorWidthMs[0] = 20.0f;
  st.fitModel = '1';
  d.go();
  // Each sweep's refusal is an error box of the run (answered by FakeUi).
  QVERIFY(d.wait_question("What Next?"));
  d.cancel();
  GraphWindowQt* g = d.wait_graph();
  QVERIFY(g != nullptr);
  QCOMPARE(g->windowTitle(), QString("Fit results"));
  QVERIFY(g->pages() == nullptr);
  QVERIFY(g->fit_view() != nullptr && g->fit_view()->isVisible());
  // Its menu offers nothing that needs a picture.
  QStringList offered;
  for (QAction* a : g->menu()->actions())
    if (a->isVisible()) offered << a->text();
  QCOMPARE(offered, (QStringList{"&Stop Plotting", "Save results &table..."}));
  const FitTable& fits = g->fit_view()->fits();
  QCOMPARE(int(fits.rows.size()), 2);
  QCOMPARE(fits.fitted(), 0);
  QCOMPARE(fits.columns.back(), QString("why not fitted"));
  QVERIFY2(!fits.rows[0].problem.isEmpty(), "no reason given");
  // No numbers that pretend to be results.
  for (const FitTable::Row& r : fits.rows)
    for (const std::optional<float>& v : r.values) QVERIFY(!v.has_value());
  g->close();
  QVERIFY(d.wait_end());
}

void DesktopOutputsTest::xyRangesAreAskedAndTheLineIsKymos() {
  // Analysis type W on a voltage-step recording: the current against the
  // command with its least-squares line, sweep by sweep. The desktop asks
  // for the plot's ranges before each sweep ("Minimum X value" ...), draws
  // in the ranges given, and reports the same regression as kymo run.
  const QString steps = QString(KYMO_SHARED_ABF2_DIR) + "/17o05024_vc_steps.abf";
  if (!QFile::exists(steps)) QSKIP("the shared ABF 2 recordings are not here");
  Desk d;
  const QString lab = d.home.path("lab");
  QByteArray kymoOut;
  QCOMPARE(run_kymo(lab, "run '" + steps + "' --set analysisType=W --picture iv.svg", &kymoOut), 0);
  const QStringList kymoLines = lines_starting(QString::fromUtf8(kymoOut), "Sweep ");
  QCOMPARE(kymoLines.size(), 7);
  QVERIFY(kymoLines[0].contains(", slope = "));
  QVERIFY(read_file(lab + "/iv.svg").contains("stroke-dasharray"));  // kymo's line

  QVERIFY(d.choose(steps));
  d.state.settings.analysisType = 'W';
  d.go();
  const QStringList captions = {"Minimum X value", "Maximum X value", "Minimum Y value",
                                "Maximum Y value"};
  const QStringList given = {"-120", "-40", "-100", "100"};
  for (int sweep = 1; sweep <= 7; ++sweep) {
    QVERIFY(
        QTest::qWaitFor([&] { return d.window->run().host()->rows_dialog() != nullptr; }, kWaitMs));
    QPointer<ParamDialog> dialog = d.window->run().host()->rows_dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    for (int row = 0; row < 4; ++row)
      QCOMPARE(qobject_cast<QLabel*>(dialog->control(kLabelIdBase + row))->text(), captions[row]);
    if (sweep == 1) {
      // Offered: the data's own ranges, the holding level and the step.
      QCOMPARE(qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + 0))->text(),
               QString("-110"));
      QCOMPARE(qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + 1))->text(), QString("-50"));
      shot(dialog, "run-xy-ranges.png");
    }
    for (int row = 0; row < 4; ++row) {
      auto* field = qobject_cast<QLineEdit*>(dialog->control(kValueIdBase + row));
      field->selectAll();
      QTest::keyClicks(field, given[row]);
    }
    QTest::mouseClick(qobject_cast<QPushButton*>(dialog->control(kIdOk)), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitMs));
  }
  QVERIFY(d.wait_question("What Next?"));
  shot(d.window.get(), "run-iv-line.png");

  // The same regression as kymo's, sweep by sweep.
  QCOMPARE(lines_starting(d.log(), "Sweep "), kymoLines);
  // Drawn in the ranges given: the frame spans x -120 ... -40.
  const Session* s = d.window->run().session();
  const PlotDevice& dev = s->device;
  const float left = (dev.frameLeft * dev.width - dev.xOffset) / dev.xScale;
  const float right = (dev.frameRight * dev.width - dev.xOffset) / dev.xScale;
  QVERIFY2(std::fabs(left + 120) < 1 && std::fabs(right + 40) < 1,
           qPrintable(QString("x axis %1 .. %2").arg(left).arg(right)));
  // The least-squares line: dashed, from the frame's right edge to its left.
  RecordingCanvas rec(dev.width, dev.height);
  {
    DrawingSurface& surface = d.window->surface();
    auto lock = surface.lock();
    surface.list().replay(rec);
  }
  int dashed = -1;
  const auto& calls = rec.calls();
  for (std::size_t i = 0; i + 2 < calls.size(); ++i)
    if (calls[i].kind == CanvasCall::Kind::SelectPen && calls[i].pen.style == PEN_DASH &&
        calls[i + 1].kind == CanvasCall::Kind::MoveTo &&
        calls[i + 2].kind == CanvasCall::Kind::LineTo)
      dashed = int(i);
  QVERIFY2(dashed >= 0, "no dashed line drawn");
  const int x0 = calls[std::size_t(dashed) + 1].points[0].x;
  const int x1 = calls[std::size_t(dashed) + 2].points[0].x;
  QVERIFY2(std::abs(x0 - int(dev.frameRight * dev.width)) <= 2 &&
               std::abs(x1 - int(dev.frameLeft * dev.width)) <= 2,
           qPrintable(QString("line %1 .. %2").arg(x0).arg(x1)));
  d.cancel();
  QVERIFY(d.wait_end());
}

void DesktopOutputsTest::hpglPlotFileHasOnePageAndSpansTheAxis() {
  // File > "Write HP-GL plot files": the run's picture as kymo's --hpgl
  // writes it, one page with one set-up, the flat traces across the axis.
  Desk d;
  const QString lab = d.home.path("lab");
  QCOMPARE(run_kymo(lab, "synth flat.abf --sweeps 3 --baseline 0=3"), 0);
  QVERIFY(d.choose(lab + "/flat.abf"));
  QAction* option = d.window->findChild<QAction*>("hpglFiles");
  QVERIFY(option != nullptr && option->isCheckable() && !option->isChecked());
  option->trigger();
  QVERIFY(d.state.hpglFiles);
  d.go();
  QVERIFY(d.wait_question("What Next?"));
  d.cancel();
  QVERIFY(d.wait_end());
  const QString path = lab + "/flat.hpgl";
  QVERIFY2(d.log().contains("Plot file written to " + path), qPrintable(d.log()));
  const std::string hpgl = read_file(path).toStdString();
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (auto at = hpgl.find(what); at != std::string::npos; at = hpgl.find(what, at + 1)) ++n;
    return n;
  };
  QCOMPARE(count("\x1b"
                 "E"),
           2);  // the PCL reset at the start and at the end
  QCOMPARE(hpgl.rfind("\x1b"
                      "E\x1b&l1O\x1b%1B",
                      0),
           std::size_t(0));
  QCOMPARE(count("IN;"), 1);
  QCOMPARE(count("SC"), 1);
  QVERIFY(hpgl.find("SC0,0,0,0") == std::string::npos);

  if (std::system("command -v hp2xx >/dev/null 2>&1") != 0) QSKIP("hp2xx not installed");
  const QString render =
      "hp2xx -q -m pbm -f '" + lab + "/flat.pbm' '" + path + "' < /dev/null > /dev/null 2>&1";
  QCOMPARE(std::system(render.toLocal8Bit().constData()), 0);
  kymo::testing_hpgl::Bitmap b;
  QVERIFY(kymo::testing_hpgl::read_pbm(read_file(lab + "/flat.pbm").toStdString(), b));
  // The time axis is the lowest long line; the traces above it run from its
  // start to its end.
  const auto lines = kymo::testing_hpgl::long_lines(b, b.width / 2);
  QVERIFY2(lines.size() >= 2, "no time axis under the traces");
  const auto axis = lines.back();
  const auto trace = lines[lines.size() - 2];
  const int slack = b.width / 50;
  QVERIFY(trace.row < axis.row);
  QVERIFY2(trace.first <= axis.first + slack && trace.last >= axis.last - slack &&
               trace.last <= axis.last + slack,
           qPrintable(QString("trace %1..%2, axis %3..%4")
                          .arg(trace.first)
                          .arg(trace.last)
                          .arg(axis.first)
                          .arg(axis.last)));
  QVERIFY(axis.last - axis.first > b.width / 2);
}

QTEST_MAIN(DesktopOutputsTest)
#include "desktop_outputs_test.moc"
