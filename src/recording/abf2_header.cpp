// Parsing of the ABF 2.x file information, section map, protocol, ADC, DAC,
// epoch and strings sections; see abf2_header.h.
#include "recording/abf2_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace kymo {
namespace {

// Where the parser reads from: an open file or an image in memory.
struct Source {
  // Total bytes of the source. Section bounds are checked against this rather than by trial reads.
  std::uint64_t size = 0;
  std::function<std::size_t(std::uint64_t, void*, std::size_t)> read;

  // Testing at <= size first keeps size - at from wrapping, and comparing n with that remainder
  // avoids the sum at + n, which could overflow. A short read counts as failure, so a buffer is
  // used only when it was filled completely.
  bool read_exact(std::uint64_t at, void* buffer, std::size_t n) const {
    return at <= size && n <= size - at && read(at, buffer, n) == n;
  }
};

// The block number is widened before the multiplication, since a 32-bit product would wrap for
// blocks beyond 4 GiB. With 512-byte blocks, block 3 gives byte 1536.
std::uint64_t section_offset(const Abf2MapEntry& e) { return std::uint64_t(e.block) * kAbfBlockSize; }

// What a section must look like to be read.
struct SectionRule {
  Abf2Section section;
  // A minimum of 0 makes the section optional; with 1, an absent section is reported as badCount.
  std::int64_t minCount;
  std::int64_t maxCount;
  bool mustFit;       // wholly inside the file (the data, tags and synch array may be cut short)
  AbfError badCount;  // the error for a count outside minCount .. maxCount
  std::uint32_t minBytes = 0;  // entries of fixed layout not in the field table
};

// Checks run from count to entry size to position, and the first failure decides the error. The
// entry data itself is not read here, only the map's description of it.
AbfError check_section(const std::array<Abf2MapEntry, kAbf2SectionCount>& map, const SectionRule& r,
                       std::uint64_t fileSize) {
  const Abf2MapEntry& e = map[std::size_t(r.section)];
  if (e.count < r.minCount || e.count > r.maxCount) return r.badCount;
  // An empty section passes whatever its block and entry size say, so later code must look at the
  // count before using either.
  if (e.count == 0) return AbfError::None;
  // The field table gives 46 bytes for a DAC entry, for example, but 0 for tags and synch entries,
  // which is why their rules carry minBytes. Passing this test also means e.bytes is not zero
  // where the division below uses it.
  if (e.bytes < std::max(abf2_entry_bytes_needed(r.section), r.minBytes)) return AbfError::BadEntrySize;
  const std::uint64_t begin = section_offset(e);
  if (begin < kAbf2FileInfoSize) return AbfError::SectionOutsideFile;
  // Example: a section at byte 1024 of a 1500-byte file leaves 476 bytes, so with 46-byte entries
  // 476 / 46 = 10 entries fit and a count of 11 is refused.
  if (r.mustFit) {
    // count * bytes <= fileSize - begin, without the product.
    if (begin > fileSize || std::uint64_t(e.count) > (fileSize - begin) / e.bytes)
      return AbfError::SectionOutsideFile;
  }
  return AbfError::None;
}

std::string dotted_version(const unsigned char* b) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[3], b[2], b[1], b[0]);
  return text;
}

