// The rows of one page of the generated parameter dialog: placing the value
// and label controls, reading them back, and checking a field when the user
// leaves it. See param_dialog.h.
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <optional>

#include "app/gui/param_dialog.h"
#include "app/gui/ui_services.h"
#include "params/param_input.h"
#include "params/param_storage.h"

namespace kymo::gui {

namespace {

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The options of a choice row: its label after the first colon, split at
// commas, blanks kept (" Normal" is an option as written).
QStringList choice_options(const ParamDescriptor& row) {
  const std::size_t colon = row.label.find(':');
  if (colon == std::string_view::npos) return {};
  return qs(row.label.substr(colon + 1)).split(',');
}

// The most a text row's field may hold: what its target holds.
int text_capacity(const ParamDescriptor& row) {
  if (const auto* t = std::get_if<TextTarget>(&row.target); t && t->capacity > 0)
    return static_cast<int>(t->capacity - 1);
  return 798;
}

// What a value field shows for its row: the stored text form, or for a text
// row the text itself.
QString shown_value(const ParamDescriptor& row) {
  if (const auto* t = std::get_if<TextTarget>(&row.target)) return t->text ? qs(*t->text) : QString();
  return qs(format_param_value(row));
}

// Whether a checked field (number, or sweep list) would refuse `text`, with
// the refusal's message; the row's target is left alone.
std::optional<std::string> field_error(const ParamDescriptor& row, const std::string& text) {
  const std::uint32_t kind = param_kind(row);
  const bool checked = kind == PARAM_INT || kind == PARAM_REAL ||
                       (kind == PARAM_TEXT && (row.flags & PARAM_RANGE));
  if (!checked) return std::nullopt;
  ParamDescriptor probe = row;
  std::int32_t n = 0;
  float f = 0;
  std::string t;
  if (std::holds_alternative<std::int32_t*>(row.target)) probe.target = &n;
  if (std::holds_alternative<float*>(row.target)) probe.target = &f;
  if (const auto* target = std::get_if<TextTarget>(&row.target))
    probe.target = TextTarget{&t, target->capacity};
  return kymo::validate_param_field(probe, text);
}

}  // namespace

int ParamDialog::build_page_controls() {
  const auto [first, count] = page_first_row(d_);
  const int ch = d_.charHeight;
  const int W = width();
  int y = static_cast<int>(0.6 * ch) + d_.tabOffset + d_.topMargin;
  const int vx = W * d_.valueLeftPct / 100;
  const int vw = W * d_.valueWidthPct / 100;
  const int lx = W * d_.labelLeftPct / 100;
  const int lw = W * d_.labelWidthPct / 100;
  const int h = rowHeight_;
  const int wholePct = d_.valueWidthPct + d_.labelWidthPct;
  const QFontMetrics fm(font_);
  // Room after an option's caption, so that each circle stands clearly
  // before its own caption and apart from the previous one.
  const int optionGap = std::max(d_.optionGap, fm.averageCharWidth() * 2);
  // The first line of options starts below the group's caption.
  d_.optionTop = std::max(static_cast<int>(0.9 * ch), fm.height() + ch / 4);
  int group = 0;
  int result = 0;

  for (int i = first; i < first + count; ++i) {
    const ParamDescriptor& row = d_.rows[i];
    int step = std::max(static_cast<int>(1.3 * h), h + ch / 4);
    const std::uint32_t kind = param_kind(row);
    QWidget* value = nullptr;
    bool showLabel = true;
    if (kind == PARAM_TEXT || kind == PARAM_INT || kind == PARAM_REAL) {
      auto* edit = new QLineEdit(this);
      edit->setFont(font_);
      edit->setMaxLength(kind == PARAM_TEXT ? text_capacity(row) : 798);
      edit->setText(shown_value(row));
      edit->setCursorPosition(0);
      edit->setGeometry(vx, y, vw, h);
      edit->installEventFilter(this);
      // A field shows at least ten characters, and its whole value when
      // that is short (numbers and sweep lists); longer texts scroll.
      const int frame = edit->sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17;
      int shown = fm.averageCharWidth() * 10;
      if (edit->text().size() <= 24) shown = std::max(shown, fm.horizontalAdvance(edit->text()));
      note_needed_width(shown + std::max(frame, 8), d_.valueWidthPct);
      value = edit;
      // A stored value the field would refuse (read from a file, or a range
      // that changed) is marked, not refused: the user may keep it. An
      // empty field holds nothing wrong yet: it is marked only once edited.
      if (auto error = edit->text().isEmpty() ? std::nullopt
                                              : field_error(row, edit->text().toStdString()))
        mark_invalid(edit, qs(*error), true);
    } else if (kind == PARAM_CHOICE) {
      showLabel = false;
      if (group >= kMaxChoiceGroups) {
        if (!groupLimitReported_) {
          groupLimitReported_ = true;
          ui_.warning(this, "Exiting on error", "Too many group items on pagebox dlg page.");
        }
        result = 1;
        break;
      }
      const int gw = vw + lw;
      auto* box = new QGroupBox(qs(param_caption(row)), this);
      box->setObjectName(QString::number(kGroupIdBase + group));
      box->setFont(font_);
      box->lower();
      note_needed_width(box->minimumSizeHint().width() + 2 * d_.optionIndent, wholePct);
      pageControls_[kGroupIdBase + group] = box;
      auto* buttons = new QButtonGroup(box);
      groups_.push_back(buttons);
      const QStringList options = choice_options(row);
      const int n = std::min<int>({static_cast<int>(options.size()),
                                   static_cast<int>(row.letters.size()), kMaxOptions});
      const char current = std::holds_alternative<char*>(row.target) && std::get<char*>(row.target)
                               ? *std::get<char*>(row.target)
                               : '\0';
      const int left = vx + d_.optionIndent;
      const int right = vx + gw - d_.optionIndent;
      int x = left;
      int oy = y + d_.optionTop;
      int extraLines = 0;
      for (int k = 0; k < n; ++k) {
        auto* option = new QRadioButton(options[k], this);
        option->setFont(font_);
        const int ow = std::max(measure_text(font_, options[k]).width() + d_.optionExtraWidth,
                                option->sizeHint().width());
        note_needed_width(ow + 2 * d_.optionIndent, wholePct);
        // An option that would pass the group's right edge starts a new line;
        // one that is first on its line stays, however wide it is.
        if (x + ow > right && x != left) {
          x = left;
          oy += lineStep_;
          ++extraLines;
        }
        const int id = kOptionIdBase + 15 * group + k;
        option->setObjectName(QString::number(id));
        option->setGeometry(x, oy, ow, h);
        option->setChecked(row.letters[k] == current);
        option->show();
        buttons->addButton(option, k);
        pageControls_[id] = option;
        x += ow + optionGap;
      }
      // The group holds its last line of options with room below it.
      const int oneLine = std::max(static_cast<int>(2.2 * h) - ch / 2, d_.optionTop + h + ch / 3);
      const int gh = oneLine + extraLines * lineStep_;
      step = gh + ch / 2;
      // No option checked when the letter is none of them: nothing is stored.
      buttons->setExclusive(true);
      box->setGeometry(vx, y, gw, gh);
      box->show();
      ++group;
    } else if (kind == PARAM_CHECK || kind == PARAM_BOOL) {
      showLabel = false;
      auto* check = new QCheckBox(qs(row.label), this);
      check->setFont(font_);
      bool on = false;
      if (kind == PARAM_CHECK) {
        if (auto* c = std::get_if<char*>(&row.target); c && *c) on = **c == 'Y';
      } else {
        on = format_param_value(row) != "0";
      }
      check->setChecked(on);
      check->setGeometry(vx, y, vw + lw, h);
      note_needed_width(check->sizeHint().width(), wholePct);
      value = check;
    }
    if (value != nullptr) {
      value->setObjectName(QString::number(kValueIdBase + i));
      value->show();
      pageControls_[kValueIdBase + i] = value;
    }
    if (showLabel) {
      auto* label = new QLabel(qs(row.label), this);
      label->setObjectName(QString::number(kLabelIdBase + i));
      label->setFont(font_);
      // Level with the text in the field beside it.
      label->setGeometry(lx, y, lw, h);
      note_needed_width(label->sizeHint().width() + 2, d_.labelWidthPct);
      label->show();
      pageControls_[kLabelIdBase + i] = label;
    }
    y += step;
  }
  d_.pageBottom = std::max(d_.pageBottom, y);
  // Tab order follows the rows; the buttons come after them.
  return result;
}

int ParamDialog::destroy_page_controls() {
  rebuilding_ = true;
  d_.focusedControl = 0;
  for (auto& [id, widget] : pageControls_) {
    widget->removeEventFilter(this);
    widget->hide();
  }
  for (auto& [id, widget] : pageControls_) {
    // Group boxes own their button groups; options are separate widgets.
    delete widget;
  }
  pageControls_.clear();
  groups_.clear();
  rebuilding_ = false;
  return 0;
}

void ParamDialog::read_page_controls() {
  const auto [first, count] = page_first_row(d_);
  int group = 0;
  for (int i = first; i < first + count; ++i) {
    const ParamDescriptor& row = d_.rows[i];
    const std::uint32_t kind = param_kind(row);
    QWidget* value = control(kValueIdBase + i);
    if (kind == PARAM_CHOICE) {
      const int g = group++;
      auto* letter = std::get_if<char*>(&row.target);
      if (letter == nullptr || *letter == nullptr) continue;
      for (int k = 0; k < kMaxOptions && k < static_cast<int>(row.letters.size()); ++k) {
        auto* option = qobject_cast<QRadioButton*>(control(kOptionIdBase + 15 * g + k));
        if (option != nullptr && option->isChecked()) **letter = row.letters[k];
      }
    } else if (auto* edit = qobject_cast<QLineEdit*>(value)) {
      const std::string text = edit->text().toStdString();
      if (kind == PARAM_TEXT) {
        if (auto* t = std::get_if<TextTarget>(&row.target); t && t->text) {
          *t->text = text.substr(0, t->capacity > 0 ? t->capacity - 1 : text.size());
        }
      } else {
        parse_param_value(row, text);
      }
    } else if (auto* check = qobject_cast<QCheckBox*>(value)) {
      if (kind == PARAM_CHECK) {
        if (auto* c = std::get_if<char*>(&row.target); c && *c) **c = check->isChecked() ? 'Y' : 'N';
      } else if (auto* n = std::get_if<std::int32_t*>(&row.target); n && *n) {
        **n = check->isChecked() ? 1 : 0;
      }
    }
  }
}

int ParamDialog::validate_param_field(int controlId) {
  if (d_.validationFailed) return 1;
  const int index = controlId - kValueIdBase;
  if (index < 0 || index >= static_cast<int>(d_.rows.size())) return 1;
  auto* edit = qobject_cast<QLineEdit*>(control(controlId));
  if (edit == nullptr) return 1;
  const ParamDescriptor& row = d_.rows[index];
  const std::uint32_t kind = param_kind(row);
  const bool checked = kind == PARAM_INT || kind == PARAM_REAL ||
                       (kind == PARAM_TEXT && (row.flags & PARAM_RANGE));
  if (!checked) return 1;
  const QString lastAccepted = shown_value(row);
  const std::string text = edit->text().toStdString();
  if (auto error = field_error(row, text)) {
    if (edit->text() == lastAccepted) {
      // The value the row already holds: never what keeps the user in the
      // dialog. It stays marked, and OK keeps it as it is.
      mark_invalid(edit, qs(*error), true);
      return 1;
    }
    d_.validationFailed = 1;
    post_error(controlId, qs(*error), lastAccepted);
  } else {
    kymo::validate_param_field(row, text);
    clear_mark(edit);
    // Shown again in its stored form: 007 becomes 7, a sweep list upper case.
    const QSignalBlocker block(edit);
    edit->setText(shown_value(row));
  }
  return 1;
}

bool ParamDialog::marked_invalid(int controlId) const {
  QWidget* w = control(controlId);
  return w != nullptr && w->property("invalid").toBool();
}

void ParamDialog::mark_invalid(QWidget* field, const QString& message, bool persistent) {
  field->setProperty("invalid", true);
  field->setStyleSheet("QLineEdit { border: 2px solid #d00000; border-radius: 2px; }");
  QString tip = "Parameter Error: " + QString(message).replace('\n', ' ');
  if (persistent) tip += " (kept as it is unless you change it)";
  field->setToolTip(tip);
}

void ParamDialog::clear_mark(QWidget* field) {
  if (!field->property("invalid").toBool()) return;
  field->setProperty("invalid", false);
  field->setStyleSheet(QString());
  field->setToolTip(QString());
}

void ParamDialog::post_error(int controlId, const QString& message, const QString& lastAccepted) {
  // Deferred, so that the focus change that triggered the check finishes
  // before a message box takes the focus again.
  QTimer::singleShot(0, this, [this, controlId, message, lastAccepted] {
    show_pending_error(controlId, message, lastAccepted);
  });
}

void ParamDialog::show_pending_error(int controlId, const QString& message,
                                     const QString& lastAccepted) {
  if (closed_) {
    d_.validationFailed = 0;
    return;
  }
  // Seen whatever the preference says: the field framed in red and the
  // message on the line under the page, for a few seconds.
  auto* edit = qobject_cast<QLineEdit*>(control(controlId));
  if (edit != nullptr) mark_invalid(edit, message, false);
  errorLine_->setText("Parameter Error: " + QString(message).replace('\n', ' '));
  errorLine_->show();
  errorLine_->raise();
  errorTimer_->start();
  if (edit != nullptr) {
    QTimer::singleShot(errorTimer_->interval(), edit, [this, edit] {
      // The restored value keeps its mark only if it is itself refused.
      const int index = edit->objectName().toInt() - kValueIdBase;
      if (index >= 0 && index < static_cast<int>(d_.rows.size()) &&
          !field_error(d_.rows[index], edit->text().toStdString()))
        clear_mark(edit);
    });
  }
  if (d_.showErrorBox) {
    ui_.warning(this, "Parameter Error", message);
  } else if (d_.beepOnError) {
    ui_.beep();
  }
  if (edit != nullptr) {
    edit->setText(lastAccepted);
    edit->setFocus(Qt::OtherFocusReason);
    d_.focusedControl = controlId;
  }
  d_.validationFailed = 0;
}

bool ParamDialog::eventFilter(QObject* watched, QEvent* event) {
  if (rebuilding_ || closed_) return QDialog::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return QDialog::eventFilter(watched, event);
  const int id = widget->objectName().toInt();
  if (event->type() == QEvent::FocusIn) {
    d_.focusedControl = id;
  } else if (event->type() == QEvent::FocusOut) {
    // Leaving the window (another program, a message box) is not leaving
    // the field; the check runs when the user moves within the dialog.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      if (!cancelClosing_) validate_param_field(id);
      d_.focusedControl = 0;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kymo::gui
