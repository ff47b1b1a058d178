// The marks a user steers with the mouse, as the window shows them: the
// measurement mode's crosshair over the whole picture, both edges of a
// cursor window while it is moved, a pick candidate highlighted over a
// picture that keeps its axes; and zooming: a dragged box is the next run's
// exact axis range, and "Zoom out" (the menu's Ctrl+-, the measurement
// mode's "&Zoom out") goes back a box at a time, then to automatic scaling.
// With KYMO_SHOTS set, pictures of each go there.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cmath>
#include <tuple>
#include <memory>
#include <vector>

#include "app/gui/desktop_run.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/main_window.h"
#include "app/gui/panel_window.h"
#include "app/gui_test_support.h"
#include "display/cursor_modes.h"
#include "recording/abf_synth.h"
#include "run/session.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


// One channel in pA: 1000 samples at 0.1 ms (0 ... 99.9 ms), an inward
// event at 30 ms that grows by 5 pA a sweep.
QString synth(const TempHome& home, const QString& name, int sweeps) {
  return synth_recording(home, name, sweeps);
}

void shot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("KYMO_SHOTS");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name);
}

struct Desk {
  TempHome home;
  AppState state;
  FakeUi ui;
  std::unique_ptr<MainWindow> window;

  explicit Desk(int sweeps = 5) {
    window = std::make_unique<MainWindow>(state, ui);
    state.mainDescriptor.mainWindowMode = 'O';
    state.mainDescriptor.statusBoxOn = 0;
    state.dataDirectory = home.path().toStdString();
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    ui.openFilesAnswers.push_back({synth(home, "cell.abf", sweeps)});
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    state.settings.showIndividualSweeps = 'N';
  }
  bool go() {
    QTest::keyClick(window.get(), Qt::Key_F10);
    return window->run().running();
  }
  PanelWindow& panel() { return *window->run().panel_window(); }
  QWidget* picture() { return window->centralWidget(); }
  const Session& session() { return *window->run().session(); }
  bool wait_title(const QString& title) {
    return QTest::qWaitFor([&] { return panel().title_text() == title; }, kWaitMs);
  }
  bool wait_question(const QString& title) {
    return QTest::qWaitFor([&] { return panel().waiting() && panel().title_text() == title; },
                           kWaitMs);
  }
  bool wait_end() { return QTest::qWaitFor([&] { return !window->run().running(); }, kWaitMs); }
  void click(int id) { QTest::mouseClick(panel().button(id), Qt::LeftButton); }

  // The picture's geometry in the pixels the run drew in (the window did not
  // change size, so they are the widget's pixels too).
  int px(float t) { return int(std::lround(t * session().display.xScale + session().display.xOffset)); }
  int py(float v) {
    const BandTransform& b = session().display.bandTransform[0];
    return int(std::lround(v * b.yScale + b.yOffset));
  }
  float frame_top() { return (1 - session().display.pictureFrameTop) * session().device.height; }
  float frame_bottom() { return (1 - session().display.pictureFrameBottom) * session().device.height; }
  float frame_left() { return session().device.frameLeft * session().device.width; }
  float frame_right() { return session().device.frameRight * session().device.width; }
  // The values at the top and bottom of the one band.
  std::pair<float, float> band_span() {
    const BandTransform& b = session().display.bandTransform[0];
    return {(frame_top() - b.yOffset) / b.yScale, (frame_bottom() - b.yOffset) / b.yScale};
  }
};

std::vector<OverlayMark> overlay(DrawingSurface& s) {
  auto guard = s.lock();
  return s.overlay();
}