// Checked here rather than through a SectionRule because e.bytes is the size of the whole section,
// not of one entry.
AbfError read_strings(const Source& src, const Abf2MapEntry& e, Abf2Strings& out) {
  out.items.clear();
  if (e.block == 0 && e.bytes == 0) return AbfError::None;  // no strings at all
  const std::uint64_t begin = section_offset(e);
  // This comes before the vector is sized from e.bytes, so a false size in the map cannot cause an
  // allocation larger than the file.
  if (begin < kAbf2FileInfoSize || begin > src.size || e.bytes > src.size - begin)
    return AbfError::SectionOutsideFile;
  // The three header words copied below lie within these first bytes, and the subtraction in the
  // check of total cannot wrap once this holds.
  if (e.bytes < kAbf2StringsHeaderSize || e.count < 0) return AbfError::BadStrings;
  std::vector<unsigned char> bytes(e.bytes);
  if (!src.read_exact(begin, bytes.data(), bytes.size())) return AbfError::ReadFailed;
  std::uint32_t signature = 0, count = 0, total = 0;
  std::memcpy(&signature, bytes.data(), 4);
  std::memcpy(&count, bytes.data() + kAbf2StringsCountOffset, 4);
  std::memcpy(&total, bytes.data() + 16, 4);
  if (signature != kAbf2StringsSignature) return AbfError::BadStrings;
  if (total > e.bytes - kAbf2StringsHeaderSize) return AbfError::BadStrings;
  // The count in the section must agree with the map's. Each string needs at least its terminating
  // NUL, so more strings than bytes is impossible.
  if (std::int64_t(count) != e.count || count > total) return AbfError::BadStrings;
  const char* p = reinterpret_cast<const char*>(bytes.data()) + kAbf2StringsHeaderSize;
  const char* end = p + total;
  // For the 6 bytes "pA", NUL, "mV", NUL, p moves from 0 to 3 to 6 and two items result. A last
  // string without a NUL runs to the end. Finding fewer strings than count is not an error here;
  // an index beyond the list fails later in Abf2Strings::get.
  while (p < end && out.items.size() < count) {
    const char* z = std::find(p, end, '\0');
    out.items.emplace_back(p, z);
    p = z + (z < end ? 1 : 0);
  }
  return AbfError::None;
}

