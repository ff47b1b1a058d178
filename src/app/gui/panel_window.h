// The command panel: a bar that the main window docks under the picture
// (the user may drag it out to float), with the title line, the status
// line, the progress bar and the buttons. The run
// drives it through PanelFrontEnd (PanelWindowFrontEnd below), whose calls
// come from the analysis thread and are queued to the interface thread; a
// button press stores its identifier in the run's CommandPanel and signals
// its event (press_button), stamped with the question the window showed, so
// that a press made after the run had its answer is not taken for the next
// question. Esc is "&Cancel", Enter the focused button, and the window can
// be dragged by any free spot.
//
//   PanelWindow panel(mainWindow);
//   panel.attach(&session.panel);             // before the run starts
//   PanelWindowFrontEnd front(&panel);
//   session.panel.frontEnd = &front;          // done by the run from its host
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

#include "display/command_panel.h"

class QLabel;
class QPushButton;

namespace kymo::gui {

// The bar of the panel: the done part in barColor with the text in
// barTextColor, the rest the other way round, split where the fill ends.
class ProgressBox : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBox(QWidget* parent = nullptr);
  void set_percent(int percent);
  int percent() const { return percent_; }
  QColor bar_color() const { return bar_; }
  QColor text_color() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int percent_ = 0;
  QColor bar_{0, 0, 255};
  QColor text_{255, 255, 255};
};

class PanelWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PanelWindow(QWidget* owner);

  // The record whose presses this window reports; null: presses are dropped.
  // A new record starts with no question shown and none waited for.
  void attach(CommandPanel* panel) {
    panel_ = panel;
    token_ = 0;
    waiting_ = false;
  }

  // Interface thread only.
  void apply_layout(const PanelView& view);
  void apply_progress(const PanelView& view);
  // Shows or hides the panel (with its dock).
  void set_shown(bool shown);

  QPushButton* button(int id) const;
  QString title_text() const;
  QString status_text() const;
  ProgressBox* progress_box() const { return bar_; }

  // The press of a button, as the window reports it.
  void press(int id);
  // True from the moment the run waits for a press until the next press.
  bool waiting() const { return waiting_; }
  // The run waits for a press on what the window shows; `token` names that
  // wait (CommandPanel::issuedToken).
  void start_waiting(std::uint32_t token) {
    waiting_ = true;
    token_ = token;
  }

 signals:
  void pressed(int id);
  // What the run is doing now: the status line (or the title) shown.
  void doing(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void place_buttons();
  int panel_height() const;

  CommandPanel* panel_ = nullptr;
  QPointer<QWidget> owner_;
  QLabel* title_;
  QLabel* status_;
  ProgressBox* bar_;
  std::array<QPushButton*, 4> buttons_{};
  QPushButton* cancel_;
  PanelView view_;
  QPoint dragFrom_;
  bool placed_ = false;
  bool waiting_ = false;
  std::uint32_t token_ = 0;  // the question shown: last layout or wait
};

// PanelFrontEnd over a PanelWindow: every call from the analysis thread is
// queued to the window's thread with a copy of the view.
class PanelWindowFrontEnd : public PanelFrontEnd {
 public:
  explicit PanelWindowFrontEnd(PanelWindow* window) : window_(window) {}
  void show(bool visible) override;
  void layout(const PanelView& view) override;
  void progress(const PanelView& view) override;
  void before_wait(CommandPanel& panel, int mode) override;

 private:
  PanelWindow* window_;
};

}  // namespace kymo::gui
