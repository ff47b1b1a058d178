// The main window: menu texts, command numbers and accelerators, titles, the
// About box, the start-up modes O, H and N with the parameter dialog's
// buttons, the command-line check, the mouse state and the drawing surface.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

#include "app/gui/about_box.h"
#include "app/gui/help_window.h"
#include "app/gui/main_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/recordings_overview.h"
#include "app/gui/ui_services.h"
#include "gui_test_support.h"
#include "params/ini_file.h"
#include "recording/abf_synth.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;

namespace {

// Drives the real main window without a user: FakeUi answers the file dialogs, on_param_dialog
// presses buttons inside the parameter dialog, and signal spies catch the requests to run or quit.
// The window takes its start-up mode from the ini file when it is constructed, so a test that
// wants mode O or N writes that file first. Commands that follow one another are posted to the
// event loop, and the tests call processEvents to let them happen. Results are then read from
// AppState, the window, or the ini file loaded again from disk.
void write_ini(const TempHome& home, const std::string& text) {
  QDir().mkpath(home.path(".config/kymotrac"));
  QFile f(QString::fromStdString(home.ini_path()));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text.c_str());
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. Tests that need a window build
// TempHome, AppState, FakeUi and MainWindow in that order. Destruction runs backwards, so the
// window goes while its state and services still exist, and the environment is restored last.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void menuItemsCarryTheirNumbersAndKeys();
  void titlesAndWarnings();
  void aboutBoxNamesProgramVersionAndBuild();
  void goIsGreyedWithAReason();
  void modeHOpensFilesThenDialogAndCancelEnds();
  void modeOShowsWindowAndCancelOnlyCloses();
  void modeNOffersExitOnlyAndEnds();
  void openButtonReopensTheFileDialog();
  void commandLineRefusesNonAbf();
  void mouseButtonsAreRecorded();
  void surfaceFollowsClientArea();
  void closeSavesDataDirectory();
  void helpShowsTheUserGuide();
  void frameLengthChangeRereadsTheHeader();
  void messageBoxesSayWhatHappened();
  void chosenRecordingsAreShownUntilARunDraws();
  void okStoresTheParametersAtOnce();
};

// Looks up each action by its command number and compares text and shortcuts exactly, down to the
// space before the tab in "&Edit ". The order of the shortcuts counts too, because the lists are
// compared element by element.
void MainWindowTest::menuItemsCarryTheirNumbersAndKeys() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  const struct {
    int command;
    const char* text;
    // The text after a tab names a single key, so second keys such as F8 for Read can be checked
    // only through this list.
    QList<QKeySequence> keys;
  } items[] = {
      {kCmdOpen, "&Open...\tCtrl+O", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {kCmdExit, "E&xit", {}},
      {kCmdEdit, "&Edit \tAlt+E", {QKeySequence(Qt::ALT | Qt::Key_E)}},
      {kCmdRead, "&Read\tAlt+R", {QKeySequence(Qt::ALT | Qt::Key_R), QKeySequence(Qt::Key_F8)}},
      {kCmdSave, "&Save\tAlt+S", {QKeySequence(Qt::ALT | Qt::Key_S), QKeySequence(Qt::Key_F9)}},
      {kCmdPreferences, "&Preferences\tAlt+P", {QKeySequence(Qt::ALT | Qt::Key_P)}},
      {kCmdGo, "&Go", {QKeySequence(Qt::Key_F10)}},
      {kCmdHelp, "&Help", {QKeySequence(Qt::Key_F1)}},
      {kCmdAbout, "About KYMTR...", {}},
  };
  for (const auto& item : items) {
    // The item's text is the failure message, since the loop would otherwise not tell which
    // command was missing.
    QAction* a = w.command_action(item.command);
    QVERIFY2(a != nullptr, item.text);
    QCOMPARE(a->text(), QString(item.text));
    QCOMPARE(a->shortcuts(), item.keys);
  }
  QStringList menus;
  for (QAction* a : w.menuBar()->actions()) menus << a->text();
  QCOMPARE(menus, (QStringList{"&File", "Para&meters", "&Go", "&View", "&Help"}));
  // "&Go" is an item of the bar itself.
  QVERIFY(w.command_action(kCmdGo)->menu() == nullptr);
  // A known command number changes the text and returns true. An unknown one, such as 12345,
  // returns false.
  QVERIFY(set_menu_item_text(&w, kCmdExit, "Quit"));
  QCOMPARE(w.command_action(kCmdExit)->text(), QString("Quit"));
  QVERIFY(!set_menu_item_text(&w, 12345, "none"));
}

