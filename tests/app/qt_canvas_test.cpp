// The Qt canvas against the recording canvas: one picture drawn through the
// plotting layer onto both must put lines, fills, circles and text at the
// same places; XOR drawing twice restores the picture; PDF and SVG files
// come out whole; the main window's surface repaints on a queued signal.
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <functional>
#include <vector>

#include "app/gui/drawing_surface.h"
#include "app/gui/font_resolution.h"
#include "app/gui/qt_canvas.h"
#include "gui_test_support.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"

using namespace kymo;
using namespace kymo::gui;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 260;

// The picture: a background, lines in two colours, a filled polygon, a filled
// circle, a text. World coordinates equal device ones.
void draw_picture(PlotDevice& dev) {
  dev.backgroundColor = 15;
  erase_device(dev);
  dev.xScale = 1;
  dev.yScale = 1;
  dev.xOffset = 0;
  dev.yOffset = 0;
  select_color(4, dev);  // red
  set_line_style(0, 1, dev);
  device_line(10, 10, 380, 10, dev);
  device_line(20, 30, 20, 200, dev);
  select_color(1, dev);  // blue
  const float xs[] = {60, 160, 160, 60, 60};
  const float ys[] = {40, 40, 120, 120, 40};
  set_fill_style(0, 1, 0, dev);
  polygon(5, xs, ys, dev);
  select_color(2, dev);  // green
  circle(280, 90, 30, dev);
  select_color(0, dev);
  set_text_size(14, dev);
  set_text_align(0, 0, dev);
  device_text(60, 220, "Kymotrac 15.41", dev);
}

QColor color_of(ColorRef c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

bool has_pixel_of(const QImage& img, const QRect& box, const QColor& c) {
  const QRect r = box.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.pixelColor(x, y) == c) return true;
  return false;
}

}  // namespace

class QtCanvasTest : public QObject {
  Q_OBJECT

 private slots:
  void geometryAgreesWithRecordingCanvas();
  void xorTwiceRestores();
  void textAtAnAngleReadsUpward();
  void surfaceCanvasRepaintsQueued();
  void longTracesReachTheSurfaceReducedToTheSamePixels();
  void pdfAndSvgFilesAreWritten();
  void unwritableFileIsReportedNotFatal();
  void missingFaceIsDrawnInAnInstalledOne();
};

void QtCanvasTest::geometryAgreesWithRecordingCanvas() {
  RecordingCanvas rec(kWidth, kHeight);
  PlotDevice recDev;
  bind_canvas(rec, recDev);
  draw_picture(recDev);

  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    PainterCanvas qt(&image);
    PlotDevice qtDev;
    bind_canvas(qt, qtDev);
    QCOMPARE(qtDev.pixelWidth, kWidth);
    QCOMPARE(qtDev.pixelHeight, kHeight);
    draw_picture(qtDev);
  }

  PenSpec pen;
  BrushSpec brush;
  ColorRef textColor = 0;
  CanvasPoint at;
  int lines = 0, fills = 0, texts = 0;
  for (const CanvasCall& call : rec.calls()) {
    using K = CanvasCall::Kind;
    switch (call.kind) {
      case K::SelectPen: pen = call.pen; break;
      case K::SelectBrush: brush = call.brush; break;
      case K::TextColor: textColor = call.color; break;
      case K::MoveTo: at = call.points[0]; break;
      case K::LineTo: {
        const CanvasPoint to = call.points[0];
        const QPoint mid((at.x + to.x) / 2, (at.y + to.y) / 2);
        QCOMPARE(image.pixelColor(mid), color_of(pen.color));
        at = to;
        ++lines;
        break;
      }
      case K::FillRect: {
        const QRect r(QPoint(call.rect.left, call.rect.top),
                      QPoint(call.rect.right - 1, call.rect.bottom - 1));
        // A corner that nothing else covers.
        QCOMPARE(image.pixelColor(r.bottomRight() - QPoint(2, 2)), color_of(call.color));
        ++fills;
        break;
      }
      case K::Polygon: {
        long sx = 0, sy = 0;
        for (const CanvasPoint& p : call.points) {
          sx += p.x;
          sy += p.y;
          // Corners carry the outline.
        }
        const QPoint centre(int(sx / long(call.points.size())), int(sy / long(call.points.size())));
        if (!brush.hollow) QCOMPARE(image.pixelColor(centre), color_of(brush.color));
        QCOMPARE(image.pixelColor(call.points[0].x + 10, call.points[0].y), color_of(pen.color));
        ++fills;
        break;
      }
      case K::Ellipse: {
        const QPoint centre((call.rect.left + call.rect.right) / 2,
                            (call.rect.top + call.rect.bottom) / 2);
        if (!brush.hollow) QCOMPARE(image.pixelColor(centre), color_of(brush.color));
        // Just outside the box nothing of the circle is drawn.
        QVERIFY(image.pixelColor(call.rect.right + 2, centre.y()) != color_of(pen.color));
        QCOMPARE(image.pixelColor(call.rect.left, centre.y()), color_of(pen.color));
        ++fills;
        break;
      }
      case K::Text: {
        // Bottom-left reference: the text lies above and right of the point,
        // within the extent the layer measured (give it some slack: real
        // fonts differ from the fixed Arial metrics).
        const TextExtent e = rec.measure_text(call.text);
        const QRect box(call.points[0].x, call.points[0].y - e.cy, e.cx + 4, e.cy);
        QVERIFY(has_pixel_of(image, box, color_of(textColor)));
        QVERIFY(!has_pixel_of(image, QRect(box.left(), box.bottom() + 3, box.width(), 10),
                              color_of(textColor)));
        ++texts;
        break;
      }
      default:
        break;
    }
  }
  QVERIFY(lines >= 2);
  QVERIFY(fills >= 3);
  QCOMPARE(texts, 1);
}

