// Everything that configures one run of a generated parameter dialog and the
// parameter files behind it, apart from toolkit objects (fonts, windows,
// callbacks). A user-interface layer keeps its own widgets in a record of its
// own next to (or holding) a DialogDescriptor; the storage and validation code
// here reads only the fields below.
//
//   kymo::DialogDescriptor d;              // engine defaults
//   d.title = "Kymotrac";
//   d.fileExtension = "kyt";
//   d.shortName = "KYMTR";
//   d.paramDirectory = kymo::default_param_directory();
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "params/page_layout.h"
#include "params/param_descriptor.h"

namespace kymo {

inline constexpr std::size_t kPageNameCapacity = 51;  // 50 characters
inline constexpr std::size_t kParamFileNameCapacity = 256;
inline constexpr std::size_t kFileExtensionCapacity = 4;  // three letters
inline constexpr std::size_t kShortNameCapacity = 20;

using PageNames = std::array<std::string, MAX_PAGES>;

// How the dialog was closed.
inline constexpr std::int32_t kDialogAccepted = 0;
inline constexpr std::int32_t kDialogCancelled = 1;
inline constexpr std::int32_t kDialogGo = -1;
inline constexpr std::int32_t kDialogOpen = -2;

struct DialogDescriptor {
  std::uint8_t currentPage = 0;
  std::int32_t fontSize = 16;
  std::int32_t valueLeftPct = 5;
  std::int32_t valueWidthPct = 25;
  std::int32_t labelLeftPct = 31;
  std::int32_t labelWidthPct = 64;
  std::string title = "FancyDialog";
  std::int32_t showErrorBox = 0;
  std::int32_t beepOnError = 1;
  std::int32_t dialogX = 50;
  std::int32_t dialogY = 50;
  std::int32_t dialogWidth = 250;
  std::int32_t dialogHeight = 350;
  std::int32_t buttonWidth = 50;
  std::int32_t buttonHeight = 14;
  std::int32_t optionExtraWidth = 24;
  std::int32_t optionGap = 1;
  std::int32_t optionIndent = 10;
  std::int32_t optionTop = 15;
  std::int32_t topMargin = 30;
  std::string fontFace = "MS Sans Serif";
  std::string fileExtension = "prm";  // at most 3 characters
  std::string shortName = "Param.";   // at most 19 characters
  std::string paramFileName;          // last file read or saved, no directory or extension
  std::int32_t readSaveEnabled = 1;
  std::int32_t goEnabled = 0;
  std::int32_t goClosesDialog = 0;
  std::int32_t openEnabled = 0;
  std::int32_t openClosesDialog = 0;
  std::int32_t prefsEnabled = 0;
  std::int32_t statusBoxOn = 0;
  char mainWindowMode = 'O';
  std::int32_t readEnabled = 0;
  std::int32_t saveEnabled = 0;
  std::int32_t result = kDialogAccepted;
  std::string paramDirectory;
  std::int32_t tabOffset = 0;
  std::int32_t validationFailed = 0;
  std::int32_t charHeight = 0;
  std::int32_t pageBottom = 0;
  std::int32_t focusedControl = 0;

  // The table: rows (the layout says how many are used), its pages, and the
  // tab captions (null for the small one-page dialogs).
  std::span<ParamDescriptor> rows;
  const PageLayout* pageLayout = nullptr;
  const PageNames* pageNames = nullptr;

  // The parameter-file filter built by prepare_parameter_files:
  // "KYMTR Files (*.KYT)" and "*.kyt" for the main window.
  std::string fileFilterDescription;
  std::string fileFilterPattern;
};

// The rows a descriptor's layout covers, never more than it holds.
std::span<ParamDescriptor> layout_rows(const DialogDescriptor& d);

}  // namespace kymo
