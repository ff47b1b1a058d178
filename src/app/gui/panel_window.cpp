// The command panel's window; see panel_window.h.
#include "app/gui/panel_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kymo::gui {

namespace {

// Lower limits in pixels: place_buttons widens the panel for long labels, and panel_height raises
// it for large fonts.
constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 120;

}  // namespace

ProgressBox::ProgressBox(QWidget* parent) : QWidget(parent) {
  setObjectName("progress");
  // Qt does not clear the background before painting, so paintEvent has to cover the whole
  // rectangle; its two fills do so together.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBox::set_percent(int percent) {
  percent_ = std::clamp(percent, 0, 100);
  update();
}

// The fills meet at split: with a split of 84 in a width of 336, done takes 84 pixels and rest the
// other 252. Text and fill swap their colours between the parts.
void ProgressBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const int split = progress_split(percent_, r.width());
  const QString text = QString::fromStdString(progress_text(percent_));
  const QRect done(0, 0, split, r.height());
  const QRect rest(split, 0, r.width() - split, r.height());
  p.fillRect(done, bar_);
  p.fillRect(rest, text_);
  // The text twice, each clipped to one part, so it changes colour where the
  // fill ends.
  p.setClipRect(done);
  p.setPen(text_);
  p.drawText(r, Qt::AlignCenter, text);
  p.setClipRect(rest);
  p.setPen(bar_);
  p.drawText(r, Qt::AlignCenter, text);
  p.setClipping(false);
  p.setPen(palette().color(QPalette::Mid));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
  // to keep the right and bottom edges visible.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

PanelWindow::PanelWindow(QWidget* owner) : QWidget(owner), owner_(owner) {
  setObjectName("panel");
  setWindowTitle("Progress");
  // A bar under the picture (the main window docks it): as wide as the
  // window, as high as its lines need at the window's font.
  setMinimumSize(kPanelWidth, panel_height());
  setMaximumHeight(panel_height());
  setAutoFillBackground(true);
  title_ = new QLabel(this);
  title_->setObjectName("panelTitle");
  title_->setAlignment(Qt::AlignCenter);
  status_ = new QLabel(this);
  status_->setObjectName("panelStatus");
  status_->setAlignment(Qt::AlignCenter);
  bar_ = new ProgressBox(this);
  for (int k = 0; k < 4; ++k) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString("button%1").arg(PANEL_BUTTON1_ID + k));
    // Captured by value for each button. The four ids must be consecutive, since button() turns an
    // id back into an index by subtraction.
    const int id = PANEL_BUTTON1_ID + k;
    connect(b, &QPushButton::clicked, this, [this, id] { press(id); });
    b->setAutoDefault(true);
    b->hide();
    buttons_[std::size_t(k)] = b;
  }
  cancel_ = new QPushButton("&Cancel", this);
  cancel_->setObjectName(QString("button%1").arg(PANEL_CANCEL_ID));
  cancel_->setAutoDefault(true);
  connect(cancel_, &QPushButton::clicked, this, [this] { press(PANEL_CANCEL_ID); });
  view_.title = "Kymotrac";
  // These two calls touch every label, button and the bar, so they come after all of them exist.
  // Only apply_progress passes the percentage to the bar.
  apply_layout(view_);
  apply_progress(view_);
}

QPushButton* PanelWindow::button(int id) const {
  if (id == PANEL_CANCEL_ID) return cancel_;
  if (id >= PANEL_BUTTON1_ID && id <= PANEL_BUTTON4_ID)
    return buttons_[std::size_t(id - PANEL_BUTTON1_ID)];
  return nullptr;
}

QString PanelWindow::title_text() const { return title_->text(); }
QString PanelWindow::status_text() const { return status_->text(); }

// Clicks and Escape both end here. token_, taken from the view in apply_layout, goes along with
// the id. Without a panel only the signal is sent.
void PanelWindow::press(int id) {
  waiting_ = false;
  if (panel_ != nullptr) press_button(*panel_, id, token_);
  emit pressed(id);
}

void PanelWindow::apply_layout(const PanelView& view) {
  emit doing(QString::fromStdString(view.status.empty() ? view.title : view.status));
  // Stored before place_buttons, which reads the button count and flags from view_. The labels are
  // also set first, because button widths are measured from them.
  view_ = view;
  token_ = view.token;
  title_->setText(QString::fromStdString(view.title));
  status_->setText(QString::fromStdString(view.status));
  for (int k = 0; k < 4; ++k)
    buttons_[std::size_t(k)]->setText(QString::fromStdString(view.buttonLabel[std::size_t(k)]));
  cancel_->setVisible(view.showCancel);
  title_->setVisible(view.showTitle);
  status_->setVisible(view.showStatus);
  place_buttons();
  // isVisible is false while the panel itself is hidden, so a layout applied then gives the focus
  // to Cancel.
  if (QPushButton* focus = button(view.focusId); focus != nullptr && focus->isVisible())
    focus->setFocus();
  else if (buttons_[0]->isVisible())
    buttons_[0]->setFocus();
  else
    cancel_->setFocus();
}

// Leaves buttons, token and focus alone, so it can arrive while a choice is pending. A change of
// percentage alone does not emit doing.
void PanelWindow::apply_progress(const PanelView& view) {
  if (view.status != view_.status || view.title != view_.title)
    emit doing(QString::fromStdString(view.status.empty() ? view.title : view.status));
  view_.title = view.title;
  view_.status = view.status;
  view_.percent = view.percent;
  title_->setText(QString::fromStdString(view.title));
  status_->setText(QString::fromStdString(view.status));
  bar_->set_percent(view.percent);
}

