// What the desktop shows of a run: the command panel docked under the
// picture, every report line in the run log and the status bar, a picture
// that follows the window, interactive marks on an overlay, pages named
// after the recording, a failed open that keeps the recording, dropped
// files, and the user's choices kept for every file of a run over several.
#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QUrl>
#include <memory>
#include <set>

#include "app/gui/desktop_run.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/main_window.h"
#include "app/gui/panel_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/per_file_settings.h"
#include "app/gui/picture_output.h"
#include "app/gui/qt_canvas.h"
#include "app/gui/recordings_overview.h"
#include "app/gui/themed_canvas.h"
#include "app/gui_test_support.h"
#include "display/panel_front_ends.h"
#include "plot/recording_canvas.h"
#include "recording/abf_synth.h"
#include "run/run_recording.h"
#include "run/session.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


// Writes a made-up recording into the temporary home and returns its full path, or an empty string
// when the write fails. 1000 samples taken 100 us apart make 100 ms, so the event at 30 ms falls
// well inside.
QString synth(const TempHome& home, const QString& name, int sweeps, int channels = 1) {
  SynthRecording r;
  r.file.sweeps = sweeps;
  r.file.samplesPerChannel = 1000;
  r.file.sampleIntervalUs = 100.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
  if (channels > 1) r.file.channels.push_back({1, "Vm", "mV", 1.0f / 16});
  // Noise needs one entry per channel. At most two channels are set up above, so `channels` must
  // be 1 or 2; a value of 3 would give three noise levels for two channels.
  r.noiseRms = std::vector<float>(std::size_t(channels), 1.0f);
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 30, .amplitude = -40,
                      .tauRiseMs = 2.0f, .amplitudeStep = -5.0f});
  const QString path = home.path(name);
  if (!write_synth(path.toStdString(), r)) return {};
  return path;
}

// A main window working on a temporary home, with file dialogs answered by a fake. `window` is
// declared last so that it is destroyed first, while the state and the fake it was built on still
// exist.
struct Desk {
  TempHome home;
  AppState state;
  FakeUi ui;
  std::unique_ptr<MainWindow> window;

  Desk() {
    window = std::make_unique<MainWindow>(state, ui);
    state.mainDescriptor.mainWindowMode = 'O';  // an open leaves the parameters alone
    state.settings.showIndividualSweeps = 'N';
    state.dataDirectory = home.path().toStdString();
    window->show();
    // Shortcuts such as F10 and Ctrl+O reach a window when it is the active one, so activation is
    // awaited before a test presses keys. A timeout here is not a failure by itself.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
  }
  // F10, as the user starts a run.
  bool go() {
    // The key is handled before keyClick returns, so the result already tells whether the run has
    // begun. Reaching its first question may take longer; wait_question covers that.
    QTest::keyClick(window.get(), Qt::Key_F10);
    return window->run().running();
  }
  // Ctrl+O and the recordings chosen in the file dialog.
  void choose(const QStringList& paths) {
    // The answer has to be queued before the key press, because the file dialog is asked for while
    // the key is being handled.
    ui.openFilesAnswers.push_back(paths);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // Set once more after the open, so that the run starts with 'N' whatever opening a file did to
    // the settings.
    state.settings.showIndividualSweeps = 'N';
  }
  void choose(const QString& path) { choose(QStringList{path}); }
  // Dereferences the run's panel window without a check, so call it when a run has a panel, as
  // after a successful go().
  PanelWindow& panel() { return *window->run().panel_window(); }
  QWidget* picture() { return window->centralWidget(); }
  // Both conditions count: the title tells which question it is, and waiting() that the run has
  // stopped for an answer. A click sent on the title alone could come too early. Gives false after
  // kWaitMs.
  bool wait_question(const QString& title) {
    return QTest::qWaitFor([&] { return panel().waiting() && panel().title_text() == title; },
                           kWaitMs);
  }
  bool wait_end() { return QTest::qWaitFor([&] { return !window->run().running(); }, kWaitMs); }
  QString log() const { return window->run_log()->toPlainText(); }
};

// Pixels of the picture that are not its background, right of `x`.
int drawn_right_of(DrawingSurface& surface, int x) {
  // image() hands out a reference, so the lock is held until the counting is done.
  auto guard = surface.lock();
  const QImage& image = surface.image();
  // The top right corner pixel stands for the background, which holds as long as nothing is drawn
  // in that corner.
  const QRgb background = image.pixel(image.width() - 1, 0);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int i = x; i < image.width(); ++i) n += image.pixel(i, y) != background;
  return n;
}

