// Parsing of the ABF 1.x header from its bytes; see abf_header.h.
#include "recording/abf_header.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kymo {
namespace {

// Moves header values between a raw byte image and the typed members of AbfHeader, with the byte
// image as the source and the members derived from it. Both ways in end in reparse_abf_header:
// abf_init_header writes defaults into the bytes first, while parse_abf_header copies a file's
// bytes and checks signature, version and length first. The reparse makes none of those checks, so
// code that edits the bytes must keep them valid and call it again before reading members.
template <typename T, std::size_t N>
void get_array(const unsigned char* b, const AbfField& f, std::array<T, N>& out,
               std::size_t first = 0, std::size_t count = N) {
  // T comes from the destination array and sets both the bytes read and the stride, so it must
  // match the field's type in the layout table. `first` shifts only the destination; the caller
  // keeps first + count within N.
  for (std::size_t i = 0; i < count; ++i) out[first + i] = abf_get<T>(b, f, static_cast<std::uint32_t>(i));
}

// Returns exactly `width` characters, padding and zero bytes included, because the length is
// passed and no terminator is looked for.
std::string get_text(const unsigned char* b, std::uint32_t offset, std::uint32_t width) {
  return std::string(reinterpret_cast<const char*>(b) + offset, width);
}

// N cannot be deduced and is not compared with the field's count; too large a value would
// overwrite the fields that follow.
template <typename T, std::size_t N>
void put_all(unsigned char* b, const AbfField& f, T value) {
  for (std::uint32_t i = 0; i < N; ++i) abf_put<T>(b, f, value, i);
}

void put_text(unsigned char* b, const AbfField& f, std::uint32_t index, std::uint32_t width,
              const char* text) {
  char* dst = reinterpret_cast<char*>(b) + f.offset + index * width;
  // Blanks go in first, so a short text is padded and an empty one leaves the slot all blank. Text
  // longer than `width` is cut, and no terminator is written.
  std::memset(dst, ' ', width);
  std::memcpy(dst, text, std::min<std::size_t>(std::strlen(text), width));
}

}  // namespace

void abf_init_header(AbfHeader& header) {
  // Also resets the members that reparse_abf_header leaves alone, such as the section map and the
  // synch and tag entry sizes.
  header = AbfHeader{};
  unsigned char* b = header.bytes.data();
  abf_put<std::int32_t>(b, abf_field("lFileSignature"), kAbfSignature);
  abf_put<float>(b, abf_field("fFileVersionNumber"), 1.83f);
  abf_put<float>(b, abf_field("fHeaderVersionNumber"), 1.83f);
  abf_put<std::int16_t>(b, abf_field("nOperationMode"), kAbfModeEpisodic);
  abf_put<std::int16_t>(b, abf_field("nFileType"), 1);
  // 6144 / 512 = 12, the first block after the full header.
  abf_put<std::int32_t>(b, abf_field("lDataSectionPtr"), kAbfHeaderSize / kAbfBlockSize);
  abf_put<std::int16_t>(b, abf_field("nADCNumChannels"), 1);
  abf_put<float>(b, abf_field("fADCSampleInterval"), 50.0f);
  abf_put<float>(b, abf_field("fSynchTimeUnit"), 12.5f);
  abf_put<float>(b, abf_field("fADCRange"), 10.0f);
  abf_put<float>(b, abf_field("fDACRange"), 10.0f);
  abf_put<std::int32_t>(b, abf_field("lADCResolution"), 32768);
  abf_put<std::int32_t>(b, abf_field("lDACResolution"), 32768);
  // As constexpr variables these are looked up at compile time even where abf_field is only an
  // ordinary constexpr function.
  constexpr AbfField seq = abf_field("nADCSamplingSeq");
  constexpr AbfField map = abf_field("nADCPtoLChannelMap");
  for (std::uint32_t i = 0; i < 16; ++i) {
    // Slot 0 samples channel 0; -1 marks the other 15 as unused, in line with the channel count of
    // 1.
    abf_put<std::int16_t>(b, seq, static_cast<std::int16_t>(i == 0 ? 0 : -1), i);
    abf_put<std::int16_t>(b, map, static_cast<std::int16_t>(i), i);
    put_text(b, abf_field("sADCChannelName"), i, kAbfChannelNameWidth, "");
    put_text(b, abf_field("sADCUnits"), i, kAbfChannelUnitWidth, "pA");
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    put_text(b, abf_field("sDACChannelName"), i, 10, "");
    put_text(b, abf_field("sDACChannelUnits"), i, kAbfDacUnitWidth, "mV");
  }
  // Unit gains keep the scaling neutral: with range 10 and resolution 32768, one count is 10 / 1 /
  // 32768, about 0.000305 units.
  put_all<float, 16>(b, abf_field("fADCProgrammableGain"), 1.0f);
  put_all<float, 16>(b, abf_field("fADCDisplayAmplification"), 1.0f);
  put_all<float, 16>(b, abf_field("fInstrumentScaleFactor"), 1.0f);
  put_all<float, 16>(b, abf_field("fSignalGain"), 1.0f);
  put_all<float, 16>(b, abf_field("fTelegraphAdditGain"), 1.0f);
  put_all<float, 4>(b, abf_field("fDACScaleFactor"), 1.0f);
  reparse_abf_header(header);
}

