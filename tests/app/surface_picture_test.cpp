// The main window's picture below the run: what its kept display list
// holds for a redraw, and the colour of the marks above it.
#include <QTest>

#include "app/gui/drawing_surface.h"
#include "app/gui/qt_canvas.h"
#include "app/gui/surface_widget.h"
#include "app/gui/themed_canvas.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"

using namespace kymo;
using namespace kymo::gui;

class SurfacePictureTest : public QObject {
  Q_OBJECT

 private slots:
  void aWholePictureFillKeepsTheSelectionsForTheRedraw();
  void marksUseAColourNoTraceHas();
};

void SurfacePictureTest::aWholePictureFillKeepsTheSelectionsForTheRedraw() {
  // A pass selects its font and colours, then erases the whole picture
  // (which starts the kept list afresh) and draws: the redraw for another
  // size must use the same font and colours (the X labels once came back
  // in the application's font).
  DrawingSurface surface;
  surface.resize(QSize(200, 100));
  surface.start_picture(QSize(100, 50));
  const FontSpec font{18, 0, "Arial"};
  {
    SurfaceCanvas canvas(&surface);
    canvas.select_font(font);
    canvas.set_text_color(rgb(0, 0, 255));
    canvas.select_pen({PEN_SOLID, 2, rgb(255, 0, 0)});
    canvas.fill_rect({0, 0, 100, 50}, rgb(255, 255, 255));
    canvas.draw_text({10, 10}, "10", {});
    canvas.line({10, 20}, {90, 20});
  }
  RecordingCanvas rec(100, 50);
  {
    auto guard = surface.lock();
    surface.list().replay(rec);
  }
  const auto texts = rec.of_kind(CanvasCall::Kind::Text);
  QCOMPARE(texts.size(), std::size_t{1});
  QCOMPARE(rec.font().height, 18);
  QCOMPARE(rec.pen().color, rgb(255, 0, 0));
  QCOMPARE(rec.of_kind(CanvasCall::Kind::TextColor).size(), std::size_t{1});
}

void SurfacePictureTest::marksUseAColourNoTraceHas() {
  // Every palette colour as either theme draws it, on either surface: the
  // overlay's marks keep well away from all of them (they were the light
  // theme's vermilion once).
  const QColor mark = overlay_mark_colour();
  for (const ColorTheme theme : {ColorTheme::light, ColorTheme::classic}) {
    for (const ColorRef surface : {rgb(255, 255, 255), rgb(204, 204, 255)}) {
      for (int i = 0; i < 16; ++i) {
        const ColorRef ink = themed_ink(theme, color_from_index(i), themed_surface(theme, surface));
        const int dr = red_of(ink) - mark.red(), dg = green_of(ink) - mark.green(), db = blue_of(ink) - mark.blue();
        QVERIFY2(dr * dr + dg * dg + db * db > 100 * 100,
                 qPrintable(QString("palette %1 in theme %2").arg(i).arg(int(theme))));
      }
    }
  }
}

QTEST_MAIN(SurfacePictureTest)
#include "surface_picture_test.moc"
