// KYMTR.ini at start-up: the first-start file byte for byte, completion of a
// partial file, and files that are garbage, read-only, a folder, or hold
// unusable font sizes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <unistd.h>

#include "app/gui/app_state.h"
#include "app/gui/preferences.h"
#include "gui_test_support.h"
#include "params/ini_file.h"
#include "params/param_storage.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::TempHome;

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected bytes fails plainly.
QByteArray read_all(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void write_all(const std::string& path, const QByteArray& bytes) {
  // QFile does not create folders, and in a new home the configuration folder need not exist yet.
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  QFile f(QString::fromStdString(path));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The file is flushed and closed when f goes out of scope, before the caller reads the
  // preferences.
  f.write(bytes);
}

}  // namespace

// The order of steps is the same throughout: first the temporary home, then the file to be read,
// then init_app_state, which settles the path, and last read_preferences, which reads the file,
// fills in what is missing and returns one text for each problem.
class PreferencesTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartWritesEveryKeyInOrder();
  void partialFileIsCompleted();
  void unusableFontSizesBecomeThirteen_data();
  void unusableFontSizesBecomeThirteen();
  void garbageFileIsReadAndKept();
  void readOnlyFileIsReportedAndKept();
  void directoryInPlaceOfFileIsReported();
  void configFolderThatIsAFileIsReported();
  void modeLetterAndDataDirectoryAreRead();
  void closeWritesDataDirectoryAndParameters();
};

void PreferencesTest::firstStartWritesEveryKeyInOrder() {
  TempHome home;
  AppState state;
  init_app_state(state);
  QCOMPARE(state.iniPath, home.ini_path());
  const auto problems = read_preferences(state);
  QVERIFY(problems.empty());
  // What the file must hold: the "General" keys in their order (StatusBoxOn,
  // written last, joins its section), then the whole parameter section.
  IniDocument expected;
  const std::string lab = home.path("lab").toStdString();
  // The document keeps the order in which keys are set, and the file is compared byte for byte, so
  // these calls must stay in the order in which the program writes.
  expected.set("General", "Font", "comic sans ms");
  expected.set("General", "Font size", "13");
  expected.set("General", "MessageBox", "0");
  expected.set("General", "MainWindow", "H");
  expected.set("General", "Data Directory", lab);
  AnalysisSettings defaults;
  // On a first start the sweep list is written empty, whatever text the default settings carry.
  defaults.sweepListText.clear();
  DialogDescriptor d;
  ParameterTable table;
  // The expected section is built with the same table code as the program's, so a new parameter
  // does not need to be added here by hand.
  build_parameter_table(d, defaults, table);
  write_parameter_section("Parameters", layout_rows(d), expected);
  expected.set("General", "StatusBoxOn", "0");
  QCOMPARE(read_all(home.ini_path()), QByteArray::fromStdString(expected.text()));
  // And in plain words, the start of the file:
  const QByteArray text = read_all(home.ini_path());
  QVERIFY(text.startsWith("[General]"));
  const QList<QByteArray> lines = text.split('\n');
  // Trimmed because the split at the newline may leave a carriage return at the end of the line.
  QCOMPARE(lines[1].trimmed(), QByteArray("Font=comic sans ms"));
  QCOMPARE(lines[2].trimmed(), QByteArray("Font size=13"));
  QCOMPARE(lines[3].trimmed(), QByteArray("MessageBox=0"));
  QCOMPARE(lines[4].trimmed(), QByteArray("MainWindow=H"));
  QCOMPARE(lines[5].trimmed(), QByteArray("Data Directory=" + QByteArray::fromStdString(lab)));
  QCOMPARE(lines[6].trimmed(), QByteArray("StatusBoxOn=0"));
  QVERIFY(text.contains("[Parameters]"));
  // The key is the row's whole label, options included, and the value is the chosen letter.
  // Rewording an option therefore changes the key under which the value is stored.
  QVERIFY(text.contains("Automatic Vertical Scaling:All,One,Ten,Full,Edit,Keep Same=A"));
  QVERIFY(text.contains("Auto read next?=0"));
}

