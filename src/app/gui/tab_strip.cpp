// The wrapping tab strip; see tab_strip.h.
#include "app/gui/tab_strip.h"

#include <QEvent>
#include <QPushButton>
#include <algorithm>

namespace kymo::gui {

// Lays checkable buttons out in wrapped rows and keeps one of them checked as the current tab.
// Adding a tab, resizing and a font change go through place() with move set, while heightForWidth
// runs the same code without moving anything, so the measured and the real layout agree. Clicks
// lead to set_current_index, which brings current_, the check marks and the currentChanged signal
// into step.
TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TabStrip::add_tab(const QString& text) {
  auto* button = new QPushButton(text, this);
  const int index = count();
  button->setObjectName(QString("tab%1").arg(index));
  button->setCheckable(true);
  // Auto-default would let Enter in a dialog press the tab that has the focus.
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::TabFocus);
  button->setFont(font());
  connect(button, &QPushButton::clicked, this, [this, index] {
    // A click never unchecks the current tab; the owner may refuse the
    // change and put the old tab back.
    tabs_[index]->setChecked(index == current_);
    set_current_index(index);
  });
  tabs_.push_back(button);
  if (current_ < 0) {
    current_ = 0;
    button->setChecked(true);
  }
  place(width(), true);
  // A child added to a parent already on screen stays hidden until it is shown.
  button->show();
  updateGeometry();
  return index;
}

QString TabStrip::tab_text(int index) const {
  return index >= 0 && index < count() ? tabs_[index]->text() : QString();
}

QPushButton* TabStrip::tab_button(int index) const {
  return index >= 0 && index < count() ? tabs_[index] : nullptr;
}

void TabStrip::set_current_index(int index) {
  if (index < 0 || index >= count() || index == current_) return;
  // The new state is complete before the signal goes out, so a slot may call back to select the
  // old tab.
  current_ = index;
  for (int i = 0; i < count(); ++i) tabs_[i]->setChecked(i == current_);
  emit currentChanged(index);
}

int TabStrip::place(int width, bool move) const {
  const int gap = 2;
  // Break the tabs into rows that fit the width.
  std::vector<std::vector<int>> rows(1);
  int x = 0;
  for (int i = 0; i < count(); ++i) {
    const int w = std::min(tabs_[i]->sizeHint().width(), std::max(1, width));
    // x > 0 keeps a tab from leaving an empty row before it. At width 100, tabs of 40, 40 and 40
    // start at 0 and 42; the third would end at 124 and opens a new row.
    if (x > 0 && x + w > width) {
      rows.emplace_back();
      x = 0;
    }
    rows.back().push_back(i);
    x += w + gap;
  }
  // When the tabs take several rows, each row is stretched to the full
  // width, as a multi-row tab control does.
  const bool justify = rows.size() > 1;
  int y = 0;
  for (const auto& row : rows) {
    int used = 0, rowHeight = 0;
    for (int i : row) {
      used += std::min(tabs_[i]->sizeHint().width(), std::max(1, width));
      rowHeight = std::max(rowHeight, tabs_[i]->sizeHint().height());
    }
    used += gap * std::max(0, static_cast<int>(row.size()) - 1);
    const int spare = justify ? std::max(0, width - used) : 0;
    int left = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      QPushButton* b = tabs_[row[k]];
      int w = std::min(b->sizeHint().width(), std::max(1, width));
      // The first tabs take the pixels that do not divide evenly: a spare of 7 over three tabs
      // adds 3, 2 and 2.
      w += spare / static_cast<int>(row.size()) +
           (static_cast<int>(k) < spare % static_cast<int>(row.size()) ? 1 : 0);
      if (move) b->setGeometry(left, y, w, rowHeight);
      left += w + gap;
    }
    y += rowHeight + gap;
  }
  return tabs_.empty() ? 0 : y - gap;
}

// Breaks rows by the same rule as place(), whose gap of 2 is repeated here; the two must change
// together.
int TabStrip::rows_for_width(int width) const {
  int rows = tabs_.empty() ? 0 : 1;
  int x = 0;
  for (QPushButton* b : tabs_) {
    const int w = std::min(b->sizeHint().width(), std::max(1, width));
    if (x > 0 && x + w > width) {
      ++rows;
      x = 0;
    }
    x += w + 2;
  }
  return rows;
}

int TabStrip::heightForWidth(int width) const { return place(width, false); }

QSize TabStrip::sizeHint() const {
  int w = 0;
  for (QPushButton* b : tabs_) w += b->sizeHint().width() + 2;
  return {w, heightForWidth(std::max(1, width()))};
}

QSize TabStrip::minimumSizeHint() const {
  int w = 0;
  for (QPushButton* b : tabs_) w = std::max(w, b->sizeHint().width());
  return {w, heightForWidth(w)};
}

void TabStrip::resizeEvent(QResizeEvent*) { place(width(), true); }

void TabStrip::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    for (QPushButton* b : tabs_) b->setFont(font());
    place(width(), true);
    updateGeometry();
  }
  QWidget::changeEvent(e);
}

}  // namespace kymo::gui
