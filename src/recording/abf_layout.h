// The ABF 1.x file layout as one table: every header field the program reads,
// checks or rewrites, with its byte offset, element type and element count,
// plus the block, synch-entry and tag layouts.
//
// Reading and writing code looks fields up by name at compile time, so a
// misspelt name is a build error and every offset lives here only:
//
//   constexpr kymo::AbfField kMode = kymo::abf_field("nOperationMode");
//   std::int16_t mode = kymo::abf_get<std::int16_t>(bytes, kMode);      // byte 8
//   float gain = kymo::abf_get<float>(bytes, kymo::abf_field("fSignalGain"), 3);
//
// All values are little-endian; floats are IEEE single precision; text fields
// are blank-padded and not terminated. Files older than version 1.6 have a
// 2048-byte header: fields at or beyond kAbfShortHeaderSize do not exist there
// (the bytes hold samples) and must be treated as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace kymo {

// Files are addressed in blocks: a "block" field holds a byte offset / 512.
inline constexpr std::uint32_t kAbfBlockSize = 512;
// The full header (version >= 1.6); the data of such files start at block 12
// or later.
inline constexpr std::uint32_t kAbfHeaderSize = 6144;
// The header of files older than version 1.6.
inline constexpr std::uint32_t kAbfShortHeaderSize = 2048;
// Version from which the header is kAbfHeaderSize bytes long.
inline constexpr float kAbfExtendedHeaderVersion = 1.6f;
// "ABF " as a little-endian int32 at offset 0.
inline constexpr std::int32_t kAbfSignature = 0x20464241;
// "ABF2" at offset 0 marks the version 2 format (abf2_header.h reads it).
inline constexpr std::int32_t kAbf2Signature = 0x32464241;

inline constexpr int kAbfMaxChannels = 16;
inline constexpr std::uint32_t kAbfChannelNameWidth = 10;  // sADCChannelName
inline constexpr std::uint32_t kAbfChannelUnitWidth = 8;   // sADCUnits
inline constexpr std::uint32_t kAbfDacUnitWidth = 8;       // sDACChannelUnits

// nOperationMode values.
inline constexpr std::int16_t kAbfModeVariableEvent = 1;
inline constexpr std::int16_t kAbfModeFixedEvent = 2;
inline constexpr std::int16_t kAbfModeGapFree = 3;
inline constexpr std::int16_t kAbfModeOscilloscope = 4;
inline constexpr std::int16_t kAbfModeEpisodic = 5;

// Epoch table: 10 epochs per DAC (A .. J); the extended table has two DACs,
// indexed DAC * 10 + epoch.
inline constexpr int kAbfEpochsPerDac = 10;
inline constexpr std::int16_t kAbfEpochOff = 0;
inline constexpr std::int16_t kAbfEpochStep = 1;
inline constexpr std::int16_t kAbfEpochRamp = 2;
inline constexpr std::int16_t kAbfWaveformFromEpochs = 1;  // nWaveformSource

// Synch-array entry: one per sweep.
inline constexpr std::uint32_t kAbfSynchEntrySize = 8;
inline constexpr std::uint32_t kAbfSynchStartOffset = 0;   // int32, synch counts
inline constexpr std::uint32_t kAbfSynchLengthOffset = 4;  // int32, samples

// Tag: a time and a comment.
inline constexpr std::uint32_t kAbfTagSize = 64;
inline constexpr std::uint32_t kAbfTagTimeOffset = 0;      // int32, synch counts
inline constexpr std::uint32_t kAbfTagCommentOffset = 4;   // char[56], blank-padded
inline constexpr std::uint32_t kAbfTagCommentSize = 56;
inline constexpr std::uint32_t kAbfTagTypeOffset = 60;     // int16; 1 = comment
inline constexpr std::uint32_t kAbfTagVoiceOffset = 62;    // int16
inline constexpr std::int16_t kAbfTagTypeComment = 1;

enum class AbfType : std::uint8_t { Int16, Int32, Float32, Char };

constexpr std::uint32_t abf_type_width(AbfType t) {
  switch (t) {
    case AbfType::Int16: return 2;
    case AbfType::Int32: return 4;
    case AbfType::Float32: return 4;
    case AbfType::Char: return 1;
  }
  return 1;
}

// One header field. For Char fields `count` is the total width in bytes
// (sADCChannelName is 16 names of kAbfChannelNameWidth = 160 bytes).
struct AbfField {
  std::string_view name;
  std::uint32_t offset;
  AbfType type;
  std::uint32_t count;

