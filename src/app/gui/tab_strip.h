// A row of page tabs that wraps onto further rows when the tabs do not fit
// the width, instead of scrolling: every tab is always in view. The tabs are
// checkable buttons; the current one is checked.
//
//   auto* tabs = new TabStrip(dialog);
//   tabs->add_tab("Main");  tabs->add_tab("Analysis 1");
//   tabs->setGeometry(0, top, width, tabs->heightForWidth(width));
//   connect(tabs, &TabStrip::currentChanged, ...);
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QPushButton;

namespace kymo::gui {

class TabStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TabStrip(QWidget* parent = nullptr);

  int add_tab(const QString& text);
  int count() const { return static_cast<int>(tabs_.size()); }
  QString tab_text(int index) const;
  // The tab's button (for tests and screenshots), or null.
  QPushButton* tab_button(int index) const;
  int current_index() const { return current_; }
  // Selects a tab and emits currentChanged when it changes.
  void set_current_index(int index);
  // Number of rows the tabs take at `width`.
  int rows_for_width(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void currentChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // Places the tabs at `width`; returns the height used.
  int place(int width, bool move) const;

  std::vector<QPushButton*> tabs_;
  int current_ = -1;
};

}  // namespace kymo::gui
