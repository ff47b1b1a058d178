// A half-width set up with the mouse in the desktop: analysis type
// SetCursors with "Set cursors for" Halfwidth, windows dragged with the real
// mouse on the picture, then H measures exactly the windows drawn. Saved,
// read back and run over three recordings, it gives the table `kymo run`
// gives with the same parameter file.
#include <QDir>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/gui/desktop_run.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/graph_window.h"
#include "app/gui/main_window.h"
#include "app/gui/panel_window.h"
#include "app/gui/per_file_settings.h"
#include "app/gui/run_host_qt.h"
#include "app/gui_test_support.h"
#include "display/cursor_modes.h"
#include "display/panel_front_ends.h"
#include "params/cursor_window.h"
#include "plot/recording_canvas.h"
#include "recording/abf_synth.h"
#include "run/results_table.h"
#include "run/run_recording.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


// 5 sweeps of 100 ms with an inward event at 30 ms; `amplitude` sets how
// large, so that the recordings of one run differ.
QString synth(const TempHome& home, const QString& name, float amplitude) {
  return synth_recording(home, name, 5, 1000, amplitude);
}

// The vertical lines on the overlay, where the set-cursors mode draws its
// windows (design pixels), in order.
std::vector<int> overlay_lines(DrawingSurface& surface) {
  auto guard = surface.lock();
  std::vector<int> xs;
  for (const OverlayMark& m : surface.overlay())
    if (m.kind == OverlayMark::Kind::Lines && m.points.size() == 2 &&
        m.points[0].x() == m.points[1].x() && std::abs(m.points[0].y() - m.points[1].y()) > 20)
      xs.push_back(m.points[0].x());
  std::sort(xs.begin(), xs.end());
  return xs;
}

// `all` without one of each of `taken`.
std::vector<int> without(std::vector<int> all, const std::vector<int>& taken) {
  for (int x : taken)
    if (auto it = std::find(all.begin(), all.end(), x); it != all.end()) all.erase(it);
  return all;
}

// With KYMO_SHOTS set, pictures of the windows go there, to look at.
void shot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("KYMO_SHOTS");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name);
}

bool near(int a, int b, int by = 1) { return std::abs(a - b) <= by; }

struct Drawn {
  int left = 0, right = 0;  // the window's edges as drawn, design pixels
};

std::map<std::string, int> window_labels(DrawingSurface& surface);

// The window with recordings made and the half-width chosen for the mouse.
struct Desk {
  TempHome home;
  AppState state;
  FakeUi ui;
  std::unique_ptr<MainWindow> window;
  std::vector<int> fixed;  // the lines of the windows fixed so far
  QString why;             // the step that did not happen, for the failure message
  std::map<std::string, int> labelsWhilePlacing;  // the placed windows' labels before the mode ends

  Desk() {
    window = std::make_unique<MainWindow>(state, ui);
    state.mainDescriptor.mainWindowMode = 'O';  // an open leaves the parameters alone
    state.settings.showIndividualSweeps = 'N';
    state.dataDirectory = home.path().toStdString();
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
  }
  // Ctrl+O and the recordings chosen in the file dialog.
  void choose(const QStringList& paths) {
    ui.openFilesAnswers.push_back(paths);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    state.settings.showIndividualSweeps = 'N';
  }
  void go() { window->run_command(kCmdGo); }
  PanelWindow& panel() { return *window->run().panel_window(); }
  QWidget* surface_widget() { return window->findChild<QWidget*>("surface"); }
  const DisplayState& picture() { return window->run().session()->display; }
  int px(float t) { return int(t * picture().xScale + picture().xOffset); }
  int band_middle() { return int(std::lround(picture().bandTransform[0].yOffset)); }
  bool wait_title(const QString& title) {
    return QTest::qWaitFor([&] { return panel().title_text() == title; }, kWaitMs);
  }
  bool wait_end() { return QTest::qWaitFor([&] { return !window->run().running(); }, kWaitMs); }
  // The two lines of the window under the mouse, once they are where `ok` wants.
  std::optional<std::vector<int>> live_lines(const std::function<bool(const std::vector<int>&)>& ok) {
    std::vector<int> live;
    const bool seen = QTest::qWaitFor([&] {
      live = without(overlay_lines(window->surface()), fixed);
      return live.size() == 2 && ok(live);
    }, kWaitMs);
    if (!seen) {
      QStringList xs;
      for (int x : overlay_lines(window->surface())) xs << QString::number(x);
      {
        auto guard = window->surface().lock();
        for (const OverlayMark& m : window->surface().overlay()) {
          QStringList pts;
          for (const QPoint& p : m.points) pts << QString("%1/%2").arg(p.x()).arg(p.y());
          xs << "[" + pts.join(' ') + "]";
        }
      }
      why += " overlay lines: " + xs.join(',') + "; status: " + panel().status_text();
      return std::nullopt;
    }
    return live;
  }

