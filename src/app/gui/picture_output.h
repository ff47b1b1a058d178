// Pictures leaving the program: onto the clipboard (as SVG, image/svg+xml,
// and as a PNG, so that slides and documents keep sharp lines where they can
// and still get a picture where they cannot) and onto a printed page (the
// picture on the upper half). Where no printer exists the page goes to a PDF
// file instead; that is not an error.
//
//   kymo::gui::copy_svg_to_clipboard(svgText);
//   kymo::gui::PrintResult r = kymo::gui::print_svg(svgText, dataDir + "/cell1-print.pdf");
//   if (!r.ok) show(r.message); else status(r.message);
#pragma once

#include <QByteArray>
#include <QString>

namespace kymo::gui {

// False when the clipboard refused the data.
bool copy_svg_to_clipboard(const QByteArray& svg);

struct PrintResult {
  bool ok = false;
  bool toPdf = false;   // no printer: the page went to the fallback file
  QString message;      // where it went, or why it failed
};

// The picture on the upper half of one page of the default printer, or of
// `fallbackPdf` when there is no printer.
PrintResult print_svg(const QByteArray& svg, const QString& fallbackPdf);

// `dir`/`stem``suffix`, or the first of `stem`-2`suffix`, `stem`-3... that
// does not exist yet: a second page never replaces the first.
QString unused_path(const QString& dir, const QString& stem, const QString& suffix);

// True when a printer is installed (the offscreen platform has none).
bool printer_available();

}  // namespace kymo::gui
