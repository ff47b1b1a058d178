// Open, close, scaling, synch-time and time-base operations of our ABF layer;
// the epoch operations are in abf_epochs.cpp.
#include "recording/abf_library.h"

#include "recording/abf2_header.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kymo {
bool abf_frames_fit(std::uint64_t frameBytes, std::uint64_t count, std::uint64_t dataBytes,
                    std::uint64_t fileSize) {
  if (frameBytes == 0 || count == 0 || frameBytes > fileSize || dataBytes == 0) return false;
  // The last frame must start inside the data: (count - 1) * frameBytes < dataBytes,
  // written without the product so that it cannot overflow.
  return count - 1 <= (dataBytes - 1) / frameBytes;
}

namespace {

std::string count_text(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Checks that do not depend on the version: channels, interval, scaling.
AbfError check_channels_and_scaling(const AbfHeader& h) {
  if (h.operationMode < kAbfModeVariableEvent || h.operationMode > kAbfModeEpisodic)
    return AbfError::BadMode;
  const int channels = h.adcNumChannels;
  if (channels < 1 || channels > kAbfMaxChannels) return AbfError::BadChannelCount;
  // Only the first `channels` slots count: some writers leave the rest at 0.
  for (int i = 0; i < channels; ++i) {
    if (h.adcSamplingSeq[i] < 0 || h.adcSamplingSeq[i] >= kAbfMaxChannels)
      return AbfError::BadSamplingSequence;
  }
  const float interval = h.majorVersion == 2 ? h.channelIntervalUs : h.adcSampleIntervalUs;
  if (!std::isfinite(interval) || !(interval > 0.0f) || !std::isfinite(h.adcSecondSampleIntervalUs) ||
      h.adcSecondSampleIntervalUs < 0.0f)
    return AbfError::BadSampleInterval;
  if (h.dataFormat == 0) {
    if (h.adcResolution <= 0 || !std::isfinite(h.adcRange)) return AbfError::BadScaling;
    for (int i = 0; i < channels; ++i) {
      float factor = 0.0f, shift = 0.0f;
      abf_adc_to_user_factors(h, h.adcSamplingSeq[i], factor, shift);
      if (!std::isfinite(factor) || !std::isfinite(shift)) return AbfError::BadScaling;
    }
  }
  return AbfError::None;
}

// Continuous data cut into chunks of `perChannel` samples (or the default),
// the last chunk holding what is left.
void cut_into_chunks(std::uint64_t inFile, std::uint32_t requestedPerChannel, int channels,
                     std::uint64_t& perChannel, std::uint64_t& count, std::uint64_t& last) {
  if (requestedPerChannel == 0) {
    perChannel = kAbfDefaultChunk / channels;
  } else {
    perChannel = std::min<std::uint64_t>(requestedPerChannel, kAbfMaxChunkPerChannel);
  }
  // A chunk longer than the recording would only hold bytes that are not samples.
  perChannel = std::max<std::uint64_t>(1, std::min(perChannel, inFile));
  count = (inFile + perChannel - 1) / perChannel;
  last = inFile - (count - 1) * perChannel;
}

// The sweep count that the header, the sample count and the synch array all
// allow, with a warning when they disagree; 0 when no sweep is left.
std::uint64_t consistent_count(std::uint64_t headerSweeps, std::uint64_t declaredElements,
                               std::uint64_t perSweep, std::uint64_t synchEntries,
                               std::vector<std::string>& warnings) {
  const std::uint64_t fromSamples = declaredElements / perSweep;
  std::uint64_t count = std::min(headerSweeps, fromSamples);
  if (synchEntries > 0) count = std::min(count, synchEntries);
  const bool agree = headerSweeps == fromSamples && (synchEntries == 0 || synchEntries == headerSweeps) &&
                     declaredElements % perSweep == 0;
  if (!agree && count > 0) {
    std::string w = "the header counts " + count_text(headerSweeps, "sweep", "sweeps") + ", its sample count holds " +
                    std::to_string(fromSamples) + " whole";
    if (synchEntries > 0) w += " and its synch array " + std::to_string(synchEntries);
    w += "; only " + count_text(count, "sweep", "sweeps") + " are read";
    warnings.push_back(w);
  }
  return count;
}

// Sweeps that the file does not hold whole: the first cut one is named, and
// any after it are dropped.
void check_file_end(AbfGeometry& g, std::uint32_t samplesPerSweep, int channels) {
  for (std::uint32_t k = 1; k <= g.sweepCount; ++k) {
    const SweepExtent x = abf_sweep_extent(g, samplesPerSweep, k);
    const std::uint64_t end = x.first + std::uint64_t(x.samples) * channels;
    if (end <= g.elementsInFile) continue;
    const std::uint64_t held = g.elementsInFile > x.first ? (g.elementsInFile - x.first) / channels : 0;
    std::string w = "the file ends inside sweep " + std::to_string(k) + ": " +
                    std::to_string(x.samples - held) + " samples are missing";
    if (held == 0) {
      w = "the file ends before sweep " + std::to_string(k);
    }
    if (k < g.sweepCount) {
      w += "; " + count_text(g.sweepCount - k, "sweep after it is", "sweeps after it are") + " not in the file";
    }
    g.warnings.push_back(w);
    // A sweep with no sample in the file is no sweep; one cut inside is kept
    // so that it can be named when it is asked for.
    g.sweepCount = held == 0 ? k - 1 : k;
    if (!g.extents.empty()) g.extents.resize(g.sweepCount);
    return;
  }
}

AbfError geometry_v1(const AbfHeader& h, std::uint64_t fileSize, std::uint32_t requestedPerChannel,
                     AbfGeometry& g) {
  const int channels = h.adcNumChannels;
  if (h.dataSectionBlock < 0) return AbfError::DataBeyondEnd;
  const std::uint64_t dataOffset = std::uint64_t(h.dataSectionBlock) * kAbfBlockSize;
  if (dataOffset < h.headerSize || dataOffset > fileSize) return AbfError::DataBeyondEnd;
  const std::uint64_t dataBytes = fileSize - dataOffset;
  const std::uint64_t e = h.dataFormat != 0 ? 4u : 2u;
  std::uint64_t perChannel = 0, count = 0, last = 0, declared = 0;
  if (h.operationMode == kAbfModeEpisodic) {
    if (h.numSamplesPerEpisode <= 0 || h.numSamplesPerEpisode % channels != 0)
      return AbfError::BadSamplesPerSweep;
    if (std::uint64_t(h.numSamplesPerEpisode) * e > fileSize) return AbfError::BadSamplesPerSweep;
    if (h.actualEpisodes <= 0) return AbfError::BadSweepCount;
    perChannel = std::uint64_t(h.numSamplesPerEpisode) / channels;
    count = std::uint64_t(h.actualEpisodes);
    last = perChannel;
  } else {
    // Continuous data are cut into chunks; header 16 counts acquisition
    // chunks there, not sweeps, and header 10 holds the sample count.
    if (h.actualAcqLength < channels) return AbfError::BadSweepCount;
    cut_into_chunks(std::uint64_t(h.actualAcqLength) / channels, requestedPerChannel, channels, perChannel,
                    count, last);
  }
  const std::uint64_t frameBytes = perChannel * channels * e;
  if (frameBytes > fileSize) return AbfError::BadSamplesPerSweep;
  if (count > std::numeric_limits<std::int32_t>::max() || !abf_frames_fit(frameBytes, count, dataBytes, fileSize))
    return AbfError::BadSweepCount;
  if (h.operationMode == kAbfModeEpisodic) {
    // The sample count (header 10), when set, and the synch array must agree
    // with the sweep count: bytes behind the samples are never read as a sweep.
    const std::uint64_t perSweep = perChannel * channels;
    declared = h.actualAcqLength > 0 ? std::uint64_t(h.actualAcqLength) : count * perSweep;
    const std::uint64_t synch = h.synchArrayBlock > 0 && h.synchArraySize > 0 ? std::uint64_t(h.synchArraySize) : 0;
    count = consistent_count(count, declared, perSweep, synch, g.warnings);
    if (count == 0) return AbfError::BadSweepCount;
    declared = count * perSweep;
  } else {
    declared = (std::uint64_t(h.actualAcqLength) / channels) * channels;
  }
  g.samplesPerChannel = std::uint32_t(perChannel);
  g.sweepCount = std::uint32_t(count);
  g.lastSweepSamples = std::uint32_t(last);
  g.elementsInFile = std::min(declared, dataBytes / e);
  return AbfError::None;
}

AbfError geometry_v2(const AbfHeader& h, std::uint64_t fileSize, std::uint32_t requestedPerChannel,
                     std::span<const AbfSynchEntry> synch, AbfGeometry& g) {
  const int channels = h.adcNumChannels;
  const std::uint64_t dataOffset = std::uint64_t(h.dataSectionBlock) * kAbfBlockSize;
  if (h.dataSectionBlock <= 0 || dataOffset < h.headerSize || dataOffset > fileSize)
    return AbfError::DataBeyondEnd;
  const std::uint64_t e = h.dataFormat != 0 ? 4u : 2u;
  // The Data section's entry count is the sample count; what lies behind it
  // is other sections, never samples.
  const std::uint64_t declared = std::uint64_t(std::max(h.actualAcqLength, 0));
  if (declared < std::uint64_t(channels)) return AbfError::BadSweepCount;
  if (declared % channels != 0)
    g.warnings.push_back("the sample count " + std::to_string(declared) + " is not a multiple of the " +
                         std::to_string(channels) + " channels; the last " +
                         count_text(declared % channels, "sample is", "samples are") + " left out");
  const std::uint64_t whole = declared - declared % channels;
  const std::uint64_t synchCount = h.synchArraySize > 0 ? std::uint64_t(h.synchArraySize) : 0;
  if (synch.size() < synchCount)
    g.warnings.push_back("the synch array counts " + std::to_string(synchCount) + " entries; the file holds " +
                         std::to_string(synch.size()));
  std::uint64_t perChannel = 0, count = 0, last = 0;
  if (h.operationMode == kAbfModeVariableEvent) {
    // Sweeps of their own lengths, back to back, as the synch array says.
    if (synch.empty()) return AbfError::BadSweepCount;
    std::uint64_t at = 0;
    for (const AbfSynchEntry& s : synch) {
      if (s.length <= 0 || s.length % channels != 0) return AbfError::BadSamplesPerSweep;
      if (at + std::uint64_t(s.length) > whole) break;
      g.extents.push_back({at, std::uint32_t(s.length / channels)});
      perChannel = std::max<std::uint64_t>(perChannel, std::uint64_t(s.length / channels));
      at += std::uint64_t(s.length);
    }
    const std::uint64_t header = std::uint64_t(h.actualEpisodes);
    if (g.extents.size() < synch.size() || (header != 0 && header != synch.size()))
      g.warnings.push_back("the header counts " + count_text(header, "sweep", "sweeps") + " and the synch array " +
                           std::to_string(synch.size()) + "; the samples hold " +
                           count_text(g.extents.size(), "sweep", "sweeps") + ", which are read");
    if (header != 0 && header < g.extents.size()) g.extents.resize(header);
    count = g.extents.size();
    if (count == 0) return AbfError::BadSweepCount;
    last = g.extents.back().samples;
  } else if (h.operationMode == kAbfModeGapFree) {
    // The file's sweep count is 0; the protocol's samples per episode is only
    // the acquisition chunk. Cut as continuous ABF 1.x data are cut.
    cut_into_chunks(whole / channels, requestedPerChannel, channels, perChannel, count, last);
  } else {
    // Sweeps of samples-per-episode each, one after the other.
    if (h.numSamplesPerEpisode <= 0 || h.numSamplesPerEpisode % channels != 0)
      return AbfError::BadSamplesPerSweep;
    const std::uint64_t perSweep = std::uint64_t(h.numSamplesPerEpisode);
    if (perSweep * e > fileSize) return AbfError::BadSamplesPerSweep;
    count = consistent_count(std::uint64_t(h.actualEpisodes), whole, perSweep, synchCount, g.warnings);
    if (count == 0) return AbfError::BadSweepCount;
    perChannel = perSweep / channels;
    last = perChannel;
    // Every synch entry of a sweep that is read says the same length.
    for (std::size_t i = 0; i < synch.size() && i < count; ++i) {
      if (synch[i].length != std::int32_t(perSweep)) {
        g.warnings.push_back("the synch array gives sweep " + std::to_string(i + 1) + " " +
                             std::to_string(synch[i].length) + " samples, the protocol " +
                             std::to_string(perSweep));
        break;
      }
    }
  }
  if (count > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return AbfError::BadSweepCount;
  g.samplesPerChannel = std::uint32_t(perChannel);
  g.sweepCount = std::uint32_t(count);
  g.lastSweepSamples = std::uint32_t(last);
  g.elementsInFile = std::min(whole, (fileSize - dataOffset) / e);
  return AbfError::None;
}

}  // namespace

SweepExtent abf_sweep_extent(const AbfGeometry& g, std::uint32_t samplesPerSweep, std::uint32_t sweep) {
  if (!g.extents.empty()) return g.extents[sweep - 1];
  return {std::uint64_t(sweep - 1) * samplesPerSweep,
          sweep == g.sweepCount ? g.lastSweepSamples : g.samplesPerChannel};
}

AbfError abf_geometry(const AbfHeader& h, std::uint64_t fileSize, std::uint32_t requestedPerChannel,
                      std::span<const AbfSynchEntry> synch, AbfGeometry& out) {
  if (const AbfError e = check_channels_and_scaling(h); e != AbfError::None) return e;
  AbfGeometry g;
  const AbfError e = h.majorVersion == 2 ? geometry_v2(h, fileSize, requestedPerChannel, synch, g)
                                         : geometry_v1(h, fileSize, requestedPerChannel, g);
  if (e != AbfError::None) return e;
  check_file_end(g, g.samplesPerChannel * std::uint32_t(h.adcNumChannels), h.adcNumChannels);
  if (g.sweepCount == 0) return AbfError::BadSweepCount;
  // Tags that the file cannot hold.
  if (h.numTagEntries > 0 && h.tagSectionBlock > 0) {
    const std::uint64_t at = std::uint64_t(h.tagSectionBlock) * kAbfBlockSize;
    const std::uint64_t size = std::max(h.tagEntryBytes, kAbfTagSize);
    const std::uint64_t held = at < fileSize && at >= h.headerSize ? (fileSize - at) / size : 0;
    if (held < std::uint64_t(h.numTagEntries))
      g.warnings.push_back("the header counts " + count_text(std::uint64_t(h.numTagEntries), "tag", "tags") +
                           "; the file holds " + std::to_string(held));
  }
  out = std::move(g);
  return AbfError::None;
}

AbfError abf_check_geometry(const AbfHeader& h, std::uint64_t fileSize,
                            std::uint32_t requestedPerChannel, std::uint32_t& samplesPerChannel,
                            std::uint32_t& sweepCount) {
  AbfGeometry g;
  const AbfError e = abf_geometry(h, fileSize, requestedPerChannel, {}, g);
  if (e != AbfError::None) return e;
  samplesPerChannel = g.samplesPerChannel;
  sweepCount = g.sweepCount;
  return AbfError::None;
}

Expected<AbfOpened, AbfError> abf_open_read(const std::string& path, std::uint32_t requestedPerChannel,
                                            std::uint64_t wholeReadMax) {
  AbfOpened f;
  abf_init_header(f.header);
  if (const AbfError e = f.file.open(path, wholeReadMax); e != AbfError::None) return unexpected(e);
  if (f.file.size() == 0) return unexpected(AbfError::EmptyFile);
  unsigned char bytes[kAbfHeaderSize] = {};
  const std::size_t got = f.file.read_at(0, bytes, kAbfHeaderSize);
  AbfError error = AbfError::None;
  if (got < std::min<std::uint64_t>(f.file.size(), kAbfHeaderSize)) {
    error = AbfError::ReadFailed;
  } else if (is_abf2_signature(bytes, got)) {
    error = parse_abf2_header(f.file, f.header);
  } else {
    error = parse_abf_header(bytes, got, f.header);
  }
  if (error == AbfError::None) {
    // Event-driven ABF 2.x files take their sweeps from the synch array.
    std::vector<AbfSynchEntry> synch;
    if (f.header.majorVersion == 2) synch = read_abf_synch(f.header, f.file);
    error = abf_geometry(f.header, f.file.size(), requestedPerChannel, synch, f.geometry);
  }
  if (error != AbfError::None) return unexpected(error);
  return f;
}

bool abf_adc_to_user_factors(const AbfHeader& h, int c, float& factor, float& shift) {
  if (c < 0 || c >= kAbfMaxChannels) {
    factor = 1.0f;
    shift = 0.0f;
    return false;
  }
  // Single precision, in this order, so that decoded samples agree bit for
  // bit with the acquisition software's own conversion.
  float gain = h.instrumentScaleFactor[c] * h.adcProgrammableGain[c];
  if (h.signalType != 0) gain *= h.signalGain[c];
  if (h.telegraphEnable[c] != 0) gain *= h.telegraphAdditGain[c];
  if (gain == 0.0f) gain = 1.0f;
  factor = h.adcRange / gain / static_cast<float>(h.adcResolution);
  shift = h.instrumentOffset[c] - (h.signalType != 0 ? h.signalOffset[c] : 0.0f);
  return true;
}

namespace {
double rounded(const AbfHeader& h, float intervalUs) {
  const double channels = std::max<int>(1, h.adcNumChannels);
  return std::round(channels * intervalUs * 10.0) / (channels * 10.0);
}
}  // namespace

double abf_rounded_interval_us(const AbfHeader& h) {
  // ABF 2.x keeps the interval of one channel, unrounded, and has no second one.
  if (h.majorVersion == 2) return double(h.channelIntervalUs) / std::max<int>(1, h.adcNumChannels);
  return rounded(h, h.adcSampleIntervalUs);
}

double abf_rounded_second_interval_us(const AbfHeader& h) {
  if (h.majorVersion == 2) return 0.0;
  return rounded(h, h.adcSecondSampleIntervalUs);
}

void abf_synch_count_to_ms(const AbfHeader& h, std::uint32_t count, double& ms) {
  const double unit = h.synchTimeUnitUs > 0.0f ? double(h.synchTimeUnitUs) : abf_rounded_interval_us(h);
  ms = double(count) * unit / 1000.0;
}

std::uint32_t abf_clock_change_index(const AbfHeader& h) {
  const int channels = std::max<int>(1, h.adcNumChannels);
  const double first = abf_rounded_interval_us(h);
  const double second = abf_rounded_second_interval_us(h);
  if (h.majorVersion == 2 || h.operationMode != kAbfModeEpisodic || second == 0.0 || second == first)
    return std::numeric_limits<std::uint32_t>::max();
  std::int64_t at = h.clockChange != 0 ? h.clockChange : h.numSamplesPerEpisode / 2;
  if (at < 0) at = 0;
  return static_cast<std::uint32_t>((at - at % channels) / channels);
}

void abf_time_base(const AbfHeader& h, double startMs, std::span<float> times) {
  const int channels = std::max<int>(1, h.adcNumChannels);
  const double step1 = h.majorVersion == 2 ? double(h.channelIntervalUs) / 1000.0
                                           : abf_rounded_interval_us(h) * channels / 1000.0;
  const double step2 = abf_rounded_second_interval_us(h) * channels / 1000.0;
  const std::uint32_t change = abf_clock_change_index(h);
  // Each time from its index rather than by summing steps, so that long
  // sweeps do not drift by accumulated rounding.
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double t = i <= change ? startMs + double(i) * step1
                                 : startMs + double(change) * step1 + double(i - change) * step2;
    times[i] = static_cast<float>(t);
  }
}

}  // namespace kymo
