// The generated parameter dialog: opening, buttons, closing and the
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

namespace {

// Dialog units to pixels in the application's dialog font: a horizontal
// unit is a quarter of the average character width, a vertical one an
// eighth of the line height.
int dlu_x(int units) { return units * QFontMetrics(QApplication::font()).averageCharWidth() / 4; }
int dlu_y(int units) { return units * QFontMetrics(QApplication::font()).height() / 8; }

}  // namespace

std::pair<int, int> page_first_row(const DialogDescriptor& d) {
  // Without a layout every row is on one page.
  if (d.pageLayout == nullptr || d.pageLayout->pageCount <= 0)
    return {0, static_cast<int>(d.rows.size())};
  const int page = std::min<int>({d.currentPage, d.pageLayout->pageCount - 1, MAX_PAGES - 1});
  int first = 0;
  for (int p = 0; p < page; ++p) first += d.pageLayout->rowsPerPage[p];
  int count = d.pageLayout->rowsPerPage[page];
  // Never beyond the rows the descriptor really holds.
  const int available = static_cast<int>(d.rows.size()) - first;
  count = std::clamp(count, 0, std::max(0, available));
  return {first, count};
}

QSize measure_text(const QFont& font, const QString& text) {
  const QFontMetrics fm(font);
  return {fm.horizontalAdvance(text), fm.height()};
}

ParamDialog::ParamDialog(QWidget* owner, DialogDescriptor& d, DialogActions actions,
                         UiServices& ui)
    // Outside mode 'O' the dialog stands alone, so it gets its own taskbar
    // entry while the main window is hidden.
    : QDialog(d.mainWindowMode != 'O' ? nullptr : owner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      d_(d),
      actions_(std::move(actions)),
      ui_(ui) {
  setObjectName("ParamDialog");
  if (owner != nullptr) setWindowIcon(owner->windowIcon());

  // The stored face is drawn only when it is installed; otherwise a legible
  // stand-in. The descriptor keeps the face as the user wrote it.
  font_ = resolve_font(d_.fontFace, d_.fontSize);
  setFont(font_);
  setStyleSheet(indicator_style_sheet(font_));  // indicators grow with the font
  d_.charHeight = measure_text(font_, "Abc").height();

  // Buttons in the order the keyboard reaches them; all are placed later.
  make_button(kIdGo, "&Go");
  make_button(kIdOk, "OK");
  make_button(kIdCancel, "Cancel");
  make_button(kIdExit, "E&xit");
  make_button(kIdOpen, "&Open");
  make_button(kIdMinimize, "Minimi&ze");
  make_button(kIdMinimizeHidden, "Mi&nimize");
  make_button(kIdPrefs, "&Prefs.");
  make_button(kIdRead, "&Read");
  make_button(kIdSave, "&Save");
  for (auto& [id, button] : buttons_) {
    button->setFont(font_);
    button->hide();
  }
  const bool go = d_.goEnabled != 0;
  if (go && !actions_.goAvailable) {
    buttons_[kIdGo]->setEnabled(false);
    buttons_[kIdGo]->setToolTip(QString::fromStdString(actions_.goUnavailableReason));
  }
  // Enter presses the default button; a greyed button is never the default.
  int defaultId = d_.mainWindowMode == 'N' ? kIdExit : kIdOk;
  if (go && actions_.goAvailable) defaultId = kIdGo;
  buttons_[defaultId]->setDefault(true);
  // F10 is "&Go" here as in the main window, wherever the focus is.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  f10->setContext(Qt::WindowShortcut);
  connect(f10, &QShortcut::activated, this, [this] { go_key(); });

  // Heights measured in the real font: a row is at least as tall as its
  // field, check box or option needs, and never less than 1.3 text lines.
  {
    QLineEdit probeEdit(this);
    QCheckBox probeCheck("Abc", this);
    QRadioButton probeRadio("Abc", this);
    probeEdit.setFont(font_);
    probeCheck.setFont(font_);
    probeRadio.setFont(font_);
    rowHeight_ = std::max({static_cast<int>(1.3 * d_.charHeight), probeEdit.sizeHint().height(),
                           probeCheck.sizeHint().height(), probeRadio.sizeHint().height()});
    lineStep_ = std::max(static_cast<int>(1.2 * d_.charHeight), probeRadio.sizeHint().height());
  }
  int buttonTextHeight = 0;
  for (auto& [id, button] : buttons_) buttonTextHeight = std::max(buttonTextHeight, button->sizeHint().height());
  d_.buttonHeight = std::max(d_.charHeight, static_cast<int>(std::ceil(buttonTextHeight / 1.3)));
  d_.buttonWidth = static_cast<int>(3.6 * d_.charHeight);

  const int w = std::max(dlu_x(d_.dialogWidth), 2 * d_.buttonWidth);
  const int h = std::max(dlu_y(d_.dialogHeight), 4 * d_.charHeight);
  resize(w, h);
  QPoint origin(0, 0);
  if (QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen())
    origin = screen->availableGeometry().topLeft();
  move(origin + QPoint(dlu_x(d_.dialogX), dlu_y(d_.dialogY)));

  banner_ = new QLabel(this);
  banner_->setObjectName(QString::number(kIdBanner));
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setFont(font_);

  // A rejected value is named here for a few seconds, whatever the
  // preference for message boxes says.
  errorLine_ = new QLabel(this);
  errorLine_->setObjectName("errorLine");
  errorLine_->setFont(font_);
  errorLine_->setAlignment(Qt::AlignCenter);
  errorLine_->setStyleSheet("QLabel { color: #b00000; font-weight: bold; }");
  errorLine_->hide();
  errorTimer_ = new QTimer(this);
  errorTimer_->setSingleShot(true);
  errorTimer_->setInterval(5000);
  connect(errorTimer_, &QTimer::timeout, errorLine_, &QLabel::hide);
  // Two lines: a long label with its range wraps rather than being cut.
  errorLine_->setWordWrap(true);
  errorLine_->setContentsMargins(d_.charHeight / 2, 0, d_.charHeight / 2, 0);
  errorReserve_ = 2 * QFontMetrics(font_).lineSpacing() + d_.charHeight / 2;

  open_dialog();
  // Its frame and title bar included, the dialog stays on the screen: moved
  // up or left only as far as a large font makes it need.
  if (QScreen* screen = this->screen()) {
    const QRect avail = screen->availableGeometry();
    const int frameTop = QFontMetrics(QApplication::font()).height() + 12;
    const int right = std::max(avail.left(), avail.right() - width() - 8);
    const int bottom = std::max(avail.top(), avail.bottom() - height() - frameTop);
    move(std::clamp(x(), avail.left(), right), std::clamp(y(), avail.top(), bottom));
  }
}

ParamDialog::~ParamDialog() {
  rebuilding_ = true;
  snapshotFile_.reset();
}

QPushButton* ParamDialog::make_button(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  // A click must not take the focus from the field being edited: "OK" and
  // the page change check that field themselves, and Cancel must not.
  button->setFocusPolicy(Qt::TabFocus);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, id] { on_button(id); });
  buttons_[id] = button;
  return button;
}