  constexpr std::uint32_t width() const { return abf_type_width(type) * count; }
  constexpr std::uint32_t end() const { return offset + width(); }
  // Present in the header of a file of the given version.
  constexpr bool present_in(float version) const {
    return version >= kAbfExtendedHeaderVersion || end() <= kAbfShortHeaderSize;
  }
};

// Field names are those of the published format.
inline constexpr AbfField kAbfHeaderFields[] = {
    {"lFileSignature", 0, AbfType::Int32, 1},
    {"fFileVersionNumber", 4, AbfType::Float32, 1},
    {"nOperationMode", 8, AbfType::Int16, 1},
    {"lActualAcqLength", 10, AbfType::Int32, 1},
    {"nNumPointsIgnored", 14, AbfType::Int16, 1},
    {"lActualEpisodes", 16, AbfType::Int32, 1},
    {"lFileStartDate", 20, AbfType::Int32, 1},
    {"lFileStartTime", 24, AbfType::Int32, 1},
    {"lStopwatchTime", 28, AbfType::Int32, 1},
    {"fHeaderVersionNumber", 32, AbfType::Float32, 1},
    {"nFileType", 36, AbfType::Int16, 1},
    {"nMSBinFormat", 38, AbfType::Int16, 1},
    {"lDataSectionPtr", 40, AbfType::Int32, 1},
    {"lTagSectionPtr", 44, AbfType::Int32, 1},
    {"lNumTagEntries", 48, AbfType::Int32, 1},
    {"lScopeConfigPtr", 52, AbfType::Int32, 1},
    {"lNumScopes", 56, AbfType::Int32, 1},
    {"lDACFilePtr", 60, AbfType::Int32, 1},
    {"lDACFileNumEpisodes", 64, AbfType::Int32, 1},
    {"lDeltaArrayPtr", 72, AbfType::Int32, 1},
    {"lNumDeltas", 76, AbfType::Int32, 1},
    {"lVoiceTagPtr", 80, AbfType::Int32, 1},
    {"lVoiceTagEntries", 84, AbfType::Int32, 1},
    {"lSynchArrayPtr", 92, AbfType::Int32, 1},
    {"lSynchArraySize", 96, AbfType::Int32, 1},
    {"nDataFormat", 100, AbfType::Int16, 1},
    {"nSimultaneousScan", 102, AbfType::Int16, 1},
    {"nADCNumChannels", 120, AbfType::Int16, 1},
    {"fADCSampleInterval", 122, AbfType::Float32, 1},
    {"fADCSecondSampleInterval", 126, AbfType::Float32, 1},
    {"fSynchTimeUnit", 130, AbfType::Float32, 1},
    {"fSecondsPerRun", 134, AbfType::Float32, 1},
    {"lNumSamplesPerEpisode", 138, AbfType::Int32, 1},
    {"lPreTriggerSamples", 142, AbfType::Int32, 1},
    {"lEpisodesPerRun", 146, AbfType::Int32, 1},
    {"lRunsPerTrial", 150, AbfType::Int32, 1},
    {"lNumberOfTrials", 154, AbfType::Int32, 1},
    {"nAveragingMode", 158, AbfType::Int16, 1},
    {"nUndoRunCount", 160, AbfType::Int16, 1},
    {"nFirstEpisodeInRun", 162, AbfType::Int16, 1},
    {"fTriggerThreshold", 164, AbfType::Float32, 1},
    {"nTriggerSource", 168, AbfType::Int16, 1},
    {"nTriggerAction", 170, AbfType::Int16, 1},
    {"nTriggerPolarity", 172, AbfType::Int16, 1},
    {"fScopeOutputInterval", 174, AbfType::Float32, 1},
    {"fEpisodeStartToStart", 178, AbfType::Float32, 1},
    {"fRunStartToStart", 182, AbfType::Float32, 1},
    {"fTrialStartToStart", 186, AbfType::Float32, 1},
    {"lAverageCount", 190, AbfType::Int32, 1},
    {"lClockChange", 194, AbfType::Int32, 1},
    {"fADCRange", 244, AbfType::Float32, 1},
    {"fDACRange", 248, AbfType::Float32, 1},
    {"lADCResolution", 252, AbfType::Int32, 1},
    {"lDACResolution", 256, AbfType::Int32, 1},
    {"nADCPtoLChannelMap", 378, AbfType::Int16, 16},
    {"nADCSamplingSeq", 410, AbfType::Int16, 16},
    {"sADCChannelName", 442, AbfType::Char, 16 * kAbfChannelNameWidth},
    {"sADCUnits", 602, AbfType::Char, 16 * kAbfChannelUnitWidth},
    {"fADCProgrammableGain", 730, AbfType::Float32, 16},
    {"fADCDisplayAmplification", 794, AbfType::Float32, 16},
    {"fADCDisplayOffset", 858, AbfType::Float32, 16},
    {"fInstrumentScaleFactor", 922, AbfType::Float32, 16},
    {"fInstrumentOffset", 986, AbfType::Float32, 16},
    {"fSignalGain", 1050, AbfType::Float32, 16},
    {"fSignalOffset", 1114, AbfType::Float32, 16},
    {"fSignalLowpassFilter", 1178, AbfType::Float32, 16},
    {"fSignalHighpassFilter", 1242, AbfType::Float32, 16},
    {"sDACChannelName", 1306, AbfType::Char, 4 * 10},
    {"sDACChannelUnits", 1346, AbfType::Char, 4 * kAbfDacUnitWidth},
    {"fDACScaleFactor", 1378, AbfType::Float32, 4},
    {"fDACHoldingLevel", 1394, AbfType::Float32, 4},
    {"nSignalType", 1410, AbfType::Int16, 1},
    // The one-DAC epoch table of the short header.
    {"nWaveformSource", 1438, AbfType::Int16, 1},
    {"nActiveDACChannel", 1440, AbfType::Int16, 1},
    {"nInterEpisodeLevel", 1442, AbfType::Int16, 1},
    {"nEpochType", 1444, AbfType::Int16, 10},
    {"fEpochInitLevel", 1464, AbfType::Float32, 10},
    {"fEpochLevelInc", 1504, AbfType::Float32, 10},
    {"nEpochInitDuration", 1544, AbfType::Int16, 10},
    {"nEpochDurationInc", 1564, AbfType::Int16, 10},
    // The two-DAC epoch table of the extended header (version >= 1.6).
    {"nWaveformEnable", 2296, AbfType::Int16, 2},
    {"nWaveformSourceEx", 2300, AbfType::Int16, 2},
    {"nInterEpisodeLevelEx", 2304, AbfType::Int16, 2},
    {"nEpochTypeEx", 2308, AbfType::Int16, 20},
    {"fEpochInitLevelEx", 2348, AbfType::Float32, 20},
    {"fEpochLevelIncEx", 2428, AbfType::Float32, 20},
    {"lEpochInitDuration", 2508, AbfType::Int32, 20},
    {"lEpochDurationInc", 2588, AbfType::Int32, 20},
    // Telegraphed amplifier gain, extended header only.
    {"nTelegraphEnable", 4512, AbfType::Int16, 16},
    {"fTelegraphAdditGain", 4576, AbfType::Float32, 16},
};

