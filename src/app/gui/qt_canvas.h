// The plotting core's Canvas drawn with QPainter: on the main window's
// DrawingSurface (shared with the analysis thread), on any QPaintDevice such
// as a QImage, and into PDF and SVG files.
//
//   kymo::gui::SurfaceCanvas screen(&surface);      // main window
//   kymo::gui::PdfCanvas pdf("run.pdf", 800, 500);  // one page
//   kymo::gui::SvgCanvas svg("run.svg", 800, 500);
//   device.canvas = &screen;   // the PlotDevice draws through it
//
// XOR drawing uses QPainter's raster operations; PDF and SVG have none, so
// there XOR draws as a plain copy (the files only ever get finished pictures).
#pragma once

#include <QFont>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygon>
#include <QString>
#include <QTransform>
#include <memory>
#include <optional>

#include "plot/canvas.h"

class QPdfWriter;
class QSvgGenerator;

namespace kymo::gui {

class DrawingSurface;

QColor to_qcolor(ColorRef c);

// State and drawing common to every back end. Subclasses say how to get a
// painter for one burst of drawing and how big the surface is.
class QtCanvas : public kymo::Canvas {
 public:
  ~QtCanvas() override = default;

  void select_pen(const PenSpec& pen) override;
  void select_brush(const BrushSpec& brush) override;
  void select_font(const FontSpec& font) override;
  void set_text_color(ColorRef color) override;
  void set_raster_op(RasterOp op) override;
  void set_clip(const CanvasRect& rect) override;
  void clear_clip() override;
  void set_background(ColorRef color) override;

  void move_to(CanvasPoint p) override;
  void line_to(CanvasPoint p) override;
  void polygon(std::span<const CanvasPoint> points) override;
  void ellipse(const CanvasRect& box) override;
  void fill_rect(const CanvasRect& rect, ColorRef color) override;
  void draw_text(CanvasPoint at, std::string_view text, TextAlign align) override;
  TextExtent measure_text(std::string_view text) const override;

  // Draws any gathered run of line_to segments now.
  void flush();
  // Maps the canvas's coordinates to the device's pixels (a picture drawn
  // again at another size). Lines stay one pixel thin and text keeps its
  // size; only positions scale.
  void set_view(const QTransform& view) { view_ = view; }

  // The Qt font a FontSpec gives: pixel size chosen so that the cell height
  // (ascent + descent) matches spec.height, which is what the layer asks for.
  static QFont make_font(const FontSpec& spec);

 protected:
  // Runs `draw` with a painter whose state is the canvas's current state.
  template <class F>
  void paint(F&& draw);
  virtual QPainter* begin_paint() = 0;
  virtual void end_paint() = 0;
  virtual bool supports_xor() const { return false; }
  virtual void drew() {}
  // A run of thin solid lines in copy mode, drawn without a painter where
  // the canvas can (the points and clip in canvas coordinates, mapped by the
  // canvas's view); false: the painter draws it.
  virtual bool draw_thin_run(const QPolygon& points, QColor color, const std::optional<QRect>& clip) {
    return false;
  }
  // The caller holds the canvas's state; subclasses may reuse their painter.
  void apply_state(QPainter& p) const;
  ColorRef background_ = rgb(255, 255, 255);
  QTransform view_;

 private:
  QPen pen_{Qt::black, 0};
  QBrush brush_{Qt::NoBrush};
  QFont font_;
  FontSpec fontSpec_;
  QColor textColor_{Qt::black};
  RasterOp rop_ = RasterOp::Copy;
  std::optional<QRect> clip_;
  QPoint position_;
  // line_to calls since the last other call: drawn as one polyline, because
  // a sweep is thousands of segments and each burst costs a painter.
  QPolygon run_;
};

// Draws on any paint device with one painter for the canvas's lifetime (an
// image, a printer page, a file generator).
class PainterCanvas : public QtCanvas {
 public:
  // `device` must outlive the canvas.
  explicit PainterCanvas(QPaintDevice* device);
  PainterCanvas() = default;
  ~PainterCanvas() override;
  CanvasSize size() const override;
  // Ends drawing; the file or image is complete afterwards.
  void finish();
  // False when the device could not be opened for painting (e.g. a file in
  // a folder that cannot be written); drawing is then discarded.
  bool ok() const;

 protected:
  // Starts the one painter; subclasses that configure a device first call it
  // at the end of their constructor.
  void start(QPaintDevice* device);
  QPainter* begin_paint() override;
  void end_paint() override;
  bool supports_xor() const override;