void ParamDialog::open_dialog() {
  take_snapshot();
  d_.validationFailed = 0;
  d_.focusedControl = 0;
  const int pages =
      d_.pageLayout != nullptr ? std::clamp(d_.pageLayout->pageCount, 1, MAX_PAGES) : 1;
  const int ch = d_.charHeight;
  const int bannerHeight = std::max(ch, banner_->sizeHint().height());
  if (pages < 2) {
    separator_ = new QFrame(this);
    separator_->setFrameShape(QFrame::HLine);
    separator_->setFrameShadow(QFrame::Sunken);
  }
  d_.topMargin = std::max(static_cast<int>(2.4 * ch), static_cast<int>(0.8 * ch) + bannerHeight);
  d_.tabOffset = 0;
  if (d_.currentPage >= std::max(pages, 1)) d_.currentPage = 0;
  if (pages >= 2) {
    pane_ = new QFrame(this);
    pane_->setFrameShape(QFrame::StyledPanel);
    pane_->lower();
    tabs_ = new TabStrip(this);
    tabs_->setObjectName(QString::number(kIdTabs));
    tabs_->setFont(font_);
    for (int p = 0; p < pages; ++p) {
      const QString name = d_.pageNames != nullptr
                               ? QString::fromStdString((*d_.pageNames)[p])
                               : QString("Page%1").arg(p + 1);
      tabs_->add_tab(name);
    }
    tabs_->set_current_index(d_.currentPage);
    connect(tabs_, &TabStrip::currentChanged, this, &ParamDialog::on_tab_changed);
  }
  update_dialog_title();

  // Measure every page in the real font: the dialog grows until the widest
  // label, field, option and button of any page is whole, and is as tall as
  // the longest page. Wider tabs may wrap onto fewer rows, so measure again.
  const std::uint8_t current = d_.currentPage;
  for (int pass = 0; pass < 4; ++pass) {
    const int w = width();
    banner_->setGeometry(int(0.1 * w), int(0.4 * ch), int(0.8 * w), bannerHeight);
    if (separator_ != nullptr)
      separator_->setGeometry(int(0.15 * w), d_.topMargin - int(0.3 * ch), int(0.7 * w), 2);
    if (tabs_ != nullptr) {
      tabs_->setGeometry(0, d_.topMargin, w, tabs_->heightForWidth(w));
      d_.tabOffset = tabs_->height();
      neededWidth_ = tabs_->minimumSizeHint().width();
    } else {
      neededWidth_ = 0;
    }
    neededWidth_ = std::max(neededWidth_, static_cast<int>(banner_->sizeHint().width() / 0.8) + 2);
    neededWidth_ = std::max(neededWidth_, QFontMetrics(font_).horizontalAdvance("Parameter Error") + 2 * ch);
    d_.pageBottom = 0;
    for (int p = 0; p < pages; ++p) {
      d_.currentPage = static_cast<std::uint8_t>(p);
      build_page_controls();
      destroy_page_controls();
    }
    layout_buttons();  // notes the width the button row needs
    if (neededWidth_ <= width()) break;
    resize(neededWidth_, height());
  }
  d_.currentPage = current;
  errorLine_->clear();

  const int w = width();
  const int height = 3 * d_.buttonHeight + d_.pageBottom + errorReserve_;
  resize(w, height);
  if (pane_ != nullptr) {
    pane_->setGeometry(0, d_.topMargin + d_.tabOffset, w, height - d_.topMargin - d_.tabOffset);
  }
  errorLine_->setGeometry(0, d_.pageBottom, w, errorReserve_);
  layout_buttons();
  if (d_.mainWindowMode != 'O') {
    QPushButton* minimize = buttons_[kIdMinimize];
    minimize->setText("__");
    const int mw = std::max(int(0.07 * 1.2 * w), QFontMetrics(font_).horizontalAdvance("__") + ch);
    minimize->setGeometry(w - mw - int(0.07 * 0.4 * w), int(0.2 * ch), mw,
                          std::max(int(1.4 * ch), minimize->sizeHint().height()));
    minimize->show();
  }
  shownPage_ = d_.currentPage;
  build_page_controls();
  cancelClosing_ = false;
}