  // Drags one window over fromX .. toX as a user does: the pointer moves
  // the window until its start lies at fromX, the right button held
  // stretches it to toX, and a left click fixes it. The edges drawn.
  std::optional<Drawn> drag_window(int fromX, int toX) {
    QWidget* s = surface_widget();
    const int y = band_middle();
    why = QString("window %1..%2: first move").arg(fromX).arg(toX);
    // The mode takes the first position it sees as where the pointer was:
    // the pointer moves on until the window follows.
    const auto first = live_lines([&](const std::vector<int>& l) {
      if (near(l[1], fromX + 40)) return true;
      QTest::mouseMove(s, QPoint(fromX + 35, y));
      QTest::qWait(30);
      QTest::mouseMove(s, QPoint(fromX + 40, y));
      return false;
    });
    if (!first) return std::nullopt;
    why = "to the start";
    const int width = (*first)[1] - (*first)[0];
    QTest::mouseMove(s, QPoint(fromX + width, y));
    const auto atStart = live_lines([&](const std::vector<int>& l) { return near(l[1], fromX + width); });
    if (!atStart) return std::nullopt;
    why = "stretch";
    // The button is let go once the window has followed: a release seen by
    // the same poll as the move would make it a plain move.
    QTest::mousePress(s, Qt::RightButton, {}, QPoint(fromX + width, y));
    QTest::mouseMove(s, QPoint(toX, y));
    const auto stretched = live_lines([&](const std::vector<int>& l) {
      return near(l[1], toX) && near(l[0], (*atStart)[0]);
    });
    QTest::mouseRelease(s, Qt::RightButton, {}, QPoint(toX, y));
    if (!stretched) return std::nullopt;
    why = "fix";
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(toX, y));
    // Fixed: its lines stay, and the next window's lines appear.
    std::vector<int> next;
    if (!QTest::qWaitFor([&] {
          next = without(without(overlay_lines(window->surface()), fixed), *stretched);
          return next.size() == 2;
        }, kWaitMs))
      return std::nullopt;
    fixed.insert(fixed.end(), stretched->begin(), stretched->end());
    return Drawn{(*stretched)[0], (*stretched)[1]};
  }

  // Analysis type S for a half-width: the baseline and the event window
  // dragged over the given times, then a control-click ends the mode.
  std::vector<Drawn> set_half_width_with_mouse(float baseFrom, float baseTo, float eventFrom, float eventTo) {
    state.settings.analysisType = 'S';
    state.settings.setCursorsFor = 'H';
    state.settings.cursorCount = 0;
    state.settings.cursorEndMs = {};
    state.settings.cursorWidthMs = {};
    go();
    why = "the set-cursors mode";
    if (!wait_title(kSetCursorsTitle)) return {};
    std::vector<Drawn> drawn;
    for (auto [from, to] : {std::pair{baseFrom, baseTo}, std::pair{eventFrom, eventTo}}) {
      const auto d = drag_window(px(from), px(to));
      if (!d) return {};
      drawn.push_back(*d);
    }
    shot(window.get(), "cursors-set-h.png");
    labelsWhilePlacing = window_labels(window->surface());
    QTest::mouseClick(surface_widget(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(drawn.back().right, band_middle()));
    why = "the end of the run";
    if (!wait_end()) return {};
    return drawn;
  }
};

// Where the picture's labels of the measured windows start (design pixels).
std::map<std::string, int> window_labels(DrawingSurface& surface) {
  RecordingCanvas rec(surface.design_size().width(), surface.design_size().height());
  {
    auto guard = surface.lock();
    surface.list().replay(rec);
  }
  std::map<std::string, int> at;
  for (const CanvasCall& c : rec.of_kind(CanvasCall::Kind::Text))
    if (c.text == "1 baseline" || c.text == "2 event") at.emplace(c.text, c.points[0].x);
  return at;
}