// A straight two-point line of the overlay: vertical at x, or horizontal at y.
const OverlayMark* vertical_at(const std::vector<OverlayMark>& marks, int x) {
  for (const OverlayMark& m : marks)
    if (m.kind == OverlayMark::Kind::Lines && m.points.size() == 2 &&
        m.points[0].x() == m.points[1].x() && std::abs(m.points[0].x() - x) <= 1)
      return &m;
  return nullptr;
}
const OverlayMark* horizontal_at(const std::vector<OverlayMark>& marks, int y) {
  for (const OverlayMark& m : marks)
    if (m.kind == OverlayMark::Kind::Lines && m.points.size() == 2 &&
        m.points[0].y() == m.points[1].y() && std::abs(m.points[0].y() - y) <= 1)
      return &m;
  return nullptr;
}
int low(const OverlayMark& m, bool y) { return std::min(y ? m.points[0].y() : m.points[0].x(), y ? m.points[1].y() : m.points[1].x()); }
int high(const OverlayMark& m, bool y) { return std::max(y ? m.points[0].y() : m.points[0].x(), y ? m.points[1].y() : m.points[1].x()); }

// The marks' colour as the window paints them (violet), near (x, y) in
// the widget's coordinates (the grab has the screen's pixels: twice as many
// at 2x scaling).
bool mark_colour_near(const QImage& shown, int x, int y) {
  const double ratio = shown.devicePixelRatio();
  x = int(std::lround(x * ratio));
  y = int(std::lround(y * ratio));
  const int reach = int(std::ceil(ratio));
  for (int dx = -reach; dx <= reach; ++dx) {
    const QColor c = shown.pixelColor(x + dx, y);
    if (c.blue() > 150 && c.green() < 90 && c.red() < 170) return true;
  }
  return false;
}

// The Y axis line of the picture (not the overlay), which stands a little
// left of the frame: the largest share of the rows of [top, bottom] drawn in
// one column up to 20 pixels left of x.
double axis_drawn(DrawingSurface& s, int x, int top, int bottom) {
  auto guard = s.lock();
  const QImage& image = s.image();
  const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
  double best = 0;
  for (int column = std::max(0, x - 20); column <= x; ++column) {
    int drawn = 0;
    for (int y = top; y <= bottom; ++y) drawn += image.pixel(column, y) != background;
    best = std::max(best, double(drawn) / double(bottom - top + 1));
  }
  return best;
}

}  // namespace

class DesktopMarksTest : public QObject {
  Q_OBJECT

 private slots:
  void crosshairCrossesTheWholePicture();
  void movedWindowShowsBothEdges();
  void pickCandidateIsHighlightedAndTheAxesStay();
  void zoomBoxIsTheNextRangeAndZoomOutGoesBack();
  void zoomOutInTheMeasurementMode();
};

void DesktopMarksTest::crosshairCrossesTheWholePicture() {
  Desk d;
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  d.click(PANEL_BUTTON4_ID);  // "&MeasZm"
  QVERIFY(d.wait_title(kMeasureTitle));
  QCOMPARE(d.panel().button(PANEL_BUTTON3_ID)->text(), QString(kZoomOutLabel));
  const QPoint at(d.px(60), d.py(-10));
  // The mode follows the pointer from its second position on.
  QVERIFY(QTest::qWaitFor([&] {
    QTest::mouseMove(d.picture(), at + QPoint(0, 4));
    QTest::qWait(25);
    QTest::mouseMove(d.picture(), at);
    QTest::qWait(25);
    return vertical_at(overlay(d.window->surface()), at.x()) != nullptr;
  }, kWaitMs));
  const auto marks = overlay(d.window->surface());
  QCOMPARE(marks.size(), std::size_t{2});  // nothing left behind of earlier positions
  const OverlayMark* v = vertical_at(marks, at.x());
  const OverlayMark* h = horizontal_at(marks, at.y());
  QVERIFY(v != nullptr && h != nullptr);
  // From the top of the picture's frame to its bottom, and across its width.
  QVERIFY2(std::abs(low(*v, true) - d.frame_top()) <= 1 && std::abs(high(*v, true) - d.frame_bottom()) <= 1,
           qPrintable(QString("vertical %1 .. %2, frame %3 .. %4").arg(low(*v, true)).arg(high(*v, true)).arg(d.frame_top()).arg(d.frame_bottom())));
  QVERIFY(std::abs(low(*h, false) - d.frame_left()) <= 1 && std::abs(high(*h, false) - d.frame_right()) <= 1);
  // What the window shows: the line near the frame's top and bottom.
  QTest::qWait(50);
  const QImage shown = d.picture()->grab().toImage();
  QVERIFY(mark_colour_near(shown, at.x(), int(d.frame_top()) + 4));
  QVERIFY(mark_colour_near(shown, at.x(), int(d.frame_bottom()) - 4));
  shot(d.window.get(), "marks-crosshair.png");
  d.click(PANEL_BUTTON1_ID);  // "&Ok"
  QVERIFY(d.wait_end());
  QVERIFY(overlay(d.window->surface()).empty());
}

