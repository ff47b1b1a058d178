// Command numbers of the main window's menu "gmenu". They are kept as the
// identifiers of the menu actions (QAction::data) so that code and users'
// notes can name a command by its number.
//
//   window->trigger_command(kymo::gui::kCmdOpen);
#pragma once

namespace kymo::gui {

enum MainCommand : int {
  kCmdOpen = 40002,
  kCmdExit = 40006,
  kCmdHelp = 40017,
  kCmdAbout = 40018,
  kCmdGo = 40021,
  kCmdEdit = 40025,
  kCmdRead = 40026,
  kCmdSave = 40027,
  kCmdPreferences = 40028,
  kCmdZoomOut = 40030,  // back to the view before the last zoom box
};

inline constexpr const char* kShortName = "KYMTR";
inline constexpr const char* kProgramTitle = "Windows Kymotrac";
inline constexpr const char* kProgramVersion = "15.41";

}  // namespace kymo::gui