// The same recordings and settings run by the core alone.
ResultsTable core_table(const AnalysisSettings& settings, const QString& path) {
  class Host : public RunHost {
   public:
    PanelFrontEnd* panel() override { return &panel_; }
    bool begin_pass(Session& s, PassKind, const std::string&) override {
      s.drawing = false;
      return true;
    }
    void end_pass(Session&, PassKind, const std::string&) override {}
    ScriptedPanel panel_{{"cancel"}};
  } host;
  Session s;
  s.settings = settings;
  return make_results_table(run_recordings(s, {path.toStdString()}, host));
}

// A table file as rows of cells, the header first.
std::vector<QStringList> read_table(const QString& path) {
  QFile f(path);
  std::vector<QStringList> rows;
  if (!f.open(QIODevice::ReadOnly)) return rows;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.isEmpty()) rows.push_back(QString::fromUtf8(line).split('\t'));
  return rows;
}

}  // namespace

class DesktopCursorsTest : public QObject {
  Q_OBJECT

 private slots:
  void halfWidthMeasuresTheWindowsDrawnWithTheMouse();
  void halfWidthSetUpWithTheMouseGivesTheTableOfKymoRun();
  void eachFileKeepsTheWindowsTheAnalysisMeasures();
  void laterFilesAreMeasuredOverTheWindowsSetWithTheMouse();
};

void DesktopCursorsTest::laterFilesAreMeasuredOverTheWindowsSetWithTheMouse() {
  // Three recordings with analysis S and no cursor set before: the windows
  // dragged on the first file are the ones files 2 and 3 are measured over
  // (they once went back to the run's starting sets, none).
  Desk d;
  d.choose({synth(d.home, "a.abf", -40), synth(d.home, "b.abf", -70), synth(d.home, "c.abf", -25)});
  AnalysisSettings& st = d.state.settings;
  st.analysisType = 'S';
  st.setCursorsFor = 'H';
  st.cursorCount = 0;
  st.cursorEndMs = {};
  st.cursorWidthMs = {};
  d.go();
  QVERIFY(d.wait_title(kSetCursorsTitle));
  // Every results window closes as it opens.
  connect(d.window->run().host(), &QtRunHost::graph_window_opened, this,
          [](GraphWindowQt* w) { QTimer::singleShot(0, w, &QWidget::close); });
  const float intended[2][2] = {{5, 15}, {20, 60}};
  for (const auto& span : intended) QVERIFY2(d.drag_window(d.px(span[0]), d.px(span[1])), qPrintable(d.why));
  QTest::mouseClick(d.surface_widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(d.px(60), d.band_middle()));
  QVERIFY(d.wait_end());
  QCOMPARE(st.analysisType, 'H');
  QCOMPARE(st.cursorCount, 2);
  for (int k = 0; k < 2; ++k) {
    const WindowMs w = measured_window('H', {st.cursorEndMs[std::size_t(k)], st.cursorWidthMs[std::size_t(k)]});
    QVERIFY2(std::fabs(w.startMs - intended[k][0]) < 1 && std::fabs(w.stopMs - intended[k][1]) < 1,
             qPrintable(QString("set %1 of file 3: %2 .. %3 ms").arg(k + 1).arg(w.startMs).arg(w.stopMs)));
  }
}

void DesktopCursorsTest::eachFileKeepsTheWindowsTheAnalysisMeasures() {
  // A file of a run over several keeps a set whose measured window lies in
  // its sweeps (100 ms), read as the analysis reads it.
  struct Case {
    char analysis;
    float end, width;
    bool kept;
  } cases[] = {
      {'H', 9, 10, true},     // the baseline 4 .. 14 ms
      {'I', 9, 10, true},
      {'M', 9, 10, false},    // -1 .. 9 ms
      {'M', -20, 10, true},   // the minimum of 10 .. 20 ms
      {'M', 30, -10, true},   // the maximum of 20 .. 30 ms
      {'H', 98, 10, false},   // 93 .. 103 ms
      {'M', 100, 10, true},
  };
  for (const Case& c : cases) {
    AnalysisSettings user;
    user.analysisType = c.analysis;
    user.cursorCount = 1;
    user.cursorEndMs[0] = c.end;
    user.cursorWidthMs[0] = c.width;
    RecordingInfo info;
    info.path = "/lab/b.abf";
    info.sweepCount = 5;
    info.sweepDurationMs = 100;
    AnalysisSettings file = user;
    file.cursorCount = 1;
    keep_user_choices(user, info, file);
    QVERIFY2(file.cursorCount == (c.kept ? 1 : 0),
             qPrintable(QString("%1 %2:%3").arg(c.analysis).arg(c.end).arg(c.width)));
  }
}

