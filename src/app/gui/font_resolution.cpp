// Resolving a stored face to one that is installed; see font_resolution.h.
#include "app/gui/font_resolution.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontInfo>
#include <QStringList>
#include <QStyle>
#include <algorithm>

namespace kymo::gui {

namespace {

struct StandIn {
  const char* face;        // lower case
  const char* families;    // installed stand-ins, best first, comma separated
};

// Faces drawn with the same advance widths by freely packaged families, so
// that texts laid out for one take the same room in the other.
constexpr StandIn kMetricCompatible[] = {
    {"arial", "Liberation Sans,Arimo"},
    {"helvetica", "Liberation Sans,Arimo,Nimbus Sans,Nimbus Sans L"},
    {"ms sans serif", "Liberation Sans,Arimo"},
    {"microsoft sans serif", "Liberation Sans,Arimo"},
    {"times new roman", "Liberation Serif,Tinos"},
    {"courier new", "Liberation Mono,Cousine"},
    {"calibri", "Carlito"},
    {"cambria", "Caladea"},
};

// Sans faces that read well at small sizes, used when the desktop names
// no interface font the database knows.
constexpr const char* kLegibleSans[] = {"Noto Sans", "DejaVu Sans", "Liberation Sans",
                                        "Cantarell", "Ubuntu"};

}  // namespace

bool font_face_installed(const QString& face) {
  if (face.trimmed().isEmpty()) return false;
  const QStringList families = QFontDatabase::families();
  return std::any_of(families.begin(), families.end(), [&](const QString& f) {
    return f.compare(face.trimmed(), Qt::CaseInsensitive) == 0;
  });
}

QString resolved_font_family(const QString& storedFace) {
  if (font_face_installed(storedFace)) return storedFace.trimmed();
  const QString key = storedFace.trimmed().toLower();
  for (const StandIn& s : kMetricCompatible) {
    if (key != QLatin1String(s.face)) continue;
    for (const QString& family : QString::fromLatin1(s.families).split(',')) {
      if (font_face_installed(family)) return family;
    }
  }
  // The desktop's interface font, as the font database resolves it.
  const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const QString desktop = QFontInfo(general).family();
  if (font_face_installed(desktop)) return desktop;
  for (const char* family : kLegibleSans) {
    if (font_face_installed(family)) return family;
  }
  return general.family();
}

QFont resolve_font(const std::string& storedFace, int pixelSize) {
  QFont font(resolved_font_family(QString::fromStdString(storedFace)));
  font.setPixelSize(std::max(1, pixelSize));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

int indicator_size(const QFont& font) {
  QStyle* style = QApplication::style();
  const int base = style != nullptr ? style->pixelMetric(QStyle::PM_IndicatorWidth) : 13;
  // Four fifths of a text line: the style's 13 px beside the usual 16 px line.
  const int side = (4 * QFontMetrics(font).height() + 2) / 5;
  return std::max(base, side);
}

QString indicator_style_sheet(const QFont& font) {
  const int side = indicator_size(font);
  return QString("QCheckBox::indicator, QRadioButton::indicator { width: %1px; height: %1px; }")
      .arg(side);
}

}  // namespace kymo::gui
