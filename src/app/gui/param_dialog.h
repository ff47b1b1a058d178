// The generated parameter dialog: built at run time from a DialogDescriptor
// and its rows (no designer forms). One page of rows at a time in a value
// column and a label column, a tab per page when there are several, numeric
// and sweep-list fields checked when the user leaves them, every value
// written back when the page changes or the dialog closes, and Cancel
// restoring what the rows held when the dialog opened (or at the last "&Go").
//
//   kymo::DialogDescriptor d;               // engine defaults
//   d.rows = rows;  d.pageLayout = &layout;
//   kymo::gui::run_param_dialog(parent, d, {}, kymo::gui::default_ui_services());
//   if (d.result == kymo::kDialogCancelled) ...   // rows hold their old values
//
// The dialog is laid out in its real font (an installed stand-in when the
// stored face is missing) and grows until every caption, field, option and
// button is whole; the page tabs wrap onto more rows rather than scroll. A
// refused value is framed in red and named on a line above the buttons for a
// few seconds, with or without the "Parameter Error" box; a stored value
// that its field would refuse is marked but never keeps the user in the
// dialog.
//
// Controls are named by their numbers (objectName "31004" is the value field
// of row 4, "50003" the OK button), which is how tests and scripts find them.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "app/gui/app_state.h"
#include "params/dialog_descriptor.h"
#include "params/ini_file.h"

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTemporaryFile;
class QTimer;

namespace kymo::gui {

class TabStrip;
class UiServices;

// Control numbers.
inline constexpr int kValueIdBase = 31000;   // + row index: edit field or check box
inline constexpr int kLabelIdBase = 21000;   // + row index: label
inline constexpr int kGroupIdBase = 41000;   // + group: choice group box
inline constexpr int kOptionIdBase = 41011;  // + 15 x group + option: option button
inline constexpr int kIdCancel = 50002;
inline constexpr int kIdOk = 50003;
inline constexpr int kIdGo = 50004;
inline constexpr int kIdRead = 50005;
inline constexpr int kIdSave = 50006;
inline constexpr int kIdTabs = 50009;
inline constexpr int kIdOpen = 50012;
inline constexpr int kIdPrefs = 50013;
inline constexpr int kIdMinimizeHidden = 50014;
inline constexpr int kIdExit = 50015;
inline constexpr int kIdMinimize = 50016;
inline constexpr int kIdBanner = 51011;
inline constexpr int kMaxChoiceGroups = 10;
inline constexpr int kMaxOptions = 15;

// Index of the first row of page d.currentPage and that page's row count.
std::pair<int, int> page_first_row(const DialogDescriptor& d);

// Size of `text` in `font` (width along the baseline, cell height).
QSize measure_text(const QFont& font, const QString& text);

class ParamDialog : public QDialog {
  Q_OBJECT
 public:
  // Builds the dialog (the "opening": snapshot written, all pages measured,
  // the current page built). `owner` may be null. When d.mainWindowMode is
  // not 'O' the dialog is a window of its own with a taskbar entry.
  ParamDialog(QWidget* owner, DialogDescriptor& d, DialogActions actions, UiServices& ui);
  ~ParamDialog() override;

  DialogDescriptor& descriptor() { return d_; }
  QFont control_font() const { return font_; }
  // Path of the snapshot file while the dialog is open.
  QString snapshot_path() const;

  // The engine's operations on the shown page.
  int build_page_controls();
  int destroy_page_controls();
  void read_page_controls();
  int validate_param_field(int controlId);
  void update_dialog_title();

  // True once a button or Escape has closed the dialog.
  bool is_closed() const { return closed_; }
  // The tab strip of a dialog with several pages, or null.
  TabStrip* tab_strip() const { return tabs_; }
  // The line under the page that names a rejected value for a few seconds.
  QLabel* error_line() const { return errorLine_; }
  // True while the value field of that control number carries the invalid
  // mark (red frame).
  bool marked_invalid(int controlId) const;
  // Presses a button by number, as a click would.
  void press(int controlId);
  // The control with that number, or null.
  QWidget* control(int controlId) const;

 protected:
  void reject() override;  // Escape and the window's close
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  enum class CloseKind { Accept, Cancel };

  void open_dialog();
  void layout_buttons();
  void on_tab_changed(int index);
  void on_button(int controlId);
  void go_key();
  void close_dialog(CloseKind kind);
  void post_error(int controlId, const QString& message, const QString& lastAccepted);
  void show_pending_error(int controlId, const QString& message, const QString& lastAccepted);
  void mark_invalid(QWidget* field, const QString& message, bool persistent);
  void clear_mark(QWidget* field);
  void note_needed_width(int pixels, int percent);
  void take_snapshot();
  void restore_snapshot();
  QPushButton* make_button(int id, const QString& text);

  DialogDescriptor& d_;
  DialogActions actions_;
  UiServices& ui_;
  QFont font_;
  QLabel* banner_ = nullptr;
  QFrame* separator_ = nullptr;
  TabStrip* tabs_ = nullptr;
  QLabel* errorLine_ = nullptr;
  QTimer* errorTimer_ = nullptr;
  QFrame* pane_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  // Controls of the shown page, by number.
  std::map<int, QWidget*> pageControls_;
  std::vector<QButtonGroup*> groups_;

  // The snapshot: written to a temporary file as the stored form, and kept
  // exactly in memory, because the stored form cuts texts beyond 799
  // characters and a Cancel must never change a value.
  std::unique_ptr<QTemporaryFile> snapshotFile_;
  using ExactValue = std::variant<std::monostate, std::string, std::int32_t, float, char>;
  std::vector<ExactValue> exactSnapshot_;

  bool cancelClosing_ = true;  // no validation until the dialog has opened
  bool goClosing_ = false;
  bool openClosing_ = false;
  bool rebuilding_ = false;
  bool closed_ = false;
  bool groupLimitReported_ = false;
  int shownPage_ = 0;
  // Measured in the control font: the height of one row's control, the step
  // between lines of options, the room kept for the error line, and the
  // dialog width that the widest control of any page needs.
  int rowHeight_ = 0;
  int lineStep_ = 0;
  int errorReserve_ = 0;
  int neededWidth_ = 0;
  QPoint dragOffset_;
  bool dragging_ = false;
};

// Builds, runs modally and closes the dialog; the outcome is in d.result and
// the rows' targets. Returns 0. From a thread other than the user-interface
// thread the dialog runs on that thread (without owner) while the caller
// waits; the rows' targets must not be touched by anyone else meanwhile.
int run_param_dialog(QWidget* owner, DialogDescriptor& d, const DialogActions& actions,
                     UiServices& ui);

// The look of the small one-page dialogs: the engine defaults and title
// "Parameters", font "comic sans ms" 13, no "&Read"/"&Save", at (10, 10),
// 180 wide; no rows yet.
DialogDescriptor small_dialog_descriptor();

// A one-page dialog over `rows` with small_dialog_descriptor. Returns what
// run_param_dialog returns; the result code goes to `result` when given.
int run_small_param_dialog(std::span<ParamDescriptor> rows, const PageLayout& layout,
                           QWidget* owner, UiServices& ui, std::int32_t* result = nullptr);

}  // namespace kymo::gui