void DesktopCursorsTest::halfWidthMeasuresTheWindowsDrawnWithTheMouse() {
  Desk d;
  d.choose({synth(d.home, "cell.abf", -40)});
  const std::vector<Drawn> drawn = d.set_half_width_with_mouse(5, 15, 20, 60);
  QVERIFY2(drawn.size() == 2, qPrintable(d.why));
  const AnalysisSettings& st = d.state.settings;
  QCOMPARE(st.analysisType, 'H');  // the mode leaves the analysis it placed windows for
  QCOMPARE(st.cursorCount, 2);
  // Each window H measures is the window drawn, to the pixel, and where the
  // mouse put it.
  const float intended[2][2] = {{5, 15}, {20, 60}};
  for (int k = 0; k < 2; ++k) {
    const WindowMs w = measured_window('H', {st.cursorEndMs[std::size_t(k)], st.cursorWidthMs[std::size_t(k)]});
    const QString what = QString("set %1: %2 .. %3 ms drawn at %4 .. %5 px")
                             .arg(k + 1).arg(w.startMs).arg(w.stopMs).arg(drawn[k].left).arg(drawn[k].right);
    QVERIFY2(near(d.px(w.startMs), drawn[k].left) && near(d.px(w.stopMs), drawn[k].right), qPrintable(what));
    QVERIFY2(near(drawn[k].left, d.px(intended[k][0]), 2) && near(drawn[k].right, d.px(intended[k][1])),
             qPrintable(what));
  }
  // While the mode lasts, each window placed carries the label the results
  // will give it, at its start.
  QCOMPARE(d.labelsWhilePlacing.size(), std::size_t{2});
  QVERIFY(near(d.labelsWhilePlacing.at("1 baseline"), drawn[0].left, 3));
  QVERIFY(near(d.labelsWhilePlacing.at("2 event"), drawn[1].left, 3));
  // The log says which window is which, and where they were stored.
  const QString log = d.window->run_log()->toPlainText();
  QVERIFY2(log.contains("the first window is the baseline, the second the event"), qPrintable(log));
  QVERIFY2(log.contains(QRegularExpression("Cursor sets for analysis type H: 1 baseline \\([0-9.]+ to [0-9.]+ ms\\), "
                                           "2 event \\([0-9.]+ to [0-9.]+ ms\\)\\.")),
           qPrintable(log));

  // H runs over those windows: its picture labels them where they were
  // drawn, and its numbers are the core's over the same sets.
  const AnalysisSettings before = st;
  d.go();
  QTRY_VERIFY_WITH_TIMEOUT(d.window->run().host() != nullptr && d.window->run().host()->graph_window() != nullptr,
                           kWaitMs);
  QTest::qWait(100);  // for the pictures only: the window repaints
  shot(d.window.get(), "cursors-h-result.png");
  shot(d.window->run().host()->graph_window(), "cursors-h-graph.png");
  const std::map<std::string, int> labels = window_labels(d.window->surface());
  QCOMPARE(labels.size(), std::size_t{2});
  QVERIFY2(near(labels.at("1 baseline"), drawn[0].left), qPrintable(QString::number(labels.at("1 baseline"))));
  QVERIFY2(near(labels.at("2 event"), drawn[1].left), qPrintable(QString::number(labels.at("2 event"))));
  d.window->run().host()->graph_window()->close();
  QVERIFY(d.wait_end());
  const ResultsTable desk = make_results_table(d.window->run().outcomes());
  const ResultsTable core = core_table(before, d.state.fileList.entries.back().c_str());
  QCOMPARE(format_results_table(desk, TableFormat::tsv), format_results_table(core, TableFormat::tsv));
  QCOMPARE(desk.rows.size(), std::size_t{5});
  const auto half = std::find(desk.columns.begin(), desk.columns.end(), "half-width 50 % (ms)");
  QVERIFY(half != desk.columns.end());
  for (const ResultsTableRow& r : desk.rows)  // the event was found in the event window
    QVERIFY(r.values[std::size_t(half - desk.columns.begin())].has_value());
}

