// What the desktop looks like: a run of more sweeps than the column beside
// the picture has places names them as a run, "Classic colours" chosen in
// the View menu comes back at the next start, and dialogs in a large or
// small font keep check boxes and options in step with their text, the
// preferences dialog included.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QtTest>
#include <memory>

#include "app/gui/app_state.h"
#include "app/gui/desktop_run.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/font_resolution.h"
#include "app/gui/main_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/panel_window.h"
#include "app/gui/preferences.h"
#include "display/command_panel.h"
#include "gui_test_support.h"
#include "params/ini_file.h"
#include "plot/recording_canvas.h"
#include "plot/text_boxes.h"
#include "recording/abf_synth.h"

using namespace kymo;
using namespace kymo::gui;
using kymo::gui::test::FakeUi;
using kymo::gui::test::TempHome;
using kymo::gui::test::kWaitMs;
using kymo::gui::test::synth_recording;

namespace {


QString synth(const TempHome& home, const QString& name, int sweeps) {
  return synth_recording(home, name, sweeps, 500, 0.0f);
}

// The texts a reader sees in the picture the run left: the display list
// replayed, less the texts a later fill painted over.
QStringList visible_texts(MainWindow& w) {
  DrawingSurface& surface = w.surface();
  const QSize size = surface.design_size();
  RecordingCanvas canvas(size.width(), size.height());
  {
    auto guard = surface.lock();
    surface.list().replay(canvas);
  }
  const auto drawn = kymo::testing::text_boxes(canvas);
  std::vector<kymo::testing::TextBox> seen;
  std::size_t next = 0;
  for (const CanvasCall& c : canvas.calls()) {
    if (c.kind == CanvasCall::Kind::FillRect)
      std::erase_if(seen, [&](const kymo::testing::TextBox& b) {
        const float x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        return x >= float(c.rect.left) && x < float(c.rect.right) && y >= float(c.rect.top) &&
               y < float(c.rect.bottom);
      });
    if (c.kind == CanvasCall::Kind::Text) seen.push_back(drawn[next++]);
  }
  QStringList texts;
  for (const auto& b : seen) texts << QString::fromStdString(b.text);
  return texts;
}

std::string colours_in(const TempHome& home) {
  IniDocument ini;
  if (ini.load(home.ini_path(), IniContent::anyBytes) != FileReadStatus::Ok) return "(no file)";
  return ini.get(kGeneralSection, kColoursKey).value_or("(no key)");
}

QAction* classic_action(MainWindow& w) {
  return w.findChild<QAction*>("classicColours");
}

// The surface colour the picture is painted on: the overview covers it
// until a run, so it is asked of the surface itself.
QColor surface_colour(MainWindow& w) {
  return w.surface().background();
}

// Where the indicator of a check box or option is drawn, by the widget's
// own style (a style sheet's sizes included).
QRect indicator_rect(QAbstractButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
  return b->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator
                                          : QStyle::SE_CheckBoxIndicator,
                                    &opt, b);
}

// Rows of the grabbed button, inside the indicator's columns, that hold
// anything but the background: how tall the indicator was really drawn.
int drawn_indicator_height(QAbstractButton* b, const QRect& indicator) {
  const QImage image = b->grab().toImage();
  const QRgb background = image.pixel(image.width() - 1, 0);
  int top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = indicator.left(); x <= indicator.right() && x < image.width(); ++x)
      if (image.pixel(x, y) != background) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return bottom >= top ? bottom - top + 1 : 0;
}

}  // namespace

class DesktopLookTest : public QObject {
  Q_OBJECT

 private slots:
  void longRunNamesItsSweepsAsARun();
  void classicColoursComeBackAtTheNextStart();
  void indicatorsGrowWithTheDialogFont_data();
  void indicatorsGrowWithTheDialogFont();
};

void DesktopLookTest::longRunNamesItsSweepsAsARun() {
  TempHome home;
  FakeUi ui;
  AppState state;
  MainWindow w(state, ui);
  const QString path = synth(home, "long.abf", 25);
  QVERIFY(!path.isEmpty());
  state.fileList.entries = {path.toStdString()};
  state.displayName = "long.abf";
  state.settings.showIndividualSweeps = 'N';
  state.settings.averageMode = 'N';
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.run_command(kCmdGo);
  PanelWindow& panel = *w.run().panel_window();
  QVERIFY(QTest::qWaitFor([&] { return panel.waiting() && panel.title_text() == "What Next?"; },
                          kWaitMs));
  const QStringList texts = visible_texts(w);
  // One run for the 25 sweeps; none of the later numbers left where an
  // earlier one stood (no tick label of this picture reads 21 or 23).
  QVERIFY2(texts.contains(QString::fromUtf8("1\u201325")), qPrintable(texts.join(" | ")));
  QVERIFY2(!texts.contains("21") && !texts.contains("23"), qPrintable(texts.join(" | ")));
  QTest::mouseClick(panel.button(PANEL_CANCEL_ID), Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return !w.run().running(); }, kWaitMs));
}

