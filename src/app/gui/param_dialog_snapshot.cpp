// The parameter dialog's snapshot, which Cancel restores; see param_dialog.h.
// snapshot; the rows of a page are in param_page.cpp. See param_dialog.h.
#include "app/gui/param_dialog.h"

#include <QShortcut>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "app/gui/font_resolution.h"
#include "app/gui/param_files.h"
#include "app/gui/tab_strip.h"
#include "app/gui/ui_services.h"
#include "params/param_storage.h"
#include "platform/paths.h"

namespace kymo::gui {

// Empty until take_snapshot has opened a temporary file, and still empty afterwards when opening
// failed.
QString ParamDialog::snapshot_path() const {
  return snapshotFile_ ? snapshotFile_->fileName() : QString();
}

// Records the rows twice: typed copies in exactSnapshot_, which restore_snapshot reads, and a
// Parameters section in a temporary file. A later call replaces the copies and writes to the same
// file again.
void ParamDialog::take_snapshot() {
  exactSnapshot_.clear();
  for (const ParamDescriptor& row : layout_rows(d_)) {
    ExactValue value;
    std::visit(
        [&](auto& t) {
          using T = std::decay_t<decltype(t)>;
          // A text target is a struct around a pointer, so its null test is on the member; the
          // other targets are plain pointers, and monostate has nothing to read.
          if constexpr (std::is_same_v<T, TextTarget>) {
            if (t.text != nullptr) value = *t.text;
          } else if constexpr (!std::is_same_v<T, std::monostate>) {
            if (t != nullptr) value = *t;
          }
        },
        row.target);
    // Pushed even for a row without a usable target, so that entry i always belongs to row i.
    exactSnapshot_.push_back(std::move(value));
  }
  if (!snapshotFile_) {
    snapshotFile_ = std::make_unique<QTemporaryFile>(
        QString::fromStdString(temp_directory()) + "/wssXXXXXX");
    // The file gets its real name only by being opened. On failure the pointer is dropped, so
    // snapshot_path stays empty and the next call tries again.
    if (!snapshotFile_->open()) {
      snapshotFile_.reset();
    } else {
      // Closing keeps the file and its name, so the section can be written by path; the file is
      // removed when the QTemporaryFile object is destroyed.
      snapshotFile_->close();
    }
  }
  if (snapshotFile_) {
    write_parameter_section(kParametersSection, d_, snapshotFile_->fileName().toStdString());
  }
}

// Pairs rows and saved values by position, so the rows must be in the order they had in
// take_snapshot.
void ParamDialog::restore_snapshot() {
  // The exact copy restores every value; the file is the stored form and
  // would cut long sweep lists and comments.
  auto rows = layout_rows(d_);
  // The second bound means that nothing is restored before a first snapshot.
  for (std::size_t i = 0; i < rows.size() && i < exactSnapshot_.size(); ++i) {
    const ExactValue& saved = exactSnapshot_[i];
    std::visit(
        [&](auto& target) {
          using T = std::decay_t<decltype(target)>;
          // Each branch writes only if the saved value has the target's type; a mismatch leaves
          // the target as it is.
          if constexpr (std::is_same_v<T, TextTarget>) {
            if (target.text && std::holds_alternative<std::string>(saved))
              *target.text = std::get<std::string>(saved);
          } else if constexpr (std::is_same_v<T, std::int32_t*>) {
            if (target && std::holds_alternative<std::int32_t>(saved))
              *target = std::get<std::int32_t>(saved);
          } else if constexpr (std::is_same_v<T, float*>) {
            if (target && std::holds_alternative<float>(saved)) *target = std::get<float>(saved);
          } else if constexpr (std::is_same_v<T, char*>) {
            if (target && std::holds_alternative<char>(saved)) *target = std::get<char>(saved);
          }
        },
        rows[i].target);
  }
}

}  // namespace kymo::gui
