// The results window's "Fit" page; see fit_results.h.
#include "app/gui/fit_results.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "run/results_table.h"

namespace kymo::gui {

namespace {

// Turns the per-sweep results of a run into a table of curve fits, shows it and copies it as text.
// fit_table() picks out the columns with the fit prefix and brings every row to the same width;
// cell_text() then maps a row and column to the shown string. Both the widget and fit_table_text()
// go through cell_text(), so the screen and the clipboard agree, except that tabs and line breaks
// become spaces in the copy.
constexpr const char* kFitPrefix = "fit ";
constexpr const char* kProblemColumn = "why not fitted";

bool is_fit_column(const std::string& name) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  return name.rfind(kFitPrefix, 0) == 0;
}

// Relies on each row having one value per fit column. With two fit columns, columns 1 and 2 read
// values[0] and values[1], and column 3 falls past the end and shows the problem. A value that is
// absent gives an empty cell.
QString cell_text(const FitTable& t, int row, int column) {
  const FitTable::Row& r = t.rows[std::size_t(row)];
  if (column == 0) return QString::fromStdString(table_sweep(r.sweep));  // "average" for the average's row
  const std::size_t v = std::size_t(column - 1);
  if (v < r.values.size())
    return r.values[v] ? QString::fromStdString(table_number(*r.values[v])) : QString();
  return r.problem;  // the last column, when there is one
}

}  // namespace

int FitTable::fitted() const {
  return int(
      std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.problem.isEmpty(); }));
}

// Columns are found while the rows are read, in order of first appearance, so early rows may be
// shorter than later ones until the second loop evens them out.
FitTable fit_table(std::span<const SweepResultRow> rows, const QString& what) {
  FitTable t;
  std::map<std::string, std::size_t> index;
  std::vector<std::string> names;
  bool anyProblem = false;
  for (const SweepResultRow& row : rows) {
    FitTable::Row r;
    r.sweep = row.sweep;
    r.problem = QString::fromStdString(row.fitProblem);
    // A sweep counts as tried when it has a problem text or at least one fit column; the others
    // get no row.
    bool tried = !row.fitProblem.empty();
    for (const ResultValue& v : row.values) {
      if (!is_fit_column(v.column)) continue;
      tried = true;
      // emplace() leaves a known name alone and returns its entry, so at->second is the column's
      // position either way. The first new name gets 0, the next 1.
      auto [at, added] = index.emplace(v.column, names.size());
      if (added) names.push_back(v.column);
      if (r.values.size() <= at->second) r.values.resize(at->second + 1);
      r.values[at->second] = v.value;
    }
    if (!tried) continue;
    anyProblem = anyProblem || !r.problem.isEmpty();
    t.rows.push_back(std::move(r));
  }
  // Pads the short rows with absent values. Without this, cell_text() would run past a short row's
  // end and show its problem text under a parameter's heading.
  for (FitTable::Row& r : t.rows) r.values.resize(names.size());
  t.columns << "sweep";
  // Drops the four characters of the prefix; each name in the list has passed is_fit_column(), so
  // it is long enough.
  for (const std::string& n : names) t.columns << QString::fromStdString(n.substr(4));
  if (anyProblem) t.columns << kProblemColumn;
  const int n = int(t.rows.size());
  t.summary = QString(
                  "Curve fit%1: %2 of %3 sweep%4 fitted. Each parameter comes with its standard "
                  "error (SE) and its 95 % confidence interval (low, high).")
                  .arg(what.isEmpty() ? QString() : " " + what)
                  .arg(t.fitted())
                  .arg(n)
                  .arg(n == 1 ? "" : "s");
  return t;
}

