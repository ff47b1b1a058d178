// Lays out an ABF 2.x file from an AbfWriteSpec: the file information with
// its section map, then the Protocol, ADC, DAC, Epoch-per-DAC and Strings
// sections, the multiplexed samples, the synch array and the tags, each
// section starting on a 512-byte block. Fields come from abf2_layout.h.
#include <algorithm>
#include <cstring>
#include <limits>

#include "recording/abf2_layout.h"
#include "recording/abf2_writer.h"
#include "recording/file_image.h"

namespace kymo {
namespace {

constexpr float kAdcRangeV = 10.0f;
constexpr std::int32_t kAdcResolution = 32768;
constexpr std::uint32_t kStartDate = 20260101;     // yyyymmdd: reproducible files
constexpr std::uint32_t kStartTimeMs = 36000000;   // 10:00:00
// Entry sizes as acquisition software writes them; readers that read whole
// structures expect at least these.
constexpr std::uint32_t kProtocolBytes = 512;
constexpr std::uint32_t kAdcBytes = 128;
constexpr std::uint32_t kDacBytes = 256;
constexpr std::uint32_t kEpochPerDacBytes = 48;
// Both DAC loops look for the stimulus by comparing the epoch table's dac with 0 and 1, so a table
// on another number would get no holding level, unit or waveform flags.
constexpr int kDacEntries = 2;
// Version 2.0.0.0, least significant byte first; the writer's version is
// this program's.
constexpr unsigned char kFileVersion[4] = {0, 0, 0, 2};

// T is spelled out at each call, so the width written is the caller's choice and not that of the
// value passed; it has to match the field, because only the field's offset is used here.
template <typename T>
void put(std::string& image, std::uint64_t entry, const Abf2Field& f, T value) {
  put_at<T>(image, entry + f.offset, value);
}

// The strings section: its own header, then the strings, each ending in a
// zero byte, counted from 1. Readers find the strings by the acquisition
// engine's name, which real files carry as their first string; ours do too.
// As the recorders write it, no string is empty and the section ends with
// the last string's zero: some readers count the strings from the last two
// zero bytes in a row, which must be the end of the section's own header.
// An empty string is index 0, which every reader takes as "".
struct Strings {
  // The order is fixed: the file information stores the creator's index as a plain 2, so a string
  // put in front of these would make it point at the wrong one.
  std::vector<std::string> items{"AXENGN", "Kymotrac"};  // 1 engine, 2 creator
  // Equal strings are not merged: two channels in "mV" take two entries. With the two fixed
  // strings in place, the first call with text returns 3.
  std::int32_t add(const std::string& s) {
    if (s.empty()) return 0;
    items.push_back(s);
    return std::int32_t(items.size());
  }
  // Takes the strings as they stand, so it has to run after the last add. The longest length
  // leaves out the closing zero while the body size counts it: the two fixed strings alone give
  // count 2, longest 8 and body size 7 + 9 = 16.
  std::string section() const {
    std::string body;
    std::uint32_t longest = 0;
    for (const std::string& s : items) {
      body += s;
      body += '\0';
      longest = std::max<std::uint32_t>(longest, std::uint32_t(s.size()));
    }
    std::string out(kAbf2StringsHeaderSize, '\0');
    put_at<std::uint32_t>(out, 0, kAbf2StringsSignature);
    put_at<std::uint32_t>(out, 4, 1);
    put_at<std::uint32_t>(out, kAbf2StringsCountOffset, std::uint32_t(items.size()));
    put_at<std::uint32_t>(out, 12, longest);
    put_at<std::uint32_t>(out, 16, std::uint32_t(body.size()));
    return out + body;
  }
};

// Byte offset from the start of the file, size of one entry and number of entries. An absent
// section has count 0 and offset 0. The strings section differs: its size is that of the whole
// section and its count the number of strings.
struct Section {
  std::uint64_t at = 0;
  std::uint32_t bytes = 0;
  std::int64_t count = 0;
};

}  // namespace

// Uses the same sweep lengths as the sample loop, so the space reserved equals what is written.
// Sweeps of 3000, 7000 and 1500 samples on 2 channels give 11500 * 2 = 23000.
std::uint64_t abf2_total_samples(const AbfWriteSpec& spec) {
  std::uint64_t total = 0;
  for (int k = 0; k < spec.sweeps; ++k) total += std::uint64_t(abf_spec_sweep_samples(spec, k));
  return total * spec.channels.size();
}

std::uint64_t abf2_image_bytes(const AbfWriteSpec& spec) {
  // Generous: every section rounded up, strings at most 64 bytes each.
  const std::uint64_t e = spec.format == AbfSampleFormat::Int16 ? 2 : 4;
  // The 160 bytes per channel hold a name and a unit of 64 bytes with their zeros, 130 in all. The
  // 16 blocks cover the parts that don't grow with channels, samples, sweeps or tags, and the
  // extra rounding. The synch array is counted even when it will be left out, which keeps this an
  // upper bound.
  return 16 * kAbfBlockSize + round_up_block(spec.channels.size() * (kAdcBytes + 160)) +
         round_up_block(abf2_total_samples(spec) * e) + round_up_block(std::uint64_t(spec.sweeps) * 8) +
         round_up_block(spec.tags.size() * kAbfTagSize);
}

// Works in two passes: the strings are gathered and each section gets its offset, then the image
// is sized once and filled in place. `traces` is called once per sweep and channel, sweeps
// outermost. Running out of memory shows as an exception, not as false.
bool build_abf2_image(const AbfWriteSpec& spec, const AbfTraceFn& traces, std::string& image) {
  const std::size_t nch = spec.channels.size();
  const bool variable = !spec.sweepSamples.empty();
  const bool gapFree = spec.operationMode == kAbfModeGapFree;
  const std::uint64_t e = spec.format == AbfSampleFormat::Int16 ? 2 : 4;
  const std::uint64_t total = abf2_total_samples(spec);

  Strings strings;
  std::vector<std::pair<std::int32_t, std::int32_t>> adcText;
  for (const AbfChannelSpec& c : spec.channels) {
    // The name is added in a statement of its own because the order in which call arguments are
    // evaluated is not fixed. One named channel with a unit gets 3 and 4, and "Cmd 0" then gets 5.
    const std::int32_t name = strings.add(c.name);
    adcText.emplace_back(name, strings.add(c.unit));
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> dacText;
  for (int d = 0; d < kDacEntries; ++d) {
    const bool stim = spec.epochTable && spec.epochTable->dac == d;
    const std::int32_t name = strings.add("Cmd " + std::to_string(d));
    dacText.emplace_back(name, strings.add(stim ? spec.epochTable->dacUnit : "mV"));
  }
  const std::string stringSection = strings.section();

  // Where everything goes.
  std::uint64_t at = kAbf2FileInfoSize;
  // Each call takes the current end of the file and moves it on, so the order of the calls is the
  // order in the file. Three ADC entries placed at 1024 end at 1024 + 3 * 128 = 1408, and the next
  // section starts at 1536. An empty section takes no room.
  const auto place = [&at](std::uint32_t bytes, std::int64_t count) {
    Section s{at, bytes, count};
    if (count > 0) at = round_up_block(at + std::uint64_t(bytes) * std::uint64_t(count));
    if (count == 0) s.at = 0;
    return s;
  };
  const std::size_t epochs = spec.epochTable ? spec.epochTable->epochs.size() : 0;
  const Section protocol = place(kProtocolBytes, 1);
  const Section adc = place(kAdcBytes, std::int64_t(nch));
  const Section dac = place(kDacBytes, kDacEntries);
  const Section epochPerDac = place(kEpochPerDacBytes, std::int64_t(epochs));
  // Laid out by hand because `place` would multiply the size of the whole section by the number of
  // strings.
  Section str{at, std::uint32_t(stringSection.size()), std::int64_t(strings.items.size())};
  at = round_up_block(at + stringSection.size());
  const Section data = place(std::uint32_t(e), std::int64_t(total));
  // A count of 0 here also switches off the synch writes in the sample loop.
  const Section synch = place(kAbfSynchEntrySize, gapFree || !spec.synchArray ? 0 : spec.sweeps);
  const Section tags = place(kAbfTagSize, std::int64_t(spec.tags.size()));
  // The zero fill is part of the format's content: fields not set below read as 0, and so does the
  // padding up to each block boundary.
  image.assign(std::max<std::uint64_t>(at, kAbf2FileInfoSize), '\0');

  // File information and section map.
  const std::uint64_t info = 0;
  put<std::int32_t>(image, info, abf2_field("uFileSignature"), kAbf2Signature);
  std::memcpy(image.data() + abf2_field("uFileVersionNumber").offset, kFileVersion, 4);
  put<std::uint32_t>(image, info, abf2_field("uFileInfoSize"), kAbf2FileInfoSize);
  put<std::uint32_t>(image, info, abf2_field("uActualEpisodes"), gapFree ? 0u : std::uint32_t(spec.sweeps));
  put<std::uint32_t>(image, info, abf2_field("uFileStartDate"), kStartDate);
  put<std::uint32_t>(image, info, abf2_field("uFileStartTimeMS"), kStartTimeMs);
  put<std::int16_t>(image, info, abf2_field("nFileType"), 1);
  // Has to agree with the element size `e`, which decides how the sample loop stores each value.
  put<std::int16_t>(image, info, abf2_field("nDataFormat"), spec.format == AbfSampleFormat::Int16 ? 0 : 1);
  put<std::int16_t>(image, info, abf2_field("nSimultaneousScan"), 1);
  const unsigned char creator[4] = {0, 0, 41, 15};  // 15.41.0.0
  std::memcpy(image.data() + abf2_field("uCreatorVersion").offset, creator, 4);
  put<std::uint32_t>(image, info, abf2_field("uCreatorNameIndex"), 2);
  put<std::uint32_t>(image, info, abf2_field("uProtocolPathIndex"), 0);  // none
  // A map entry is a 32-bit block number, a 32-bit entry size and a 64-bit count. The division
  // loses nothing because sections start on block boundaries: offset 1536 is stored as block 3.
  const auto map = [&](Abf2Section s, const Section& x) {
    const std::uint64_t m = abf2_map_offset(s);
    put_at<std::uint32_t>(image, m, std::uint32_t(x.at / kAbfBlockSize));
    put_at<std::uint32_t>(image, m + 4, x.count > 0 ? x.bytes : 0);
    put_at<std::int64_t>(image, m + 8, x.count);
  };
  map(Abf2Section::Protocol, protocol);
  map(Abf2Section::Adc, adc);
  map(Abf2Section::Dac, dac);
  map(Abf2Section::EpochPerDac, epochPerDac);
  map(Abf2Section::Strings, str);
  map(Abf2Section::Data, data);
  map(Abf2Section::SynchArray, synch);
  map(Abf2Section::Tag, tags);

  // Protocol.
  const std::uint64_t p = protocol.at;
  // Giving sweep lengths of their own makes the file event-driven, whatever mode the spec names.
  const std::int16_t mode = variable ? kAbfModeVariableEvent : spec.operationMode;
  // Counts the samples of all channels together and is capped to fit its signed field: 4 channels
  // of 600000000 samples make 2400000000, stored as 2147483647. The data section's 64-bit count
  // keeps the full number.
  const std::int32_t perEpisode =
      std::int32_t(std::min<std::uint64_t>(std::uint64_t(spec.samplesPerChannel) * nch, INT32_MAX));
  put<std::int16_t>(image, p, abf2_field("nOperationMode"), mode);
  put<float>(image, p, abf2_field("fADCSequenceInterval"), spec.sampleIntervalUs);
  put<float>(image, p, abf2_field("fSynchTimeUnit"), abf_synch_unit_us(spec));
  put<std::int32_t>(image, p, abf2_field("lNumSamplesPerEpisode"), perEpisode);
  put<std::int32_t>(image, p, abf2_field("lEpisodesPerRun"), spec.sweeps);
  put<std::int32_t>(image, p, abf2_field("lRunsPerTrial"), 1);
  put<std::int32_t>(image, p, abf2_field("lNumberOfTrials"), 1);
  put<float>(image, p, abf2_field("fEpisodeStartToStart"), spec.sweepIntervalS);
  put<float>(image, p, abf2_field("fADCRange"), kAdcRangeV);
  put<float>(image, p, abf2_field("fDACRange"), kAdcRangeV);
  put<std::int32_t>(image, p, abf2_field("lADCResolution"), kAdcResolution);
  put<std::int32_t>(image, p, abf2_field("lDACResolution"), kAdcResolution);
  put<std::int16_t>(image, p, abf2_field("nDigitizerADCs"), kAbfMaxChannels);
  put<std::int16_t>(image, p, abf2_field("nDigitizerDACs"), 4);
  if (spec.epochTable)
    put<std::int16_t>(image, p, abf2_field("nActiveDACChannel"), std::int16_t(spec.epochTable->dac));

  // ADC entries in sampling order.
  for (std::size_t i = 0; i < nch; ++i) {
    const AbfChannelSpec& c = spec.channels[i];
    // The entry's place is the channel's position in the sample interleave, not its physical
    // number, which is stored inside the entry.
    const std::uint64_t a = adc.at + i * kAdcBytes;
    // Chosen so that range / (resolution * scale) gives the factor back, in units per count. A
    // factor of 0.1 gives 10 / 3276.8, about 0.00305.
    const float scale = kAdcRangeV / (c.factor * float(kAdcResolution));
    put<std::int16_t>(image, a, abf2_field("nADCNum"), c.physical);
    put<std::int16_t>(image, a, abf2_field("nADCPtoLChannelMap"), c.physical);
    put<float>(image, a, abf2_field("fADCProgrammableGain"), 1.0f);
    put<float>(image, a, abf2_field("fADCDisplayAmplification"), 1.0f);
    put<float>(image, a, abf2_field("fInstrumentOffset"), c.shift);
    put<float>(image, a, abf2_field("fSignalGain"), 1.0f);
    // Readers multiply the telegraph gain into the scale, so it is divided out here and the
    // product stays the same: with gain 2 the 0.00305 becomes about 0.00153. A gain of zero or
    // less leaves the telegraph off with a neutral gain of 1.
    if (c.telegraphGain > 0.0f) {
      put<std::int16_t>(image, a, abf2_field("nTelegraphEnable"), 1);
      put<float>(image, a, abf2_field("fTelegraphAdditGain"), c.telegraphGain);
      put<float>(image, a, abf2_field("fInstrumentScaleFactor"), scale / c.telegraphGain);
    } else {
      put<float>(image, a, abf2_field("fTelegraphAdditGain"), 1.0f);
      put<float>(image, a, abf2_field("fInstrumentScaleFactor"), scale);
    }
    put<std::int32_t>(image, a, abf2_field("lADCChannelNameIndex"), adcText[i].first);
    put<std::int32_t>(image, a, abf2_field("lADCUnitsIndex"), adcText[i].second);
  }

  // DAC entries and the stimulus epochs.
  for (int d = 0; d < kDacEntries; ++d) {
    const std::uint64_t x = dac.at + std::uint64_t(d) * kDacBytes;
    const bool stim = spec.epochTable && spec.epochTable->dac == d;
    put<std::int16_t>(image, x, abf2_field("nDACNum"), std::int16_t(d));
    put<float>(image, x, abf2_field("fDACScaleFactor"), 1.0f);
    put<std::int32_t>(image, x, abf2_field("lDACChannelNameIndex"), dacText[std::size_t(d)].first);
    put<std::int32_t>(image, x, abf2_field("lDACChannelUnitsIndex"), dacText[std::size_t(d)].second);
    // The other DAC keeps the zero fill here, which leaves its waveform disabled and its holding
    // level at 0.
    if (stim) {
      put<float>(image, x, abf2_field("fDACHoldingLevel"), spec.epochTable->holdingLevel);
      put<std::int16_t>(image, x, abf2_field("nWaveformEnable"), 1);
      put<std::int16_t>(image, x, abf2_field("nWaveformSource"), kAbfWaveformFromEpochs);
    }
  }
  // Without an epoch table `epochs` is 0, so the table is not dereferenced.
  for (std::size_t i = 0; i < epochs; ++i) {
    const AbfEpochSpec& ep = spec.epochTable->epochs[i];
    const std::uint64_t x = epochPerDac.at + i * kEpochPerDacBytes;
    put<std::int16_t>(image, x, abf2_field("nEpochNum"), std::int16_t(i));
    put<std::int16_t>(image, x, abf2_field("nEpochDACNum"), std::int16_t(spec.epochTable->dac));
    put<std::int16_t>(image, x, abf2_field("nEpochType"), ep.type);
    put<float>(image, x, abf2_field("fEpochInitLevel"), ep.initLevel);
    put<float>(image, x, abf2_field("fEpochLevelInc"), ep.levelIncrement);
    put<std::int32_t>(image, x, abf2_field("lEpochInitDuration"), ep.initDuration);
    put<std::int32_t>(image, x, abf2_field("lEpochDurationInc"), ep.durationIncrement);
  }
  std::memcpy(image.data() + str.at, stringSection.data(), stringSection.size());

  // Samples, sweep after sweep, each of its own length.
  std::vector<float> factors(nch);
  // The header carries the factor only through the rounded float scale written above, so the
  // counts use the effective factor for this header style rather than the spec's own.
  for (std::size_t c = 0; c < nch; ++c) factors[c] = abf_effective_factor(spec.channels[c], AbfHeaderStyle::Abf2);
  // `element` and `start` both hold the samples of all channels before the current sweep; they
  // move on only after the sweep's synch entry is written, which needs its beginning.
  std::uint64_t element = 0;
  std::int64_t start = 0;
  std::vector<float> trace;
  for (int k = 0; k < spec.sweeps; ++k) {
    const std::size_t n = std::size_t(abf_spec_sweep_samples(spec, k));
    trace.assign(n, 0.0f);
    for (std::size_t c = 0; c < nch; ++c) {
      // Clears the previous channel's values, so whatever the callback leaves unset, or a missing
      // callback, gives zeros.
      std::fill(trace.begin(), trace.end(), 0.0f);
      if (traces) traces(k, int(c), std::span<float>(trace));
      for (std::size_t j = 0; j < n; ++j) {
        // Channels alternate within a sweep. With 2 channels and a first sweep of 3000 samples,
        // sample 5 of channel 1 in the second sweep is element 6000 + 5 * 2 + 1 = 6011, which is
        // 12022 bytes into the data as 16-bit counts.
        const std::uint64_t x = data.at + (element + j * nch + c) * e;
        if (e == 2) {
          put_at<std::int16_t>(image, x, abf_count_of(trace[j], factors[c], spec.channels[c].shift));
        } else {
          // Float samples are stored as the callback gave them, without factor or shift.
          put_at<float>(image, x, trace[j]);
        }
      }
    }
    // An absent synch array has offset 0, so writing without this test would overwrite the file
    // information.
    if (synch.count > 0) {
      const std::uint64_t s = synch.at + std::uint64_t(k) * kAbfSynchEntrySize;
      // Event-driven sweeps lie back to back, counted in samples.
      const std::int64_t begin = variable ? start : abf_sweep_start_count(spec, k);
      put_at<std::int32_t>(image, s + kAbfSynchStartOffset, std::int32_t(begin));
      // Length covers all channels, as the event-driven starts do: sweeps of 3000, 7000 and 1500
      // samples on 2 channels start at 0, 6000 and 20000 with lengths 6000, 14000 and 3000.
      put_at<std::int32_t>(image, s + kAbfSynchLengthOffset, std::int32_t(n * nch));
    }
    element += n * nch;
    start += std::int64_t(n * nch);
  }
  // Tags keep the order and the time values of the spec; nothing is sorted or converted here.
  for (std::size_t i = 0; i < spec.tags.size(); ++i) {
    const std::uint64_t x = tags.at + i * kAbfTagSize;
    put_at<std::int32_t>(image, x + kAbfTagTimeOffset, spec.tags[i].time);
    put_tag_comment(image, x, spec.tags[i].comment);
    put_at<std::int16_t>(image, x + kAbfTagTypeOffset, spec.tags[i].type);
  }
  return true;
}

}  // namespace kymo
