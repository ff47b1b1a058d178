// GetInfo: header, geometry, scaling, labels and sweep start times of a
// recording; see recording_info.h.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "format/number_format.h"
#include "params/cursor_window.h"
#include "recording/abf_sections.h"
#include "recording/recording_info.h"

namespace kymo {
namespace {

constexpr int kDisplayBandsMax = 15;

std::string first_word(const std::string& raw) {
  std::string s(raw.begin(), std::find(raw.begin(), raw.end(), '\0'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto b = std::find_if_not(s.begin(), s.end(), blank);
  // Trimmed first: a unit written " V" would otherwise cut to nothing.
  return std::string(b, std::find_if(b, s.end(), blank));
}

// ABF 2.x keeps event-driven sweeps as sweeps; only gap-free data are cut
// into chunks. ABF 1.x cuts every recording that is not episodic.
bool is_continuous(const AbfHeader& h) {
  return h.majorVersion == 2 ? h.operationMode == kAbfModeGapFree : h.operationMode != kAbfModeEpisodic;
}


// The name trimmed of blanks at both ends but not cut, and the unit cut.
std::string channel_full_label(const std::string& rawName, const std::string& rawUnit) {
  std::string name(rawName.begin(), std::find(rawName.begin(), rawName.end(), '\0'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto b = std::find_if_not(name.begin(), name.end(), blank);
  const auto e = std::find_if_not(name.rbegin(), std::make_reverse_iterator(b), blank).base();
  return std::string(b, e) + " (" + first_word(rawUnit) + ")";
}

}  // namespace

std::string channel_label(const std::string& rawName, const std::string& rawUnit) {
  return first_word(rawName) + " (" + first_word(rawUnit) + ")";
}

std::vector<std::string> channel_labels(std::span<const std::string> rawNames,
                                        std::span<const std::string> rawUnits) {
  const std::size_t n = std::min(rawNames.size(), rawUnits.size());
  std::vector<std::string> cut(n);
  for (std::size_t i = 0; i < n; ++i) cut[i] = channel_label(rawNames[i], rawUnits[i]);
  // "IN 0" ... "IN 3" would all read "IN (pA)": bands and table columns
  // that must be told apart keep the names as recorded.
  std::vector<std::string> out = cut;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j && cut[i] == cut[j]) out[i] = channel_full_label(rawNames[i], rawUnits[i]);
  return out;
}

// Length of the well-formed UTF-8 sequence at s[i] (a byte above 0x7F), or 0
// when none starts there: no lead bytes 0xC0, 0xC1 or 0xF5 to 0xFF, no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  const auto c1 = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
    return 0;
  return n;
}

std::string header_text_utf8(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (const std::size_t n = utf8_length(s, i)) {
      out.append(s, i, n);
      i += n;
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
      ++i;
    }
  }
  return out;
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

SweepExtent sweep_extent(const RecordingInfo& info, std::int32_t sweep) {
  if (!info.sweepExtents.empty() && sweep >= 1 && std::size_t(sweep) <= info.sweepExtents.size())
    return info.sweepExtents[std::size_t(sweep - 1)];
  const std::uint64_t k = sweep >= 1 ? std::uint64_t(sweep - 1) : 0;
  return {k * info.samplesPerSweep,
          sweep == info.sweepCount ? info.lastSweepSamples : info.samplesPerChannel};
}

std::uint32_t sweep_missing_samples(const RecordingInfo& info, std::int32_t sweep) {
  const SweepExtent x = sweep_extent(info, sweep);
  const std::uint64_t channels = std::uint64_t(std::max(info.channelCount, 1));
  const std::uint64_t held = info.elementsInFile > x.first ? (info.elementsInFile - x.first) / channels : 0;
  return held >= x.samples ? 0 : std::uint32_t(x.samples - held);
}

AbfError GetInfo(AbfLibrary& library, const AnalysisSettings& settings, RecordingInfo& out,
                 const std::string& path) {
  RecordingInfo info;
  AbfInitHeader(info.header);
  AbfFile handle;
  std::uint32_t perChannel =
      settings.scopePointsPerSweep > 0 ? std::uint32_t(settings.scopePointsPerSweep) : 0;
  AbfError error = AbfError::None;
  AbfGeometry geometry;
  if (!AbfOpenRead(library, path, handle, info.header, perChannel, geometry, error)) return error;
  // "Scope mode # of points/swp" counts the samples of all channels, as it is
  // stored back below; continuous data of several channels are cut into
  // chunks of that many samples in all. Asking the open for that many per
  // channel would make every header read lengthen the chunks by the channel
  // count, and the sweeps shown at open would not be those a run reads.
  if (perChannel > 0 && is_continuous(info.header) && info.header.adcNumChannels > 1) {
    AbfClose(handle, error);
    perChannel = std::max<std::uint32_t>(1, perChannel / std::uint32_t(info.header.adcNumChannels));
    geometry = AbfGeometry{};
    if (!AbfOpenRead(library, path, handle, info.header, perChannel, geometry, error)) return error;
  }
  AbfHeader& h = info.header;
  const std::uint64_t fileSize = handle.size();
  perChannel = geometry.samplesPerChannel;
  const std::uint32_t sweeps = geometry.sweepCount;
  info.lastSweepSamples = geometry.lastSweepSamples;
  info.sweepExtents = std::move(geometry.extents);
  info.elementsInFile = geometry.elementsInFile;
  info.warnings = std::move(geometry.warnings);

  info.path = path;
  info.baseName = base_name_of(path);
  const std::int32_t channels = h.adcNumChannels;
  info.channelCount = channels;
  info.elementBytes = h.dataFormat != 0 ? 4 : 2;
  info.continuous = is_continuous(h);
  info.samplesPerSweep = std::uint32_t(channels) * perChannel;
  info.sweepCount = std::int32_t(sweeps);
  if (h.operationMode == kAbfModeEpisodic && settings.overrideFrameLength == 'Y') {
    std::int64_t n = settings.scopePointsPerSweep;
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
        !abf_frames_fit(std::uint64_t(n) * info.elementBytes, std::uint64_t(frames),
                        fileSize - dataOffset, fileSize))
      return AbfError::BadSweepCount;
    info.samplesPerSweep = std::uint32_t(n);
    info.lastSweepSamples = std::uint32_t(n / channels);
    h.numSamplesPerEpisode = std::int32_t(n);
    abf_put<std::int32_t>(h.bytes.data(), abf_field("lNumSamplesPerEpisode"), std::int32_t(n));
    info.sweepCount = std::int32_t(frames);
  }

  info.sampleIntervalMs = h.majorVersion == 2 ? h.channelIntervalUs / 1000.0f
                                              : h.adcSampleIntervalUs / 1000.0f * float(channels);
  info.secondIntervalMs = h.adcSecondSampleIntervalUs / 1000.0f * float(channels);
  info.samplesPerChannel = info.samplesPerSweep / std::uint32_t(channels);
  info.sweepDurationMs = float(info.samplesPerChannel) * info.sampleIntervalMs;
  info.dataOffset = std::int64_t(h.dataSectionBlock) * kAbfBlockSize;
  info.channelListMax = 15;
  info.sweepIntervalMin = h.episodeStartToStartS / 60.0f;
  info.clockChangeIndex =
      h.clockChange != 0 ? h.clockChange : std::int32_t(info.samplesPerChannel / 2);

  std::vector<std::string> names, units;
  for (int i = 0; i < channels; ++i) {
    const int c = h.adcSamplingSeq[i];
    AbfAdcToUserFactors(h, c, info.adcFactor[i], info.adcShift[i]);
    names.push_back(h.adcChannelName[c]);
    units.push_back(h.adcUnits[c]);
  }
  const std::vector<std::string> labels = channel_labels(names, units);
  // Every text the program writes is UTF-8: a unit stored as the Latin-1
  // micro sign becomes "µ" here, once, for export, tables, reports and pictures.
  for (int i = 0; i < channels; ++i) info.channelLabel[i] = header_text_utf8(labels[std::size_t(i)]);
  AbfClose(handle, error);

  // The sweep loop reads the samples itself through its own handle.
  error = info.file.open(path);
  if (error != AbfError::None) return error;

  // Start times: from the synch array where it has an entry; sweeps beyond it
  // (no array, or frames cut by the override) follow the previous one after
  // the sweep start-to-start interval, or back to back when there is none.
  const std::vector<AbfSynchEntry> synch =
      read_abf_synch(h, info.file, std::uint64_t(info.sweepCount));
  info.sweepStartTimes.assign(std::size_t(info.sweepCount), 0.0f);
  const bool ownTimes = !info.continuous && settings.overrideFrameLength != 'Y';
  const double stepS = ownTimes && h.episodeStartToStartS > 0.0f ? double(h.episodeStartToStartS)
                                                                  : double(info.sweepDurationMs) / 1000.0;
  double previous = 0.0;
  for (std::size_t i = 0; i < info.sweepStartTimes.size(); ++i) {
    double s = 0.0;
    if (i < synch.size()) {
      double ms = 0.0;
      AbfSynchCountToMs(h, static_cast<std::uint32_t>(synch[i].start), ms);
      s = ms / 1000.0;
    } else if (i > 0) {
      s = previous + stepS;
    }
    info.sweepStartTimes[i] = static_cast<float>(s);
    previous = s;
  }

  // Success: only now does the caller's record change.
  RecordingDefaults& d = info.defaults;
  d.scopePointsPerSweep = std::int32_t(info.samplesPerSweep);
  // The picture has at most 15 bands: a recording of 16 channels shows its
  // first 15 unless the list is changed.
  for (int i = 0; i < std::min(channels, kDisplayBandsMax); ++i) {
    if (i > 0) d.displayChannelsText += ',';
    d.displayChannelsText += std::to_string(h.adcSamplingSeq[i]);
  }
  d.sweepListText = "1.." + std::to_string(info.sweepCount);
  d.firstSweep = 1;
  d.lastSweep = info.sweepCount;
  // A set left at 0 ms wide is no window: counting it would make M measure
  // the first sample and call it a mean.
  const WindowMs first = measured_window(settings.analysisType, {settings.cursorEndMs[0], settings.cursorWidthMs[0]});
  d.firstCursorFits = settings.cursorWidthMs[0] != 0.0f && first.startMs >= 0.0f &&
                      first.stopMs < info.sweepDurationMs;
  d.sweepDurationMs = info.sweepDurationMs;
  out = std::move(info);
  return AbfError::None;
}

std::vector<std::string> apply_recording_defaults(const RecordingDefaults& d, AnalysisSettings& settings) {
  settings.scopePointsPerSweep = d.scopePointsPerSweep;
  settings.displayChannelsText = d.displayChannelsText;
  settings.sweepListText = d.sweepListText;
  settings.firstSweep = d.firstSweep;
  settings.lastSweep = d.lastSweep;
  std::vector<std::string> dropped;
  int count = std::clamp<int>(settings.cursorCount, 0, kMaxCursorSets);
  if (count == 0) {
    if (d.firstCursorFits) settings.cursorCount = 1;
    return dropped;
  }
  // Sets the user made are kept from recording to recording; a window that
  // starts where this recording has no samples could only measure nothing.
  for (int k = 0, shown = 1; k < count; ++shown) {
    const std::size_t i = std::size_t(k);
    const WindowMs w = measured_window(settings.analysisType, {settings.cursorEndMs[i], settings.cursorWidthMs[i]});
    const float start = w.startMs, end = w.stopMs;
    if (d.sweepDurationMs <= 0.0f || start < d.sweepDurationMs) {
      ++k;
      continue;
    }
    dropped.push_back("Cursor set " + std::to_string(shown) + " (" + compact_number(start, 4) + " to " +
                      compact_number(end, 4) + " ms) starts after the sweeps of this recording end (" +
                      compact_number(d.sweepDurationMs, 4) + " ms) and was dropped");
    for (int j = k; j + 1 < count; ++j) {
      settings.cursorEndMs[std::size_t(j)] = settings.cursorEndMs[std::size_t(j + 1)];
      settings.cursorWidthMs[std::size_t(j)] = settings.cursorWidthMs[std::size_t(j + 1)];
    }
    --count;
  }
  settings.cursorCount = count;
  return dropped;
}

}  // namespace kymo