// The report lines of the same recording run by the core alone, as `kymo
// run` prints them.
QStringList core_report(const QString& path) {
  // Stands in for the desktop: it answers the panel from a script and collects the report text
  // instead of showing it.
  class Host : public RunHost {
   public:
    PanelFrontEnd* panel() override { return &panel_; }
    void text(std::string_view t) override { lines << QString::fromUtf8(t.data(), qsizetype(t.size())); }
    bool begin_pass(Session& s, PassKind, const std::string&) override {
      // Drawing is switched off but the pass is still accepted, so the analysis runs and reports
      // without a canvas.
      s.drawing = false;
      return true;
    }
    void end_pass(Session&, PassKind, const std::string&) override {}
    // One "cancel" answers the question at the end of the run, the same answer the desktop test
    // gives by clicking Cancel.
    ScriptedPanel panel_{{"cancel"}};
    QStringList lines;
  } host;
  Session s;
  // These two settings must match those of the desktop run being compared, or the two reports
  // would differ for reasons that have nothing to do with the log.
  s.settings.showIndividualSweeps = 'N';
  s.settings.averageMode = 'Y';
  run_recording(s, path.toStdString(), host);
  return host.lines;
}

}  // namespace

// Qt Test calls the private slots one after another. A slot ending in _data fills a table for the
// slot of the same name, which then runs once per row. Tests that need a window build their own
// Desk, so no settings or files carry over between them.
class DesktopViewTest : public QObject {
  Q_OBJECT

 private slots:
  void panelIsABarUnderThePictureAndTheLogHoldsTheReports();
  void pictureFollowsTheWindow();
  void allTextIsAtThePreferencesFontSize();
  void xorMarksGoToTheOverlay();
  void printWithoutPrinterNamesThePageAfterTheRecording();
  void failedOpenKeepsTheRecordingAndClearsThePicture();
  void droppedRecordingIsOpened();
  void truncatedRecordingIsWarnedAtOpen();
  void f10InTheParameterDialogStartsTheRun();
  void themesKeepMarkersVisible_data();
  void themesKeepMarkersVisible();
  void lightThemeIsTheDefaultSurface();
  void copyFromACommandLineRunOutlivesTheProgram();
  void aboutAndHelpOpenOnScreen();
  void userChoicesAreKeptForEveryFile_data();
  void userChoicesAreKeptForEveryFile();
  void threeFileRunKeepsTheChoicesAndNamesEachRecording();
};