 private:
  QPaintDevice* device_ = nullptr;
  std::unique_ptr<QPainter> painter_ = std::make_unique<QPainter>();
};

// The main window's picture. Every burst of drawing holds the surface's lock,
// and the window is told to repaint through a queued signal. Each call is
// also kept in the surface's display list, so the picture can be drawn again
// at another size; marks drawn with XOR go to the surface's overlay instead
// of the image.
class SurfaceCanvas : public QtCanvas {
 public:
  explicit SurfaceCanvas(DrawingSurface* surface);
  ~SurfaceCanvas() override;
  // The size the pass draws in (the surface's design size).
  CanvasSize size() const override;
  void set_background(ColorRef color) override;
  void request_repaint() override;
  bool live() const override { return true; }
  // A solid line through the points of one pixel column covers the same
  // pixels as one through its first, lowest, highest and last point, so a
  // long sweep reaches the image as at most four points per column.
  bool reduces_columns() const override { return true; }
  // Every text on the screen is this many pixels tall (0: as asked): labels
  // follow the font size of the preferences, not the size of the window or
  // the band, so that all of a picture's text reads at one size.
  void set_text_cap(int pixels) { textCap_ = pixels; }

  void select_pen(const PenSpec& pen) override;
  void select_brush(const BrushSpec& brush) override;
  void select_font(const FontSpec& font) override;
  void set_text_color(ColorRef color) override;
  void set_raster_op(RasterOp op) override;
  void set_clip(const CanvasRect& rect) override;
  void clear_clip() override;
  void move_to(CanvasPoint p) override;
  void line_to(CanvasPoint p) override;
  void polygon(std::span<const CanvasPoint> points) override;
  void ellipse(const CanvasRect& box) override;
  void fill_rect(const CanvasRect& rect, ColorRef color) override;
  void draw_text(CanvasPoint at, std::string_view text, TextAlign align) override;

 protected:
  QPainter* begin_paint() override;
  void end_paint() override;
  bool supports_xor() const override { return true; }
  void drew() override;
  bool draw_thin_run(const QPolygon& points, QColor color, const std::optional<QRect>& clip) override;

 private:
  // Runs `keep` on the display list with the surface locked.
  template <class F>
  void keep(F&& f);
  // The XOR polyline gathered so far goes to the overlay.
  void flush_mark();

  DrawingSurface* surface_;
  std::optional<QMutexLocker<QMutex>> lock_;
  std::optional<QPainter> painter_;
  bool xor_ = false;
  int penWidth_ = 1;
  int penStyle_ = PEN_SOLID;
  int textCap_ = 0;
  // The selections in force, recorded again when a whole-picture fill
  // starts the display list afresh: without them the texts and lines after
  // it would be redrawn in the defaults (the application's font).
  std::optional<PenSpec> keptPen_;
  std::optional<BrushSpec> keptBrush_;
  std::optional<FontSpec> keptFont_;
  std::optional<ColorRef> keptTextColor_;
  std::optional<CanvasRect> keptClip_;
  QPoint markAt_;
  QPolygon mark_;
};

// Draws on a 32-bit image with a painter for each burst, thin lines
// straight into the pixels: the window's picture drawn again from its
// display list.
class ImageCanvas : public QtCanvas {
 public:
  // `image` must outlive the canvas.
  explicit ImageCanvas(QImage* image) : image_(image) {}
  ~ImageCanvas() override { flush(); }
  CanvasSize size() const override { return {image_->width(), image_->height()}; }

 protected:
  QPainter* begin_paint() override;
  void end_paint() override { painter_.reset(); }
  bool supports_xor() const override { return true; }
  bool draw_thin_run(const QPolygon& points, QColor color, const std::optional<QRect>& clip) override;

 private:
  QImage* image_;
  std::optional<QPainter> painter_;
};

// One PDF page of width x height device units (the page is sized to them).
class PdfCanvas : public PainterCanvas {
 public:
  PdfCanvas(const QString& path, int width, int height);
  ~PdfCanvas() override;
  CanvasSize size() const override { return {width_, height_}; }

 private:
  std::unique_ptr<QPdfWriter> writer_;
  int width_, height_;
};

// An SVG file of width x height device units.
class SvgCanvas : public PainterCanvas {
 public:
  SvgCanvas(const QString& path, int width, int height);
  ~SvgCanvas() override;
  CanvasSize size() const override { return {width_, height_}; }

 private:
  std::unique_ptr<QSvgGenerator> generator_;
  int width_, height_;
};

template <class F>
void QtCanvas::paint(F&& draw) {
  QPainter* p = begin_paint();
  if (p != nullptr) {
    apply_state(*p);
    draw(*p);
  }
  end_paint();
  drew();
}

}  // namespace kymo::gui