AbfError parse_abf_header(const unsigned char* data, std::size_t size, AbfHeader& header) {
  // Returns before `data` or `header` is touched. Later failures leave the new bytes in place
  // beside the old parsed members, so use the members only after None.
  if (size == 0) return AbfError::EmptyFile;
  // Clears what an earlier parse or the defaults left, so that bytes beyond the end of a short
  // file read as zero.
  header.bytes.fill(0);
  std::memcpy(header.bytes.data(), data, std::min<std::size_t>(size, kAbfHeaderSize));
  if (size < 4) return AbfError::NotAbf;
  const std::int32_t signature = abf_get<std::int32_t>(header.bytes.data(), abf_field("lFileSignature"));
  if (signature == kAbf2Signature) return AbfError::Abf2;
  if (signature != kAbfSignature) return AbfError::NotAbf;
  // The version ends at byte 8, so a file of 4 to 7 bytes with the right signature is truncated
  // rather than foreign.
  if (size < abf_field("fFileVersionNumber").end()) return AbfError::TruncatedHeader;
  const float version = abf_get<float>(header.bytes.data(), abf_field("fFileVersionNumber"));
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
  if (!(version >= 1.0f && version < 2.0f)) return AbfError::BadVersion;
  // Version 1.5 needs 2048 bytes and 1.83 needs 6144; a 3000-byte file therefore passes as 1.5 but
  // is truncated as 1.83.
  const std::uint32_t need = version >= kAbfExtendedHeaderVersion ? kAbfHeaderSize : kAbfShortHeaderSize;
  if (size < need) return AbfError::TruncatedHeader;
  return reparse_abf_header(header);
}

