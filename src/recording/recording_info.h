// What the program knows about an open recording: geometry, intervals,
// scaling, labels, sweep start times and the open read handle, as
// AbfReader::open (abf_reader.h) fills them, together with the settings the
// recording suggests (its defaults), which the caller applies when it wants
// them (params/recording_defaults.h).
//
//   const kymo::RecordingInfo& info = reader.info();
//   // info.channelLabel[0] "IN (pA)" (labels are UTF-8 whatever the header's bytes)
//   kymo::SweepExtent x = kymo::sweep_extent(info, 3);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "params/recording_defaults.h"
#include "recording/abf_file.h"
#include "recording/abf_header.h"
#include "recording/abf_library.h"
#include "recording/recording_error.h"

namespace kymo {

// The message shown when a recording cannot be opened or its file changed
// under an append.
inline constexpr const char* kOpenErrorText = "Error opening file in GetInfo\n";

struct RecordingInfo {
  float sweepDurationMs = 0.0f;           // samplesPerChannel * sampleIntervalMs
  std::string baseName;                   // file name without folder and extension
  std::vector<float> sweepStartTimes;     // s, sweepCount entries
  AbfFile file;                           // open for reading after AbfReader::open
  std::array<float, kMaxChannels> adcFactor{};      // by sampling position
  std::array<float, kMaxChannels> adcShift{};       // by sampling position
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
  std::array<std::string, kMaxChannels> channelLabel;  // "name (unit)" by sampling position
  std::string path;
  // The header as the open returned it; its samples-per-sweep field holds the
  // frame length when the frame-length override is on.
  AbfHeader header;
  std::uint32_t elementBytes = 2;         // 2 for int16 samples, 4 for floats
  bool continuous = false;                // gap-free or other continuous data: sweeps are chunks
  RecordingDefaults defaults;             // what the header suggests for the settings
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

// The channels whose arrays a run fills: channelCount within 0..16. The open
// refuses more, but a RecordingInfo made by hand may say anything.
inline int held_channels(const RecordingInfo& info) { return std::clamp(info.channelCount, 0, kMaxChannels); }

// True when the sweeps differ in length.
inline bool sweeps_differ(const RecordingInfo& info) {
  return !info.sweepExtents.empty() || info.lastSweepSamples != info.samplesPerChannel;
}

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
