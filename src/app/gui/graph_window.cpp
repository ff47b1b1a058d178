// Graph windows; see graph_window.h.
#include "app/gui/graph_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>
#include <sstream>

#include "app/gui/picture_output.h"
#include "app/gui/qt_canvas.h"
#include "app/gui/ui_services.h"
#include "plot/graph_export.h"
#include "platform/atomic_file.h"
#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"
#include "plot/null_canvas.h"
#include "plot/svg_canvas.h"

namespace kymo::gui {

namespace {

// A name for files made from a caption: what a file name may hold.
QString file_stem(const GraphWindow& g) {
  QString s = g.caption ? QString::fromStdString(*g.caption) : QString("plotfile");
  // A run of such characters becomes one underscore, so "a/b: c" gives "a_b_c". A caption made of
  // nothing else still gives "_"; only an empty one falls back to the default name below.
  s.replace(QRegularExpression("[/\\\\:*?\"<>|,= ]+"), "_");
  if (s.size() > 60) s.truncate(60);
  return s.isEmpty() ? QString("plotfile") : s;
}

// The "Graph" page of a window that also shows fits.
class GraphPage : public QWidget {
 public:
  explicit GraphPage(std::function<void(QWidget*)> paint) : paint_(std::move(paint)) {
    setObjectName("graphPage");
  }

 protected:
  void paintEvent(QPaintEvent*) override { paint_(this); }

 private:
  std::function<void(QWidget*)> paint_;
};

}  // namespace

QByteArray graph_svg(const GraphWindow& graph, int width, int height) {
  // Works on a copy because the device pointer has to be changed: the caller's record stays bound
  // to its own device, and the local device and canvas need to live only until the drawing is
  // done.
  GraphWindow copy = graph;
  PlotDevice device;
  kymo::SvgCanvas svg(width, height);
  bind_canvas(svg, device);
  copy.device = &device;
  draw_graph(copy);
  return QByteArray::fromStdString(svg.document());
}

// The suffix of the path picks the format, ignoring case; a suffix that is neither HP-GL nor CGM,
// or none at all, gives SVG.
QByteArray graph_picture_file(const GraphWindow& graph, int width, int height,
                              const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  const bool hpgl = ext == "plt" || ext == "hpg" || ext == "hpgl";
  if (!hpgl && ext != "cgm") return graph_svg(graph, width, height);
  GraphWindow copy = graph;
  PlotDevice device;
  // Gives the device a canvas of the wanted size that shows nothing; the file's text is gathered
  // in the stream instead.
  NullCanvas none(width, height);
  bind_canvas(none, device);
  copy.device = &device;
  std::ostringstream out;
  if (hpgl) {
    HpglOutput output;
    begin_hpgl(out, output, device);
    draw_graph(copy);
    // The closing call comes before the stream is read at the end, so the returned bytes include
    // whatever it writes.
    end_hpgl(device);
  } else {
    CgmOutput output;
    begin_cgm(out, output, device, graph.title.empty() ? "Kymotrac graph" : graph.title);
    draw_graph(copy);
    end_cgm(device);
  }
  return QByteArray::fromStdString(out.str());
}

GraphWindowQt::GraphWindowQt(const GraphWindow& graph, UiServices& ui, QString dataDirectory)
    : QWidget(nullptr), record_(graph), ui_(ui), dataDirectory_(std::move(dataDirectory)) {
  setObjectName("WinPlotQZ");
  // Closing the window also deletes it, so a pointer to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  record_.multiSeries = true;
  record_.result = 0;
  record_.quitOnDestroy = true;
  // Points into this object, so the record's device lives exactly as long as the window. The
  // picture functions put a device of their own into their copies.
  record_.device = &device_;
  const GraphPlacement at = graph_placement(record_);
  setGeometry(at.x, at.y, at.width, at.height);
  setWindowTitle(QString::fromStdString(record_.title));

  menu_ = new QMenu(this);
  // The order matters: the label is looked up by position i and the command by ids[i], so both
  // must list the entries alike.
  const int ids[4] = {kGraphMenuStop, kGraphMenuCopy, kGraphMenuPrint, kGraphMenuWrite};
  for (int i = 0; i < 4; ++i) {
    QAction* a = menu_->addAction(QString::fromStdString(graph_menu_label(record_, i)));
    a->setData(ids[i]);
  }
  menu_->addAction("Save &picture...")->setData(kGraphMenuPicture);
  // Dispatches on the id kept in the action, not on its position, so the table entry that
  // set_results_table() adds later needs no connection of its own.
  connect(menu_, &QMenu::triggered, this, [this](QAction* a) {
    switch (a->data().toInt()) {
      case kGraphMenuStop: stop_plotting(); break;
      case kGraphMenuCopy: copy(); break;
      case kGraphMenuPrint: print(); break;
      case kGraphMenuWrite: write_plot_file(); break;
      case kGraphMenuTable: save_results_table(); break;
      case kGraphMenuPicture: save_picture(); break;
      default: break;
    }
  });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::close);
}