// An empty name turns into "(untitled)" both in the window title and where warn_box fills in %s,
// so neither shows a gap.
void MainWindowTest::titlesAndWarnings() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  set_main_title(&w, "");
  QCOMPARE(w.windowTitle(), QString("KYMTR - (untitled)"));
  set_main_title(&w, "cell1.abf");
  QCOMPARE(w.windowTitle(), QString("KYMTR - cell1.abf"));
  warn_box(&w, ui, "Files Selection error!\nToo many selected? %s", "");
  QCOMPARE(ui.shown.back().caption, QString("KYMTR"));
  QCOMPARE(ui.shown.back().text, QString("Files Selection error!\nToo many selected? (untitled)"));
}

void MainWindowTest::aboutBoxNamesProgramVersionAndBuild() {
  AboutBox box;
  QCOMPARE(box.first_line(), QString("Windows Kymotrac, Version 15.41"));
  // __DATE__ has the form "Mmm dd yyyy", so its last four characters are the year in which this
  // test was compiled.
  QVERIFY(box.second_line().contains(QString::fromLatin1(__DATE__).right(4)));
}

void MainWindowTest::goIsGreyedWithAReason() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  QAction* go = w.command_action(kCmdGo);
  // No recording has been chosen, so Go starts out disabled, and its tooltip must not be empty.
  QVERIFY(!go->isEnabled());
  QVERIFY(!go->toolTip().isEmpty());
  QSignalSpy spy(&w, &MainWindow::go_requested);
  // run_command is called directly instead of through the disabled action, so the command itself
  // has to hold back go_requested.
  w.run_command(kCmdGo);
  QCOMPARE(spy.count(), 0);
}

// Without an ini file the mode is H: the window stays hidden while the file dialog and then the
// parameter dialog come up, and Cancel in the latter asks to quit.
void MainWindowTest::modeHOpensFilesThenDialogAndCancelEnds() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  QCOMPARE(state.mainDescriptor.mainWindowMode, 'H');
  QVERIFY(QFile::exists(QString::fromStdString(home.ini_path())));  // first start wrote it
  QSignalSpy quit(&w, &MainWindow::quit_requested);
  int dialogs = 0;
  // The hook runs while the parameter dialog is up. It has to press a button, or the dialog would
  // go on waiting for a user.
  w.on_param_dialog = [&](ParamDialog& d) {
    ++dialogs;
    QCOMPARE(d.control(kIdCancel)->isHidden(), false);
    // Row 1 is the comment field. The text typed here must be gone after Cancel.
    qobject_cast<QLineEdit*>(d.control(kValueIdBase + 1))->setText("thrown away");
    d.press(kIdCancel);
  };
  // Set after the window has read its settings, and different from what the first start wrote.
  // Finding it in the ini file at the end shows that quitting stored the settings but not the text
  // typed into the dialog.
  state.settings.commentText = "as before";
  w.start({});
  QVERIFY(!w.isVisible());
  // The answer queue is empty, so this dialog counts as cancelled, and the parameter dialog still
  // follows. One processEvents call is needed for each of the two steps.
  QCoreApplication::processEvents();  // Open
  QCOMPARE(ui.fileDialogs, 1);
  QCoreApplication::processEvents();  // Edit
  QCOMPARE(dialogs, 1);
  QCOMPARE(quit.count(), 1);
  QVERIFY(!w.isVisible());
  IniDocument ini;
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  QCOMPARE(ini.get("Parameters", "Comment").value_or(""), std::string("as before"));
}

// In mode O the window is there from the start and no file dialog comes up by itself. Cancel
// closes the parameter dialog and nothing else.
void MainWindowTest::modeOShowsWindowAndCancelOnlyCloses() {
  TempHome home;
  write_ini(home, "[General]\nMainWindow=O\n");
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  QSignalSpy quit(&w, &MainWindow::quit_requested);
  w.start({});
  QVERIFY(w.isVisible());
  QCOMPARE(w.windowTitle(), QString("KYMTR - (untitled)"));
  // Gives a posted Open the chance to run, so that the zero below means none was posted.
  QCoreApplication::processEvents();
  QCOMPARE(ui.fileDialogs, 0);
  // Starts as true, so the test also fails if the hook never runs.
  bool minimiseShown = true;
  w.on_param_dialog = [&](ParamDialog& d) {
    minimiseShown = d.control(kIdMinimize)->isVisibleTo(&d);
    d.press(kIdCancel);
  };
  w.run_command(kCmdEdit);
  QVERIFY(!minimiseShown);
  QCOMPARE(quit.count(), 0);
  QVERIFY(w.isVisible());
}