void DesktopMarksTest::movedWindowShowsBothEdges() {
  Desk d;
  d.state.settings.cursorEndMs[0] = 20.0f;
  d.state.settings.cursorWidthMs[0] = 10.0f;
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  d.click(PANEL_BUTTON3_ID);  // "&SetCursors"
  QVERIFY(d.wait_title(kSetCursorsTitle));
  // The window's right edge follows the pointer to 60 ms; it is 10 ms wide.
  QVERIFY(QTest::qWaitFor([&] {
    QTest::mouseMove(d.picture(), QPoint(d.px(40), d.py(0)));
    QTest::qWait(25);
    QTest::mouseMove(d.picture(), QPoint(d.px(60), d.py(0)));
    QTest::qWait(25);
    return d.panel().status_text().contains("Span 10.0 ms") &&
           vertical_at(overlay(d.window->surface()), d.px(60)) != nullptr;
  }, kWaitMs));
  const auto marks = overlay(d.window->surface());
  QCOMPARE(marks.size(), std::size_t{2});
  for (const int x : {d.px(50), d.px(60)}) {
    const OverlayMark* edge = vertical_at(marks, x);
    QVERIFY2(edge != nullptr, qPrintable(QString("no edge at %1").arg(x)));
    QVERIFY(edge->width >= 2);  // wider than the crosshair
    QVERIFY(std::abs(low(*edge, true) - d.frame_top()) <= 1);
    QVERIFY(std::abs(high(*edge, true) - d.frame_bottom()) <= 1);
  }
  QTest::qWait(50);
  const QImage shown = d.picture()->grab().toImage();
  const int middle = int((d.frame_top() + d.frame_bottom()) / 3);
  QVERIFY(mark_colour_near(shown, d.px(50), middle));
  QVERIFY(mark_colour_near(shown, d.px(60), middle));
  shot(d.window.get(), "marks-window-moved.png");
  QTest::mouseClick(d.picture(), Qt::LeftButton, Qt::ControlModifier, QPoint(d.px(60), d.py(0)));
  QVERIFY(d.wait_end());
}

void DesktopMarksTest::pickCandidateIsHighlightedAndTheAxesStay() {
  Desk d;
  d.state.settings.averageMode = 'P';
  QVERIFY(d.go());
  QVERIFY(d.wait_question("Pick sweeps for average"));
  // The candidate: one solid trace, wider than the picture's traces.
  auto trace = [&] {
    for (const OverlayMark& m : overlay(d.window->surface()))
      if (m.kind == OverlayMark::Kind::Lines && m.points.size() > 100) return m;
    return OverlayMark{};
  };
  QVERIFY(trace().points.size() > 100);
  QCOMPARE(trace().style, PEN_SOLID);
  QVERIFY(trace().width >= 2);
  // The picture under it keeps its Y axis, at the time axis's start (0 ms).
  const int axisX = d.px(0);
  const int top = int(d.frame_top()) + 3, bottom = int(d.frame_bottom()) - 3;
  QVERIFY2(axis_drawn(d.window->surface(), axisX, top, bottom) > 0.95,
           qPrintable(QString("axis drawn on %1 of the rows").arg(axis_drawn(d.window->surface(), axisX, top, bottom))));
  QTest::qWait(50);
  shot(d.window.get(), "marks-pick-candidate.png");
  // "&Drop": the candidate goes, the axis stays, and the next one is shown.
  QTest::keyClick(&d.panel(), Qt::Key_D, Qt::AltModifier);
  QVERIFY(d.wait_question("Pick sweeps for average"));
  QVERIFY(axis_drawn(d.window->surface(), axisX, top, bottom) > 0.95);
  QVERIFY(trace().points.size() > 100);
  d.click(PANEL_CANCEL_ID);
  QVERIFY(d.wait_end());
}