// Covers a window destroyed without a close event; after a normal close finish() has already run
// and does nothing.
GraphWindowQt::~GraphWindowQt() { finish(); }

void GraphWindowQt::start(int timeoutMs) {
  show();
  raise();
  // A timeout of 0 leaves the window open until it is closed by hand or by the program.
  if (timeoutMs != 0) timer_.start(timeoutMs);
}

void GraphWindowQt::finish() {
  if (finished_) return;
  // Set before the callback, so that a close or destruction set off by the callback cannot report
  // a second time.
  finished_ = true;
  if (on_closed) on_closed(record_.result);
}

void GraphWindowQt::stop_plotting() {
  // Must come before close(), whose event handler hands the result to on_closed.
  record_.result = kGraphStopPlotting;
  close();
}

bool GraphWindowQt::copy() {
  const bool ok = copy_svg_to_clipboard(graph_svg(record_, width(), height()));
  lastMessage_ = ok ? "Copied to the clipboard" : "The clipboard refused the picture.";
  if (!ok) ui_.warning(this, "Error", lastMessage_);
  return ok;
}

// With no stem set, the file name comes from the caption and is the same each time; with a stem,
// unused_path() chooses the name.
bool GraphWindowQt::print() {
  const QString pdf = stem_.isEmpty()
                          ? QDir(dataDirectory_).filePath(file_stem(record_) + "-print.pdf")
                          : unused_path(dataDirectory_, stem_ + "-print", ".pdf");
  // Uses a fixed size, so the print does not depend on how large the window is, whereas copy()
  // takes the window's current size.
  const PrintResult r = print_svg(graph_svg(record_, 1000, 700), pdf);
  lastMessage_ = r.message;
  if (!r.ok) ui_.warning(this, "Error", r.message);
  return r.ok;
}

void GraphWindowQt::set_results_table(ResultsTable table) {
  table_ = std::move(table);
  // An empty table gets no menu entry, so save_results_table() is not offered with nothing to
  // write.
  if (table_.rows.empty()) return;
  QAction* a = menu_->addAction("Save results &table...");
  a->setData(kGraphMenuTable);
}

bool GraphWindowQt::save_results_table() {
  const QString suggested =
      stem_.isEmpty() ? QDir(dataDirectory_).filePath(file_stem(record_) + "-table.tsv")
                      : unused_path(dataDirectory_, stem_ + "-results", ".tsv");
  const QString path = ui_.save_file(this, suggested,
                                     "Tab Separated Text Files (*.tsv);;Comma Separated Files (*.csv)");
  // An empty path means the dialog was cancelled: false is returned without a warning, and the
  // last message stays as it was.
  if (path.isEmpty()) return false;
  const std::string text =
      format_results_table(table_, table_format_for(path.toStdString()));
  std::string why;
  if (!write_file_atomically(path.toStdString(), text, &why)) {
    lastMessage_ = path + ": " + QString::fromStdString(why);
    ui_.warning(this, "Error", lastMessage_);
    return false;
  }
  lastMessage_ = "Written to " + path;
  return true;
}