void ParamDialog::layout_buttons() {
  const bool exitOnly = d_.mainWindowMode == 'N';
  std::vector<int> order;
  if (d_.goEnabled) order.push_back(kIdGo);
  if (d_.saveEnabled) order.push_back(kIdSave);
  if (d_.readEnabled) order.push_back(kIdRead);
  if (d_.openEnabled) order.push_back(kIdOpen);
  if (d_.prefsEnabled) order.push_back(kIdPrefs);
  if (exitOnly) {
    order.push_back(kIdExit);
  } else {
    order.push_back(kIdOk);
    order.push_back(kIdCancel);
  }
  const int count = static_cast<int>(order.size());
  // No button narrower than its caption; the dialog widens instead.
  int textWidth = 0;
  for (int id : order) textWidth = std::max(textWidth, buttons_[id]->sizeHint().width());
  const int minGap = std::max(4, d_.charHeight / 3);
  neededWidth_ = std::max(neededWidth_, count * textWidth + (count + 1) * minGap);
  const int cw = width();
  d_.buttonWidth = std::max(static_cast<int>(3.6 * d_.charHeight), textWidth);
  if (count * d_.buttonWidth > cw)
    d_.buttonWidth = std::max(static_cast<int>(0.9 * cw / count), textWidth);
  const int gap = std::max(0, (cw - count * d_.buttonWidth) / (count + 1));
  const int y = d_.buttonHeight / 2 + d_.pageBottom + errorReserve_;
  const int h = static_cast<int>(1.3 * d_.buttonHeight);
  for (int k = 0; k < count; ++k) {
    QPushButton* b = buttons_[order[k]];
    b->setGeometry(gap + k * (gap + d_.buttonWidth), y, d_.buttonWidth, h);
    b->show();
  }
}

void ParamDialog::note_needed_width(int pixels, int percent) {
  if (percent <= 0) return;
  neededWidth_ = std::max(neededWidth_, (pixels * 100 + percent - 1) / percent + 1);
}

void ParamDialog::update_dialog_title() {
  QString text = QString::fromStdString(d_.title);
  if (!d_.paramFileName.empty()) text += " - " + QString::fromStdString(d_.paramFileName);
  banner_->setText(text);
  setWindowTitle(text);
}