// Everything is gathered in a local header and moved to h at the very end, so on any error the
// caller's h is unchanged. The section checks must precede the entry loops, which rely on them for
// counts and entry sizes, and the strings must be loaded before the ADC and DAC entries that refer
// to them by index.
AbfError parse(const Source& src, AbfHeader& h) {
  if (src.size == 0) return AbfError::EmptyFile;
  if (src.size < kAbf2FileInfoSize) return AbfError::TruncatedHeader;
  unsigned char info[kAbf2FileInfoSize];
  if (!src.read_exact(0, info, sizeof info)) return AbfError::ReadFailed;
  if (!is_abf2_signature(info, sizeof info)) return AbfError::NotAbf;
  const unsigned char* version = info + abf2_field("uFileVersionNumber").offset;
  if (version[3] != 2) return AbfError::BadVersion;

  AbfHeader parsed;
  AbfHeader& p = parsed;
  std::memcpy(p.bytes.data(), info, sizeof info);
  p.majorVersion = 2;
  p.fileVersion = float(version[3]) + float(version[2]) / 10.0f;
  p.versionText = dotted_version(version);
  p.headerSize = kAbf2FileInfoSize;
  p.extendedHeader = true;
  for (int s = 0; s < kAbf2SectionCount; ++s) {
    const unsigned char* m = info + abf2_map_offset(Abf2Section(s));
    // Copied bytewise because the 64-bit counts are not on 8-byte boundaries: the map starts at
    // byte 76, so its first count is at byte 84.
    std::memcpy(&p.sections[s].block, m, 4);
    std::memcpy(&p.sections[s].bytes, m + 4, 4);
    std::memcpy(&p.sections[s].count, m + 8, 8);
  }
  const auto& map = p.sections;
  const auto entry = [&](Abf2Section s) -> const Abf2MapEntry& { return map[std::size_t(s)]; };

  constexpr std::int64_t kI32 = std::numeric_limits<std::int32_t>::max();
  // Strings and Data have checks of their own further down. The tag and synch counts are capped at
  // the int32 maximum because they are narrowed to that type at the end of this function.
  const SectionRule rules[] = {
      {Abf2Section::Protocol, 1, 1, true, AbfError::BadEntryCount},
      {Abf2Section::Adc, 1, kAbfMaxChannels, true, AbfError::BadChannelCount},
      {Abf2Section::Dac, 0, kAbf2MaxDacEntries, true, AbfError::BadEntryCount},
      {Abf2Section::EpochPerDac, 0, kAbf2MaxEpochEntries, true, AbfError::BadEntryCount},
      {Abf2Section::Tag, 0, kI32, false, AbfError::BadEntryCount, kAbfTagSize},
      {Abf2Section::SynchArray, 0, kI32, false, AbfError::BadEntryCount, kAbfSynchEntrySize},
  };
  for (const SectionRule& r : rules) {
    const AbfError e = check_section(map, r, src.size);
    if (e != AbfError::None) return e;
  }
  // The sample data: entries of 2 or 4 bytes as the data format says; they
  // start behind the file information and inside the file.
  p.dataFormat = abf2_get<std::int16_t>(info, abf2_field("nDataFormat"));
  const Abf2MapEntry& data = entry(Abf2Section::Data);
  if (p.dataFormat != 0 && p.dataFormat != 1) return AbfError::BadEntrySize;
  if (data.bytes != (p.dataFormat == 0 ? 2u : 4u)) return AbfError::BadEntrySize;
  if (data.count < 0 || data.count > kI32) return AbfError::BadEntryCount;
  // Only the start of the samples is tested, not their end. A start equal to the file size passes,
  // so a file cut off just before its first sample still parses. The block limit allows the later
  // cast to int32.
  if (section_offset(data) < kAbf2FileInfoSize || section_offset(data) > src.size ||
      data.block > std::uint32_t(kI32))
    return AbfError::DataBeyondEnd;

  Abf2Strings strings;
  if (const AbfError e = read_strings(src, entry(Abf2Section::Strings), strings); e != AbfError::None)
    return e;
  // Index 0 yields an empty text and succeeds; an index outside the list makes the callers below
  // reject the whole file.
  const auto text = [&](std::int32_t index, std::string& out) {
    return strings.get(index, out) ? AbfError::None : AbfError::BadStrings;
  };

  // Protocol.
  unsigned char proto[abf2_entry_bytes_needed(Abf2Section::Protocol)];
  // Only the bytes up to the last known field are read. The entry may be longer, and check_section
  // has made sure it is not shorter.
  if (!src.read_exact(section_offset(entry(Abf2Section::Protocol)), proto, sizeof proto))
    return AbfError::ReadFailed;
  p.operationMode = abf2_get<std::int16_t>(proto, abf2_field("nOperationMode"));
  p.channelIntervalUs = abf2_get<float>(proto, abf2_field("fADCSequenceInterval"));
  p.synchTimeUnitUs = abf2_get<float>(proto, abf2_field("fSynchTimeUnit"));
  p.numSamplesPerEpisode = abf2_get<std::int32_t>(proto, abf2_field("lNumSamplesPerEpisode"));
  p.episodeStartToStartS = abf2_get<float>(proto, abf2_field("fEpisodeStartToStart"));
  p.adcRange = abf2_get<float>(proto, abf2_field("fADCRange"));
  p.adcResolution = abf2_get<std::int32_t>(proto, abf2_field("lADCResolution"));
  p.signalType = abf2_get<std::int16_t>(proto, abf2_field("nSignalType"));
  p.activeDacChannel = abf2_get<std::int16_t>(proto, abf2_field("nActiveDACChannel"));

  // ADC entries: the channels in sampling order, each with its own scaling.
  const Abf2MapEntry& adc = entry(Abf2Section::Adc);
  p.adcNumChannels = std::int16_t(adc.count);
  // Slots after the last sampled channel stay at -1, and channels without an ADC entry keep
  // neutral gains of 1.
  p.adcSamplingSeq.fill(-1);
  p.adcProgrammableGain.fill(1.0f);
  p.instrumentScaleFactor.fill(1.0f);
  p.signalGain.fill(1.0f);
  p.telegraphAdditGain.fill(1.0f);
  std::array<bool, kAbfMaxChannels> seen{};
  for (std::int64_t i = 0; i < adc.count; ++i) {
    unsigned char a[abf2_entry_bytes_needed(Abf2Section::Adc)];
    // The step between entries is the size given in the map, not sizeof a: with 128-byte entries,
    // entry 2 starts 256 bytes into the section and its tail is skipped.
    if (!src.read_exact(section_offset(adc) + std::uint64_t(i) * adc.bytes, a, sizeof a))
      return AbfError::ReadFailed;
    const std::int16_t c = abf2_get<std::int16_t>(a, abf2_field("nADCNum"));
    if (c < 0 || c >= kAbfMaxChannels) return AbfError::BadSamplingSequence;
    // Scaling is stored by physical channel, so a second entry for the same channel would
    // overwrite the first one's gains and names.
    if (seen[c]) return AbfError::DuplicateChannel;
    seen[c] = true;
    // i is the position in sampling order and c the physical channel. Entries numbered 1 and then
    // 0 give a sequence of 1, 0, while the first entry's scaling goes to index 1.
    p.adcSamplingSeq[i] = c;
    p.telegraphEnable[c] = abf2_get<std::int16_t>(a, abf2_field("nTelegraphEnable"));
    p.telegraphAdditGain[c] = abf2_get<float>(a, abf2_field("fTelegraphAdditGain"));
    p.adcProgrammableGain[c] = abf2_get<float>(a, abf2_field("fADCProgrammableGain"));
    p.instrumentScaleFactor[c] = abf2_get<float>(a, abf2_field("fInstrumentScaleFactor"));
    p.instrumentOffset[c] = abf2_get<float>(a, abf2_field("fInstrumentOffset"));
    p.signalGain[c] = abf2_get<float>(a, abf2_field("fSignalGain"));
    p.signalOffset[c] = abf2_get<float>(a, abf2_field("fSignalOffset"));
    if (text(abf2_get<std::int32_t>(a, abf2_field("lADCChannelNameIndex")), p.adcChannelName[c]) !=
            AbfError::None ||
        text(abf2_get<std::int32_t>(a, abf2_field("lADCUnitsIndex")), p.adcUnits[c]) != AbfError::None)
      return AbfError::BadStrings;
  }

  // DAC entries: holding levels, the stimulus source and the first unit.
  const Abf2MapEntry& dac = entry(Abf2Section::Dac);
  for (std::int64_t i = 0; i < dac.count; ++i) {
    unsigned char d[abf2_entry_bytes_needed(Abf2Section::Dac)];
    if (!src.read_exact(section_offset(dac) + std::uint64_t(i) * dac.bytes, d, sizeof d))
      return AbfError::ReadFailed;
    const std::int16_t n = abf2_get<std::int16_t>(d, abf2_field("nDACNum"));
    // Unlike an ADC entry, a DAC entry with a number out of range is skipped, and the file is
    // still accepted.
    if (n < 0 || n >= std::int16_t(p.dacHoldingLevel.size())) continue;
    p.dacHoldingLevel[n] = abf2_get<float>(d, abf2_field("fDACHoldingLevel"));
    if (n < kAbf2DacsWithEpochs) {
      p.waveformEnable[n] = abf2_get<std::int16_t>(d, abf2_field("nWaveformEnable"));
      p.waveformSource[n] = abf2_get<std::int16_t>(d, abf2_field("nWaveformSource"));
      p.interEpisodeLevel[n] = abf2_get<std::int16_t>(d, abf2_field("nInterEpisodeLevel"));
    }
    // No other output's unit is kept, so a bad unit index there goes unnoticed.
    if (n == 0) {
      if (text(abf2_get<std::int32_t>(d, abf2_field("lDACChannelUnitsIndex")), p.dacChannelUnit0) !=
          AbfError::None)
        return AbfError::BadStrings;
    }
  }

  // The stimulus epochs of DAC 0 and 1.
  const Abf2MapEntry& epochs = entry(Abf2Section::EpochPerDac);
  for (std::int64_t i = 0; i < epochs.count; ++i) {
    unsigned char ep[abf2_entry_bytes_needed(Abf2Section::EpochPerDac)];
    if (!src.read_exact(section_offset(epochs) + std::uint64_t(i) * epochs.bytes, ep, sizeof ep))
      return AbfError::ReadFailed;
    const int e = abf2_get<std::int16_t>(ep, abf2_field("nEpochNum"));
    const int d = abf2_get<std::int16_t>(ep, abf2_field("nEpochDACNum"));
    // Both numbers must be in range before they are combined; otherwise an epoch number one too
    // high for DAC 0 would land on the first epoch of DAC 1.
    if (e < 0 || e >= kAbfEpochsPerDac || d < 0 || d >= kAbf2DacsWithEpochs) continue;
    // The table is flat, one DAC after the other: with 10 epochs per DAC, epoch 3 of DAC 1 is
    // element 13.
    const int k = d * kAbfEpochsPerDac + e;
    p.epochType[k] = abf2_get<std::int16_t>(ep, abf2_field("nEpochType"));
    p.epochInitLevel[k] = abf2_get<float>(ep, abf2_field("fEpochInitLevel"));
    p.epochLevelInc[k] = abf2_get<float>(ep, abf2_field("fEpochLevelInc"));
    p.epochInitDuration[k] = abf2_get<std::int32_t>(ep, abf2_field("lEpochInitDuration"));
    p.epochDurationInc[k] = abf2_get<std::int32_t>(ep, abf2_field("lEpochDurationInc"));
  }

  // File information.
  const std::uint32_t episodes = abf2_get<std::uint32_t>(info, abf2_field("uActualEpisodes"));
  // Refused here because the cast below would turn it into a negative sweep count.
  if (episodes > std::uint32_t(kI32)) return AbfError::BadSweepCount;
  p.actualEpisodes = std::int32_t(episodes);
  p.writerText = dotted_version(info + abf2_field("uCreatorVersion").offset);
  const std::string modifier = dotted_version(info + abf2_field("uModifierVersion").offset);
  // An all-zero modifier version is taken as no modifier and leaves the creator's version alone.
  if (modifier != "0.0.0.0") p.writerText += ", modified by " + modifier;

  // The fields that ABF 1.x keeps in its header, as the rest of the program reads them.
  p.dataSectionBlock = std::int32_t(data.block);
  p.actualAcqLength = std::int32_t(data.count);
  // The protocol's interval is that of one channel, while this one is between successive samples
  // of any channel: 100 us over 4 channels gives 25 us.
  p.adcSampleIntervalUs = p.adcNumChannels > 0 ? p.channelIntervalUs / float(p.adcNumChannels) : 0.0f;
  p.adcSecondSampleIntervalUs = 0.0f;
  p.clockChange = 0;
  const Abf2MapEntry& synch = entry(Abf2Section::SynchArray);
  const Abf2MapEntry& tags = entry(Abf2Section::Tag);
  // This block was not checked against the file's end, so it is clamped to keep the cast from
  // going negative. An empty section is reported as block 0, whatever the map says.
  p.synchArrayBlock = synch.count > 0 ? std::int32_t(std::min<std::uint32_t>(synch.block, kI32)) : 0;
  p.synchArraySize = std::int32_t(synch.count);
  // The entry size of an empty section was never checked and may be 0, so the standard size stands
  // in. The tags below are treated alike.
  p.synchEntryBytes = synch.count > 0 ? synch.bytes : kAbfSynchEntrySize;
  p.tagSectionBlock = tags.count > 0 ? std::int32_t(std::min<std::uint32_t>(tags.block, kI32)) : 0;
  p.numTagEntries = std::int32_t(tags.count);
  p.tagEntryBytes = tags.count > 0 ? tags.bytes : kAbfTagSize;
  h = std::move(parsed);
  return AbfError::None;
}

}  // namespace