bool GraphWindowQt::save_picture() {
  const QString suggested = QDir(dataDirectory_).filePath(file_stem(record_) + ".svg");
  const QString path = ui_.save_file(
      this, suggested, "SVG Pictures (*.svg);;HP-GL Plot Files (*.plt *.hpgl);;CGM Metafiles (*.cgm)");
  if (path.isEmpty()) return false;
  const QByteArray picture = graph_picture_file(record_, 1000, 700, path);
  std::string why;
  if (!write_file_atomically(path.toStdString(), picture.toStdString(), &why)) {
    lastMessage_ = path + ": " + QString::fromStdString(why);
    ui_.warning(this, "Error", lastMessage_);
    return false;
  }
  lastMessage_ = "Written to " + path;
  return true;
}

bool GraphWindowQt::write_plot_file() {
  const QString suggested = stem_.isEmpty()
                                ? QDir(dataDirectory_).filePath(file_stem(record_) + ".TXT")
                                : unused_path(dataDirectory_, stem_ + "-plot", ".txt");
  const QString path = ui_.save_file(this, suggested, "Tab Separated Text Files (*.txt)");
  if (path.isEmpty()) return false;
  std::string why;
  if (!export_graph_file(record_, path.toStdString(), &why)) {
    lastMessage_ = path + ": " + QString::fromStdString(why);
    ui_.warning(this, "Error", lastMessage_);
    return false;
  }
  lastMessage_ = "Written to " + path;
  return true;
}

void GraphWindowQt::set_fit_results(FitTable table, bool graphToo) {
  // The pages can be set once; an empty table or a later call leaves the window as it is.
  if (table.empty() || pages_ != nullptr || fitView_ != nullptr) return;
  fitView_ = new FitResultsView(std::move(table));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!graphToo) {
    layout->addWidget(fitView_);
    // No picture: the menu keeps what does not need one.
    for (QAction* a : menu_->actions()) {
      const int id = a->data().toInt();
      // Only the entries present now are hidden or kept. A table entry added afterwards starts out
      // visible, so set_results_table() may be called before or after this.
      a->setVisible(id == kGraphMenuStop || id == kGraphMenuTable);
    }
    return;
  }
  // The graph becomes a page of its own; a right click on it still reaches
  // this window's menu, since the page leaves mouse presses unhandled.
  auto* graphPage = new GraphPage([this](QWidget* target) { paint_graph(target); });
  pages_ = new QTabWidget;
  pages_->setObjectName("resultsPages");
  pages_->addTab(graphPage, "&Graph");
  pages_->addTab(fitView_, "&Fit");
  layout->addWidget(pages_);
}

void GraphWindowQt::paintEvent(QPaintEvent*) {
  // A layout exists once set_fit_results() has filled the window; from then on the graph, if
  // shown, is painted by its page and not here.
  if (layout() == nullptr) paint_graph(this);
}

// Draws the graph into an off-screen image at the target's size and copies it over in one go. The
// target is this window or the graph page, and both share device_ and record_.
void GraphWindowQt::paint_graph(QWidget* target) {
  const QSize size = target->size();
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    PainterCanvas canvas(&image);
    bind_canvas(canvas, device_);
    if (record_.drawingEnabled) draw_graph(record_);
    else erase_device(device_);
    // The canvas has to finish before the image is read below; the block then ends its life while
    // the image lives on.
    canvas.finish();
    // device_ outlives this local canvas, so the pointer is cleared to keep it from dangling
    // between paints.
    device_.canvas = nullptr;
  }
  QPainter p(target);
  p.drawImage(0, 0, image);
}

// A right click cancels the automatic close; its release opens the menu.
void GraphWindowQt::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) timer_.stop();
  QWidget::mousePressEvent(e);
}

void GraphWindowQt::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) menu_->popup(e->globalPosition().toPoint());
  QWidget::mouseReleaseEvent(e);
}

void GraphWindowQt::closeEvent(QCloseEvent* e) {
  timer_.stop();
  e->accept();
  // Reports the result while the window still exists; the destructor's later call then finds
  // finished_ set.
  finish();
}

}  // namespace kymo::gui
