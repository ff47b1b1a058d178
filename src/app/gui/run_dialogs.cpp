// The small dialogs of a run; see run_dialogs.h.
#include "app/gui/run_dialogs.h"

#include <QWidget>
#include <utility>

#include "app/gui/param_dialog.h"
#include "params/analysis_settings.h"

namespace kymo::gui {

// Describes the manual axis limits as a dialog of four rows, and runs any list of real-valued rows
// as a dialog that reports through a callback. manual_scaling_rows and take_manual_scaling are the
// two halves of a round trip through AnalysisSettings, tied together by row order alone.
// RealRowsDialog owns the storage the dialog edits, copies it back into its rows when the dialog
// finishes, calls the callback and then deletes itself.
DialogDescriptor manual_scaling_descriptor(const std::string& fontFace) {
  DialogDescriptor d;
  d.title = "Manual Scaling";
  d.fontSize = 13;
  d.fontFace = fontFace;
  d.dialogX = 70;
  d.dialogY = 10;
  d.dialogWidth = 200;
  d.readSaveEnabled = 0;
  return d;
}

std::vector<RealRow> manual_scaling_rows(const AnalysisSettings& settings,
                                         std::span<const std::string> channels) {
  std::vector<RealRow> rows = {{"Maximum Current (pA)", settings.yUpperLimit[0]},
                               {"Minimum Current (pA)", settings.yLowerLimit[0]},
                               {"Maximum dI/dt (pA/ms)", settings.yUpperLimit[1]},
                               {"Minimum dI/dt (pA/ms)", settings.yLowerLimit[1]}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Two rows per channel: rows 0 and 1 take channel 0's name, rows 2 and 3 channel 1's. A
    // missing or empty name leaves the plain label.
    const std::size_t channel = i / 2;
    if (channel < channels.size() && !channels[channel].empty())
      rows[i].label += ": " + channels[channel];
  }
  return rows;
}

void take_manual_scaling(const std::vector<RealRow>& rows, AnalysisSettings& settings) {
  // Any other number of rows leaves the settings untouched.
  if (rows.size() != 4) return;
  settings.yUpperLimit[0] = rows[0].value;
  settings.yLowerLimit[0] = rows[1].value;
  settings.yUpperLimit[1] = rows[2].value;
  settings.yLowerLimit[1] = rows[3].value;
}

RealRowsDialog::RealRowsDialog(QWidget* owner, const DialogDescriptor& d,
                               std::vector<RealRow> rows, UiServices& ui, Closed closed)
    : QObject(owner), d_(d), rows_(std::move(rows)), closed_(std::move(closed)) {
  values_.reserve(rows_.size());
  // Filled completely before addresses are taken below: a later reallocation would leave each
  // target dangling.
  for (const RealRow& r : rows_) values_.push_back(r.value);
  params_.resize(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    params_[i].target = &values_[i];
    params_[i].flags = PARAM_REAL;
    params_[i].label = rows_[i].label;
  }
  compute_page_layout(params_, layout_);
  d_.rows = params_;
  d_.pageLayout = &layout_;
  d_.pageNames = nullptr;
  dialog_ = new ParamDialog(owner, d_, {}, ui);
  connect(dialog_, &QDialog::finished, this, &RealRowsDialog::on_finished);
  dialog_->open();
}

RealRowsDialog::~RealRowsDialog() {
  // The dialog reads the rows while it goes; they are members of this object.
  delete dialog_.data();
}

void RealRowsDialog::cancel() {
  if (dialog_ != nullptr && !dialog_->is_closed()) dialog_->press(kIdCancel);
}

void RealRowsDialog::on_finished() {
  // Copied back after a cancel too, so the callback has to check `accepted` before using the rows.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].value = values_[i];
  const bool accepted = d_.result == kDialogAccepted;
  // Emptying closed_ first means the callback runs at most once, even if finishing is reported
  // again.
  if (Closed closed = std::exchange(closed_, nullptr)) closed(accepted, rows_);
  // Deferred because this runs inside the dialog's own signal, and the destructor deletes that
  // dialog.
  deleteLater();
}

}  // namespace kymo::gui