bool is_abf2_signature(const unsigned char* data, std::size_t size) {
  if (size < 4) return false;
  std::int32_t signature;
  std::memcpy(&signature, data, 4);
  return signature == kAbf2Signature;
}

// Strings count from 1, so index 2 returns items[1]. On failure, out keeps its previous value.
bool Abf2Strings::get(std::int64_t index, std::string& out) const {
  if (index == 0) {
    out.clear();
    return true;
  }
  if (index < 0 || std::uint64_t(index) > items.size()) return false;
  out = items[std::size_t(index - 1)];
  return true;
}

AbfError parse_abf2_header(AbfFile& file, AbfHeader& header) {
  Source src;
  src.size = file.size();
  // The file is captured by reference, which is sound because src does not outlive this call.
  src.read = [&file](std::uint64_t at, void* buffer, std::size_t n) { return file.read_at(at, buffer, n); };
  return parse(src, header);
}

AbfError parse_abf2_bytes(std::uint64_t size, const std::function<std::size_t(std::uint64_t, void*, std::size_t)>& read,
                          AbfHeader& header) {
  Source src;
  src.size = size;
  src.read = read;
  return parse(src, header);
}

AbfError parse_abf2_image(const std::string& image, AbfHeader& header) {
  Source src;
  src.size = image.size();
  // Requests are cut to what the image holds, and the returned count tells read_exact when that
  // was less than asked for.
  src.read = [&image](std::uint64_t at, void* buffer, std::size_t n) {
    if (at >= image.size()) return std::size_t{0};
    n = std::min<std::size_t>(n, image.size() - at);
    std::memcpy(buffer, image.data() + at, n);
    return n;
  };
  return parse(src, header);
}

}  // namespace kymo
