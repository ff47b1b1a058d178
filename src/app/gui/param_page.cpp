// The rows of one page of the generated parameter dialog: placing the value
// and label controls, reading them back, and checking a field when the user
// leaves it. See param_dialog.h.
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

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
  const int h = static_cast<int>(1.3 * ch);
  d_.optionTop = static_cast<int>(0.9 * ch);
  int group = 0;
  int result = 0;

  for (int i = first; i < first + count; ++i) {
    const ParamDescriptor& row = d_.rows[i];
    int step = static_cast<int>(1.3 * h);
    const std::uint32_t kind = param_kind(row);
    QWidget* value = nullptr;
    bool showLabel = true;
    if (kind == PARAM_TEXT || kind == PARAM_INT || kind == PARAM_REAL) {
      auto* edit = new QLineEdit(this);
      edit->setMaxLength(kind == PARAM_TEXT ? text_capacity(row) : 798);
      edit->setText(shown_value(row));
      edit->setCursorPosition(0);
      edit->setGeometry(vx, y, vw, h);
      edit->installEventFilter(this);
      value = edit;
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
      step = static_cast<int>(2.2 * h);
      const int gw = vw + lw;
      int gh = step - ch / 2;
      auto* box = new QGroupBox(qs(param_caption(row)), this);
      box->setObjectName(QString::number(kGroupIdBase + group));
      box->setFont(font_);
      box->lower();
      pageControls_[kGroupIdBase + group] = box;
      auto* buttons = new QButtonGroup(box);
      groups_.push_back(buttons);
      const QStringList options = choice_options(row);
      const int n = std::min<int>({static_cast<int>(options.size()),
                                   static_cast<int>(row.letters.size()), kMaxOptions});
      const char current = std::holds_alternative<char*>(row.target) && std::get<char*>(row.target)
                               ? *std::get<char*>(row.target)
                               : '\0';
      int x = vx + d_.optionIndent;
      int oy = y + d_.optionTop;
      for (int k = 0; k < n; ++k) {
        const int ow = measure_text(font_, options[k]).width() + d_.optionExtraWidth;
        // An option that would pass the group's right edge starts a new line;
        // one that is first on its line stays, however wide it is.
        if (x + ow > gw + d_.optionIndent && x != vx + d_.optionIndent) {
          x = vx + d_.optionIndent;
          oy += static_cast<int>(1.2 * ch);
          step += static_cast<int>(1.2 * ch);
          gh += static_cast<int>(1.2 * ch);
        }
        auto* option = new QRadioButton(options[k], this);
        const int id = kOptionIdBase + 15 * group + k;
        option->setObjectName(QString::number(id));
        option->setFont(font_);
        option->setGeometry(x, oy, ow, h);
        option->setChecked(row.letters[k] == current);
        option->show();
        buttons->addButton(option, k);
        pageControls_[id] = option;
        x += ow + d_.optionGap;
      }
      // No option checked when the letter is none of them: nothing is stored.
      buttons->setExclusive(true);
      box->setGeometry(vx, y, gw, gh);
      box->show();
      ++group;
    } else if (kind == PARAM_CHECK || kind == PARAM_BOOL) {
      showLabel = false;
      auto* check = new QCheckBox(qs(row.label), this);
      bool on = false;
      if (kind == PARAM_CHECK) {
        if (auto* c = std::get_if<char*>(&row.target); c && *c) on = **c == 'Y';
      } else {
        on = format_param_value(row) != "0";
      }
      check->setChecked(on);
      check->setGeometry(vx, y, vw + lw, h);
      value = check;
    }
    if (value != nullptr) {
      value->setObjectName(QString::number(kValueIdBase + i));
      value->setFont(font_);
      value->show();
      pageControls_[kValueIdBase + i] = value;
    }
    if (showLabel) {
      auto* label = new QLabel(qs(row.label), this);
      label->setObjectName(QString::number(kLabelIdBase + i));
      label->setFont(font_);
      label->setGeometry(lx, y + ch / 4, lw, h);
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
  if (auto error = kymo::validate_param_field(row, text)) {
    d_.validationFailed = 1;
    post_error(controlId, qs(*error), lastAccepted);
  } else {
    // Shown again in its stored form: 007 becomes 7, a sweep list upper case.
    const QSignalBlocker block(edit);
    edit->setText(shown_value(row));
  }
  return 1;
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
  if (d_.showErrorBox) {
    ui_.warning(this, "Parameter Error", message);
  } else if (d_.beepOnError) {
    ui_.beep();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control(controlId))) {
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