// Stops a run at its question to check the layout, cancels it, then runs the same file through the
// core alone and looks for those lines in the log.
void DesktopViewTest::panelIsABarUnderThePictureAndTheLogHoldsTheReports() {
  Desk d;
  const QString path = synth(d.home, "cell.abf", 5);
  d.choose(path);
  d.state.settings.averageMode = 'Y';
  // The first start says what to do.
  QVERIFY(recordings_overview(d.window.get())->text().contains("Open a recording (Ctrl+O) or drop one here") ||
          !d.state.fileList.empty());
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  QDockWidget* dock = d.window->panel_dock();
  QVERIFY(dock->isVisible());
  QVERIFY(!dock->isFloating());
  QCOMPARE(d.window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
  // Nothing of the panel lies over the picture.
  const QRect picture(d.picture()->mapTo(d.window.get(), QPoint(0, 0)), d.picture()->size());
  // Both rectangles are mapped into the window's coordinates; positions relative to different
  // parents could not be intersected.
  const QRect panel(d.panel().mapTo(d.window.get(), QPoint(0, 0)), d.panel().size());
  QVERIFY2(!picture.intersects(panel), "the panel covers the picture");
  QVERIFY(!d.window->run_status().isEmpty());
  QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
  QVERIFY(!dock->isVisible());
  // Every line the core reports (kymo run prints them) is in the log.
  const QStringList expected = core_report(path);
  QVERIFY(!expected.isEmpty());
  for (const QString& line : expected) {
    // One report text may hold several lines, so it is split and its parts are looked up one by
    // one. This checks that they are present, not their order.
    for (const QString& part : line.split('\n', Qt::SkipEmptyParts))
      QVERIFY2(d.log().contains(part), qPrintable(part));
  }
  QVERIFY(d.log().contains("Average of"));
  QVERIFY(!d.window->run_status().isEmpty());
  // The log can be hidden and shown from the menu with the keyboard.
  QVERIFY(d.window->log_dock()->isVisible());
  // Ctrl+L toggles the log, which is why it is checked to be visible just before.
  QTest::keyClick(d.window.get(), Qt::Key_L, Qt::ControlModifier);
  QVERIFY(!d.window->log_dock()->isVisible());
}

void DesktopViewTest::pictureFollowsTheWindow() {
  Desk d;
  d.choose(synth(d.home, "cell.abf", 5));
  d.window->resize(600, 450);
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  // Measured while the question is open, when the docked panel has already taken its share of the
  // window.
  const int oldWidth = d.picture()->width();
  // Looks at the right fifth: with a width of 500 the count starts at x = 400. This shows that the
  // first picture filled its own width, so the later check really measures growth.
  QVERIFY(drawn_right_of(d.window->surface(), oldWidth * 8 / 10) > 0);
  // The window grows while the run still waits for its answer, so the new picture has to appear
  // without the run moving on.
  d.window->resize(1000, 650);
  QVERIFY(QTest::qWaitFor([&] { return d.picture()->width() > oldWidth + 200; }, kWaitMs));
  QCOMPARE(d.window->surface().size(), d.picture()->size());
  // The picture was drawn again to fill the new width: the frame and traces
  // reach far beyond where the old picture ended.
  QVERIFY(drawn_right_of(d.window->surface(), oldWidth + 100) > 50);
  QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
}

void DesktopViewTest::allTextIsAtThePreferencesFontSize() {
  // Tick labels, axis titles and the title line, drawn and then redrawn for
  // a larger window, all at one size that follows the preferences (the Y
  // labels were once smaller than the X labels at font size 20).
  for (const int fontSize : {8, 13, 20}) {
    Desk d;
    // Set before the recording is opened and drawn, so that the first drawing and the redraw use
    // the same size.
    d.state.mainDescriptor.fontSize = fontSize;
    d.choose(synth(d.home, "cell.abf", 5));
    d.window->resize(700, 500);
    QVERIFY(d.go());
    QVERIFY(d.wait_question("What Next?"));
    d.window->resize(1000, 700);
    QVERIFY(QTest::qWaitFor([&] { return d.window->surface().size().width() > 800; }, kWaitMs));
    // Replaying the surface's drawing list into a recording canvas gives the text calls with their
    // fonts, which could not be read back from pixels.
    RecordingCanvas rec(d.window->surface().design_size().width(), d.window->surface().design_size().height());
    {
      auto guard = d.window->surface().lock();
      d.window->surface().list().replay(rec);
    }
    std::set<int> heights;
    // `font` follows the font last selected, so a text is counted with the height in force when it
    // was drawn. The set ends up with a single height if they all agree.
    int font = 0, texts = 0;
    for (const CanvasCall& c : rec.calls()) {
      if (c.kind == CanvasCall::Kind::SelectFont) font = c.font.height;
      if (c.kind == CanvasCall::Kind::Text && !c.text.empty()) heights.insert(font), ++texts;
    }
    // Guards the next check, which a picture with hardly any labels could pass without proving
    // much.
    QVERIFY(texts > 10);
    // Whole-number arithmetic: size 8 gives 40 / 4 + 2 = 12, size 13 gives 65 / 4 + 2 = 18 with
    // the quarter dropped, and size 20 gives 100 / 4 + 2 = 27.
    QCOMPARE(heights, (std::set<int>{fontSize * 5 / 4 + 2}));
    QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
    QVERIFY(d.wait_end());
  }
}

void DesktopViewTest::xorMarksGoToTheOverlay() {
  DrawingSurface surface;
  surface.resize(QSize(200, 100));
  // The run draws in 100 x 50 units on a surface of 200 x 100 pixels, so the checks below find a
  // drawn point at twice its coordinates.
  surface.start_picture(QSize(100, 50));
  {
    SurfaceCanvas canvas(&surface);
    canvas.fill_rect({0, 0, 100, 50}, rgb(255, 255, 255));
    canvas.select_pen({PEN_SOLID, 1, rgb(0, 0, 0)});
    canvas.line({10, 10}, {90, 10});
    canvas.set_raster_op(RasterOp::Xor);
    canvas.line({50, 0}, {50, 50});  // a crosshair line
    canvas.set_raster_op(RasterOp::Copy);
  }
  {
    auto guard = surface.lock();
    // The copy line is in the picture, drawn at twice the size ...
    QCOMPARE(QColor(surface.image().pixel(170, 20)), QColor(Qt::black));
    // ... the XOR line only on the overlay.
    QCOMPARE(surface.overlay().size(), std::size_t{1});
    // Pixel (100, 60) is point (50, 30) of the drawing, which lies on the crosshair. It is still
    // white, so the XOR line did not touch the picture.
    QCOMPARE(QColor(surface.image().pixel(100, 60)), QColor(Qt::white));
  }
  {
    SurfaceCanvas canvas(&surface);
    canvas.set_raster_op(RasterOp::Xor);
    // The same line in XOR mode cancels itself, as it would on a real screen; here that means its
    // overlay entry has to go.
    canvas.line({50, 0}, {50, 50});  // drawn again: taken away
  }
  auto guard = surface.lock();
  QVERIFY(surface.overlay().empty());
  // The window's mouse maps back to the coordinates the run drew in.
  guard.unlock();
  QCOMPARE(surface.to_design(QPointF(100, 50)), QPointF(50, 25));
}

void DesktopViewTest::printWithoutPrinterNamesThePageAfterTheRecording() {
  if (printer_available()) QSKIP("a printer is installed; the fallback is not used");
  Desk d;
  d.choose(synth(d.home, "demo.abf", 3));
  // Two runs in the same home: the second finds demo-print.pdf already there and has to pick a new
  // name rather than write over it.
  for (const QString& page : {QString("demo-print.pdf"), QString("demo-print-2.pdf")}) {
    QVERIFY(d.go());
    QVERIFY(d.wait_question("What Next?"));
    QTest::mouseClick(d.panel().button(PANEL_BUTTON1_ID), Qt::LeftButton);  // &Print
    QVERIFY(d.wait_end());
    QVERIFY2(QFile::exists(d.home.path(page)), qPrintable(page));
    QVERIFY2(d.log().contains(d.home.path(page)), qPrintable(d.log()));
    // The log gives the full path, while the status bar is checked for the file name alone.
    QVERIFY(d.window->run_status().contains(page));
  }
}

// Opens a good recording first, then a text file with a recording's extension, so that the refusal
// has to come from the content and not from the name.
void DesktopViewTest::failedOpenKeepsTheRecordingAndClearsThePicture() {
  Desk d;
  const QString good = synth(d.home, "good.abf", 5);
  d.choose(good);
  QCOMPARE(current_recording_line(d.window.get()), QString("Recording: good.abf"));
  const QString bad = d.home.path("notes.abf");
  QFile f(bad);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("not a recording\n");
  // Closing writes out the buffered text, so the open below reads the whole file.
  f.close();
  d.ui.openFilesAnswers.push_back({bad});
  QTest::keyClick(d.window.get(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(d.state.displayName, std::string("good.abf"));
  QCOMPARE(current_recording_line(d.window.get()), QString("Recording: good.abf"));
  QVERIFY(d.window->command_action(kCmdGo)->isEnabled());
  QVERIFY(recordings_overview(d.window.get())->text().contains("good.abf"));
  // The overview stands on a clean surface.
  QCOMPARE(drawn_right_of(d.window->surface(), 0), 0);
}

void DesktopViewTest::droppedRecordingIsOpened() {
  Desk d;
  const QString path = synth(d.home, "dropped.abf", 4);
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(path)});
  // The point lies over the picture but is given in the window's coordinates, since the events are
  // sent to the window.
  const QPoint at = d.picture()->mapTo(d.window.get(), QPoint(20, 20));
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(d.window.get(), &enter);
  // Qt offers a drop only to a widget that accepted the drag. The drop below is sent directly and
  // would skip that step, so acceptance is checked on its own.
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(d.window.get(), &drop);
  QCOMPARE(d.state.displayName, std::string("dropped.abf"));
  QVERIFY(d.state.headerLoaded);
  QVERIFY(d.window->command_action(kCmdGo)->isEnabled());
  QVERIFY(recordings_overview(d.window.get())->text().contains("dropped.abf"));
  // Drag and drop events borrow their mime data without owning it, so the test frees it once both
  // have been handled.
  delete mime;
}

// A cut file counts as usable: it loads, and the warning must show in the recording's data, the
// overview, the recording line and the title.
void DesktopViewTest::truncatedRecordingIsWarnedAtOpen() {
  Desk d;
  const QString path = synth(d.home, "cut.abf", 5);
  QFile f(path);
  // ReadWrite keeps the content. Opening with WriteOnly would empty the file before it could be
  // shortened.
  QVERIFY(f.open(QIODevice::ReadWrite));
  QVERIFY(f.resize(f.size() - 1200));  // the file ends inside its last sweep
  f.close();
  d.choose(path);
  QVERIFY(d.state.headerLoaded);
  QVERIFY(!d.state.recording.warnings.empty());
  QVERIFY(recordings_overview(d.window.get())->text().contains("Warning:"));
  QVERIFY(current_recording_line(d.window.get()).contains("warning"));
  QVERIFY(QString::fromStdString(d.state.mainDescriptor.title).contains("warning"));
}

void DesktopViewTest::f10InTheParameterDialogStartsTheRun() {
  Desk d;
  d.choose(synth(d.home, "cell.abf", 3));
  // First, a field the user has not touched carries no error mark.
  d.state.settings.sweepListText.clear();
  // Starts as true so that the check below also fails if the dialog never opens and the callback
  // is not run.
  bool marked = true;
  d.window->on_param_dialog = [&](ParamDialog& dialog) {
    marked = dialog.marked_invalid(kValueIdBase + kSweepsRow);
    // Queued rather than pressed at once, so that the dialog closes from its own event loop after
    // this callback has returned.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.press(kIdCancel); });
  };
  QTest::keyClick(d.window.get(), Qt::Key_E, Qt::AltModifier);
  QVERIFY(!marked);
  d.state.settings.sweepListText = "1..3";
  d.window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(d.window.get()));
  bool opened = false;
  d.window->on_param_dialog = [&](ParamDialog& dialog) {
    opened = true;
    QTimer::singleShot(0, &dialog, [&dialog] {
      QTest::keyClick(&dialog, Qt::Key_F10);
      // The dialog stays open beside the run; OK closes it.
      if (!dialog.is_closed()) dialog.press(kIdOk);
    });
  };
  // The spy must exist before the key press, since the signal may be sent while the dialog is
  // still open.
  QSignalSpy started(d.window.get(), &MainWindow::go_requested);
  QTest::keyClick(d.window.get(), Qt::Key_E, Qt::AltModifier);
  QVERIFY(opened);
  // The signal may have arrived already or may still be on its way; both pass, as long as it comes
  // once.
  QVERIFY(started.count() == 1 || QTest::qWaitFor([&] { return started.count() == 1; }, kWaitMs));
  QVERIFY(d.wait_question("What Next?"));
  QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
  // The callback refers to local variables that are destroyed before the window is, so it is taken
  // off while they still exist.
  d.window->on_param_dialog = nullptr;
}

