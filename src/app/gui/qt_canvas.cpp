// QPainter back ends of the plotting core's Canvas; see qt_canvas.h.
#include "app/gui/qt_canvas.h"

#include "app/gui/raster_lines.h"

#include <QFontMetrics>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "app/gui/drawing_surface.h"
#include "app/gui/font_resolution.h"

namespace kymo::gui {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::PenStyle to_qt_style(int style) {
  switch (style) {
    case PEN_DASH: return Qt::DashLine;
    case PEN_DOT: return Qt::DotLine;
    case PEN_DASH_DOT: return Qt::DashDotLine;
    case PEN_DASH_DOT_DOT: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

// A CanvasRect leaves out its right and bottom edges, while a QRect built from two points includes
// both, hence the -1. Left 10 and right 20 cover columns 10 to 19, a width of 10.
QRect to_qrect(const CanvasRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Fonts far beyond any screen are clamped: they only cost time and memory.
constexpr int kMaxFontPixels = 2000;

}  // namespace

QColor to_qcolor(ColorRef c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

QFont QtCanvas::make_font(const FontSpec& spec) {
  // A face that is not installed is drawn in an installed stand-in, never
  // in whatever the font configuration substitutes.
  QFont font(resolved_font_family(to_qstring(spec.face)));
  font.setStyleHint(QFont::SansSerif);
  // The height asked for is that of the whole text cell, but setPixelSize sets the em size, so the
  // font is measured and corrected in proportion. For a cell of 20 that measures 25, the size
  // becomes 20 * 20 / 25 = 16. Rounding can leave the result slightly off.
  const int cell = std::clamp(spec.height, 1, kMaxFontPixels);
  font.setPixelSize(cell);
  const int measured = QFontMetrics(font).height();
  if (measured > 0 && measured != cell) {
    font.setPixelSize(std::max(1, int(std::lround(double(cell) * cell / measured))));
  }
  return font;
}

void QtCanvas::select_pen(const PenSpec& pen) {
  // Lines wait in run_ and are drawn with whatever pen, clip and raster operation hold at that
  // moment. Each setter therefore flushes before it changes anything; otherwise lines already
  // asked for would take on the new state.
  flush();
  // Width 0 and 1 are both the thinnest line: Qt's cosmetic pen.
  pen_ = QPen(to_qcolor(pen.color), pen.width <= 1 ? 0 : pen.width, to_qt_style(pen.style));
  pen_.setCosmetic(true);  // a picture drawn at another size keeps its line widths
}

void QtCanvas::select_brush(const BrushSpec& brush) {
  flush();
  brush_ = brush.hollow ? QBrush(Qt::NoBrush) : QBrush(to_qcolor(brush.color));
}

void QtCanvas::select_font(const FontSpec& font) {
  flush();
  // Building a font means looking up a family and measuring it, so a repeated request is passed
  // over. A stored height of 0 never takes this shortcut.
  if (font == fontSpec_ && fontSpec_.height != 0) return;
  fontSpec_ = font;
  font_ = make_font(font);
}

void QtCanvas::set_text_color(ColorRef color) {
  flush();
  textColor_ = to_qcolor(color);
}

void QtCanvas::set_raster_op(RasterOp op) {
  flush();
  rop_ = op;
}

void QtCanvas::set_clip(const CanvasRect& rect) {
  flush();
  clip_ = to_qrect(rect);
}

void QtCanvas::clear_clip() {
  flush();
  clip_.reset();
}

void QtCanvas::set_background(ColorRef color) {
  flush();
  background_ = color;
}

// Puts the whole stored state on the painter, so drawing does not depend on what an earlier
// painter was left with. The transform is set before the clip because setClipRect reads its
// rectangle in the coordinates then in force; the other order would leave the clip unscaled.
void QtCanvas::apply_state(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(pen_);
  p.setBrush(brush_);
  p.setFont(font_);
  p.setTransform(view_);
  if (clip_) {
    p.setClipRect(*clip_);
  } else {
    p.setClipping(false);
  }
  // On a device without exclusive-or the drawing falls back to plain painting instead of being
  // dropped.
  p.setCompositionMode(rop_ == RasterOp::Xor && supports_xor()
                           ? QPainter::RasterOp_SourceXorDestination
                           : QPainter::CompositionMode_SourceOver);
}

void QtCanvas::move_to(CanvasPoint p) {
  flush();
  position_ = QPoint(p.x, p.y);
}

// Nothing is drawn yet: joined segments gather in run_ and go out as one polyline at the next
// flush. The first segment also adds its starting point, so a single line makes a run of two
// points.
void QtCanvas::line_to(CanvasPoint p) {
  if (run_.isEmpty()) run_ << position_;
  position_ = QPoint(p.x, p.y);
  run_ << position_;
  // Long runs are drawn in pieces so a window shows a long sweep growing.
  if (run_.size() >= 4096) {
    flush();
    // The flush emptied the run, so the last point is put back to join the next piece to this one.
    // If no further line follows, the lone point is dropped by flush().
    run_ << position_;
  }
}

void QtCanvas::flush() {
  if (run_.size() < 2) {
    run_.clear();
    return;
  }
  QPolygon points;
  // The run is emptied before any drawing starts, so a flush reached while painting finds nothing
  // to draw a second time.
  points.swap(run_);
  // The direct route handles only an opaque, solid, thinnest line in copy mode. Dashes, wider pens
  // and exclusive-or go through QPainter, as does a run for which draw_thin_run() returns false.
  const bool thin = rop_ == RasterOp::Copy && pen_.widthF() == 0.0 &&
                    pen_.style() == Qt::SolidLine && pen_.color().alpha() == 255;
  if (thin && draw_thin_run(points, pen_.color(), clip_)) {
    drew();
    return;
  }
  paint([&](QPainter& p) { p.drawPolyline(points); });
}

void QtCanvas::polygon(std::span<const CanvasPoint> points) {
  flush();
  if (points.empty()) return;
  QPolygon poly;
  poly.reserve(static_cast<qsizetype>(points.size()));
  for (const CanvasPoint& pt : points) poly << QPoint(pt.x, pt.y);
  paint([&](QPainter& p) { p.drawPolygon(poly); });
}

void QtCanvas::ellipse(const CanvasRect& box) {
  flush();
  paint([&](QPainter& p) { p.drawEllipse(to_qrect(box)); });
}

void QtCanvas::fill_rect(const CanvasRect& rect, ColorRef color) {
  flush();
  paint([&](QPainter& p) {
    p.fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
               to_qcolor(color));
  });
}

void QtCanvas::draw_text(CanvasPoint at, std::string_view text, TextAlign align) {
  flush();
  const QString s = to_qstring(text);
  paint([&](QPainter& p) {
    // Measured against the device being painted, since font metrics can differ from one device to
    // another.
    const QFontMetrics fm(font_, p.device());
    const int w = fm.horizontalAdvance(s);
    int x = 0;
    // The offsets are relative to the reference point, which becomes the origin below. A centred
    // text 41 wide starts at -20, a right-aligned one at -41.
    if (align.h == TextAlignH::Center) x = -w / 2;
    if (align.h == TextAlignH::Right) x = -w;
    // The reference is the bottom or top of the cell; Qt draws at the baseline.
    const int baseline = align.v == TextAlignV::Top ? fm.ascent() : -fm.descent();
    // Text is painted normally even while exclusive-or is selected, and in the text colour instead
    // of the pen's.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(textColor_);
    // Only the place scales; the text keeps its size.
    const QPointF place = view_.map(QPointF(at.x, at.y));
    p.resetTransform();
    // With the reference point as origin, the rotation below turns the text about that point.
    // Escapement is in tenths of a degree: 900 becomes rotate(-90), which reads upward.
    p.translate(place);
    // Escapement is counter-clockwise on the page, and y grows downward.
    if (fontSpec_.escapement != 0) p.rotate(-fontSpec_.escapement / 10.0);
    p.drawText(QPoint(x, baseline), s);
    p.resetTransform();
  });
}

TextExtent QtCanvas::measure_text(std::string_view text) const {
  const QFontMetrics fm(font_);
  return {fm.horizontalAdvance(to_qstring(text)), fm.height()};
}

PainterCanvas::PainterCanvas(QPaintDevice* device) { start(device); }

// Separate from the constructor so that the PDF and SVG canvases can set up their device first.
// With a null device the painter stays inactive and ok() is false.
void PainterCanvas::start(QPaintDevice* device) {
  device_ = device;
  if (device_ != nullptr) painter_->begin(device_);
}

PainterCanvas::~PainterCanvas() { finish(); }

void PainterCanvas::finish() {
  // The last run is still waiting and needs an active painter, so it goes out before end(). A
  // second call does no harm: the run is empty and the painter inactive.
  flush();
  if (painter_->isActive()) painter_->end();
}

bool PainterCanvas::ok() const { return painter_->isActive(); }

CanvasSize PainterCanvas::size() const {
  if (device_ == nullptr) return {};
  return {device_->width(), device_->height()};
}

QPainter* PainterCanvas::begin_paint() {
  if (!painter_->isActive()) return nullptr;
  // One painter serves the whole document, so each drawing is bracketed by save() here and
  // restore() in end_paint(), and its clip, transform and pen do not leak into the next.
  painter_->save();
  return painter_.get();
}

void PainterCanvas::end_paint() {
  if (painter_->isActive()) painter_->restore();
}

bool PainterCanvas::supports_xor() const {
  return device_ != nullptr && device_->devType() == QInternal::Image;
}

SurfaceCanvas::SurfaceCanvas(DrawingSurface* surface) : surface_(surface) {}

// Both flushes happen here, while virtual calls still reach this class; in the base destructor
// begin_paint() and draw_thin_run() would no longer be the ones that draw on the surface.
SurfaceCanvas::~SurfaceCanvas() {
  flush_mark();
  flush();
}

CanvasSize SurfaceCanvas::size() const {
  const QSize s = surface_->design_size();
  return {s.width(), s.height()};
}

template <class F>
void SurfaceCanvas::keep(F&& f) {
  // The lock covers the display list only while `f` runs and is released on return, before the
  // callers go on to the QtCanvas method, whose drawing takes the lock again.
  auto guard = surface_->lock();
  f(surface_->list());
}

void SurfaceCanvas::flush_mark() {
  // A single point makes no line and is discarded. The lock is given up before the surface is
  // notified.
  if (mark_.size() >= 2) {
    OverlayMark m{OverlayMark::Kind::Lines, mark_, penWidth_, penStyle_};
    {
      auto guard = surface_->lock();
      surface_->toggle_mark(m);
    }
    surface_->notify_changed();
  }
  mark_.clear();
}

void SurfaceCanvas::select_pen(const PenSpec& pen) {
  // The waiting mark is sent with the old width and style, so it goes first. The setters here then
  // follow one pattern: remember the selection, record it in the display list, and apply it to the
  // live picture through QtCanvas.
  flush_mark();
  penWidth_ = std::max(1, pen.width);
  penStyle_ = pen.style;
  keptPen_ = pen;
  keep([&](DisplayList& l) { l.pen(pen); });
  QtCanvas::select_pen(pen);
}

void SurfaceCanvas::select_brush(const BrushSpec& brush) {
  flush_mark();
  keptBrush_ = brush;
  keep([&](DisplayList& l) { l.brush(brush); });
  QtCanvas::select_brush(brush);
}

void SurfaceCanvas::select_font(const FontSpec& asked) {
  flush_mark();
  FontSpec font = asked;
  // A positive textCap_ replaces the height asked for, in the list and in the live picture alike,
  // so both show the same size.
  if (textCap_ > 0) font.height = textCap_;
  keptFont_ = font;
  keep([&](DisplayList& l) { l.font(font); });
  QtCanvas::select_font(font);
}

void SurfaceCanvas::set_text_color(ColorRef color) {
  flush_mark();
  keptTextColor_ = color;
  keep([&](DisplayList& l) { l.text_color(color); });
  QtCanvas::set_text_color(color);
}

void SurfaceCanvas::set_raster_op(RasterOp op) {
  flush_mark();
  // The operation is not recorded in the display list: while it is Xor, lines, polygons and
  // ellipses go to the overlay instead of the list.
  xor_ = op == RasterOp::Xor;
  QtCanvas::set_raster_op(op);
}

void SurfaceCanvas::set_clip(const CanvasRect& rect) {
  flush_mark();
  keptClip_ = rect;
  keep([&](DisplayList& l) { l.clip(rect); });
  QtCanvas::set_clip(rect);
}

void SurfaceCanvas::clear_clip() {
  flush_mark();
  keptClip_.reset();
  keep([&](DisplayList& l) { l.clear_clip(); });
  QtCanvas::clear_clip();
}

void SurfaceCanvas::set_background(ColorRef color) {
  flush_mark();
  keep([&](DisplayList& l) { l.background(color); });
  QtCanvas::set_background(color);
  surface_->set_background(to_qcolor(color));
}

void SurfaceCanvas::move_to(CanvasPoint p) {
  flush_mark();
  // Marks keep their own starting point, because exclusive-or lines return before
  // QtCanvas::line_to() and so do not move position_.
  markAt_ = QPoint(p.x, p.y);
  keep([&](DisplayList& l) { l.move(p); });
  QtCanvas::move_to(p);
}

void SurfaceCanvas::line_to(CanvasPoint p) {
  if (xor_) {
    // An interactive mark: onto the overlay, never into the picture.
    if (mark_.isEmpty()) mark_ << markAt_;
    markAt_ = QPoint(p.x, p.y);
    mark_ << markAt_;
    return;
  }
  {
    auto guard = surface_->lock();
    surface_->list().line(p);
  }
  QtCanvas::line_to(p);
}

void SurfaceCanvas::polygon(std::span<const CanvasPoint> points) {
  flush_mark();
  // A closed shape is complete at once, so it goes to the overlay directly instead of gathering in
  // mark_ as lines do.
  if (xor_) {
    QPolygon poly;
    for (const CanvasPoint& pt : points) poly << QPoint(pt.x, pt.y);
    {
      auto guard = surface_->lock();
      surface_->toggle_mark({OverlayMark::Kind::Polygon, poly, penWidth_, penStyle_});
    }
    surface_->notify_changed();
    return;
  }
  keep([&](DisplayList& l) { l.polygon(points); });
  QtCanvas::polygon(points);
}

void SurfaceCanvas::ellipse(const CanvasRect& box) {
  flush_mark();
  if (xor_) {
    QPolygon corners;
    // The mark stores points only, so an ellipse is kept as the top left and bottom right corners
    // of its box.
    corners << QPoint(box.left, box.top) << QPoint(box.right, box.bottom);
    {
      auto guard = surface_->lock();
      surface_->toggle_mark({OverlayMark::Kind::Ellipse, corners, penWidth_, penStyle_});
    }
    surface_->notify_changed();
    return;
  }
  keep([&](DisplayList& l) { l.ellipse(box); });
  QtCanvas::ellipse(box);
}

void SurfaceCanvas::fill_rect(const CanvasRect& rect, ColorRef color) {
  flush_mark();
  const QSize design = surface_->design_size();
  keep([&](DisplayList& l) {
    // A fill of the whole picture hides all before it: the list starts again.
    if (rect.left <= 0 && rect.top <= 0 && rect.right >= design.width() &&
        rect.bottom >= design.height()) {
      // Without this the list would grow with every full redraw. In a picture of 800 x 500, a fill
      // from 0,0 to 800,500 restarts it, while one ending at 799 is simply added.
      l.clear();
      // The selections in force still hold for what follows.
      if (keptPen_) l.pen(*keptPen_);
      if (keptBrush_) l.brush(*keptBrush_);
      if (keptFont_) l.font(*keptFont_);
      if (keptTextColor_) l.text_color(*keptTextColor_);
      if (keptClip_) l.clip(*keptClip_);
    }
    l.fill(rect, color);
  });
  QtCanvas::fill_rect(rect, color);
}

void SurfaceCanvas::draw_text(CanvasPoint at, std::string_view text, TextAlign align) {
  flush_mark();
  keep([&](DisplayList& l) { l.text(at, text, align); });
  QtCanvas::draw_text(at, text, align);
}

void SurfaceCanvas::request_repaint() {
  // Waiting marks and lines must be on the surface before it is told to repaint, or the new frame
  // would lack them.
  flush_mark();
  flush();
  surface_->notify_changed();
}

QPainter* SurfaceCanvas::begin_paint() {
  // The lock is held until end_paint(), so the image stays the same one while a painter is on it.
  // The view is read again each time under that lock, so scale and image belong together.
  lock_.emplace(surface_->lock());
  view_ = surface_->view();
  painter_.emplace(&surface_->image());
  return painter_->isActive() ? &*painter_ : nullptr;
}

void SurfaceCanvas::end_paint() {
  // The painter must finish before the lock goes; the other way round it would still be attached
  // to an image that others may use.
  painter_.reset();
  lock_.reset();
}

bool SurfaceCanvas::draw_thin_run(const QPolygon& points, QColor color,
                                  const std::optional<QRect>& clip) {
  // This route bypasses begin_paint(), so it takes the lock and reads the view itself. The lock
  // ends on return, before flush() calls drew().
  auto lock = surface_->lock();
  QImage& image = surface_->image();
  const QTransform view = surface_->view();
  if (view.isIdentity())
    return draw_thin_polyline(image, points, color.rgb(), clip.value_or(image.rect()));
  // draw_thin_polyline() is given image pixels, so points and clip are both mapped through the
  // view. Without a clip the image's own bounds serve, and those are in pixels already.
  return draw_thin_polyline(image, view.map(points), color.rgb(),
                            clip ? view.mapRect(*clip) : image.rect());
}

// Every burst asks for a repaint; the surface keeps at most one request in
// flight, so thousands of primitives cost one queued event per frame.
void SurfaceCanvas::drew() { surface_->notify_changed(); }

QPainter* ImageCanvas::begin_paint() {
  painter_.emplace(image_);
  return painter_->isActive() ? &*painter_ : nullptr;
}

// Follows the surface's route without a lock, using the canvas's own view_. The unscaled case
// skips the mapping and passes the points as they are.
bool ImageCanvas::draw_thin_run(const QPolygon& points, QColor color,
                                const std::optional<QRect>& clip) {
  if (view_.isIdentity())
    return draw_thin_polyline(*image_, points, color.rgb(), clip.value_or(image_->rect()));
  return draw_thin_polyline(*image_, view_.map(points), color.rgb(),
                            clip ? view_.mapRect(*clip) : image_->rect());
}

PdfCanvas::PdfCanvas(const QString& path, int width, int height)
    : writer_(std::make_unique<QPdfWriter>(path)),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {
  // One device unit is one point: the page is exactly the picture.
  writer_->setResolution(72);
  writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
  // An 800 x 500 picture gives a page of 800 x 500 points. The page must be settled before
  // start(), which begins painting on it.
  writer_->setPageSize(QPageSize(QSizeF(width_, height_), QPageSize::Point));
  writer_->setCreator("Kymotrac");
  start(writer_.get());
}

// Called here although the base destructor does the same: writer_ is destroyed before that one
// runs, and the painter must end while its device still exists.
PdfCanvas::~PdfCanvas() { finish(); }

SvgCanvas::SvgCanvas(const QString& path, int width, int height)
    : generator_(std::make_unique<QSvgGenerator>()),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {
  generator_->setFileName(path);
  generator_->setSize(QSize(width_, height_));
  // The view box equals the size, so one canvas unit is one SVG unit. QSvgGenerator takes its
  // file, size and title only before painting begins, so start() comes last.
  generator_->setViewBox(QRect(0, 0, width_, height_));
  generator_->setTitle("Kymotrac picture");
  start(generator_.get());
}

// Ends the painter before generator_ is destroyed, as the PDF canvas does for its writer.
SvgCanvas::~SvgCanvas() { finish(); }

}  // namespace kymo::gui
