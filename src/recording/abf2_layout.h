// The ABF 2.x file layout as one table: the file-information block, the
// section map, and every field of the Protocol, ADC, DAC and Epoch-per-DAC
// entries that the program reads or writes, with the entry it lives in, its
// byte offset inside that entry and its type.
//
// Code looks fields up by name at compile time, as for the ABF 1.x table, so
// a misspelt name is a build error and every offset lives here only:
//
//   constexpr kymo::Abf2Field kInterval = kymo::abf2_field("fADCSequenceInterval");
//   float us = kymo::abf2_get<float>(protocolEntry, kInterval);   // protocol byte 2
//
// An ABF 2.x file starts with kAbf2FileInfoSize bytes of file information.
// From byte kAbf2SectionMapOffset a map of kAbf2SectionCount entries says
// where each section lies: its first 512-byte block, the bytes of one entry
// and the number of entries. Absent sections have block 0. The Strings
// section is the exception: its "bytes" is the size of the whole section and
// its count the number of strings. All values are little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "recording/abf_layout.h"

namespace kymo {

// "ABF2" as a little-endian uint32 at offset 0 (kAbf2Signature in abf_layout.h).
inline constexpr std::uint32_t kAbf2FileInfoSize = 512;
inline constexpr std::uint32_t kAbf2SectionMapOffset = 76;
inline constexpr std::uint32_t kAbf2SectionMapEntrySize = 16;  // uint32 block, uint32 bytes, int64 count

// The sections, in the order of the map.
enum class Abf2Section : std::uint8_t {
  Protocol, Adc, Dac, Epoch, AdcPerDac, EpochPerDac, UserList, StatsRegion, Math, Strings,
  Data, Tag, Scope, Delta, VoiceTag, SynchArray, Annotation, Stats,
  FileInfo,  // not in the map: the file's first 512 bytes
};
inline constexpr int kAbf2SectionCount = 18;

inline constexpr std::string_view kAbf2SectionNames[kAbf2SectionCount] = {
    "Protocol", "ADC",  "DAC",   "Epoch",    "ADC-per-DAC", "Epoch-per-DAC",
    "User list", "Stats region", "Math", "Strings", "Data", "Tag",
    "Scope", "Delta", "Voice tag", "Synch array", "Annotation", "Stats"};

// Byte offset of a section's map entry.
constexpr std::uint32_t abf2_map_offset(Abf2Section s) {
  return kAbf2SectionMapOffset + static_cast<std::uint32_t>(s) * kAbf2SectionMapEntrySize;
}

// The strings section's own header: "SSCH", version, string count, longest
// string, bytes of the strings, six reserved words; the strings follow,
// NUL-terminated, counted from 1.
inline constexpr std::uint32_t kAbf2StringsHeaderSize = 44;
inline constexpr std::uint32_t kAbf2StringsSignature = 0x48435353;  // "SSCH"
inline constexpr std::uint32_t kAbf2StringsCountOffset = 8;

// The most entries of a kind the reader accepts: ADC entries are channels;
// the DAC and epoch tables of real files hold at most 8 outputs of 10 epochs.
inline constexpr std::int64_t kAbf2MaxDacEntries = 64;
inline constexpr std::int64_t kAbf2MaxEpochEntries = 1024;
inline constexpr int kAbf2DacsWithEpochs = 2;  // the stimulus table covers DAC 0 and 1

// nOperationMode values are those of ABF 1.x (kAbfModeEpisodic etc.).

struct Abf2Field {
  std::string_view name;
  Abf2Section section;
  std::uint32_t offset;  // inside the entry (or the file-information block)
  AbfType type;
  std::uint32_t count = 1;

