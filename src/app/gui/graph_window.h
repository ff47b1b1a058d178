// A graph window: a top-level window showing a GraphWindow record (results
// plots, XY plots), with the right-click menu "&Stop Plotting", "&Copy",
// "&Print" and "&Write Plot File" (menuLabels replace the first three
// captions). It works on its own copy of the record, whose value arrays stay
// borrowed from the caller; the caller (the analysis thread, through the run
// host) waits until the window closes and gets its result.
//
//   auto* w = new GraphWindowQt(graph, ui, dataDir);   // interface thread
//   w->on_closed = [&](int result) { done(result); };
//   w->start(5000);                                    // closes itself after 5 s
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/gui/fit_results.h"
#include "run/results_table.h"
#include "plot/graph.h"
#include "plot/plot_device.h"

class QMenu;
class QTabWidget;

namespace kymo::gui {

class UiServices;

// Menu item identifiers, as the record's result uses them.
inline constexpr int kGraphMenuWrite = 96;
inline constexpr int kGraphMenuPrint = 97;
inline constexpr int kGraphMenuCopy = 98;
inline constexpr int kGraphMenuStop = 99;
inline constexpr int kGraphMenuTable = 100;  // "Save results table...", ours
inline constexpr int kGraphMenuPicture = 101;  // "Save picture...", ours

// The graph as SVG text of the given size (for the clipboard and the printer).
QByteArray graph_svg(const GraphWindow& graph, int width, int height);
// The graph as a picture file named `path`: HP-GL for .plt, .hpg and .hpgl,
// a CGM metafile for .cgm, SVG otherwise (as `kymo plot -o` writes them).
QByteArray graph_picture_file(const GraphWindow& graph, int width, int height,
                              const QString& path);

class GraphWindowQt : public QWidget {
  Q_OBJECT
 public:
  // `dataDirectory`: where a page goes as PDF when there is no printer.
  GraphWindowQt(const GraphWindow& graph, UiServices& ui, QString dataDirectory);
  ~GraphWindowQt() override;

  // Shows the window; timeoutMs != 0 closes it after that time unless a
  // right click came first.
  void start(int timeoutMs);

  // Called once, when the window is gone, with its result (0 or 99).
  std::function<void(int)> on_closed;

  // The menu actions, as the menu runs them.
  void stop_plotting();
  bool copy();
  bool print();
  bool write_plot_file();
  // "Save picture...": SVG, HP-GL or CGM, by the name's extension.
  bool save_picture();
  // "Save results table...": one row per processed sweep with every
  // measurement (offered when the window shows a run's results).
  void set_results_table(ResultsTable table);
  // The recording the results come from: files are named after it
  // ("cell-print.pdf", "cell-results.tsv"); without one, after the caption.
  void set_recording_stem(QString stem) { stem_ = std::move(stem); }
  bool save_results_table();
  // The run's curve fits: the window becomes two pages, "Graph" and "Fit"
  // (fit_results.h). Without a graph (`graphToo` false) the fits fill the
  // window alone.
  void set_fit_results(FitTable table, bool graphToo = true);
  FitResultsView* fit_view() const { return fitView_; }
  QTabWidget* pages() const { return pages_; }

  QMenu* menu() const { return menu_; }
  int result() const { return record_.result; }
  bool timer_active() const { return timer_.isActive(); }
  const QString& last_message() const { return lastMessage_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void finish();
  // The graph over `target`'s whole area.
  void paint_graph(QWidget* target);

  GraphWindow record_;
  QString stem_;
  PlotDevice device_;
  UiServices& ui_;
  QString dataDirectory_;
  QMenu* menu_;
  QTimer timer_;
  QString lastMessage_;
  ResultsTable table_;
  QTabWidget* pages_ = nullptr;
  FitResultsView* fitView_ = nullptr;
  bool finished_ = false;
};

}  // namespace kymo::gui