void PreferencesTest::partialFileIsCompleted() {
  TempHome home;
  // One key in each section: what is present must survive, and the rest must be added around it.
  write_all(home.ini_path(), "[General]\nFont size=15\n[Parameters]\nCalibration bar=5\n");
  AppState state;
  init_app_state(state);
  QVERIFY(read_preferences(state).empty());
  QCOMPARE(state.mainDescriptor.fontSize, 15);
  // Not the same as on a first start, where the file is created with 0.
  QCOMPARE(state.mainDescriptor.statusBoxOn, 1);  // missing key means on
  QCOMPARE(state.settings.calibrationBar, 5);
  IniDocument ini;
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  // value_or turns a missing key into an empty text, so the comparison fails and shows it.
  QCOMPARE(ini.get("General", "StatusBoxOn").value_or(""), std::string("1"));
  QCOMPARE(ini.get("General", "Font").value_or(""), std::string("comic sans ms"));
  QCOMPARE(ini.get("Parameters", "Calibration bar").value_or(""), std::string("5"));
  QVERIFY(ini.get("Parameters", "Sweeps").has_value());
}

// Qt Test calls this first and then runs the test of the same name once for each row. The column's
// name must match the one given to QFETCH.
void PreferencesTest::unusableFontSizesBecomeThirteen_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::newRow("zero") << QByteArray("0");
  QTest::newRow("ten thousand") << QByteArray("10000");
  QTest::newRow("negative") << QByteArray("-12");
  QTest::newRow("not a number") << QByteArray("big");
  // Twenty digits, too many even for 64 bits, so the conversion itself fails and not only the
  // range check.
  QTest::newRow("beyond int") << QByteArray("99999999999999999999");
}

void PreferencesTest::unusableFontSizesBecomeThirteen() {
  QFETCH(QByteArray, value);
  TempHome home;
  // The font name is empty as well: a key without a value must fall back to the default face, just
  // like an unusable size.
  write_all(home.ini_path(), "[General]\nFont size=" + value + "\nFont=\n");
  AppState state;
  init_app_state(state);
  read_preferences(state);
  QCOMPARE(state.mainDescriptor.fontSize, 13);
  QCOMPARE(state.mainDescriptor.fontFace, std::string("comic sans ms"));
  // The dialog's size follows from the font size, so 238 by 258 confirms that 13 is in use and not
  // only stored.
  size_main_dialog(state.mainDescriptor);
  QCOMPARE(state.mainDescriptor.dialogWidth, 238);
  QCOMPARE(state.mainDescriptor.dialogHeight, 258);
  IniDocument ini;
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  // The corrected size is written back in place of the bad one.
  QCOMPARE(ini.get("General", "Font size").value_or(""), std::string("13"));
}

void PreferencesTest::garbageFileIsReadAndKept() {
  TempHome home;
  QByteArray garbage;
  // 7919 is 239 modulo 256 and odd, so the bytes run 0, 239, 222 and so on through all 256 values
  // before they repeat. Zero bytes, line ends and bytes outside ASCII all occur, and the file is
  // the same on each run.
  for (int i = 0; i < 4000; ++i) garbage.append(char((i * 7919) % 256));
  write_all(home.ini_path(), garbage);
  AppState state;
  init_app_state(state);
  read_preferences(state);
  // Whatever the garbage held, the values are usable and every key exists.
  QVERIFY(state.mainDescriptor.fontSize >= kMinFontSize);
  QVERIFY(state.mainDescriptor.fontSize <= kMaxFontSize);
  QVERIFY(!state.mainDescriptor.fontFace.empty());
  IniDocument ini;
  // The file may still hold the odd bytes next to the added keys, so it is loaded with any bytes
  // allowed.
  QVERIFY(ini.load(home.ini_path(), IniContent::anyBytes) == FileReadStatus::Ok);
  QVERIFY(ini.get("General", "StatusBoxOn").has_value());
  QVERIFY(ini.get("Parameters", "Calibration bar").has_value());
}

