// The small dialogs a run asks on the desktop, "Manual Scaling" (scaling
// letter E) and the axis ranges of an XY plot: a few real-valued rows in the
// generated parameter dialog, shown without blocking the interface thread,
// so that the analysis thread can wait for the answer and a run being
// cancelled can close the dialog.
//
//   auto* ask = new RealRowsDialog(owner, manual_scaling_descriptor(face),
//                                  manual_scaling_rows(settings), ui,
//                                  [&](bool ok, const std::vector<RealRow>& rows) {
//                                    if (ok) take_manual_scaling(rows, settings);
//                                  });
//   ...
//   ask->cancel();          // as "Cancel"; the callback still runs once
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <span>
#include <vector>

#include "app/gui/param_dialog.h"
#include "params/dialog_descriptor.h"
#include "params/page_layout.h"

class QWidget;

namespace kymo {
struct AnalysisSettings;
}

namespace kymo::gui {

class UiServices;

// One real-valued row: its label and its value.
struct RealRow {
  std::string label;
  float value = 0;
};

// "Manual Scaling": the engine defaults with the title "Manual Scaling", the
// main parameter dialog's font face at size 13, at (70, 10), 200 wide, and
// no parameter files.
DialogDescriptor manual_scaling_descriptor(const std::string& fontFace);
// Its four rows: the upper and lower Y limits of channel 0, then of channel 1.
// A channel label given in `channels` (e.g. "Vpre (mV)") follows its two
// rows' labels, so that the fixed labels never pass for the channel's unit.
std::vector<RealRow> manual_scaling_rows(const AnalysisSettings& settings,
                                         std::span<const std::string> channels = {});
// Writes the four rows back into the Y limits.
void take_manual_scaling(const std::vector<RealRow>& rows, AnalysisSettings& settings);

// The generated dialog over real rows, modal to `owner`, open from
// construction on. When it closes, `closed` is called once with whether it
// was accepted and the rows as the user left them (as they were for a
// Cancel); the object then deletes itself, and the dialog with it. Interface
// thread only. It is a child of `owner`, so it never outlives that window.
class RealRowsDialog : public QObject {
  Q_OBJECT
 public:
  using Closed = std::function<void(bool accepted, const std::vector<RealRow>& rows)>;
  RealRowsDialog(QWidget* owner, const DialogDescriptor& d, std::vector<RealRow> rows,
                 UiServices& ui, Closed closed);
  ~RealRowsDialog() override;

  // The dialog while it is open, else null.
  ParamDialog* dialog() const { return dialog_; }
  // Closes the dialog as its "Cancel" does.
  void cancel();

 private:
  void on_finished();

  DialogDescriptor d_;
  std::vector<RealRow> rows_;
  std::vector<float> values_;  // the rows' targets, one per row
  std::vector<ParamDescriptor> params_;
  PageLayout layout_;
  Closed closed_;
  QPointer<ParamDialog> dialog_;
};

}  // namespace kymo::gui
