// Open, close, scaling, synch-time and time-base operations of our ABF layer;
// the epoch operations are in abf_epochs.cpp.
#include "recording/abf_library.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kymo {
namespace {

std::uint32_t element_bytes(const AbfHeader& h) { return h.dataFormat != 0 ? 4u : 2u; }

}  // namespace

void AbfLibraryInit(AbfLibrary& library) { library.initialized = true; }

bool abf_frames_fit(std::uint64_t frameBytes, std::uint64_t count, std::uint64_t dataBytes,
                    std::uint64_t fileSize) {
  if (frameBytes == 0 || count == 0 || frameBytes > fileSize || dataBytes == 0) return false;
  // The last frame must start inside the data: (count - 1) * frameBytes < dataBytes,
  // written without the product so that it cannot overflow.
  return count - 1 <= (dataBytes - 1) / frameBytes;
}

AbfError abf_check_geometry(const AbfHeader& h, std::uint64_t fileSize,
                            std::uint32_t requestedPerChannel, std::uint32_t& samplesPerChannel,
                            std::uint32_t& sweepCount) {
  if (h.operationMode < kAbfModeVariableEvent || h.operationMode > kAbfModeEpisodic)
    return AbfError::BadMode;
  const int channels = h.adcNumChannels;
  if (channels < 1 || channels > kAbfMaxChannels) return AbfError::BadChannelCount;
  // Only the first `channels` slots count: some writers leave the rest at 0.
  for (int i = 0; i < channels; ++i) {
    if (h.adcSamplingSeq[i] < 0 || h.adcSamplingSeq[i] >= kAbfMaxChannels)
      return AbfError::BadSamplingSequence;
  }
  if (!std::isfinite(h.adcSampleIntervalUs) || !(h.adcSampleIntervalUs > 0.0f) ||
      !std::isfinite(h.adcSecondSampleIntervalUs) || h.adcSecondSampleIntervalUs < 0.0f)
    return AbfError::BadSampleInterval;

  if (h.dataSectionBlock < 0) return AbfError::DataBeyondEnd;
  const std::uint64_t dataOffset = std::uint64_t(h.dataSectionBlock) * kAbfBlockSize;
  if (dataOffset < h.headerSize || dataOffset > fileSize) return AbfError::DataBeyondEnd;
  const std::uint64_t dataBytes = fileSize - dataOffset;

  if (h.dataFormat == 0) {
    if (h.adcResolution <= 0 || !std::isfinite(h.adcRange)) return AbfError::BadScaling;
    for (int i = 0; i < channels; ++i) {
      float factor = 0.0f, shift = 0.0f;
      AbfAdcToUserFactors(h, h.adcSamplingSeq[i], factor, shift);
      if (!std::isfinite(factor) || !std::isfinite(shift)) return AbfError::BadScaling;
    }
  }

  const std::uint64_t e = element_bytes(h);
  std::uint64_t perChannel = 0;
  std::uint64_t count = 0;
  if (h.operationMode == kAbfModeEpisodic) {
    if (h.numSamplesPerEpisode <= 0 || h.numSamplesPerEpisode % channels != 0)
      return AbfError::BadSamplesPerSweep;
    if (std::uint64_t(h.numSamplesPerEpisode) * e > fileSize) return AbfError::BadSamplesPerSweep;
    if (h.actualEpisodes <= 0) return AbfError::BadSweepCount;
    perChannel = std::uint64_t(h.numSamplesPerEpisode) / channels;
    count = std::uint64_t(h.actualEpisodes);
  } else {
    // Continuous data are cut into chunks; header 16 counts acquisition
    // chunks there, not sweeps, and header 10 holds the sample count.
    if (h.actualAcqLength < channels) return AbfError::BadSweepCount;
    const std::uint64_t inFile = std::uint64_t(h.actualAcqLength) / channels;
    if (requestedPerChannel == 0) {
      perChannel = kAbfDefaultChunk / channels;
    } else {
      perChannel = std::min<std::uint64_t>(requestedPerChannel, kAbfMaxChunkPerChannel);
    }
    // A chunk longer than the recording would only add zeros.
    perChannel = std::min(perChannel, inFile);
    count = (inFile + perChannel - 1) / perChannel;
  }
  const std::uint64_t frameBytes = perChannel * channels * e;
  if (frameBytes > fileSize) return AbfError::BadSamplesPerSweep;
  if (count > std::numeric_limits<std::int32_t>::max() ||
      !abf_frames_fit(frameBytes, count, dataBytes, fileSize))
    return AbfError::BadSweepCount;
  samplesPerChannel = static_cast<std::uint32_t>(perChannel);
  sweepCount = static_cast<std::uint32_t>(count);
  return AbfError::None;
}

bool AbfOpenRead(AbfLibrary& library, const std::string& path, AbfFile& handle, unsigned flags,
                 AbfHeader& header, std::uint32_t& samplesPerChannel, std::uint32_t& sweepCount,
                 AbfError& error) {
  (void)library;
  (void)flags;
  error = handle.open(path);
  if (error != AbfError::None) return false;
  if (handle.size() == 0) {
    error = AbfError::EmptyFile;
    handle.close();
    return false;
  }
  unsigned char bytes[kAbfHeaderSize] = {};
  const std::size_t got = handle.read_at(0, bytes, kAbfHeaderSize);
  if (got < std::min<std::uint64_t>(handle.size(), kAbfHeaderSize)) {
    error = AbfError::ReadFailed;
  } else {
    error = parse_abf_header(bytes, got, header);
  }
  if (error == AbfError::None) {
    error = abf_check_geometry(header, handle.size(), samplesPerChannel, samplesPerChannel,
                               sweepCount);
  }
  if (error != AbfError::None) {
    handle.close();
    return false;
  }
  return true;
}

bool AbfClose(AbfFile& handle, AbfError& error) {
  error = AbfError::None;
  handle.close();
  return true;
}

bool AbfAdcToUserFactors(const AbfHeader& h, int c, float& factor, float& shift) {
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

double abf_rounded_interval_us(const AbfHeader& h) { return rounded(h, h.adcSampleIntervalUs); }

double abf_rounded_second_interval_us(const AbfHeader& h) {
  return rounded(h, h.adcSecondSampleIntervalUs);
}

void AbfSynchCountToMs(const AbfHeader& h, std::uint32_t count, double& ms) {
  const double unit = h.synchTimeUnitUs > 0.0f ? double(h.synchTimeUnitUs) : abf_rounded_interval_us(h);
  ms = double(count) * unit / 1000.0;
}

std::uint32_t abf_clock_change_index(const AbfHeader& h) {
  const int channels = std::max<int>(1, h.adcNumChannels);
  const double first = abf_rounded_interval_us(h);
  const double second = abf_rounded_second_interval_us(h);
  if (h.operationMode != kAbfModeEpisodic || second == 0.0 || second == first)
    return std::numeric_limits<std::uint32_t>::max();
  std::int64_t at = h.clockChange != 0 ? h.clockChange : h.numSamplesPerEpisode / 2;
  if (at < 0) at = 0;
  return static_cast<std::uint32_t>((at - at % channels) / channels);
}

void AbfTimeBase(const AbfHeader& h, double startMs, std::span<float> times) {
  const int channels = std::max<int>(1, h.adcNumChannels);
  const double step1 = abf_rounded_interval_us(h) * channels / 1000.0;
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