void DesktopCursorsTest::halfWidthSetUpWithTheMouseGivesTheTableOfKymoRun() {
  Desk d;
  const QStringList files = {synth(d.home, "a.abf", -40), synth(d.home, "b.abf", -70),
                             synth(d.home, "c.abf", -25)};
  d.choose({files[0]});
  QVERIFY2(d.set_half_width_with_mouse(4, 14, 22, 55).size() == 2, qPrintable(d.why));
  QCOMPARE(d.state.settings.analysisType, 'H');

  // Saved, then read back over other settings.
  const QString kyt = d.home.path("halfwidth.kyt");
  d.ui.saveFileAnswers.push_back(kyt);
  d.window->run_command(kCmdSave);
  QVERIFY(QFile::exists(kyt));
  const AnalysisSettings saved = d.state.settings;
  d.state.settings.analysisType = 'N';
  d.state.settings.cursorCount = 1;
  d.state.settings.cursorEndMs = {};
  d.state.settings.cursorWidthMs = {};
  d.ui.openFileAnswers.push_back(kyt);
  d.window->run_command(kCmdRead);
  QCOMPARE(d.state.settings.analysisType, 'H');
  QCOMPARE(d.state.settings.cursorCount, 2);
  // A parameter file keeps four significant digits.
  for (std::size_t k = 0; k < 2; ++k) {
    QVERIFY(std::fabs(d.state.settings.cursorEndMs[k] - saved.cursorEndMs[k]) <= 5e-4f * saved.cursorEndMs[k]);
    QVERIFY(std::fabs(d.state.settings.cursorWidthMs[k] - saved.cursorWidthMs[k]) <= 5e-4f * saved.cursorWidthMs[k]);
  }

  // Three recordings in one run; each file's results window saves its table.
  d.choose(files);
  d.go();
  QVERIFY(d.window->run().running());
  // Each file's results window, as it opens.
  std::vector<QPointer<GraphWindowQt>> opened;
  connect(d.window->run().host(), &QtRunHost::graph_window_opened, this,
          [&](GraphWindowQt* w) { opened.emplace_back(w); });
  std::vector<QStringList> desk;
  for (std::size_t k = 0; k < 3; ++k) {
    QVERIFY(QTest::qWaitFor([&] { return opened.size() > k; }, kWaitMs));
    GraphWindowQt* g = opened[k];
    QVERIFY(g != nullptr);
    const QString table = d.home.path(QString("desk-%1.tsv").arg(k + 1));
    d.ui.saveFileAnswers.push_back(table);
    QVERIFY(g->save_results_table());
    const std::vector<QStringList> rows = read_table(table);
    QVERIFY(rows.size() > 1);
    if (desk.empty()) desk.push_back(rows[0]);
    QCOMPARE(rows[0], desk[0]);
    desk.insert(desk.end(), rows.begin() + 1, rows.end());
    g->close();
  }
  QVERIFY(d.wait_end());
  QCOMPARE(desk.size(), std::size_t{1 + 3 * 5});

  // kymo run with the same parameter file, in the recordings' folder.
  QProcess kymo;
  kymo.setWorkingDirectory(d.home.path());
  kymo.start(KYMO_BIN, {"run", "a.abf", "b.abf", "c.abf", "--params", kyt, "--table", "kymo.tsv", "--quiet"});
  QVERIFY(kymo.waitForFinished(kWaitMs));
  QCOMPARE(kymo.exitCode(), 0);
  const std::vector<QStringList> cli = read_table(d.home.path("kymo.tsv"));
  QCOMPARE(cli.size(), desk.size());
  // The columns both tables have, cell for cell, row for row. Files are
  // compared by name and folders not at all: kymo names them as it was
  // given them.
  int shared = 0;
  for (int c = 0; c < desk[0].size(); ++c) {
    const QString& name = desk[0][c];
    const int k = int(cli[0].indexOf(name));
    if (k < 0) continue;
    ++shared;
    if (name == "folder") continue;
    for (std::size_t r = 1; r < desk.size(); ++r) {
      QString mine = desk[r].value(c), theirs = cli[r].value(k);
      if (name == "file") {
        mine = QFileInfo(mine).fileName();
        theirs = QFileInfo(theirs).fileName();
      }
      QVERIFY2(mine == theirs, qPrintable(QString("row %1, %2: desktop %3, kymo %4").arg(r).arg(name, mine, theirs)));
    }
  }
  QCOMPARE(shared, int(desk[0].size()));  // every desktop column is one of kymo's
  // The half-width was measured in every file (not only the three columns
  // every table starts with).
  const int half = int(desk[0].indexOf("half-width 50 % (ms)"));
  QVERIFY2(half >= 0, qPrintable(desk[0].join(" | ") + "\n" + d.window->run_log()->toPlainText()));
  for (std::size_t r = 1; r < desk.size(); ++r) QVERIFY(!desk[r].value(half).isEmpty());
}

QTEST_MAIN(DesktopCursorsTest)
#include "desktop_cursors_test.moc"