void PanelWindow::place_buttons() {
  const QFontMetrics fm(font());
  const int ch = fm.height();
  // Every button as wide as its widest label needs, and the panel wide
  // enough for the buttons it shows, so that no label is cut.
  const int shown = view_.active ? std::clamp(view_.buttonCount, 1, 4) : 0;
  int bw = std::max(cancel_->sizeHint().width(), int(3.6 * ch));
  for (int k = 0; k < shown; ++k) bw = std::max(bw, buttons_[std::size_t(k)]->sizeHint().width());
  // Buttons share 80% of the width, with one place more for Cancel: four buttons of 80 need 5 * 80
  // / 0.8 = 500 pixels, while two need 300 and keep the minimum of 420.
  const int need = std::max(kPanelWidth, int(std::ceil((shown + 1) * bw / 0.8)));
  // Raising the minimum can resize the panel and re-enter this method through resizeEvent; the
  // comparison ends that recursion.
  if (minimumWidth() != need) setMinimumWidth(need);
  if (minimumHeight() != panel_height()) {
    setMinimumHeight(panel_height());
    setMaximumHeight(panel_height());
  }
  const int w = std::max(width(), need);
  const int h = std::max(height(), panel_height());
  title_->setGeometry(0, int(0.4 * ch), w, ch + 2);
  status_->setGeometry(0, int(1.5 * ch) + 4, w, ch + 2);
  // With a font height of 16 and a panel of 120, the bar runs from 56 to 80 and the buttons start
  // at 88.
  const int barTop = int(h * 0.5) - 4;
  bar_->setGeometry(int(w * 0.1), barTop, int(w * 0.8), int(1.5 * ch));
  const int bh = ch + 10;
  const int y = h - bh - 6;
  const auto places = panel_button_slots(w, bw, bh, y, view_.active, view_.buttonCount);
  for (auto* b : buttons_) b->hide();
  for (const ButtonSlot& s : places) {
    QPushButton* b = button(s.id);
    b->setGeometry(s.x, s.y, s.width, s.height);
    if (s.id != PANEL_CANCEL_ID || view_.showCancel) b->show();
  }
}

// A font height of 16 gives 110, so 120 is used; 24 gives 150.
int PanelWindow::panel_height() const {
  const int ch = QFontMetrics(font()).height();
  return std::max(kPanelHeight, 5 * ch + 30);
}

void PanelWindow::set_shown(bool shown) {
  // Docked, the bar comes and goes with its dock; dragged out, it floats.
  if (QWidget* dock = parentWidget(); dock != nullptr && dock != owner_.data())
    dock->setVisible(shown);
  else if (shown && !placed_ && owner_ != nullptr && isWindow()) {
    // Placed near the owner's lower left corner the first time only, so a position the user
    // dragged it to is kept. An owner 800 high and a panel of 120 give y = 665.
    move(owner_->mapToGlobal(QPoint(15, std::max(0, owner_->height() - height() - 15))));
    placed_ = true;
  }
  setVisible(shown);
  if (shown && isWindow()) raise();
}

void PanelWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    press(PANEL_CANCEL_ID);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b != nullptr && b->isVisible()) {
      b->click();
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

// Any free spot drags the panel.
void PanelWindow::mousePressEvent(QMouseEvent* e) {
  if (!isWindow()) return;  // docked: the dock's title bar drags it out
  // Keeps the pointer's offset from the panel's corner: pressed at (130, 210) on a panel at (100,
  // 200) it is (30, 10), which mouseMoveEvent subtracts again.
  if (e->button() == Qt::LeftButton) dragFrom_ = e->globalPosition().toPoint() - pos();
}

void PanelWindow::mouseMoveEvent(QMouseEvent* e) {
  if (isWindow() && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - dragFrom_);
}

void PanelWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place_buttons();
}

// The window outlives every run (the run is joined before it goes); a call
// queued with the window as context is dropped if it goes first.
void PanelWindowFrontEnd::show(bool visible) {
  PanelWindow* w = window_;
  QMetaObject::invokeMethod(w, [w, visible] { w->set_shown(visible); }, Qt::QueuedConnection);
}

void PanelWindowFrontEnd::layout(const PanelView& view) {
  PanelWindow* w = window_;
  // The view is copied into the call, because the caller's object may be gone when it executes.
  QMetaObject::invokeMethod(w, [w, view] { w->apply_layout(view); }, Qt::QueuedConnection);
}

void PanelWindowFrontEnd::before_wait(CommandPanel& panel, int mode) {
  PanelWindow* w = window_;
  // Read now, not inside the queued call, so the window gets the token of this wait even if a
  // later one is issued meanwhile.
  const std::uint32_t token = panel.issuedToken.load();
  QMetaObject::invokeMethod(w, [w, token] { w->start_waiting(token); }, Qt::QueuedConnection);
}

void PanelWindowFrontEnd::progress(const PanelView& view) {
  PanelWindow* w = window_;
  QMetaObject::invokeMethod(w, [w, view] { w->apply_progress(view); }, Qt::QueuedConnection);
}

}  // namespace kymo::gui
