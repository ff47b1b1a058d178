// Takes the pictures of the user guide from the real windows, so that they
// can be made again after every change:
//
//   scripts/screenshots.sh            # builds this and runs it under xvfb-run
//   kymotrac_screenshots docs/images  # by hand, with a display
//
// HOME and XDG_CONFIG_HOME point at a temporary folder while it runs, so
// the pictures show the default preferences and no real settings are read
// or written. Every page of the parameter dialog is taken at the default
// font size 13 and at 20.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/gui/about_box.h"
#include "app/gui/main_window.h"
#include "app/gui/desktop_run.h"
#include "app/gui/open_recordings.h"
#include "app/gui/panel_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/preferences.h"
#include "app/gui/recordings_overview.h"
#include "app/gui/ui_services.h"
#include "gui_test_support.h"
#include "recording/abf_synth.h"

using namespace kymo;
using namespace kymo::gui;

namespace {

bool save(QWidget* w, const QString& dir, const QString& name) {
  w->show();
  QApplication::processEvents();
  const bool ok = w->grab().save(dir + "/" + name + ".png");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(dir + "/" + name + ".png"));
  return ok;
}

// The window as the screen shows it, with the frame and title bar the
// window manager put around it (none without one), and where it lies.
bool save_framed(QWidget* w, const QString& dir, const QString& name) {
  w->show();
  QTest::qWaitForWindowExposed(w);
  QTest::qWait(300);  // the window manager's frame
  const QRect frame = w->frameGeometry();
  QScreen* screen = w->screen();
  const QRect avail = screen != nullptr ? screen->availableGeometry() : QRect();
  const bool ok = screen != nullptr &&
                  screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                      .save(dir + "/" + name + ".png");
  std::printf("%s %s: frame %dx%d+%d+%d around %dx%d, %s the screen %dx%d\n",
              ok ? "wrote" : "FAILED", qPrintable(dir + "/" + name + ".png"), frame.width(),
              frame.height(), frame.x(), frame.y(), w->width(), w->height(),
              avail.contains(frame) ? "inside" : "NOT INSIDE", avail.width(), avail.height());
  return ok;
}