AbfError reparse_abf_header(AbfHeader& h) {
  const unsigned char* b = h.bytes.data();
  h.fileVersion = abf_get<float>(b, abf_field("fFileVersionNumber"));
  h.majorVersion = 1;
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", double(h.fileVersion));
  h.versionText = text;
  const float written = abf_get<float>(b, abf_field("fHeaderVersionNumber"));
  // Zero, negative, infinite and NaN values all give "unknown". A huge finite value is cut to the
  // buffer by snprintf.
  if (std::isfinite(written) && written > 0.0f) {
    std::snprintf(text, sizeof text, "header version %.2f", double(written));
    h.writerText = text;
  } else {
    h.writerText = "unknown";
  }
  // The version alone selects the layout, so rewriting it in the bytes also changes which epoch
  // table is read below.
  h.extendedHeader = h.fileVersion >= kAbfExtendedHeaderVersion;
  h.headerSize = h.extendedHeader ? kAbfHeaderSize : kAbfShortHeaderSize;

  h.operationMode = abf_get<std::int16_t>(b, abf_field("nOperationMode"));
  h.actualAcqLength = abf_get<std::int32_t>(b, abf_field("lActualAcqLength"));
  h.actualEpisodes = abf_get<std::int32_t>(b, abf_field("lActualEpisodes"));
  h.dataSectionBlock = abf_get<std::int32_t>(b, abf_field("lDataSectionPtr"));
  h.tagSectionBlock = abf_get<std::int32_t>(b, abf_field("lTagSectionPtr"));
  h.numTagEntries = abf_get<std::int32_t>(b, abf_field("lNumTagEntries"));
  h.synchArrayBlock = abf_get<std::int32_t>(b, abf_field("lSynchArrayPtr"));
  h.synchArraySize = abf_get<std::int32_t>(b, abf_field("lSynchArraySize"));
  h.dataFormat = abf_get<std::int16_t>(b, abf_field("nDataFormat"));
  h.adcNumChannels = abf_get<std::int16_t>(b, abf_field("nADCNumChannels"));
  h.adcSampleIntervalUs = abf_get<float>(b, abf_field("fADCSampleInterval"));
  h.adcSecondSampleIntervalUs = abf_get<float>(b, abf_field("fADCSecondSampleInterval"));
  h.synchTimeUnitUs = abf_get<float>(b, abf_field("fSynchTimeUnit"));
  h.numSamplesPerEpisode = abf_get<std::int32_t>(b, abf_field("lNumSamplesPerEpisode"));
  h.episodeStartToStartS = abf_get<float>(b, abf_field("fEpisodeStartToStart"));
  h.clockChange = abf_get<std::int32_t>(b, abf_field("lClockChange"));
  h.adcRange = abf_get<float>(b, abf_field("fADCRange"));
  h.adcResolution = abf_get<std::int32_t>(b, abf_field("lADCResolution"));
  get_array(b, abf_field("nADCSamplingSeq"), h.adcSamplingSeq);
  for (std::uint32_t i = 0; i < 16; ++i) {
    h.adcChannelName[i] = get_text(b, abf_field("sADCChannelName").offset + i * kAbfChannelNameWidth,
                                   kAbfChannelNameWidth);
    h.adcUnits[i] = get_text(b, abf_field("sADCUnits").offset + i * kAbfChannelUnitWidth,
                             kAbfChannelUnitWidth);
  }
  get_array(b, abf_field("fADCProgrammableGain"), h.adcProgrammableGain);
  get_array(b, abf_field("fInstrumentScaleFactor"), h.instrumentScaleFactor);
  get_array(b, abf_field("fInstrumentOffset"), h.instrumentOffset);
  get_array(b, abf_field("fSignalGain"), h.signalGain);
  get_array(b, abf_field("fSignalOffset"), h.signalOffset);
  h.dacChannelUnit0 = get_text(b, abf_field("sDACChannelUnits").offset, kAbfDacUnitWidth);
  h.signalType = abf_get<std::int16_t>(b, abf_field("nSignalType"));
  get_array(b, abf_field("fDACHoldingLevel"), h.dacHoldingLevel);
  h.activeDacChannel = abf_get<std::int16_t>(b, abf_field("nActiveDACChannel"));

  // Reset first because the header may be reused and the short branch fills only part of these
  // arrays. The additional gain rests at 1, its neutral value as a factor.
  h.telegraphEnable.fill(0);
  h.telegraphAdditGain.fill(1.0f);
  h.waveformEnable.fill(0);
  h.waveformSource.fill(0);
  h.interEpisodeLevel.fill(0);
  h.epochType.fill(0);
  h.epochInitLevel.fill(0.0f);
  h.epochLevelInc.fill(0.0f);
  h.epochInitDuration.fill(0);
  h.epochDurationInc.fill(0);
  if (h.extendedHeader) {
    // Beyond byte 2048: only files of 1.6 and later have these; in older
    // files the bytes are samples and would give absurd gains.
    get_array(b, abf_field("nTelegraphEnable"), h.telegraphEnable);
    get_array(b, abf_field("fTelegraphAdditGain"), h.telegraphAdditGain);
    get_array(b, abf_field("nWaveformEnable"), h.waveformEnable);
    get_array(b, abf_field("nWaveformSourceEx"), h.waveformSource);
    get_array(b, abf_field("nInterEpisodeLevelEx"), h.interEpisodeLevel);
    // All 20 entries are read in file order, DAC * 10 + epoch: the third epoch of the second DAC
    // is index 12.
    get_array(b, abf_field("nEpochTypeEx"), h.epochType);
    get_array(b, abf_field("fEpochInitLevelEx"), h.epochInitLevel);
    get_array(b, abf_field("fEpochLevelIncEx"), h.epochLevelInc);
    get_array(b, abf_field("lEpochInitDuration"), h.epochInitDuration);
    get_array(b, abf_field("lEpochDurationInc"), h.epochDurationInc);
  } else {
    // One DAC; the short header has no enable flag, the source says it all.
    h.waveformSource[0] = abf_get<std::int16_t>(b, abf_field("nWaveformSource"));
    // Source 1 gives enable 1; any other source gives 0, while waveformSource keeps the value
    // read.
    h.waveformEnable[0] = h.waveformSource[0] == kAbfWaveformFromEpochs ? 1 : 0;
    h.interEpisodeLevel[0] = abf_get<std::int16_t>(b, abf_field("nInterEpisodeLevel"));
    // The count of 10 is essential: the default of 20 would run from byte 1444 past 1464, into the
    // bytes of fEpochInitLevel.
    get_array(b, abf_field("nEpochType"), h.epochType, 0, 10);
    get_array(b, abf_field("fEpochInitLevel"), h.epochInitLevel, 0, 10);
    get_array(b, abf_field("fEpochLevelInc"), h.epochLevelInc, 0, 10);
    // The short header stores these as int16 while the members are int32. get_array would take
    // int32 from the destination and merge neighbouring entries, so each one is read narrow and
    // widened.
    for (std::uint32_t i = 0; i < 10; ++i) {
      h.epochInitDuration[i] = abf_get<std::int16_t>(b, abf_field("nEpochInitDuration"), i);
      h.epochDurationInc[i] = abf_get<std::int16_t>(b, abf_field("nEpochDurationInc"), i);
    }
  }
  return AbfError::None;
}

}  // namespace kymo