// The mode comes from the ini file through the constructor, so Edit offers the Exit button alone
// even though start is not called. Pressing it asks to quit once.
void MainWindowTest::modeNOffersExitOnlyAndEnds() {
  TempHome home;
  write_ini(home, "[General]\nMainWindow=N\n");
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  QSignalSpy quit(&w, &MainWindow::quit_requested);
  bool exitOnly = false;
  w.on_param_dialog = [&](ParamDialog& d) {
    exitOnly = !d.control(kIdExit)->isHidden() && d.control(kIdOk)->isHidden() &&
               d.control(kIdCancel)->isHidden();
    d.press(kIdExit);
  };
  w.run_command(kCmdEdit);
  QVERIFY(exitOnly);
  QCOMPARE(quit.count(), 1);
}

// Open inside the parameter dialog leaves it with the result kDialogOpen, after which the file
// dialog and a second parameter dialog follow from the event loop.
void MainWindowTest::openButtonReopensTheFileDialog() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  int dialogs = 0;
  w.on_param_dialog = [&](ParamDialog& d) {
    ++dialogs;
    // The first dialog presses Open and the second OK. Pressing Open each time would keep the
    // cycle going.
    d.press(dialogs == 1 ? kIdOpen : kIdOk);
  };
  w.run_command(kCmdEdit);
  QCOMPARE(state.mainDescriptor.result, kDialogOpen);
  QVERIFY(w.isVisible());
  QCoreApplication::processEvents();  // the posted "OK" closing the dialog ran inside exec
  QCoreApplication::processEvents();  // Open, then Edit again
  QCoreApplication::processEvents();
  // The file dialog was cancelled by the empty queue, yet the parameter dialog came back, which
  // makes two in all.
  QCOMPARE(ui.fileDialogs, 1);
  QCOMPARE(dialogs, 2);
}

// A command-line name without the .abf ending brings up one message with the name as its text. The
// name still enters the file list and the title.
void MainWindowTest::commandLineRefusesNonAbf() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  w.start({"notes.txt"});
  QCOMPARE(ui.shown.size(), std::size_t{1});
  QCOMPARE(ui.shown[0].caption, QString("This is not an ABF File!!"));
  QCOMPARE(ui.shown[0].text, QString("notes.txt"));
  QVERIFY(state.commandLineFlag);
  // The name sits at index 1, the place where the first name goes when several files are chosen
  // and index 0 holds their directory.
  QCOMPARE(state.fileList.entries.size(), std::size_t{2});
  QCOMPARE(state.fileList.entries[1], std::string("notes.txt"));
  QCOMPARE(w.windowTitle(), QString("KYMTR - notes.txt"));
  QVERIFY(w.isVisible());  // the program stays usable
}

void MainWindowTest::mouseButtonsAreRecorded() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  w.show();
  QWidget* surface = w.centralWidget();
  // The run reads the surface's events one per poll, in order.
  kymo::MouseState m;
  // All four events are sent before the first read, so they have to be queued. A single current
  // state would show only the last release.
  QTest::mousePress(surface, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 10));
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mousePress(surface, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  // Takes the oldest event, the left press at (10, 10) with Shift and Control held.
  kymo::MousePoint at = w.mouse().read(m);
  QCOMPARE(m.mouseLeftDown, 1);
  QCOMPARE(m.mouseLeftUp, 0);
  QCOMPARE(m.mouseShift, 1);
  QCOMPARE(m.mouseControl, 1);
  QCOMPARE(at.x, 10);  // where the press happened, not where the pointer went on to
  // The same m is used again, so read has to clear mouseLeftDown as well as set mouseLeftUp.
  w.mouse().read(m);
  QCOMPARE(m.mouseLeftDown, 0);
  QCOMPARE(m.mouseLeftUp, 1);
  at = w.mouse().read(m);
  QCOMPARE(m.mouseRightDown, 1);
  QCOMPARE(at.x, 20);
  w.mouse().read(m);
  QCOMPARE(m.mouseRightUp, 1);
  QCOMPARE(m.mouseRightDown, 0);
  // The queue is empty by now, so read falls back to the last known position, x = 20.
  QCOMPARE(w.mouse().read(m).x, 20);  // then the last position the surface saw
}

