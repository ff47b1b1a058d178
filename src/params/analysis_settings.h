// The one parameter set of an analysis: every value the user edits in the
// parameter dialog, stores in KYMTR.ini or a .kyt file, and hands to a run.
//
// Choice fields hold the key letter of the chosen option, check fields 'Y' or
// 'N', numbers are 32-bit integers or floats. Texts are std::string kept within
// the capacities below (a capacity counts a terminator, as the parameter
// files' fixed-width text fields do, so a text holds at most capacity - 1
// characters).
//
// Run-time state (the current recording, the sweep loop, accumulators, display
// state) is not kept here: it lives in the records of the code that owns it,
// gathered in the analysis session.
//
//   kymo::AnalysisSettings s;          // the defaults
//   s.analysisType = 'H';              // half-width measurements
//   s.sweepListText = "1..20,X5";
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kymo {

inline constexpr int kMaxChannels = 16;
inline constexpr int kMaxCursorSets = 10;
inline constexpr std::size_t kSweepListCapacity = 16384;
inline constexpr std::size_t kDisplayChannelsCapacity = 2048;
inline constexpr std::size_t kCommentCapacity = 2052;

struct AnalysisSettings {
  char autoScaleMode = 'A';      // "AOTFEK"
  char offsetTracesMode = 'N';   // "NYRC"
  char showAxes = 'Y';
  char equalGains = 'N';         // "YN"
  char analysisType = 'N';       // "MSDNHIGJCFXYZW"
  char clipping = 'Y';
  char thinPointsMode = 'N';     // "NYDA"
  char averageMode = 'N';        // "YPQN"
  char errorEnvelope = 'N';      // "SMN"
  char plotFileState = 'N';      // no row edits it
  char xAxisMode = 'T';          // "TNVABCDEF"
  float offsetStartMs = 0.0f;
  float filterHz = 0.0f;
  float thinMaxDeltaT = 1.0f;
  float thinMaxDeltaY = 1.0f;
  float yOffsetStep = 0.0f;
  float xOffsetMs = 0.0f;
  std::int32_t calibrationBar = 0;  // 0 to 25
  char cgmOutput = 'N';
  float offsetLengthMs = 0.0f;
  char traceArithmetic = 'N';    // "SAN"
  char asciiOutput = 'N';        // "YNW"
  char showZeroLines = 'N';
  float csdSpacing = 0.107f;
  char flipXYAxes = 'N';
  std::int32_t scopePointsPerSweep = 16000;
  char exactMinMax = 'N';
  std::int32_t staChannel = 0;   // 0: no spike-triggered averaging
  char triggerMode = 'N';        // "ND"
  float triggerLevel = 0.0f;
  std::int32_t triggerSpikeNumber = 1;
  char appendStaTraces = 'N';
  char alignToPeak = 'N';
  std::array<float, kMaxChannels> yUpperLimit{};
  std::array<float, kMaxChannels> yLowerLimit{};
  std::array<float, kMaxCursorSets> cursorEndMs{};
  std::array<float, kMaxCursorSets> cursorWidthMs{};
  std::int32_t cursorCount = 0;  // no row edits it
  float minTriggerLatencyMs = 0.0f;
  float deadTimeMs = 0.0f;
  float peakSearchMs = 3.0f;
  std::int32_t postSynChannel = 14;
  char inwardEvents = 'N';
  std::int32_t offsetRowCount = 0;
  float halfWidthPercent = 50.0f;
  float secondWidthPercent = 10.0f;
  char eventPolarity = 'A';      // "APN"
  char halfWidthFinalCrossing = 'N';
  char showIndividualSweeps = 'Y';
  char overrideFrameLength = 'N';
  char colorPlots = 'Y';
  std::int32_t metafileUpscale = 1;  // 1 to 20
  char autoReadNext = 'N';
  std::int32_t firstSweep = 0;   // set to 1 when a header is read
  std::int32_t lastSweep = 0;    // the recording's sweep count
  std::string sweepListText;        // at most kSweepListCapacity - 1 characters
  std::string displayChannelsText;  // at most kDisplayChannelsCapacity - 1
  std::string commentText;          // at most kCommentCapacity - 1
  // Curve fit of each sweep over one cursor window (the "Fit" page).
  char fitModel = 'N';           // "N123RBL": none, 1-3 exponentials, rise-and-decay, Boltzmann, line
  std::int32_t fitWindow = 1;    // the cursor set fitted, 1-based
  char fitFixedOffset = 'N';     // exponentials: offset held at the offset period's mean
  // The analysis the set-cursors mode (analysis type S) places its windows
  // for, and the analysis type the run leaves behind: "MHIG".
  char setCursorsFor = 'M';
};

}  // namespace kymo