void QtCanvasTest::xorTwiceRestores() {
  QImage image(100, 60, QImage::Format_RGB32);
  image.fill(QColor(204, 204, 255));
  const QImage before = image.copy();
  {
    PainterCanvas qt(&image);
    PlotDevice dev;
    bind_canvas(qt, dev);
    select_color(4, dev);
    dev.rasterOp = ROP_XOR_PEN;
    apply_raster_op(dev);
    device_line(5, 30, 95, 30, dev);
    qt.flush();
    QVERIFY(image != before);
    device_line(5, 30, 95, 30, dev);
  }
  QCOMPARE(image, before);
}

void QtCanvasTest::textAtAnAngleReadsUpward() {
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    PainterCanvas qt(&image);
    FontSpec font;
    font.face = "ARIAL";
    font.height = 20;
    font.escapement = 900;  // a quarter turn counter-clockwise
    qt.select_font(font);
    qt.set_text_color(rgb(0, 0, 0));
    qt.draw_text({100, 150}, "Current (pA)", {TextAlignH::Left, TextAlignV::Bottom});
    const TextExtent e = qt.measure_text("Current (pA)");
    QVERIFY(e.cx > 60);
    QVERIFY(e.cy >= 18 && e.cy <= 22);  // the cell height asked for
  }
  // Upward from the point, left of it (the cell's bottom is on the point's side).
  QVERIFY(has_pixel_of(image, QRect(80, 60, 20, 90), Qt::black));
  QVERIFY(!has_pixel_of(image, QRect(104, 0, 96, 200), Qt::black));
  QVERIFY(!has_pixel_of(image, QRect(0, 154, 200, 46), Qt::black));
}

void QtCanvasTest::longTracesReachTheSurfaceReducedToTheSamePixels() {
  // A noisy sweep of 20000 points over 300 columns, with a spike, a flat
  // stretch and a NaN, partly beyond the clip: the window's picture (at most
  // four points per pixel column) is the picture of every point. In XOR (a
  // sweep offered for picking) drawing it again takes it off to the last pixel.
  std::vector<float> xs(20000), ys(20000);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = float(i) * 0.05f;
    ys[i] = 20.0f * std::sin(float(i) * 0.003f) + float((i * 7919) % 23) - 11.0f;
  }
  for (std::size_t i = 9000; i < 9400; ++i) ys[i] = 3.0f;
  ys[12000] = 90.0f;
  ys[15000] = std::nanf("");
  const CanvasRect clip{20, 30, 300, 170};
  auto bind = [&](Canvas& canvas, PlotDevice& dev, int rop) {
    bind_canvas(canvas, dev);
    canvas.set_clip(clip);
    dev.xScale = 300.0f / 1000.0f;
    dev.xOffset = 10.0f;
    dev.yScale = -1.5f;
    dev.yOffset = 100.0f;
    dev.rasterOp = rop;
    apply_raster_op(dev);
    select_color(1, dev);
  };
  // Every point, as a canvas that keeps them all receives them.
  RecordingCanvas all(320, 200);
  {
    PlotDevice dev;
    bind(all, dev, ROP_COPY_PEN);
    polyline(xs.data(), ys.data(), int(xs.size()), dev);
  }
  auto picture = [](DrawingSurface& surface) {
    auto lock = surface.lock();
    return surface.image().copy();
  };
  DrawingSurface whole, reduced;
  whole.resize(QSize(320, 200));
  reduced.resize(QSize(320, 200));
  {
    SurfaceCanvas canvas(&whole);
    PlotDevice dev;
    bind(canvas, dev, ROP_COPY_PEN);
    for (const CanvasCall& c : all.calls()) {
      if (c.kind == CanvasCall::Kind::SelectPen) canvas.select_pen(c.pen);
      if (c.kind == CanvasCall::Kind::MoveTo) canvas.move_to(c.points[0]);
      if (c.kind == CanvasCall::Kind::LineTo) canvas.line_to(c.points[0]);
    }
  }
  QVERIFY(all.count(CanvasCall::Kind::LineTo) > 19000);
  SurfaceCanvas canvas(&reduced);
  PlotDevice dev;
  bind(canvas, dev, ROP_COPY_PEN);
  polyline(xs.data(), ys.data(), int(xs.size()), dev);
  canvas.request_repaint();  // the last run of points reaches the image
  const QImage shown = picture(reduced);
  QCOMPARE(shown, picture(whole));
  // Drawn, and only inside the clip.
  int inside = 0, outside = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const bool drawn = shown.pixel(x, y) != qRgb(255, 255, 255);
      const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
      (in ? inside : outside) += drawn;
    }
  QVERIFY(inside > 3000);
  QCOMPARE(outside, 0);
  bind(canvas, dev, ROP_XOR_PEN);
  for (int i = 0; i < 2; ++i) polyline(xs.data(), ys.data(), int(xs.size()), dev);
  canvas.request_repaint();
  QCOMPARE(picture(reduced), shown);
}