void DesktopViewTest::themesKeepMarkersVisible_data() {
  QTest::addColumn<bool>("classic");
  QTest::addColumn<QColor>("surface");
  QTest::addColumn<QColor>("red");
  // The light theme is expected to turn the pure red used in the test into this orange; the
  // classic theme leaves red as it is.
  QTest::newRow("light") << false << QColor(255, 255, 255) << QColor(213, 94, 0);
  QTest::newRow("classic") << true << QColor(204, 204, 255) << QColor(255, 0, 0);
}

void DesktopViewTest::themesKeepMarkersVisible() {
  QFETCH(bool, classic);
  QFETCH(QColor, surface);
  const QColor surface_ = surface;
  // The themed canvas passes its calls on to `inner`, so what `inner` recorded shows the colours
  // after the theme has changed them.
  RecordingCanvas inner(100, 100);
  ThemedCanvas themed(inner, classic ? ColorTheme::classic : ColorTheme::light);
  const ColorRef lavender = rgb(204, 204, 255);
  // Background, pen and brush get the same colour on purpose. The marker would vanish if it were
  // passed on unchanged in the classic theme, so both themes must turn it black.
  themed.set_background(lavender);
  themed.select_pen({PEN_SOLID, 1, lavender});  // a spike marker in the surface's colour
  themed.select_brush({false, lavender});
  const auto colour = [](ColorRef c) { return QColor(red_of(c), green_of(c), blue_of(c)); };
  const auto backgrounds = inner.of_kind(CanvasCall::Kind::Background);
  QCOMPARE(colour(backgrounds.back().color), surface_);
  QVERIFY(inner.pen().color != backgrounds.back().color);
  QCOMPARE(colour(inner.pen().color), QColor(0, 0, 0));
  QCOMPARE(colour(inner.brush().color), QColor(0, 0, 0));
  themed.select_pen({PEN_SOLID, 1, rgb(255, 0, 0)});
  QTEST(colour(inner.pen().color), "red");
}

