// The "Auto read next?" rule: the recording after cell0099.abf is cell0100.abf.
// Qt-free so that the rule can be tested on its own.
//
//   kymo::gui::next_numbered_name("cell0099.abf")  // "cell0100.abf"
//   kymo::gui::next_numbered_name("a9.abf")        // "a10.abf"
//   kymo::gui::next_numbered_name("data.abf")      // "data1.abf"
#pragma once

#include <string>
#include <string_view>

namespace kymo::gui {

// The name is split at its first point: "x.y.abf" numbers the "x" part, so a
// recording named with points inside keeps everything after the first one.
// The digits at the end of the stem are incremented as text, keeping their
// width ("0099" -> "0100", "9" -> "10"), so no length of number overflows.
std::string next_numbered_name(std::string_view displayName);

}  // namespace kymo::gui
