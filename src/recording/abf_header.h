// The recording's header: the fields the program uses, parsed from an ABF 1.x
// header or from the file information and sections of an ABF 2.x file, so
// that nothing above the recording layer needs to know which it was.
//
//   kymo::AbfHeader h;
//   kymo::abf_init_header(h);                       // defaults
//   kymo::AbfError e = kymo::parse_abf_header(bytes, n, h);
//   if (e == kymo::AbfError::None) use(h.adcNumChannels, h.numSamplesPerEpisode);
//
// `bytes` is what the file holds (zeros beyond its end), so a writer can put
// the header back unchanged apart from the fields it rewrites. Fields that a
// file's version does not have (everything beyond byte 2048 before 1.6) are
// parsed as absent: telegraphs off, no extended epoch table.
//
// ABF 2.x files are parsed by parse_abf2_header (abf2_header.h), which fills
// the same fields; `bytes` then holds the file's first bytes for reference
// only, and the ABF 2.x part below says where its sections lie.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "recording/abf2_layout.h"
#include "recording/recording_error.h"
#include "recording/abf_layout.h"

namespace kymo {

// One entry of the ABF 2.x section map.
struct Abf2MapEntry {
  std::uint32_t block = 0;   // first 512-byte block; 0 = absent
  std::uint32_t bytes = 0;   // bytes of one entry (Strings: of the whole section)
  std::int64_t count = 0;    // entries (Strings: strings)
};

struct AbfHeader {
  std::array<unsigned char, kAbfHeaderSize> bytes{};

  int majorVersion = 1;          // 1 for ABF 1.x, 2 for ABF 2.x
  std::string versionText;       // "1.83", "2.6.0.0"
  // Who wrote the file: ABF 2.x the creator's version ("10.7.0.3", with
  // ", modified by 10.6.2.2" when set); ABF 1.x the header version it wrote.
  std::string writerText;
  // ABF 2.x: the protocol's sample interval, already that of one channel.
  float channelIntervalUs = 0.0f;
  std::uint32_t synchEntryBytes = kAbfSynchEntrySize;  // ABF 2.x: from the section map
  std::uint32_t tagEntryBytes = kAbfTagSize;
  std::array<Abf2MapEntry, kAbf2SectionCount> sections{};  // ABF 2.x only

  float fileVersion = 0.0f;
  std::uint32_t headerSize = kAbfHeaderSize;  // 2048 before version 1.6
  bool extendedHeader = true;                 // version >= 1.6

  std::int16_t operationMode = 0;
  std::int32_t actualAcqLength = 0;      // all channels together (ABF 2.x: the Data count)
  std::int32_t actualEpisodes = 0;
  std::int32_t dataSectionBlock = 0;
  std::int32_t tagSectionBlock = 0;
  std::int32_t numTagEntries = 0;
  std::int32_t synchArrayBlock = 0;
  std::int32_t synchArraySize = 0;
  std::int16_t dataFormat = 0;           // 0 int16, otherwise float32
  std::int16_t adcNumChannels = 0;
  float adcSampleIntervalUs = 0.0f;      // multiplexed (ABF 2.x: channelIntervalUs / channels)
  float adcSecondSampleIntervalUs = 0.0f;
  float synchTimeUnitUs = 0.0f;
  std::int32_t numSamplesPerEpisode = 0; // all channels together
  float episodeStartToStartS = 0.0f;
  std::int32_t clockChange = 0;
  float adcRange = 0.0f;
  std::int32_t adcResolution = 0;
  std::array<std::int16_t, 16> adcSamplingSeq{};
  std::array<std::string, 16> adcChannelName;  // raw, blank-padded, 10 characters
  std::array<std::string, 16> adcUnits;        // raw, blank-padded, 8 characters
  std::array<float, 16> adcProgrammableGain{};
  std::array<float, 16> instrumentScaleFactor{};
  std::array<float, 16> instrumentOffset{};
  std::array<float, 16> signalGain{};
  std::array<float, 16> signalOffset{};
  std::string dacChannelUnit0;                 // raw unit of the first DAC
  std::int16_t signalType = 0;
  std::array<std::int16_t, 16> telegraphEnable{};  // all 0 when absent
  std::array<float, 16> telegraphAdditGain{};

  // Stimulus epoch table, as one table indexed DAC * 10 + epoch; short
  // headers fill DAC 0 only.
  std::array<float, 4> dacHoldingLevel{};
  std::int16_t activeDacChannel = 0;
  std::array<std::int16_t, 2> waveformEnable{};
  std::array<std::int16_t, 2> waveformSource{};
  std::array<std::int16_t, 2> interEpisodeLevel{};
  std::array<std::int16_t, 20> epochType{};
  std::array<float, 20> epochInitLevel{};
  std::array<float, 20> epochLevelInc{};
  std::array<std::int32_t, 20> epochInitDuration{};
  std::array<std::int32_t, 20> epochDurationInc{};
};

// Fills `header` with the defaults of a fresh one-channel episodic recording
// (version 1.83, full header, data at block 12).
void abf_init_header(AbfHeader& header);

// Parses the first `size` bytes of a file. Checks the signature, the version
// and that the header is complete; the geometry is checked by abf_open_read.
AbfError parse_abf_header(const unsigned char* data, std::size_t size, AbfHeader& header);

// Re-parses header.bytes after a writer changed them.
AbfError reparse_abf_header(AbfHeader& header);

}  // namespace kymo