namespace abf_detail {
// Not constexpr on purpose: reaching it in a constant expression is the
// compile error for an unknown field name; at run time it throws.
[[noreturn]] inline void unknown_abf_field() { throw std::logic_error("unknown ABF header field"); }
}  // namespace abf_detail

// clang 14 miscompiles a member call on the result of a consteval call made
// outside a constant expression (abf_field("x").end() gave another field's
// end); there the lookup is an ordinary constexpr function.
#if defined(__clang__) && __clang_major__ < 15
#define KYMO_ABF_FIELD_LOOKUP constexpr
#else
#define KYMO_ABF_FIELD_LOOKUP consteval
#endif

// The field called `name`. With GCC a wrong name fails the build wherever it
// is used; with older clang only in constant expressions.
KYMO_ABF_FIELD_LOOKUP AbfField abf_field(std::string_view name) {
  for (const AbfField& f : kAbfHeaderFields) {
    if (f.name == name) return f;
  }
  abf_detail::unknown_abf_field();
  return {};
}

// Element `index` of a numeric field read from a header image that holds at
// least field.end() bytes. The caller checks the size (and, for old files,
// field.present_in(version)).
template <typename T>
inline T abf_get(const unsigned char* header, const AbfField& field, std::uint32_t index = 0) {
  T value;
  std::memcpy(&value, header + field.offset + index * sizeof(T), sizeof(T));
  return value;  // little-endian host assumed (x86-64, ARM64)
}

template <typename T>
inline void abf_put(unsigned char* header, const AbfField& field, T value,
                    std::uint32_t index = 0) {
  std::memcpy(header + field.offset + index * sizeof(T), &value, sizeof(T));
}

}  // namespace kymo
