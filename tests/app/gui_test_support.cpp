// Test helpers; see gui_test_support.h.
#include "gui_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "recording/abf_synth.h"

namespace kymo::gui::test {

// Answers file dialogs from queues, moves the process environment into a temporary folder and
// writes or copies recordings for the tests. A dialog call is counted and its directory and filter
// noted before the queue is looked at, so a test can check what was asked even when the answer is
// a cancel. The environment belongs to the whole process, so a TempHome must exist before the code
// under test looks up a path. The file helpers return an empty string on failure and leave the
// check to the caller.
QStringList FakeUi::open_files(QWidget*, const QString& directory, const QString& filter) {
  ++fileDialogs;
  directoriesAsked << directory;
  filtersAsked << filter;
  if (openFilesAnswers.empty()) return {};
  QStringList a = openFilesAnswers.front();
  openFilesAnswers.pop_front();
  return a;
}

QString FakeUi::open_file(QWidget*, const QString& directory, const QString& filter) {
  ++fileDialogs;
  directoriesAsked << directory;
  filtersAsked << filter;
  if (openFileAnswers.empty()) return {};
  QString a = openFileAnswers.front();
  openFileAnswers.pop_front();
  return a;
}

// The suggested name goes into directoriesAsked, so that list and filtersAsked stay parallel, with
// one entry per dialog.
QString FakeUi::save_file(QWidget*, const QString& suggested, const QString& filter) {
  ++fileDialogs;
  directoriesAsked << suggested;
  filtersAsked << filter;
  if (saveFileAnswers.empty()) return {};
  QString a = saveFileAnswers.front();
  saveFileAnswers.pop_front();
  return a;
}

// dir_ is declared first, so the folder is made under the old TMPDIR before that variable changes.
TempHome::TempHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldTmp_(qgetenv("TMPDIR")) {
  qputenv("HOME", dir_.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toLocal8Bit());
  QDir(dir_.path()).mkpath("tmp");
  qputenv("TMPDIR", (dir_.path() + "/tmp").toLocal8Bit());
}

TempHome::~TempHome() {
  qputenv("HOME", oldHome_);
  qputenv("XDG_CONFIG_HOME", oldConfig_);
  qputenv("TMPDIR", oldTmp_);
}

QString TempHome::path(const QString& relative) const {
  return relative.isEmpty() ? dir_.path() : dir_.path() + "/" + relative;
}

std::string TempHome::ini_path() const {
  return (dir_.path() + "/.config/kymotrac/KYMTR.ini").toStdString();
}

QString shared_abf_dir() { return QStringLiteral(KYMO_SHARED_ABF_DIR); }

QString copy_shared_recording(const QString& sharedName, const QString& dir, const QString& name) {
  const QString source = shared_abf_dir() + "/" + sharedName;
  if (!QFileInfo(source).isFile()) return {};
  QDir().mkpath(dir);
  const QString target = dir + "/" + name;
  // QFile::copy refuses to overwrite, so an earlier copy has to go first.
  QFile::remove(target);
  if (!QFile::copy(source, target)) return {};
  // A copy can inherit read-only permissions from the shared file.
  QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

QString synth_recording(const TempHome& home, const QString& name, int sweeps, int samples, float eventPa) {
  kymo::SynthRecording r;
  r.file.sweeps = sweeps;
  r.file.samplesPerChannel = samples;
  r.file.sampleIntervalUs = 100.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
  r.noiseRms = {1.0f};
  // At 100 µs a sample, 30 ms is sample 300, so shorter sweeps end before the event.
  if (eventPa != 0.0f)
    r.events.push_back({.channel = 0, .shape = kymo::SynthShape::Alpha, .timeMs = 30, .amplitude = eventPa,
                        .tauRiseMs = 2.0f, .amplitudeStep = -5.0f});
  const QString path = home.path(name);
  if (!kymo::write_synth(path.toStdString(), r)) return {};
  return path;
}

}  // namespace kymo::gui::test