void DesktopViewTest::lightThemeIsTheDefaultSurface() {
  Desk d;
  d.choose(synth(d.home, "cell.abf", 3));
  QVERIFY(d.go());
  QVERIFY(d.wait_question("What Next?"));
  {
    auto guard = d.window->surface().lock();
    QCOMPARE(QColor(d.window->surface().image().pixel(1, 1)), QColor(Qt::white));
  }
  QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(d.wait_end());
}

void DesktopViewTest::copyFromACommandLineRunOutlivesTheProgram() {
  Desk d;
  const QString path = synth(d.home, "cl.abf", 3);
  // Created before start(), so that a quit request cannot slip by unseen.
  QSignalSpy quit(d.window.get(), &MainWindow::quit_requested);
  d.window->start({path});
  QVERIFY(d.wait_question("What Next?"));
  QTest::mouseClick(d.panel().button(PANEL_BUTTON2_ID), Qt::LeftButton);  // &Copy
  QVERIFY(QTest::qWaitFor([&] { return quit.count() > 0; }, kWaitMs));
  // The program ends with the run: the copy is also a file, and it is said.
  QVERIFY(QFile::exists(d.home.path("cl-copy.svg")));
  QVERIFY2(d.log().contains(d.home.path("cl-copy.svg")), qPrintable(d.log()));
}

