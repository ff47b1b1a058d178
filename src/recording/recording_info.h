// What the program knows about the current recording: geometry, intervals,
// scaling, labels, sweep start times and the open read handle, filled by
// GetInfo, together with the settings the recording suggests (its defaults),
// which the caller applies when it wants them.
//
//   kymo::AbfLibrary lib;
//   kymo::AnalysisSettings settings;
//   kymo::RecordingInfo info;
//   kymo::AbfError e = kymo::GetInfo(lib, settings, info, "/data/cell1.abf");
//   if (e != kymo::AbfError::None) show(kymo::kGetInfoErrorText, kymo::abf_error_text(e));
//   kymo::apply_recording_defaults(info.defaults, settings);
//   // settings.sweepListText is now "1..<sweeps>", info.channelLabel[0] "IN (pA)"
//   // (labels are UTF-8 whatever the header's bytes)
//
// GetInfo only reads the settings; on failure the RecordingInfo is unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "params/analysis_settings.h"
#include "recording/abf_error.h"
#include "recording/abf_file.h"
#include "recording/abf_header.h"
#include "recording/abf_library.h"

namespace kymo {

// The message shown when GetInfo fails.
inline constexpr const char* kGetInfoErrorText = "Error opening file in GetInfo\n";

// The settings a freshly read recording suggests: every sweep, every channel,
// its frame length, and one cursor set when the first cursor fits its sweeps.
struct RecordingDefaults {
  std::int32_t scopePointsPerSweep = 0;
  std::string displayChannelsText;        // "0,1" from the sampling sequence
  std::string sweepListText;              // "1..<sweepCount>"
  std::int32_t firstSweep = 1;
  std::int32_t lastSweep = 0;
  bool firstCursorFits = false;           // cursorCount becomes 1 when it is 0
  float sweepDurationMs = 0.0f;           // cursor sets starting at or after it are dropped
};

struct RecordingInfo {
  float sweepDurationMs = 0.0f;           // samplesPerChannel * sampleIntervalMs
  std::string baseName;                   // file name without folder and extension
  std::vector<float> sweepStartTimes;     // s, sweepCount entries
  AbfFile file;                           // open for reading after GetInfo
  std::array<float, 16> adcFactor{};      // by sampling position
  std::array<float, 16> adcShift{};       // by sampling position
  std::int64_t dataOffset = 0;            // bytes: data block * 512
  std::uint32_t samplesPerSweep = 0;      // all channels
  float sampleIntervalMs = 0.0f;          // one channel
  float secondIntervalMs = 0.0f;          // one channel, after the clock change
  std::int32_t channelCount = 0;
  std::int32_t sweepCount = 0;
  float sweepIntervalMin = 0.0f;          // sweep start-to-start, minutes
  std::uint32_t samplesPerChannel = 0;
  std::int32_t clockChangeIndex = 0;
  std::int32_t channelListMax = 15;
  std::array<std::string, 16> channelLabel;  // "name (unit)" by sampling position
  std::string path;
  // The header as the open returned it; its samples-per-sweep field holds the
  // frame length when the frame-length override is on.
  AbfHeader header;
  std::uint32_t elementBytes = 2;         // 2 for int16 samples, 4 for floats
  bool continuous = false;                // gap-free or other continuous data: sweeps are chunks
  RecordingDefaults defaults;             // what GetInfo suggests for the settings
  // Sweeps of different lengths: samplesPerChannel is that of the longest.
  // Equal sweeps lie back to back and only the last may be shorter (the end
  // of continuous data); event-driven files list every sweep.
  std::uint32_t lastSweepSamples = 0;     // per channel
  std::vector<SweepExtent> sweepExtents;  // one per sweep when they differ; empty otherwise
  std::uint64_t elementsInFile = 0;       // sample elements the file holds from dataOffset
  // What the reader found wrong but could read around: counts that disagree,
  // a file that ends inside a sweep. Each is one plain sentence.
  std::vector<std::string> warnings;
};

// Where 1-based `sweep` (within 1..sweepCount) lies and how long it is.
SweepExtent sweep_extent(const RecordingInfo& info, std::int32_t sweep);

// Samples per channel of `sweep` that the file does not hold (0 for a whole sweep).
std::uint32_t sweep_missing_samples(const RecordingInfo& info, std::int32_t sweep);

// True when the sweeps differ in length.
inline bool sweeps_differ(const RecordingInfo& info) {
  return !info.sweepExtents.empty() || info.lastSweepSamples != info.samplesPerChannel;
}

// Reads the header of `path` and fills `info`, with info.defaults. Of the
// settings it reads the frame length asked for (scopePointsPerSweep,
// overrideFrameLength) and the first cursor set.
AbfError GetInfo(AbfLibrary& library, const AnalysisSettings& settings, RecordingInfo& info,
                 const std::string& path);

// Writes the defaults into the settings: scopePointsPerSweep,
// displayChannelsText, sweepListText, firstSweep, lastSweep. The cursor sets
// in use are kept, but for those whose window starts at or after the end of
// this recording's sweeps: they are dropped (later sets move up), and the
// returned lines say which ("Cursor set 3 (40 to 50 ms) starts after the
// sweeps of this recording end (20 ms) and was dropped"). With no set in use,
// a first set that fits the sweep becomes the one set.
std::vector<std::string> apply_recording_defaults(const RecordingDefaults& defaults,
                                                  AnalysisSettings& settings);

// "name (unit)" from the raw blank-padded fields: each trimmed of blanks and
// zeros, then cut at its first blank ("IN 0" gives "IN", " V" gives "V").
std::string channel_label(const std::string& rawName, const std::string& rawUnit);

// The labels of channels whose raw names and units are given by sampling
// position: each as channel_label cuts it, except that channels whose cut
// labels would be equal keep their whole names ("IN 0 (pA)", "IN 1 (pA)"),
// so that no two bands or table columns carry one name.
std::vector<std::string> channel_labels(std::span<const std::string> rawNames,
                                        std::span<const std::string> rawUnits);

// Length of the well-formed UTF-8 sequence at s[i] (a byte above 0x7F), or 0
// when none starts there: no lead bytes 0xC0, 0xC1 or 0xF5 to 0xFF, no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(const std::string& s, std::size_t i);

// Header text as UTF-8: well-formed UTF-8 sequences stay as they are, any
// other byte above 0x7F is read as Latin-1 (the micro sign 0xB5 becomes "µ").
std::string header_text_utf8(const std::string& text);

// The file name of `path` without folder (either separator) and extension.
std::string base_name_of(const std::string& path);

}  // namespace kymo
