// The curve fits of a run as the results window's "Fit" page shows them: one
// row per fitted sweep with every parameter, its standard error and its 95 %
// interval, the residual SD, R², AIC and BIC, and for a sweep that could not
// be fitted the reason instead of numbers. The cells are the results table's
// ("Save results table..." writes the same values); Copy puts the selected
// cells, or the whole table, on the clipboard as tab-separated text with
// its header, ready for a spreadsheet.
//
//   kymo::gui::FitTable t = kymo::gui::fit_table(results->sweep_rows(), "exp2 over cursor set 1");
//   if (!t.empty()) graphWindow->set_fit_results(t);
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "run/sweep_results.h"

class QLabel;
class QTableWidget;

namespace kymo::gui {

struct FitTable {
  struct Row {
    int sweep = 0;
    std::vector<std::optional<float>> values;  // one per column after "sweep"
    QString problem;                           // why not fitted; empty when fitted
  };
  QString summary;      // what was fitted, and how many sweeps
  QStringList columns;  // "sweep", the fit's columns, then "why not fitted"
  std::vector<Row> rows;
  bool empty() const { return rows.empty(); }
  int fitted() const;
};

// The fit columns ("fit A1 (pA)", "fit A1 SE (pA)", ..., "fit BIC") of the
// sweeps that were fitted or tried, without their "fit " prefix. `what`
// names the fit in the summary ("exp2 over cursor set 1").
FitTable fit_table(std::span<const SweepResultRow> rows, const QString& what = {});

// Rows [top, bottom] and columns [left, right] of the table as shown (column
// 0 is the sweep), as tab-separated text with their header line.
QString fit_table_text(const FitTable& table, int top, int bottom, int left, int right);

// The "Fit" page: the summary above the table, and a Copy button.
class FitResultsView : public QWidget {
  Q_OBJECT
 public:
  explicit FitResultsView(FitTable table, QWidget* parent = nullptr);

  // The selected cells (their bounding block), or the whole table when
  // nothing is selected, onto the clipboard; returns the text.
  QString copy();

  QTableWidget* table() const { return view_; }
  const FitTable& fits() const { return table_; }

 private:
  FitTable table_;
  QLabel* summary_;
  QTableWidget* view_;
};

}  // namespace kymo::gui