void DesktopLookTest::classicColoursComeBackAtTheNextStart() {
  TempHome home;
  FakeUi ui;
  {
    AppState state;
    MainWindow w(state, ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QAction* classic = classic_action(w);
    QVERIFY(classic != nullptr);
    QVERIFY(!classic->isChecked());
    QCOMPARE(surface_colour(w), QColor(Qt::white));
    // View menu by its key, then the entry by its key, as a user would.
    QMenu* view = nullptr;
    for (QAction* a : w.menuBar()->actions())
      if (a->text() == "&View") view = a->menu();
    QVERIFY(view != nullptr);
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier);
    QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }, kWaitMs));
    QTest::keyClick(view, Qt::Key_C);
    QVERIFY(QTest::qWaitFor([&] { return classic->isChecked(); }, kWaitMs));
    QCOMPARE(surface_colour(w), QColor(204, 204, 255));
    // Kept at once, not only when the window closes.
    QCOMPARE(colours_in(home), std::string("classic"));
  }
  {
    // The next start comes back classic, and switching back is kept too.
    AppState state;
    MainWindow w(state, ui);
    QVERIFY(state.classicColors);
    QVERIFY(classic_action(w)->isChecked());
    QCOMPARE(surface_colour(w), QColor(204, 204, 255));
    classic_action(w)->trigger();
    QCOMPARE(colours_in(home), std::string("light"));
    w.close();
  }
  {
    AppState state;
    MainWindow w(state, ui);
    QVERIFY(!state.classicColors);
    QCOMPARE(surface_colour(w), QColor(Qt::white));
    // The other keys of "General" are still there, and the closing write
    // keeps the choice.
    QVERIFY(w.close());
    QCOMPARE(colours_in(home), std::string("light"));
    IniDocument ini;
    QCOMPARE(ini.load(home.ini_path(), IniContent::anyBytes), FileReadStatus::Ok);
    QVERIFY(ini.get(kGeneralSection, "Font size").has_value());
    QVERIFY(ini.get(kGeneralSection, "StatusBoxOn").has_value());
  }
}

void DesktopLookTest::indicatorsGrowWithTheDialogFont_data() {
  QTest::addColumn<int>("fontSize");
  QTest::addColumn<bool>("preferences");
  for (int size : {8, 13, 20, 32}) {
    QTest::addRow("parameters %d px", size) << size << false;
    QTest::addRow("preferences %d px", size) << size << true;
  }
}

void DesktopLookTest::indicatorsGrowWithTheDialogFont() {
  QFETCH(int, fontSize);
  QFETCH(bool, preferences);
  TempHome home;
  FakeUi ui;
  AppState state;
  init_app_state(state);
  state.mainDescriptor.fontSize = fontSize;
  // The preferences' own rows, or a page of the parameter table with its
  // check boxes ("Axes") and options ("Automatic Vertical Scaling").
  PreferencesForm form;
  build_preferences_form(state, form);
  DialogDescriptor& d = preferences ? form.descriptor : state.mainDescriptor;
  ParamDialog dialog(nullptr, d, {}, ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.font().pixelSize(), fontSize);
  const int baseSide = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
  QList<QAbstractButton*> buttons;
  for (QCheckBox* b : dialog.findChildren<QCheckBox*>())
    if (b->isVisible()) buttons << b;
  for (QRadioButton* b : dialog.findChildren<QRadioButton*>())
    if (b->isVisible()) buttons << b;
  QVERIFY(buttons.size() >= 2);
  bool sawRadio = false, sawCheck = false;
  for (QAbstractButton* b : buttons) {
    (qobject_cast<QRadioButton*>(b) ? sawRadio : sawCheck) = true;
    const int text = QFontMetrics(b->font()).height();
    const QRect ind = indicator_rect(b);
    const QString what = QString("%1 at %2 px: indicator %3, text %4")
                             .arg(b->text()).arg(fontSize).arg(ind.height()).arg(text);
    // Never below the style's own size, and never a small box beside a
    // large text: at least seven tenths of the text's height.
    QVERIFY2(ind.width() >= baseSide && ind.height() >= baseSide, qPrintable(what));
    QVERIFY2(10 * ind.height() >= 7 * text, qPrintable(what));
    QVERIFY2(ind.width() == ind.height(), qPrintable(what));
    // The box fits its widget, and it is drawn at that size.
    QVERIFY2(b->height() >= ind.height(), qPrintable(what));
    const int drawn = drawn_indicator_height(b, ind);
    QVERIFY2(drawn >= ind.height() - 3, qPrintable(what + QString(", drawn %1").arg(drawn)));
  }
  QVERIFY(sawCheck);
  QVERIFY(preferences || sawRadio);
}

QTEST_MAIN(DesktopLookTest)
#include "desktop_look_test.moc"