void DesktopMarksTest::zoomBoxIsTheNextRangeAndZoomOutGoesBack() {
  Desk d;
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  const auto [firstTop, firstBottom] = d.band_span();
  d.click(PANEL_BUTTON4_ID);  // "&MeasZm"
  QVERIFY(d.wait_title(kMeasureTitle));
  // A box from 20 to 50 ms and from +7 to -33 pA, dragged with the mouse.
  const QPoint from(d.px(20), d.py(7)), to(d.px(50), d.py(-33));
  const float upper = (float(from.y()) - d.session().display.bandTransform[0].yOffset) /
                      d.session().display.bandTransform[0].yScale;
  const float lower = (float(to.y()) - d.session().display.bandTransform[0].yOffset) /
                      d.session().display.bandTransform[0].yScale;
  auto crosshair_at = [&](QPoint at) {
    return QTest::qWaitFor([&] {
      QTest::mouseMove(d.picture(), at + QPoint(0, 1));
      QTest::qWait(25);
      QTest::mouseMove(d.picture(), at);
      QTest::qWait(25);
      const auto marks = overlay(d.window->surface());
      return vertical_at(marks, at.x()) != nullptr && horizontal_at(marks, at.y()) != nullptr;
    }, kWaitMs);
  };
  QVERIFY(crosshair_at(from + QPoint(3, 3)));
  QVERIFY(crosshair_at(from));
  QTest::mousePress(d.picture(), Qt::LeftButton, Qt::NoModifier, from);
  QVERIFY(crosshair_at(from + QPoint(10, 10)));
  QVERIFY(crosshair_at(to));
  shot(d.window.get(), "marks-zoom-box.png");
  QTest::mouseRelease(d.picture(), Qt::LeftButton, Qt::NoModifier, to);
  QVERIFY(crosshair_at(to + QPoint(-3, -3)));
  d.click(PANEL_BUTTON1_ID);  // "&Ok"
  QVERIFY(d.wait_end());
  QVERIFY(d.window->run().outcomes()[0].zoomed);
  QCOMPARE(d.state.settings.exactMinMax, 'Y');
  QCOMPARE(d.state.settings.yUpperLimit[0], upper);
  QCOMPARE(d.state.settings.yLowerLimit[0], lower);

  // The next run's axis is the box's range exactly, not rounded to ticks.
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  auto [top, bottom] = d.band_span();
  const float hair = 1e-4f * (upper - lower);
  QVERIFY2(std::fabs(top - upper) <= hair && std::fabs(bottom - lower) <= hair,
           qPrintable(QString("axis %1 .. %2, box %3 .. %4").arg(bottom).arg(top).arg(lower).arg(upper)));
  QTest::qWait(50);
  shot(d.window.get(), "marks-zoomed.png");
  d.click(PANEL_CANCEL_ID);
  QVERIFY(d.wait_end());

  // Ctrl+-: the picture before the box, drawn at once.
  QVERIFY(d.window->command_action(kCmdZoomOut)->isEnabled());
  QTest::keyClick(d.window.get(), Qt::Key_Minus, Qt::ControlModifier);
  QVERIFY(d.window->run().running());
  QVERIFY(d.wait_question("What Next?"));
  std::tie(top, bottom) = d.band_span();
  QVERIFY2(std::fabs(top - firstTop) <= 1e-3f && std::fabs(bottom - firstBottom) <= 1e-3f,
           qPrintable(QString("axis %1 .. %2, first %3 .. %4").arg(bottom).arg(top).arg(firstBottom).arg(firstTop)));
  QCOMPARE(d.session().settings.exactMinMax, 'N');
  QTest::qWait(50);
  shot(d.window.get(), "marks-zoomed-out.png");
  d.click(PANEL_CANCEL_ID);
  QVERIFY(d.wait_end());
  QVERIFY(d.window->run_log()->toPlainText().contains("Zoom out: the view before the last zoom box."));

  // Once more: automatic scaling, after which there is nothing to go back to.
  QTest::keyClick(d.window.get(), Qt::Key_Minus, Qt::ControlModifier);
  QVERIFY(d.window->run().running());
  QVERIFY(d.wait_question("What Next?"));
  QCOMPARE(d.session().settings.exactMinMax, 'N');
  std::tie(top, bottom) = d.band_span();
  QVERIFY(std::fabs(top - firstTop) <= 1e-3f && std::fabs(bottom - firstBottom) <= 1e-3f);
  d.click(PANEL_CANCEL_ID);
  QVERIFY(d.wait_end());
  QVERIFY(d.window->run_log()->toPlainText().contains("Zoom out: automatic scaling."));
  QVERIFY(!d.window->command_action(kCmdZoomOut)->isEnabled());
}