QWidget* ParamDialog::control(int controlId) const {
  if (auto it = pageControls_.find(controlId); it != pageControls_.end()) return it->second;
  if (auto it = buttons_.find(controlId); it != buttons_.end()) return it->second;
  if (controlId == kIdTabs) return tabs_;
  if (controlId == kIdBanner) return banner_;
  return nullptr;
}

void ParamDialog::press(int controlId) { on_button(controlId); }

void ParamDialog::go_key() {
  QPushButton* b = buttons_[kIdGo];
  if (b->isVisible() && b->isEnabled()) b->click();
}

void ParamDialog::keyPressEvent(QKeyEvent* e) {
  // Also when the dialog is not (yet) the active window, where shortcuts wait.
  if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::NoModifier) {
    go_key();
    return;
  }
  QDialog::keyPressEvent(e);
}

void ParamDialog::on_tab_changed(int index) {
  if (rebuilding_ || closed_) return;
  if (d_.focusedControl != 0) {
    validate_param_field(d_.focusedControl);
    if (d_.validationFailed) {
      const QSignalBlocker block(tabs_);
      tabs_->set_current_index(shownPage_);
      return;
    }
  }
  read_page_controls();
  destroy_page_controls();
  d_.currentPage = static_cast<std::uint8_t>(index);
  shownPage_ = index;
  build_page_controls();
  update();
}

void ParamDialog::on_button(int controlId) {
  if (closed_) return;
  // Buttons that take the page's values first check the field being edited,
  // so that text the field would refuse is never stored by reading back.
  auto field_ok = [this] {
    if (d_.focusedControl != 0) validate_param_field(d_.focusedControl);
    return d_.validationFailed == 0;
  };
  switch (controlId) {
    case kIdOk:
      if (!field_ok()) return;
      d_.result = kDialogAccepted;
      read_page_controls();
      close_dialog(CloseKind::Accept);
      return;
    case kIdExit:
      if (!field_ok()) return;
      d_.result = kDialogAccepted;
      read_page_controls();
      close_dialog(CloseKind::Accept);
      return;
    case kIdCancel:
      close_dialog(CloseKind::Cancel);
      return;
    case kIdGo:
      if (!(actions_.go || d_.goClosesDialog) || !actions_.goAvailable || !field_ok()) return;
      read_page_controls();
      take_snapshot();  // a later Cancel returns to the values of this "&Go"
      if (d_.goClosesDialog) {
        goClosing_ = true;
        QTimer::singleShot(0, this, [this] { on_button(kIdOk); });
      } else {
        actions_.go(this);
      }
      return;
    case kIdOpen:
      if (!(actions_.open || d_.openClosesDialog) || !field_ok()) return;
      read_page_controls();
      if (d_.openClosesDialog) {
        openClosing_ = true;
        QTimer::singleShot(0, this, [this] { on_button(kIdOk); });
      } else {
        actions_.open(this);
        destroy_page_controls();
        build_page_controls();
        update_dialog_title();
      }
      return;
    case kIdPrefs:
      if (!actions_.prefs || !field_ok()) return;
      read_page_controls();
      actions_.prefs(this);
      update();
      return;
    case kIdRead:
      if (!d_.readSaveEnabled) return;
      read_parameter_file(this, d_, ui_);
      update_dialog_title();
      destroy_page_controls();
      build_page_controls();
      return;
    case kIdSave:
      if (!d_.readSaveEnabled || !field_ok()) return;
      read_page_controls();
      save_parameter_file(this, d_, ui_);
      update_dialog_title();
      activateWindow();
      return;
    case kIdMinimize:
    case kIdMinimizeHidden:
      showMinimized();
      return;
    default:
      return;
  }
}

void ParamDialog::close_dialog(CloseKind kind) {
  if (closed_) return;
  if (goClosing_) {
    goClosing_ = false;
    d_.result = kDialogGo;
  }
  if (openClosing_) {
    openClosing_ = false;
    d_.result = kDialogOpen;
  }
  if (kind == CloseKind::Cancel) {
    cancelClosing_ = true;
    d_.result = kDialogCancelled;
    restore_snapshot();
  }
  closed_ = true;
  d_.focusedControl = 0;
  rebuilding_ = true;
  snapshotFile_.reset();  // removes the file
  if (kind == CloseKind::Cancel) {
    QDialog::reject();
  } else {
    QDialog::accept();
  }
}

void ParamDialog::reject() {
  if (!closed_) close_dialog(CloseKind::Cancel);
}

void ParamDialog::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

// Any free spot moves the dialog, as its title bar does.
void ParamDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ParamDialog::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
}

void ParamDialog::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void ParamDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kymo::gui
