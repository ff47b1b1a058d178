// The font a window draws with, from the face and size the user stored. A
// stored face that is not installed is not handed to fontconfig to guess
// (which may pick a calligraphic or symbol face): the window draws with a
// metric-compatible sans face when one is installed, else with the desktop's
// own interface font. The stored preference is never changed by this.
//
//   QFont f = kymo::gui::resolve_font("comic sans ms", 13);
//   // on a machine without Comic Sans: the desktop's sans face, 13 px
//   panel->setFont(kymo::gui::resolve_font(state.mainDescriptor.fontFace, size));
#pragma once

#include <QFont>
#include <QString>
#include <string>

namespace kymo::gui {

// True when the font database holds a family of that name (case ignored).
bool font_face_installed(const QString& face);

// The family to draw with for a stored face: the face itself when
// installed; otherwise the first installed metric-compatible stand-in
// (Liberation Sans for Arial, Carlito for Calibri, ...); otherwise the
// desktop's interface font family.
QString resolved_font_family(const QString& storedFace);

// A font of the resolved family at `pixelSize` pixels (at least 1).
QFont resolve_font(const std::string& storedFace, int pixelSize);

// The side in pixels of check box and option indicators beside text in
// `font`: four fifths of its line height, never below the style's own size.
int indicator_size(const QFont& font);

// A style sheet that gives check boxes and options of a window in `font`
// indicators of indicator_size (the style draws them at that size).
QString indicator_style_sheet(const QFont& font);

}  // namespace kymo::gui