// The bounds are inclusive and are clamped to the table. When no row is left between top and
// bottom, the result is the header line alone.
QString fit_table_text(const FitTable& t, int top, int bottom, int left, int right) {
  left = std::max(left, 0);
  right = std::min(right, int(t.columns.size()) - 1);
  top = std::max(top, 0);
  bottom = std::min(bottom, int(t.rows.size()) - 1);
  QString out;
  for (int c = left; c <= right; ++c) out += (c > left ? "\t" : "") + t.columns[c];
  out += '\n';
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      QString cell = cell_text(t, r, c);
      // A tab or line break inside a problem text would split the cell and shift the rest of the
      // row when pasted.
      cell.replace('\t', ' ').replace('\n', ' ');
      out += (c > left ? "\t" : "") + cell;
    }
    out += '\n';
  }
  return out;
}

FitResultsView::FitResultsView(FitTable table, QWidget* parent)
    : QWidget(parent), table_(std::move(table)) {
  setObjectName("fitResults");
  summary_ = new QLabel(table_.summary);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Read from table_, since the parameter has been moved from by now.
  const int rows = int(table_.rows.size());
  const int columns = int(table_.columns.size());
  view_ = new QTableWidget(rows, columns);
  view_->setObjectName("fitTable");
  view_->setHorizontalHeaderLabels(table_.columns);
  view_->verticalHeader()->hide();
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      auto* item = new QTableWidgetItem(cell_text(table_, r, c));
      // A row with a problem makes fit_table() add the reason column, so in such a row the last
      // column is known to hold text and is aligned left. In a fitted row the last cell is aligned
      // right like the numbers.
      const bool problem = c == columns - 1 && !table_.rows[std::size_t(r)].problem.isEmpty();
      item->setTextAlignment(problem ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                     : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      view_->setItem(r, c, item);
    }
  }
  for (int c = 0; c < columns; ++c) {
    const QString& name = table_.columns[c];
    QString tip;
    if (name.contains(" SE"))
      tip = "Standard error, from the residual variance and the Jacobian";
    else if (name.contains("95% low") || name.contains("95% high"))
      tip = "Bound of the 95 % confidence interval (t distribution)";
    else if (name.startsWith("AIC") || name.startsWith("BIC"))
      tip = "Information criterion: lower is better when models are compared on the same window";
    if (!tip.isEmpty()) view_->horizontalHeaderItem(c)->setToolTip(tip);
  }
  view_->resizeColumnsToContents();
  view_->horizontalHeader()->setStretchLastSection(true);

  auto* copyAction = new QAction("&Copy", view_);
  copyAction->setShortcut(QKeySequence::Copy);
  // Limits the shortcut to when the focus is in the table or its children, so other widgets of the
  // window keep their own copy.
  copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copyAction, &QAction::triggered, this, [this] { copy(); });
  // Adding the action to the view makes the shortcut work and also fills the context menu, which
  // the policy below builds from the view's actions.
  view_->addAction(copyAction);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* copyButton = new QPushButton("&Copy table");
  copyButton->setObjectName("fitCopy");
  copyButton->setToolTip("The selected cells, or the whole table, as tab-separated text");
  connect(copyButton, &QPushButton::clicked, this, [this] { copy(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(copyButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
}

QString FitResultsView::copy() {
  // Starts with the whole table, which stays in force when nothing is selected.
  int top = 0, bottom = int(table_.rows.size()) - 1, left = 0,
      right = int(table_.columns.size()) - 1;
  const QList<QTableWidgetSelectionRange> ranges = view_->selectedRanges();
  if (!ranges.isEmpty()) {
    top = ranges.front().topRow();
    bottom = ranges.front().bottomRow();
    left = ranges.front().leftColumn();
    right = ranges.front().rightColumn();
    // Widens the block to take in every range. Selecting cells (1, 2) and (4, 0) copies rows 1 to
    // 4 and columns 0 to 2, including cells between them that were not selected.
    for (const QTableWidgetSelectionRange& r : ranges) {
      top = std::min(top, r.topRow());
      bottom = std::max(bottom, r.bottomRow());
      left = std::min(left, r.leftColumn());
      right = std::max(right, r.rightColumn());
    }
  }
  const QString text = fit_table_text(table_, top, bottom, left, right);
  QApplication::clipboard()->setText(text);
  return text;
}

}  // namespace kymo::gui
