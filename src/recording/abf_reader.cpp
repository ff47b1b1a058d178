// AbfReader::open: header, geometry, scaling, labels and sweep start times of
// a recording, and the defaults it suggests; see abf_reader.h.
#include "recording/abf_reader.h"

#include <algorithm>
#include <cmath>

#include "recording/abf_sections.h"

namespace kymo {
namespace {

// The picture has at most 15 bands: a recording of 16 channels shows its
// first 15 unless the list is changed.
constexpr int kDisplayBandsMax = 15;

// ABF 2.x keeps event-driven sweeps as sweeps; only gap-free data are cut
// into chunks. ABF 1.x cuts every recording that is not episodic.
bool is_continuous(const AbfHeader& h) {
  return h.majorVersion == 2 ? h.operationMode == kAbfModeGapFree : h.operationMode != kAbfModeEpisodic;
}

std::uint32_t asked_per_channel(const ReadRequest& request) {
  return request.pointsPerSweep > 0 ? std::uint32_t(request.pointsPerSweep) : 0;
}

// The checked open with the chunks cut as asked. "Scope mode # of
// points/swp" counts the samples of all channels, as the defaults store it
// back; continuous data of several channels are cut into chunks of that many
// samples in all. Asking the open for that many per channel would make every
// header read lengthen the chunks by the channel count, and the sweeps shown
// at open would not be those a run reads.
Expected<AbfOpened, AbfError> open_cut(const std::string& path, const ReadRequest& request) {
  const std::uint32_t perChannel = asked_per_channel(request);
  Expected<AbfOpened, AbfError> f = abf_open_read(path, perChannel, request.wholeReadMax);
  if (!f || perChannel == 0 || !is_continuous(f->header) || f->header.adcNumChannels <= 1) return f;
  const std::uint32_t channels = std::uint32_t(f->header.adcNumChannels);
  return abf_open_read(path, std::max<std::uint32_t>(1, perChannel / channels), request.wholeReadMax);
}

// The frame-length override: the sweeps of an episodic recording cut again
// into frames of the asked length, over the samples the file holds whole.
AbfError cut_frames(RecordingInfo& info, std::int32_t asked, std::uint64_t fileSize) {
  AbfHeader& h = info.header;
  const std::int32_t channels = info.channelCount;
  std::int64_t n = asked;
  if (n > h.numSamplesPerEpisode) n = h.numSamplesPerEpisode;
  // Whole samples of every channel: with a partial one, every second frame
  // would start on another channel and show its data under the wrong label.
  n -= n % channels;
  // Fewer than one sample per channel would leave an empty sweep to read.
  if (n < channels) return AbfError::BadFrameLength;
  // Frames over the samples the file holds whole: a frame never reaches
  // into what lies behind them.
  const std::int64_t frames = std::int64_t(info.elementsInFile / std::uint64_t(n));
  const std::uint64_t dataOffset = std::uint64_t(h.dataSectionBlock) * kAbfBlockSize;
  if (frames <= 0 || frames > INT32_MAX ||
      !abf_frames_fit(std::uint64_t(n) * info.elementBytes, std::uint64_t(frames), fileSize - dataOffset,
                      fileSize))
    return AbfError::BadSweepCount;
  info.samplesPerSweep = std::uint32_t(n);
  info.lastSweepSamples = std::uint32_t(n / channels);
  h.numSamplesPerEpisode = std::int32_t(n);
  abf_put<std::int32_t>(h.bytes.data(), abf_field("lNumSamplesPerEpisode"), std::int32_t(n));
  info.sweepCount = std::int32_t(frames);
  return AbfError::None;
}

// Intervals, durations, scaling factors and labels from the header.
void fill_timing_and_labels(RecordingInfo& info) {
  const AbfHeader& h = info.header;
  const std::int32_t channels = info.channelCount;
  info.sampleIntervalMs = h.majorVersion == 2 ? h.channelIntervalUs / 1000.0f
                                              : h.adcSampleIntervalUs / 1000.0f * float(channels);
  info.secondIntervalMs = h.adcSecondSampleIntervalUs / 1000.0f * float(channels);
  info.samplesPerChannel = info.samplesPerSweep / std::uint32_t(channels);
  info.sweepDurationMs = float(info.samplesPerChannel) * info.sampleIntervalMs;
  info.dataOffset = std::int64_t(h.dataSectionBlock) * kAbfBlockSize;
  info.channelListMax = 15;
  info.sweepIntervalMin = h.episodeStartToStartS / 60.0f;
  info.clockChangeIndex = h.clockChange != 0 ? h.clockChange : std::int32_t(info.samplesPerChannel / 2);

  std::vector<std::string> names, units;
  for (int i = 0; i < channels; ++i) {
    const int c = h.adcSamplingSeq[i];
    abf_adc_to_user_factors(h, c, info.adcFactor[i], info.adcShift[i]);
    names.push_back(h.adcChannelName[c]);
    units.push_back(h.adcUnits[c]);
  }
  const std::vector<std::string> labels = channel_labels(names, units);
  // Every text the program writes is UTF-8: a unit stored as the Latin-1
  // micro sign becomes "µ" here, once, for export, tables, reports and pictures.
  for (int i = 0; i < channels; ++i) info.channelLabel[i] = header_text_utf8(labels[std::size_t(i)]);
}

// Start times: from the synch array where it has an entry; sweeps beyond it
// (no array, or frames cut by the override) follow the previous one after
// the sweep start-to-start interval, or back to back when there is none.
void fill_start_times(RecordingInfo& info, bool framesCut) {
  const AbfHeader& h = info.header;
  const std::vector<AbfSynchEntry> synch = read_abf_synch(h, info.file, std::uint64_t(info.sweepCount));
  info.sweepStartTimes.assign(std::size_t(info.sweepCount), 0.0f);
  const bool ownTimes = !info.continuous && !framesCut;
  const double stepS = ownTimes && h.episodeStartToStartS > 0.0f ? double(h.episodeStartToStartS)
                                                                  : double(info.sweepDurationMs) / 1000.0;
  double previous = 0.0;
  for (std::size_t i = 0; i < info.sweepStartTimes.size(); ++i) {
    double s = 0.0;
    if (i < synch.size()) {
      double ms = 0.0;
      abf_synch_count_to_ms(h, static_cast<std::uint32_t>(synch[i].start), ms);
      s = ms / 1000.0;
    } else if (i > 0) {
      s = previous + stepS;
    }
    info.sweepStartTimes[i] = static_cast<float>(s);
    previous = s;
  }
}

RecordingDefaults suggested_defaults(const RecordingInfo& info) {
  RecordingDefaults d;
  d.scopePointsPerSweep = std::int32_t(info.samplesPerSweep);
  for (int i = 0; i < std::min(info.channelCount, kDisplayBandsMax); ++i) {
    if (i > 0) d.displayChannelsText += ',';
    d.displayChannelsText += std::to_string(info.header.adcSamplingSeq[i]);
  }
  d.sweepListText = "1.." + std::to_string(info.sweepCount);
  d.firstSweep = 1;
  d.lastSweep = info.sweepCount;
  d.sweepDurationMs = info.sweepDurationMs;
  return d;
}

}  // namespace

ReadRequest read_request(const AnalysisSettings& settings) {
  return {settings.scopePointsPerSweep, settings.overrideFrameLength == 'Y'};
}

Expected<AbfReader, AbfError> AbfReader::open(const std::string& path, const ReadRequest& request) {
  Expected<AbfOpened, AbfError> f = open_cut(path, request);
  if (!f) return unexpected(f.error());
  RecordingInfo info;
  info.header = f->header;
  const AbfHeader& h = info.header;
  AbfGeometry& geometry = f->geometry;
  const std::uint64_t fileSize = f->file.size();
  info.lastSweepSamples = geometry.lastSweepSamples;
  info.sweepExtents = std::move(geometry.extents);
  info.elementsInFile = geometry.elementsInFile;
  info.warnings = std::move(geometry.warnings);
  info.path = path;
  info.baseName = base_name_of(path);
  info.channelCount = h.adcNumChannels;
  info.elementBytes = h.dataFormat != 0 ? 4 : 2;
  info.continuous = is_continuous(h);
  info.samplesPerSweep = std::uint32_t(h.adcNumChannels) * geometry.samplesPerChannel;
  info.sweepCount = std::int32_t(geometry.sweepCount);
  const bool framesCut = h.operationMode == kAbfModeEpisodic && request.overrideFrameLength;
  if (framesCut)
    if (const AbfError e = cut_frames(info, request.pointsPerSweep, fileSize); e != AbfError::None)
      return unexpected(e);
  fill_timing_and_labels(info);
  // The sweeps are read through the handle whose header was checked: a file
  // put in its place meanwhile is not read with that header.
  info.file = std::move(f->file);
  fill_start_times(info, framesCut);
  info.defaults = suggested_defaults(info);
  return AbfReader(std::move(info));
}

AbfError reopen_recording(RecordingInfo& info, const ReadRequest& request) {
  Expected<AbfOpened, AbfError> f = abf_open_read(info.path, asked_per_channel(request), request.wholeReadMax);
  if (!f) return f.error();
  info.file = std::move(f->file);
  return AbfError::None;
}

}  // namespace kymo