  constexpr std::uint32_t width() const { return abf_type_width(type) * count; }
  constexpr std::uint32_t end() const { return offset + width(); }
};

// Field names are those of the published format. AbfType has no 8-bit
// integer; the few byte fields are listed as Char.
inline constexpr Abf2Field kAbf2Fields[] = {
    // File information.
    {"uFileSignature", Abf2Section::FileInfo, 0, AbfType::Int32},
    {"uFileVersionNumber", Abf2Section::FileInfo, 4, AbfType::Char, 4},  // least significant first
    {"uFileInfoSize", Abf2Section::FileInfo, 8, AbfType::Int32},
    {"uActualEpisodes", Abf2Section::FileInfo, 12, AbfType::Int32},
    {"uFileStartDate", Abf2Section::FileInfo, 16, AbfType::Int32},
    {"uFileStartTimeMS", Abf2Section::FileInfo, 20, AbfType::Int32},
    {"uStopwatchTime", Abf2Section::FileInfo, 24, AbfType::Int32},
    {"nFileType", Abf2Section::FileInfo, 28, AbfType::Int16},
    {"nDataFormat", Abf2Section::FileInfo, 30, AbfType::Int16},
    {"nSimultaneousScan", Abf2Section::FileInfo, 32, AbfType::Int16},
    {"nCRCEnable", Abf2Section::FileInfo, 34, AbfType::Int16},
    {"uFileCRC", Abf2Section::FileInfo, 36, AbfType::Int32},
    {"FileGUID", Abf2Section::FileInfo, 40, AbfType::Char, 16},
    {"uCreatorVersion", Abf2Section::FileInfo, 56, AbfType::Char, 4},
    {"uCreatorNameIndex", Abf2Section::FileInfo, 60, AbfType::Int32},
    {"uModifierVersion", Abf2Section::FileInfo, 64, AbfType::Char, 4},
    {"uModifierNameIndex", Abf2Section::FileInfo, 68, AbfType::Int32},
    {"uProtocolPathIndex", Abf2Section::FileInfo, 72, AbfType::Int32},

    // Protocol (one entry).
    {"nOperationMode", Abf2Section::Protocol, 0, AbfType::Int16},
    {"fADCSequenceInterval", Abf2Section::Protocol, 2, AbfType::Float32},  // us, one channel
    {"fSynchTimeUnit", Abf2Section::Protocol, 14, AbfType::Float32},       // us; 0 = samples
    {"fSecondsPerRun", Abf2Section::Protocol, 18, AbfType::Float32},
    {"lNumSamplesPerEpisode", Abf2Section::Protocol, 22, AbfType::Int32},  // all channels
    {"lPreTriggerSamples", Abf2Section::Protocol, 26, AbfType::Int32},
    {"lEpisodesPerRun", Abf2Section::Protocol, 30, AbfType::Int32},
    {"lRunsPerTrial", Abf2Section::Protocol, 34, AbfType::Int32},
    {"lNumberOfTrials", Abf2Section::Protocol, 38, AbfType::Int32},
    {"fEpisodeStartToStart", Abf2Section::Protocol, 62, AbfType::Float32},
    {"lSamplesPerTrace", Abf2Section::Protocol, 86, AbfType::Int32},
    {"lFinishDisplayNum", Abf2Section::Protocol, 94, AbfType::Int32},
    {"fADCRange", Abf2Section::Protocol, 110, AbfType::Float32},
    {"fDACRange", Abf2Section::Protocol, 114, AbfType::Float32},
    {"lADCResolution", Abf2Section::Protocol, 118, AbfType::Int32},
    {"lDACResolution", Abf2Section::Protocol, 122, AbfType::Int32},
    {"lFileCommentIndex", Abf2Section::Protocol, 132, AbfType::Int32},
    {"nSignalType", Abf2Section::Protocol, 138, AbfType::Int16},
    {"nActiveDACChannel", Abf2Section::Protocol, 142, AbfType::Int16},
    {"nDigitizerADCs", Abf2Section::Protocol, 198, AbfType::Int16},
    {"nDigitizerDACs", Abf2Section::Protocol, 200, AbfType::Int16},

    // ADC entries, one per channel in sampling order.
    {"nADCNum", Abf2Section::Adc, 0, AbfType::Int16},  // physical channel
    {"nTelegraphEnable", Abf2Section::Adc, 2, AbfType::Int16},
    {"fTelegraphAdditGain", Abf2Section::Adc, 6, AbfType::Float32},
    {"nADCPtoLChannelMap", Abf2Section::Adc, 24, AbfType::Int16},
    {"nADCSamplingSeq", Abf2Section::Adc, 26, AbfType::Int16},  // 0 in real files: not used
    {"fADCProgrammableGain", Abf2Section::Adc, 28, AbfType::Float32},
    {"fADCDisplayAmplification", Abf2Section::Adc, 32, AbfType::Float32},
    {"fInstrumentScaleFactor", Abf2Section::Adc, 40, AbfType::Float32},
    {"fInstrumentOffset", Abf2Section::Adc, 44, AbfType::Float32},
    {"fSignalGain", Abf2Section::Adc, 48, AbfType::Float32},
    {"fSignalOffset", Abf2Section::Adc, 52, AbfType::Float32},
    {"lADCChannelNameIndex", Abf2Section::Adc, 74, AbfType::Int32},
    {"lADCUnitsIndex", Abf2Section::Adc, 78, AbfType::Int32},

    // DAC entries, one per stimulus output.
    {"nDACNum", Abf2Section::Dac, 0, AbfType::Int16},
    {"fDACScaleFactor", Abf2Section::Dac, 8, AbfType::Float32},
    {"fDACHoldingLevel", Abf2Section::Dac, 12, AbfType::Float32},
    {"lDACChannelNameIndex", Abf2Section::Dac, 24, AbfType::Int32},
    {"lDACChannelUnitsIndex", Abf2Section::Dac, 28, AbfType::Int32},
    {"lDACFilePtr", Abf2Section::Dac, 32, AbfType::Int32},          // block of a stored waveform
    {"lDACFileNumEpisodes", Abf2Section::Dac, 36, AbfType::Int32},
    {"nWaveformEnable", Abf2Section::Dac, 40, AbfType::Int16},
    {"nWaveformSource", Abf2Section::Dac, 42, AbfType::Int16},
    {"nInterEpisodeLevel", Abf2Section::Dac, 44, AbfType::Int16},

    // Epoch-per-DAC entries: one epoch of one output's stimulus table.
    {"nEpochNum", Abf2Section::EpochPerDac, 0, AbfType::Int16},
    {"nEpochDACNum", Abf2Section::EpochPerDac, 2, AbfType::Int16},
    {"nEpochType", Abf2Section::EpochPerDac, 4, AbfType::Int16},
    {"fEpochInitLevel", Abf2Section::EpochPerDac, 6, AbfType::Float32},
    {"fEpochLevelInc", Abf2Section::EpochPerDac, 10, AbfType::Float32},
    {"lEpochInitDuration", Abf2Section::EpochPerDac, 14, AbfType::Int32},
    {"lEpochDurationInc", Abf2Section::EpochPerDac, 18, AbfType::Int32},
};

// The field called `name`; an unknown name fails the build (see abf_field).
KYMO_ABF_FIELD_LOOKUP Abf2Field abf2_field(std::string_view name) {
  for (const Abf2Field& f : kAbf2Fields) {
    if (f.name == name) return f;
  }
  abf_detail::unknown_abf_field();
  return {};
}

// The fewest bytes an entry of `section` must have to hold every field the
// program reads from it.
constexpr std::uint32_t abf2_entry_bytes_needed(Abf2Section section) {
  std::uint32_t need = 0;
  for (const Abf2Field& f : kAbf2Fields) {
    if (f.section == section && f.end() > need) need = f.end();
  }
  return need;
}

// A value of a field from an entry that holds at least field.end() bytes.
template <typename T>
inline T abf2_get(const unsigned char* entry, const Abf2Field& field, std::uint32_t index = 0) {
  T value;
  std::memcpy(&value, entry + field.offset + index * sizeof(T), sizeof(T));
  return value;
}

template <typename T>
inline void abf2_put(unsigned char* entry, const Abf2Field& field, T value, std::uint32_t index = 0) {
  std::memcpy(entry + field.offset + index * sizeof(T), &value, sizeof(T));
}

}  // namespace kymo
