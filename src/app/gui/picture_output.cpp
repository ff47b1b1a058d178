// The clipboard and the printer; see picture_output.h.
#include "app/gui/picture_output.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgRenderer>

namespace kymo::gui {

namespace {

// The picture fitted to the upper half of `page`, keeping its proportions.
void draw_upper_half(QSvgRenderer& svg, QPainter& p, const QRect& page) {
  const QRect half(page.left(), page.top(), page.width(), page.height() / 2);
  // An SVG with no usable size of its own takes the shape of the whole half. Otherwise its size is
  // scaled until it touches the half: 800 x 500 in a half of 2400 x 1700 becomes 2400 x 1500,
  // placed at the top left rather than centred.
  QSize size = svg.defaultSize();
  if (size.isEmpty()) size = half.size();
  size.scale(half.size(), Qt::KeepAspectRatio);
  svg.render(&p, QRectF(QPointF(half.left(), half.top()), QSizeF(size)));
}

}  // namespace

bool copy_svg_to_clipboard(const QByteArray& svg) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return false;
  QSize size = renderer.defaultSize();
  if (size.isEmpty()) size = QSize(800, 500);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The painter has its own block so that it has let go of the image before the image is copied
    // and encoded below.
    QPainter p(&image);
    renderer.render(&p);
  }
  // The receiving program picks among the forms offered. setMimeData takes ownership of the
  // object, so it is not deleted here.
  auto* data = new QMimeData;
  data->setData("image/svg+xml", svg);
  data->setImageData(image);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  data->setData("image/png", png);
  clipboard->setMimeData(data);  // one copy replaces the previous one
  // setMimeData reports no failure, so the clipboard is read back: without the SVG form the copy
  // counts as refused.
  return clipboard->mimeData() != nullptr && clipboard->mimeData()->hasFormat("image/svg+xml");
}

// With cell1.pdf and cell1-2.pdf present, the answer for stem "cell1" is cell1-3.pdf. Nothing is
// created here, so the name is free only until somebody writes to it.
QString unused_path(const QString& dir, const QString& stem, const QString& suffix) {
  const QDir d(dir);
  QString path = d.filePath(stem + suffix);
  for (int n = 2; QFileInfo::exists(path) && n < 100000; ++n)
    path = d.filePath(QString("%1-%2%3").arg(stem).arg(n).arg(suffix));
  return path;
}

bool printer_available() { return !QPrinterInfo::availablePrinters().isEmpty(); }

PrintResult print_svg(const QByteArray& svg, const QString& fallbackPdf) {
  PrintResult result;
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    result.message = "The picture could not be read for printing.";
    return result;
  }
  if (printer_available()) {
    QPrinter printer(QPrinterInfo::defaultPrinter());
    printer.setDocName("Graph Window: Printing");
    QPainter p;
    if (!p.begin(&printer)) {
      result.message = "The printer " + printer.printerName() + " could not start a page.";
      return result;
    }
    draw_upper_half(renderer, p, p.viewport());
    p.end();
    result.ok = true;
    result.message = "Printed on " + printer.printerName();
    return result;
  }
  QPdfWriter pdf(fallbackPdf);
  pdf.setTitle("Graph Window: Printing");
  pdf.setCreator("Kymotrac");
  // Page size and resolution come before the drawing, because width() and height() below give the
  // page in dots at this resolution.
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(300);
  QPainter p;
  if (!p.begin(&pdf)) {
    result.message = "No printer, and " + fallbackPdf + " cannot be written.";
    return result;
  }
  draw_upper_half(renderer, p, QRect(0, 0, pdf.width(), pdf.height()));
  p.end();
  // Checked only after end(), which completes the document; an absent or empty file has size 0 and
  // counts as a failure.
  result.ok = QFileInfo(fallbackPdf).size() > 0;
  result.toPdf = true;
  result.message = result.ok ? "No printer: the page went to " + fallbackPdf
                             : "No printer, and " + fallbackPdf + " could not be written.";
  return result;
}

}  // namespace kymo::gui