void write_recording(const QString& path, int sweeps, int channels) {
  SynthRecording r;
  r.file.sweeps = sweeps;
  r.file.samplesPerChannel = 2000;
  r.file.channels.clear();
  for (int c = 0; c < channels; ++c) {
    AbfChannelSpec spec;
    spec.physical = static_cast<std::int16_t>(c);
    spec.name = c == 0 ? "Im" : "Vm";
    spec.unit = c == 0 ? "pA" : "mV";
    r.file.channels.push_back(spec);
  }
  r.noiseRms = std::vector<float>(std::size_t(channels), 1.5f);
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 30, .amplitude = -40,
                      .tauRiseMs = 2.0f, .amplitudeStep = -4.0f});
  write_synth(path.toStdString(), r);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kymotrac_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  // The program's own name: folders shown in the pictures are named after it.
  QApplication::setApplicationName("kymotrac");
  QDir().mkpath(out);
  test::TempHome home;
  test::FakeUi ui;
  bool ok = true;

  const QString lab = home.path("lab");
  QDir().mkpath(lab);
  write_recording(lab + "/cell0001.abf", 20, 1);
  write_recording(lab + "/cell0002.abf", 12, 2);
  write_recording(lab + "/cell0003.abf", 30, 1);

  // The font size of the windows (8, 13 or 20), from the script.
  const int fontSize = qEnvironmentVariableIntValue("KYMO_SHOT_FONT");
  if (fontSize > 0) {
    QFont f = QApplication::font();
    f.setPixelSize(fontSize);
    QApplication::setFont(f);
  }
  const bool reviewOnly = qEnvironmentVariableIsSet("KYMO_SHOT_REVIEW");

  AppState state;
  MainWindow window(state, ui);
  window.show();
  window.activateWindow();
  QTest::qWaitForWindowExposed(&window);

  // The first start: nothing chosen yet, and what to do next.
  ok &= save(&window, out, "first-start");

  // A run of one recording, stopped at "What Next?": the panel under the
  // picture, the run log, the status bar.
  {
    ui.openFilesAnswers.push_back({lab + "/cell0001.abf"});
    state.mainDescriptor.mainWindowMode = 'O';
    window.run_command(kCmdOpen);
    state.settings.showIndividualSweeps = 'N';
    state.settings.averageMode = 'Y';
    window.run_command(kCmdGo);
    PanelWindow& panel = *window.run().panel_window();
    const bool asked = QTest::qWaitFor(
        [&] { return panel.waiting() && panel.title_text() == "What Next?"; }, 60000);
    QTest::qWait(300);
    ok &= asked && save(&window, out, "run-what-next");
    // The same picture, drawn again for a larger window.
    window.resize(window.width() * 5 / 4, window.height() * 5 / 4);
    QTest::qWait(300);
    ok &= save(&window, out, "run-resized");
    panel.press(PANEL_CANCEL_ID);
    QTest::qWaitFor([&] { return !window.run().running(); }, 60000);
    QTest::qWait(200);
    ok &= save(&window, out, "run-log");
    state.settings.averageMode = 'N';
  }
  if (reviewOnly) {
    // A run of more sweeps than the column beside the picture has places.
    ui.openFilesAnswers.push_back({lab + "/cell0003.abf"});
    window.run_command(kCmdOpen);
    window.run_command(kCmdGo);
    PanelWindow& panel = *window.run().panel_window();
    const bool asked = QTest::qWaitFor(
        [&] { return panel.waiting() && panel.title_text() == "What Next?"; }, 60000);
    QTest::qWait(300);
    ok &= asked && save(&window, out, "run-30-sweeps");
    panel.press(PANEL_CANCEL_ID);
    QTest::qWaitFor([&] { return !window.run().running(); }, 60000);
    // Picking: the first candidate, and the sweep loop's own buttons after
    // "&Remaining".
    {
      ui.openFilesAnswers.push_back({lab + "/cell0001.abf"});
      window.run_command(kCmdOpen);
      state.settings.averageMode = 'P';
      state.settings.showIndividualSweeps = 'Y';
      window.run_command(kCmdGo);
      auto asked_as = [&](const QString& title) {
        return QTest::qWaitFor([&] { return panel.waiting() && panel.title_text() == title; },
                               60000);
      };
      ok &= asked_as("Pick sweeps for average") && save(&window, out, "pick-first-candidate");
      panel.press(PANEL_BUTTON1_ID);  // Keep
      ok &= asked_as("Displaying");
      panel.press(PANEL_BUTTON1_ID);  // Ok
      ok &= asked_as("Pick sweeps for average");
      panel.press(PANEL_BUTTON3_ID);  // Remaining
      ok &= asked_as("Displaying") && save(&window, out, "pick-after-remaining");
      QTest::qWaitFor([&] {
        if (panel.waiting()) panel.press(PANEL_CANCEL_ID);
        return !window.run().running();
      }, 60000);
      state.settings.averageMode = 'N';
      state.settings.showIndividualSweeps = 'N';
    }
    // The dialogs in the same font, with the frame the window manager gives.
    if (fontSize > 0) state.mainDescriptor.fontSize = fontSize;
    size_main_dialog(state.mainDescriptor);
    state.mainDescriptor.currentPage = 0;
    {
      ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
      ok &= save(&dialog, out, "page-main");
      ok &= save_framed(&dialog, out, "page-main-framed");
      dialog.press(kIdCancel);
    }
    {
      PreferencesForm form;
      build_preferences_form(state, form);
      ParamDialog dialog(nullptr, form.descriptor, {}, ui);
      ok &= save(&dialog, out, "preferences");
      ok &= save_framed(&dialog, out, "preferences-framed");
      dialog.press(kIdCancel);
    }
    return ok ? 0 : 1;
  }
  window.resize(700, 500);

  // The main window after three recordings were chosen.
  ui.openFilesAnswers.push_back({lab + "/cell0001.abf", lab + "/cell0002.abf", lab + "/cell0003.abf"});
  open_recordings(&window, state, ui);
  set_main_title(&window, QString::fromStdString(state.displayName));
  update_recordings_overview(&window, state);
  ok &= save(&window, out, "main-window");

  // One recording, as a user opens it before editing the parameters.
  ui.openFilesAnswers.push_back({lab + "/cell0001.abf"});
  open_recordings(&window, state, ui);

  static const char* pages[] = {"main", "analysis-1", "analysis-2", "display", "sta", "misc"};
  for (int size : {13, 20}) {
    state.mainDescriptor.fontSize = size;
    size_main_dialog(state.mainDescriptor);
    for (int p = 0; p < 6; ++p) {
      state.mainDescriptor.currentPage = static_cast<std::uint8_t>(p);
      DialogActions actions;
      ParamDialog dialog(nullptr, state.mainDescriptor, actions, ui);
      ok &= save(&dialog, out, QString("page-%1-%2").arg(pages[p]).arg(size));
      dialog.press(kIdCancel);
    }
  }
  state.mainDescriptor.fontSize = 13;
  size_main_dialog(state.mainDescriptor);
  state.mainDescriptor.currentPage = 0;

  // A refused value: the field framed in red and the message under the page.
  {
    state.mainDescriptor.showErrorBox = 0;
    ParamDialog dialog(nullptr, state.mainDescriptor, {}, ui);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    auto* bar = dialog.findChild<QWidget*>(QString::number(kValueIdBase + 4));
    auto* comment = dialog.findChild<QWidget*>(QString::number(kValueIdBase + 1));
    if (bar != nullptr && comment != nullptr) {
      bar->setFocus(Qt::MouseFocusReason);
      bar->setProperty("text", "30");
      comment->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
    }
    ok &= save(&dialog, out, "refused-value");
    dialog.press(kIdCancel);
  }

  {
    PreferencesForm form;
    build_preferences_form(state, form);
    ParamDialog dialog(nullptr, form.descriptor, {}, ui);
    ok &= save(&dialog, out, "preferences");
    dialog.press(kIdCancel);
  }

  // The recordings' file dialog as it opens.
  {
    QTimer::singleShot(300, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        ok &= save(dialog, out, "open-dialog");
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      }
    });
    default_ui_services().open_files(&window, lab, recordings_filter_for_qt());
  }

  AboutBox about(&window);
  ok &= save(&about, out, "about");
  return ok ? 0 : 1;
}