void MainWindowTest::surfaceFollowsClientArea() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  w.show();
  // The central widget is smaller than 640 by 420 when the menu bar takes its share, so the
  // surface is compared with the widget and not with these numbers.
  w.resize(640, 420);
  // Lets the resize reach the surface before its size is read.
  QCoreApplication::processEvents();
  const QSize client = w.centralWidget()->size();
  QCOMPARE(w.surface().size(), client);
  QCOMPARE(w.plot_device().pixelWidth, client.width());
  QCOMPARE(w.plot_device().pixelHeight, client.height());
  QCOMPARE(w.plot_device().backgroundColor, std::int8_t{9});
  QCOMPARE(w.plot_device().textColor, std::int8_t{8});
  QCOMPARE(w.plot_device().markerColor, std::int8_t{4});
  QCOMPARE(w.plot_device().scaleTextToWindow, 1);
}

// Closing the window is enough to store the data directory and to ask for the end exactly once.
void MainWindowTest::closeSavesDataDirectory() {
  TempHome home;
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  QSignalSpy quit(&w, &MainWindow::quit_requested);
  w.show();
  // Changed after the settings were read, so the value found in the file can only have been
  // written later.
  state.dataDirectory = "/where/the/data/are";
  w.close();
  QCOMPARE(quit.count(), 1);
  IniDocument ini;
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  QCOMPARE(ini.get("General", "Data Directory").value_or(""), std::string("/where/the/data/are"));
}

void MainWindowTest::helpShowsTheUserGuide() {
  const QString guide = find_user_guide();
  QVERIFY(guide.endsWith("user-guide.md"));
  QPointer<QTextBrowser> help;
  QVERIFY(show_user_guide(nullptr, help));
  QVERIFY(help != nullptr);
  QVERIFY(help->toPlainText().contains("Kymotrac user guide"));
  QVERIFY(help->toPlainText().contains("The parameter dialog"));
  // A plain copy of the pointer, to compare with what help holds after the second call. The same
  // address means that the open window was used again.
  QTextBrowser* first = help;
  QVERIFY(show_user_guide(nullptr, help));  // raised, not opened twice
  QCOMPARE(help.data(), first);
  help->close();
}

// Changing the frame length in the dialog has to recompute the sweep count and everything that
// follows from it: the title, the upper limit of the sweeps row and the analysis type.
void MainWindowTest::frameLengthChangeRereadsTheHeader() {
  TempHome home;
  write_ini(home, "[General]\nMainWindow=O\n");
  const QString path = home.path("lab/long.abf");
  QDir().mkpath(home.path("lab"));
  SynthRecording r;
  r.file.sweeps = 20;
  r.file.samplesPerChannel = 200;
  QVERIFY(write_synth(path.toStdString(), r).ok);
  AppState state;
  FakeUi ui;
  ui.openFilesAnswers.push_back({path});
  MainWindow w(state, ui);
  w.run_command(kCmdOpen);
  // The dialog title drops the extension and carries the sweep count, while the window title keeps
  // the file name.
  QCOMPARE(state.mainDescriptor.title, std::string("Kymtr - long - 20 sweeps"));
  QCOMPARE(w.windowTitle(), QString("KYMTR - long.abf"));
  state.mainDescriptor.currentPage = 5;  // "Misc"
  w.on_param_dialog = [&](ParamDialog& d) {
    // Row 48 takes the frame length. With 100 samples a frame, a sweep of 200 samples counts as
    // two, so 20 sweeps become 40.
    qobject_cast<QLineEdit*>(d.control(kValueIdBase + 48))->setText("100");
    qobject_cast<QCheckBox*>(d.control(kValueIdBase + 49))->setChecked(true);
    d.press(kIdOk);
  };
  w.run_command(kCmdEdit);
  // 4000 samples in frames of 100: 40 "sweeps".
  QCOMPARE(state.recording.sweepCount, 40);
  QCOMPARE(state.mainDescriptor.title, std::string("Kymtr - long - 40 sweeps"));
  QCOMPARE(state.mainDescriptor.rows[kSweepsRow].maxValue, 40.0);
  QCOMPARE(state.settings.analysisType, 'N');
}

void MainWindowTest::messageBoxesSayWhatHappened() {
  // A caption that carries the message is repeated in the body.
  const QString notAbf = message_body("This is not an ABF File!!", "notes.txt");
  QVERIFY(notAbf.contains("This is not an ABF File!!"));
  QVERIFY(notAbf.contains("notes.txt"));
  QVERIFY(message_body("Parameter Error", "Sweeps\nmust be a valid list").startsWith("Parameter Error"));
  QVERIFY(message_body("Exiting on error", "Too many group items on pagebox dlg page.")
              .contains("Exiting on error"));
  // The program's name or the kind of box adds nothing to the body.
  QCOMPARE(message_body("KYMTR", "Files Selection error!"), QString("Files Selection error!"));
  QCOMPARE(message_body("Error", "Could not read x.kyt."), QString("Could not read x.kyt."));
  // Nor a caption the body already says.
  QCOMPARE(message_body("Parameter Error", "Parameter Error: x"), QString("Parameter Error: x"));
}

