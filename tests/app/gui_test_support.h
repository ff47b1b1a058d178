// Helpers for the desktop program's tests: a UiServices that records what
// would have been shown and answers file dialogs from a queue, and a
// temporary HOME so that no test touches the real configuration or ~/lab.
//
//   TempHome home;                 // HOME, XDG_CONFIG_HOME, TMPDIR -> temp dir
//   FakeUi ui;
//   ui.openFilesAnswers.push_back({home.path("cell.abf")});
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <string>
#include <vector>

#include "app/gui/ui_services.h"

namespace kymo::gui::test {

struct Shown {
  QString caption;
  QString text;
};

class FakeUi : public UiServices {
 public:
  void warning(QWidget*, const QString& caption, const QString& text) override {
    shown.push_back({caption, text});
  }
  void error(QWidget*, const QString& caption, const QString& text) override {
    shown.push_back({caption, text});
  }
  void beep() override { ++beeps; }
  QStringList open_files(QWidget*, const QString& directory, const QString& filter) override;
  QString open_file(QWidget*, const QString& directory, const QString& filter) override;
  QString save_file(QWidget*, const QString& suggested, const QString& filter) override;

  std::vector<Shown> shown;
  int beeps = 0;
  // Answers, first in first out; an empty queue answers "cancelled".
  std::deque<QStringList> openFilesAnswers;
  std::deque<QString> openFileAnswers;
  std::deque<QString> saveFileAnswers;
  // What the dialogs were asked with.
  QStringList directoriesAsked;
  QStringList filtersAsked;
  int fileDialogs = 0;
};

// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh temporary folder for
// the life of the object, and restores them afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  QString path(const QString& relative = {}) const;
  std::string ini_path() const;  // where KYMTR.ini goes
 private:
  QTemporaryDir dir_;
  QByteArray oldHome_, oldConfig_, oldTmp_;
};

// Copies a file of the shared recordings folder into `dir` under `name`;
// empty when the shared folder is absent.
QString copy_shared_recording(const QString& sharedName, const QString& dir, const QString& name);
QString shared_abf_dir();

// Runs under AddressSanitizer are slow; a generous bound, never a timing claim.
inline constexpr int kWaitMs = 60000;

// A one-channel recording in pA (1 pA RMS noise) of `sweeps` sweeps of
// `samples` points at 0.1 ms, written to `name` in the home folder. When
// `eventPa` is not 0 it holds an inward alpha event at 30 ms of that size
// that grows by 5 pA a sweep. Empty when it cannot be written.
QString synth_recording(const TempHome& home, const QString& name, int sweeps, int samples = 1000,
                        float eventPa = -40.0f);

}  // namespace kymo::gui::test