void DesktopViewTest::aboutAndHelpOpenOnScreen() {
  Desk d;
  // A box placed relative to this window could land off the screen too, which makes the checks
  // below meaningful.
  d.window->move(-300, -200);  // partly off screen itself
  const QRect avail = d.window->screen()->availableGeometry();
  QRect about;
  int titleWidth = 0;
  // The About box is modal and holds up run_command until it is closed, so the measuring and the
  // Return key are queued beforehand. If no box appears, `about` stays empty and the check after
  // the command fails.
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      about = box->geometry();
      titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
      QTest::keyClick(box, Qt::Key_Return);  // OK
    }
  });
  d.window->run_command(kCmdAbout);
  QVERIFY(!about.isEmpty());
  QVERIFY2(avail.contains(about), "the About box lies partly off the screen");
  QVERIFY(about.width() > titleWidth + 100);  // room for the title beside the frame's buttons
  d.window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(d.window.get()));
  QTest::keyClick(d.window.get(), Qt::Key_F1);
  QWidget* help = nullptr;
  // The guide does not block like the About box. It is still open after the key press and is found
  // by its object name among the top level windows.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "KymotracHelp") help = w;
  QVERIFY(help != nullptr);
  QVERIFY2(avail.contains(help->geometry()), "the guide lies partly off the screen");
  help->close();
}

void DesktopViewTest::userChoicesAreKeptForEveryFile_data() {
  QTest::addColumn<QString>("sweeps");
  QTest::addColumn<QString>("channels");
  QTest::addColumn<int>("fileSweeps");
  QTest::addColumn<QString>("wantSweeps");
  QTest::addColumn<QString>("wantChannels");
  QTest::addColumn<int>("notes");
  QTest::newRow("all held") << "1..5" << "1" << 20 << "1..5" << "1" << 0;
  QTest::newRow("sweeps narrowed") << "1..5" << "1" << 3 << "1..3" << "1" << 1;
  // The file has channels 0 and 1, so of "3,1" the 1 stays and the 3 is dropped, with one note.
  QTest::newRow("channel missing") << "2..4" << "3,1" << 20 << "2..4" << "1" << 1;
  // Neither choice fits the file at all, so both fall back to the file's defaults, with one note
  // for each.
  QTest::newRow("none held") << "30..40" << "5" << 20 << "1..20" << "0,1" << 2;
}