// Follows the overview from the empty state through a choice of three files to the first drawing,
// which hides it.
void MainWindowTest::chosenRecordingsAreShownUntilARunDraws() {
  TempHome home;
  write_ini(home, "[General]\nMainWindow=O\n");
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  w.start({});
  RecordingsOverview* overview = recordings_overview(&w);
  QVERIFY(overview != nullptr);
  QVERIFY(overview->isVisible());
  QVERIFY(overview->text().contains("No recording chosen"));
  QCOMPARE(current_recording_line(&w), QString("No recording chosen"));

  const QString dir = home.path("lab/three");
  QDir().mkpath(dir);
  QStringList files;
  // The files get 2, 3 and 4 sweeps, so each number found in the text belongs to one file.
  int sweeps = 2;
  for (const char* n : {"a1.abf", "a2.abf", "a3.abf"}) {
    SynthRecording r;
    r.file.sweeps = sweeps++;
    r.file.samplesPerChannel = 100;
    write_synth((dir + "/" + n).toStdString(), r);
    files << dir + "/" + n;
  }
  ui.openFilesAnswers.push_back(files);
  w.run_command(kCmdOpen);
  QVERIFY(overview->isVisible());
  const QString text = overview->text();
  for (const char* n : {"a1.abf", "a2.abf", "a3.abf"}) QVERIFY2(text.contains(n), qPrintable(text));
  QVERIFY(text.contains("Sweeps") && text.contains("Channels") && text.contains("Sample interval"));
  // The angle brackets match a number that fills a whole element of the overview's markup. A bare
  // "2" would also be found in "a2.abf".
  QVERIFY(text.contains(">2<") && text.contains(">3<") && text.contains(">4<"));
  QVERIFY(text.contains("F10"));
  QCOMPARE(current_recording_line(&w), QString("Recording 1 of 3: a1.abf"));
  // The overview never takes the mouse from the drawing area.
  QVERIFY(overview->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Resizing the window draws nothing: the overview stays.
  w.resize(720, 520);
  // A resize could also reach the surface as a change, so its events are run before the overview
  // is checked again.
  QCoreApplication::processEvents();
  QVERIFY(overview->isVisible());
  // A run draws: the picture takes the overview's place; the status line stays.
  {
    // The lock is held while the image is painted. It is declared before the painter, so the
    // painter finishes first and the lock is released after it, before the change is announced.
    auto lock = w.surface().lock();
    QPainter p(&w.surface().image());
    p.setPen(Qt::black);
    p.drawLine(0, 10, 50, 10);
  }
  w.surface().notify_changed();
  QCoreApplication::processEvents();
  QVERIFY(!overview->isVisible());
  show_current_recording(&w, "a2.abf", 2, 3);
  QCOMPARE(current_recording_line(&w), QString("Recording 2 of 3: a2.abf"));
}

// OK writes the parameters to the ini file while the program goes on, without waiting for the
// window to close.
void MainWindowTest::okStoresTheParametersAtOnce() {
  TempHome home;
  write_ini(home, "[General]\nMainWindow=O\n");
  AppState state;
  FakeUi ui;
  MainWindow w(state, ui);
  w.start({});
  w.on_param_dialog = [&](ParamDialog& d) {
    qobject_cast<QLineEdit*>(d.control(kValueIdBase + 1))->setText("kept at OK");
    d.press(kIdOk);
  };
  w.run_command(kCmdEdit);
  IniDocument ini;
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  QCOMPARE(ini.get("Parameters", "Comment").value_or(""), std::string("kept at OK"));
  // Cancel stores nothing new.
  w.on_param_dialog = [&](ParamDialog& d) {
    qobject_cast<QLineEdit*>(d.control(kValueIdBase + 1))->setText("thrown away");
    d.press(kIdCancel);
  };
  // Mode O keeps the window alive after Cancel, so the file can be loaded again and must still
  // hold the text from OK.
  w.run_command(kCmdEdit);
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  QCOMPARE(ini.get("Parameters", "Comment").value_or(""), std::string("kept at OK"));
}

// Supplies a main that creates the QApplication, which has to exist before any widget does.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