void DesktopMarksTest::zoomOutInTheMeasurementMode() {
  // Two boxes, one inside the other; "&Zoom out" in the measurement mode of
  // the second picture shows the first box's picture again.
  Desk d;
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  std::vector<std::pair<float, float>> spans;
  for (const auto& [t1, v1, t2, v2] : {std::array<float, 4>{10, 10, 80, -50}, std::array<float, 4>{20, 0, 50, -30}}) {
    spans.push_back(d.band_span());
    d.click(PANEL_BUTTON4_ID);
    QVERIFY(d.wait_title(kMeasureTitle));
    const QPoint from(d.px(t1), d.py(v1)), to(d.px(t2), d.py(v2));
    QVERIFY(QTest::qWaitFor([&] {
      QTest::mouseMove(d.picture(), from + QPoint(0, 1));
      QTest::qWait(25);
      QTest::mouseMove(d.picture(), from);
      QTest::qWait(25);
      return vertical_at(overlay(d.window->surface()), from.x()) != nullptr;
    }, kWaitMs));
    QTest::mousePress(d.picture(), Qt::LeftButton, Qt::NoModifier, from);
    QVERIFY(QTest::qWaitFor([&] {
      QTest::mouseMove(d.picture(), to + QPoint(0, 1));
      QTest::qWait(25);
      QTest::mouseMove(d.picture(), to);
      QTest::qWait(25);
      return vertical_at(overlay(d.window->surface()), to.x()) != nullptr;
    }, kWaitMs));
    QTest::mouseRelease(d.picture(), Qt::LeftButton, Qt::NoModifier, to);
    QTest::qWait(100);
    d.click(PANEL_BUTTON1_ID);
    QVERIFY(d.wait_end());
    QVERIFY(d.window->run().outcomes()[0].zoomed);
    QVERIFY(d.go());
    QVERIFY(d.wait_question("What Next?"));
  }
  QCOMPARE(d.window->run().zoom_history().depth(), std::size_t{2});
  d.click(PANEL_BUTTON4_ID);
  QVERIFY(d.wait_title(kMeasureTitle));
  // The main window's Ctrl+- reaches the mode's "&Zoom out".
  QTest::keyClick(d.window.get(), Qt::Key_Minus, Qt::ControlModifier);
  QVERIFY(QTest::qWaitFor([&] { return d.window->run().zoom_history().depth() == 1; }, kWaitMs));
  QVERIFY(d.wait_question("What Next?"));
  const auto [top, bottom] = d.band_span();
  QVERIFY2(std::fabs(top - spans[1].first) <= 1e-3f && std::fabs(bottom - spans[1].second) <= 1e-3f,
           qPrintable(QString("axis %1 .. %2, first box %3 .. %4").arg(bottom).arg(top).arg(spans[1].second).arg(spans[1].first)));
  d.click(PANEL_CANCEL_ID);
  QVERIFY(d.wait_end());
}

QTEST_MAIN(DesktopMarksTest)
#include "desktop_marks_test.moc"