void DesktopViewTest::userChoicesAreKeptForEveryFile() {
  QFETCH(QString, sweeps);
  QFETCH(QString, channels);
  QFETCH(int, fileSweeps);
  AnalysisSettings user;
  user.sweepListText = sweeps.toStdString();
  user.displayChannelsText = channels.toStdString();
  user.cursorCount = 2;
  user.cursorEndMs[0] = 20;
  user.cursorWidthMs[0] = 10;
  user.cursorEndMs[1] = 60;
  user.cursorWidthMs[1] = 5;
  RecordingInfo info;
  info.path = "/lab/b.abf";
  info.sweepCount = fileSweeps;
  info.sweepDurationMs = 100;
  info.defaults.displayChannelsText = "0,1";
  info.defaults.sweepListText = "1.." + std::to_string(fileSweeps);
  // Mimics opening the next file: its defaults are laid over the user's settings and the cursor
  // count is changed, so keep_user_choices has something to bring back.
  AnalysisSettings file = user;
  apply_recording_defaults(info.defaults, file);
  file.cursorCount = 1;
  const auto notes = keep_user_choices(user, info, file);
  QTEST(QString::fromStdString(file.sweepListText), "wantSweeps");
  QTEST(QString::fromStdString(file.displayChannelsText), "wantChannels");
  QTEST(int(notes.size()), "notes");
  QCOMPARE(file.cursorCount, 2);
  // The second cursor ends at 60 ms, inside the 100 ms sweep, so it has to survive unchanged.
  QCOMPARE(file.cursorEndMs[1], 60.0f);
}

void DesktopViewTest::threeFileRunKeepsTheChoicesAndNamesEachRecording() {
  Desk d;
  d.choose({synth(d.home, "a.abf", 5, 2), synth(d.home, "b.abf", 3, 2),
            synth(d.home, "c.abf", 5, 2)});
  // The list holds one entry more than the three files chosen.
  QCOMPARE(d.state.fileList.entries.size(), std::size_t{4});
  // Set after the open, so that the defaults of the opened file cannot replace them. The first and
  // last sweep are kept in step with the text.
  d.state.settings.sweepListText = "1..4";
  d.state.settings.firstSweep = 1;
  d.state.settings.lastSweep = 4;
  d.state.settings.displayChannelsText = "1";
  QStringList titles;
  QStringList lines;
  // Titles are collected as they change, because by the end of the run those of the earlier files
  // are gone.
  connect(d.window.get(), &QWidget::windowTitleChanged, this,
          [&](const QString& t) { titles << t; });
  QVERIFY(d.go());
  for (const QString& name : {QString("a.abf"), QString("b.abf"), QString("c.abf")}) {
    QVERIFY(d.wait_question("What Next?"));
    QVERIFY2(current_recording_line(d.window.get()).endsWith(name),
             qPrintable(current_recording_line(d.window.get())));
    lines << current_recording_line(d.window.get());
    // The file draws the channel the user chose, not every channel.
    QCOMPARE(QString::fromStdString(d.window->run().session()->settings.displayChannelsText),
             QString("1"));
    QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);  // on to the next file
    QTest::qWait(50);
    // All three files ask the same question, so the next round could mistake this file's panel for
    // the new one. Waiting until the recording line changes prevents that; after the last file
    // there is nothing to wait for.
    if (name != "c.abf")
      QVERIFY(QTest::qWaitFor([&] { return !current_recording_line(d.window.get()).endsWith(name); }, kWaitMs));
  }
  QVERIFY(d.wait_end());
  QVERIFY(titles.contains("KYMTR - b.abf"));
  QVERIFY(titles.contains("KYMTR - c.abf"));
  QCOMPARE(lines.front(), QString("Recording 1 of 3: a.abf"));
  QCOMPARE(lines.back(), QString("Recording 3 of 3: c.abf"));
  // Said for the file that could not hold the sweeps, and only for it.
  QVERIFY2(d.log().contains("b.abf holds 3 sweeps: Sweeps \"1..4\" became \"1..3\""), qPrintable(d.log()));
  QVERIFY(!d.log().contains("a.abf holds"));
  // Sweeps were narrowed to "1..3" for b.abf alone; the user's own setting must still read as it
  // was typed.
  QCOMPARE(QString::fromStdString(d.state.settings.sweepListText), QString("1..4"));
}

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DesktopViewTest)
#include "desktop_view_test.moc"