void QtCanvasTest::surfaceCanvasRepaintsQueued() {
  DrawingSurface surface;
  surface.resize(QSize(120, 80));
  QSignalSpy changed(&surface, &DrawingSurface::changed);
  SurfaceCanvas canvas(&surface);
  QCOMPARE(canvas.size(), (CanvasSize{120, 80}));
  PlotDevice dev;
  bind_canvas(canvas, dev);
  select_color(4, dev);
  for (int i = 0; i < 50; ++i) device_line(0, float(i), 119, float(i), dev);
  canvas.request_repaint();
  // Many bursts, at most one pending repaint.
  QCOMPARE(changed.count(), 1);
  {
    auto lock = surface.lock();
    QCOMPARE(surface.image().pixelColor(60, 10), QColor(255, 0, 0));
  }
  surface.repainted();
  device_line(0, 70, 119, 70, dev);
  canvas.request_repaint();
  QCOMPARE(changed.count(), 2);
  // Growing keeps the picture.
  surface.resize(QSize(200, 100));
  auto lock = surface.lock();
  QCOMPARE(surface.image().size(), QSize(200, 100));
  QCOMPARE(surface.image().pixelColor(60, 10), QColor(255, 0, 0));
}

void QtCanvasTest::pdfAndSvgFilesAreWritten() {
  QTemporaryDir dir;
  const QString pdf = dir.path() + "/picture.pdf";
  const QString svg = dir.path() + "/picture.svg";
  {
    PdfCanvas canvas(pdf, kWidth, kHeight);
    QVERIFY(canvas.ok());
    PlotDevice dev;
    bind_canvas(canvas, dev);
    draw_picture(dev);
  }
  {
    SvgCanvas canvas(svg, kWidth, kHeight);
    QVERIFY(canvas.ok());
    PlotDevice dev;
    bind_canvas(canvas, dev);
    QCOMPARE(dev.pixelWidth, kWidth);
    draw_picture(dev);
  }
  QFile p(pdf);
  QVERIFY(p.open(QIODevice::ReadOnly));
  const QByteArray pdfBytes = p.readAll();
  QVERIFY(pdfBytes.startsWith("%PDF"));
  QVERIFY(pdfBytes.trimmed().endsWith("%%EOF"));
  QFile s(svg);
  QVERIFY(s.open(QIODevice::ReadOnly));
  const QByteArray svgBytes = s.readAll();
  QVERIFY(svgBytes.contains("<svg"));
  QVERIFY(svgBytes.contains("viewBox=\"0 0 400 260\""));
  QVERIFY(svgBytes.contains("Kymotrac 15.41"));
  QVERIFY(svgBytes.trimmed().endsWith("</svg>"));
}

void QtCanvasTest::unwritableFileIsReportedNotFatal() {
  SvgCanvas canvas("/nonexistent-folder/x/picture.svg", 100, 100);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  draw_picture(dev);  // discarded, no crash
  QVERIFY(!canvas.ok());
}

void QtCanvasTest::missingFaceIsDrawnInAnInstalledOne() {
  FontSpec spec;
  spec.face = "Kymotrac Missing Face";
  spec.height = 14;
  const QFont font = QtCanvas::make_font(spec);
  QVERIFY(!font_face_installed("Kymotrac Missing Face"));
  QVERIFY2(font_face_installed(font.family()), qPrintable(font.family()));
}

QTEST_MAIN(QtCanvasTest)
#include "qt_canvas_test.moc"
