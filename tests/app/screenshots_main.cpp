// Takes the pictures of the user guide from the real windows, so that they
// can be made again after every change:
//
//   scripts/screenshots.sh            # builds this and runs it under xvfb-run
//   kymotrac_screenshots docs/images  # by hand, with a display
//
// HOME and XDG_CONFIG_HOME point at a temporary folder while it runs, so
// the pictures show the defaults and no real settings are read or written.
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QTemporaryDir>
#include <cstdio>

#include "app/gui/about_box.h"
#include "app/gui/main_window.h"
#include "app/gui/open_recordings.h"
#include "app/gui/param_dialog.h"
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kymotrac_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(out);
  test::TempHome home;
  test::FakeUi ui;
  bool ok = true;

  // A recording of 20 sweeps, opened as a user would.
  const QString lab = home.path("lab");
  QDir().mkpath(lab);
  SynthRecording r;
  r.file.sweeps = 20;
  r.file.samplesPerChannel = 2000;
  write_synth((lab + "/cell0001.abf").toStdString(), r);

  AppState state;
  MainWindow window(state, ui);
  ui.openFilesAnswers.push_back({lab + "/cell0001.abf"});
  open_recordings(&window, state, ui);
  set_main_title(&window, QString::fromStdString(state.displayName));
  window.resize(700, 500);
  ok &= save(&window, out, "main-window");

  static const char* pages[] = {"page-main", "page-analysis-1", "page-analysis-2",
                                "page-display", "page-sta", "page-misc"};
  for (int p = 0; p < 6; ++p) {
    state.mainDescriptor.currentPage = static_cast<std::uint8_t>(p);
    DialogActions actions;
    actions.goAvailable = false;
    ParamDialog dialog(nullptr, state.mainDescriptor, actions, ui);
    ok &= save(&dialog, out, pages[p]);
    dialog.press(kIdCancel);
  }

  // The preferences dialog is the generated dialog over five rows.
  {
    DialogDescriptor& main = state.mainDescriptor;
    std::array<ParamDescriptor, 5> rows{};
    rows[0] = {&main.showErrorBox, {}, PARAM_BOOL, "Annoying Error Messages?"};
    rows[1] = {&main.statusBoxOn, {}, PARAM_BOOL, "Status upon completion?"};
    rows[2] = {&main.mainWindowMode, "OH", PARAM_CHOICE, "MainWindow:On,HideInEdit"};
    rows[3] = {TextTarget{&main.fontFace, 100}, {}, PARAM_TEXT, "Dialog Font"};
    rows[4] = {&main.fontSize, {}, PARAM_INT, "Dialog Font Size"};
    PageLayout layout;
    compute_page_layout(rows, layout);
    DialogDescriptor d;
    d.rows = rows;
    d.pageLayout = &layout;
    d.fontFace = main.fontFace;
    d.readSaveEnabled = 0;
    d.valueWidthPct = 45;
    d.labelLeftPct = 52;
    d.labelWidthPct = 43;
    d.title = "Windows Kymotrac Preferences";
    d.fontSize = 13;
    d.dialogWidth = 180;
    ParamDialog dialog(nullptr, d, {}, ui);
    ok &= save(&dialog, out, "preferences");
    dialog.press(kIdCancel);
  }

  AboutBox about(&window);
  ok &= save(&about, out, "about");
  return ok ? 0 : 1;
}