void PreferencesTest::readOnlyFileIsReportedAndKept() {
  // Also as root: the writer obeys the owner's write bit as the kernel does
  // for everyone else.
  TempHome home;
  const QByteArray content = "[General]\nFont size=14\n";
  write_all(home.ini_path(), content);
  const QString dir = QFileInfo(QString::fromStdString(home.ini_path())).absolutePath();
  QFile::setPermissions(QString::fromStdString(home.ini_path()), QFile::ReadOwner);
  // The folder is locked too, because a writer that replaces a file by renaming needs the right to
  // write in the folder, not in the file.
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
  AppState state;
  init_app_state(state);
  const auto problems = read_preferences(state);
  // Given back before the first check, since a failing check leaves the function at once and the
  // temporary home could then not be cleared away.
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Being unable to write does not stop the reading: the size comes from the file.
  QCOMPARE(state.mainDescriptor.fontSize, 14);
  QCOMPARE(problems.size(), std::size_t{1});
  QVERIFY(problems[0].contains("cannot be written"));
  QCOMPARE(read_all(home.ini_path()), content);
}

void PreferencesTest::directoryInPlaceOfFileIsReported() {
  TempHome home;
  // Creates a folder under the very name that the settings file should have.
  QDir().mkpath(QString::fromStdString(home.ini_path()));
  AppState state;
  init_app_state(state);
  const auto problems = read_preferences(state);
  QCOMPARE(problems.size(), std::size_t{1});
  QVERIFY(problems[0].contains("is not a file"));
  // The folder is left as it was, and the program goes on with its defaults.
  QVERIFY(QFileInfo(QString::fromStdString(home.ini_path())).isDir());
  QCOMPARE(state.mainDescriptor.fontSize, 13);
  QCOMPARE(state.mainDescriptor.mainWindowMode, 'H');
}

void PreferencesTest::configFolderThatIsAFileIsReported() {
  // Unwritable even for root: the configuration folder is a plain file.
  TempHome home;
  const QString blocker = home.path("blocker");
  QFile f(blocker);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("not a folder");
  f.close();
  // Set after the temporary home and before init_app_state, so that the settings path leads
  // through the plain file, where no folder can be made.
  qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
  AppState state;
  init_app_state(state);
  const auto problems = read_preferences(state);
  // One report for the whole file, not one for each key that could not be written.
  QCOMPARE(problems.size(), std::size_t{1});
  QCOMPARE(state.mainDescriptor.fontSize, 13);
  QCOMPARE(state.mainDescriptor.mainWindowMode, 'H');
  QFile again(blocker);
  QVERIFY(again.open(QIODevice::ReadOnly));
  QCOMPARE(again.readAll(), QByteArray("not a folder"));
}

void PreferencesTest::modeLetterAndDataDirectoryAreRead() {
  TempHome home;
  // Section and key are in small letters here, so the lookup must ignore case. The data folder
  // does not exist and is still taken as written.
  write_all(home.ini_path(),
            "[general]\nmainwindow=N\nData Directory=/nowhere/at/all\nMessageBox=1\n");
  AppState state;
  init_app_state(state);
  read_preferences(state);
  QCOMPARE(state.mainDescriptor.mainWindowMode, 'N');
  QCOMPARE(state.dataDirectory, std::string("/nowhere/at/all"));
  QCOMPARE(state.mainDescriptor.showErrorBox, 1);
}

void PreferencesTest::closeWritesDataDirectoryAndParameters() {
  TempHome home;
  AppState state;
  init_app_state(state);
  read_preferences(state);
  state.dataDirectory = "/data/today";
  state.settings.calibrationBar = 9;
  // Changed only in memory. The 13 found in the file below shows that closing rewrites just the
  // data directory and the parameters.
  state.mainDescriptor.fontSize = 20;  // not written at close
  // True means that the file was written, so the load that follows sees the new values.
  QVERIFY(write_data_directory_and_parameters(state));
  IniDocument ini;
  QVERIFY(ini.load(home.ini_path()) == FileReadStatus::Ok);
  QCOMPARE(ini.get("General", "Data Directory").value_or(""), std::string("/data/today"));
  QCOMPARE(ini.get("Parameters", "Calibration bar").value_or(""), std::string("9"));
  QCOMPARE(ini.get("General", "Font size").value_or(""), std::string("13"));
}

QTEST_MAIN(PreferencesTest)
#include "preferences_test.moc"
