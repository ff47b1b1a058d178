// Appending a sweep to an ABF 2.x recording; see abf2_append.h.
#include "recording/abf2_append.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "recording/abf2_header.h"
#include "recording/abf2_layout.h"
#include "recording/abf_library.h"
#include "recording/append_plan.h"
#include "recording/appended_sweep.h"
#include "recording/file_image.h"

namespace kymo {
namespace {

AppendStatus refuse(const std::string& message) { return {false, message, 0}; }

// A stretch of the file behind the samples that is carried over: a section
// of the map, or a stimulus waveform at a DAC entry's file pointer.
struct Region {
  std::uint64_t begin = 0;
  std::uint64_t bytes = 0;
  int section = -1;              // map index, or -1 for a DAC waveform
  std::uint64_t pointerAt = 0;   // DAC waveform: where its block number is kept
};

}  // namespace

AppendStatus plan_abf2_append(const ByteSource& image, const std::string& name,
                              std::span<const std::vector<float>> traces, std::string_view comment,
                              AppendPlan& plan) {
  const std::string cannot = "Cannot append a sweep to " + name + ": ";
  AbfHeader h;
  const auto read = [&image](std::uint64_t at, void* buffer, std::size_t n) -> std::size_t {
    if (at >= image.size()) return 0;
    n = std::size_t(std::min<std::uint64_t>(n, image.size() - at));
    return image.read(at, buffer, n) ? n : 0;
  };
  if (parse_abf2_bytes(image.size(), read, h) != AbfError::None) return refuse("Error opening file in GetInfo\n");
  const auto& map = h.sections;
  const auto entry = [&](Abf2Section s) -> const Abf2MapEntry& { return map[std::size_t(s)]; };

  // The synch array as far as the file holds it, then the same checks as the reader's.
  const Abf2MapEntry& synchEntry = entry(Abf2Section::SynchArray);
  const std::uint64_t synchAt = std::uint64_t(synchEntry.block) * kAbfBlockSize;
  std::vector<AbfSynchEntry> synch;
  if (synchEntry.count > 0) {
    if (synchAt > image.size() || std::uint64_t(synchEntry.count) > (image.size() - synchAt) / synchEntry.bytes)
      return refuse(cannot + "its synch array reaches beyond the end of the file");
    synch.resize(std::size_t(synchEntry.count));
    for (std::size_t i = 0; i < synch.size(); ++i) {
      synch[i].start = image.get<std::int32_t>(synchAt + i * synchEntry.bytes + kAbfSynchStartOffset);
      synch[i].length = image.get<std::int32_t>(synchAt + i * synchEntry.bytes + kAbfSynchLengthOffset);
    }
  }
  AbfGeometry g;
  if (abf_geometry(h, image.size(), 0, synch, g) != AbfError::None) return refuse("Error opening file in GetInfo\n");
  if (std::string why = appended_kind_problem(h); !why.empty()) return refuse(cannot + why);
  if (!g.warnings.empty()) return refuse(cannot + g.warnings.front());

  const std::uint64_t channels = std::uint64_t(h.adcNumChannels);
  const std::uint64_t perSweep = std::uint64_t(h.numSamplesPerEpisode);
  const std::uint64_t perChannel = perSweep / channels;
  const std::uint64_t oldSweeps = g.sweepCount;
  const Abf2MapEntry& data = entry(Abf2Section::Data);
  if (std::uint64_t(data.count) != oldSweeps * perSweep)
    return refuse(cannot + "its sample count is not " + std::to_string(oldSweeps) + " sweeps of " +
                  std::to_string(perSweep));
  if ((oldSweeps + 1) * perSweep > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
    return refuse(cannot + "the recording is already as long as the reader takes");
  AppendScaling scaling;
  if (std::string why = appended_sweep_problem(h, traces, perChannel, scaling); !why.empty())
    return refuse(cannot + why);

  // What lies behind the samples: sections of the map and stored stimulus
  // waveforms. Anything else there is of a kind we cannot move safely.
  const std::uint64_t dataStart = std::uint64_t(data.block) * kAbfBlockSize;
  const std::uint64_t dataEnd = dataStart + std::uint64_t(data.count) * 2;
  std::vector<Region> regions;
  for (int s = 0; s < kAbf2SectionCount; ++s) {
    const Abf2MapEntry& e = map[std::size_t(s)];
    if (s == int(Abf2Section::Data) || e.block == 0 || e.count <= 0) continue;
    const std::uint64_t begin = std::uint64_t(e.block) * kAbfBlockSize;
    const std::uint64_t bytes =
        s == int(Abf2Section::Strings) ? e.bytes : std::uint64_t(e.bytes) * std::uint64_t(e.count);
    if (begin >= dataEnd) {
      regions.push_back({begin, bytes, s, 0});
    } else if (begin + bytes > dataStart) {
      return refuse(cannot + "its " + std::string(kAbf2SectionNames[s]) + " section overlaps its samples");
    }
  }
  const Abf2MapEntry& dac = entry(Abf2Section::Dac);
  for (std::int64_t i = 0; i < dac.count; ++i) {
    const std::uint64_t at = std::uint64_t(dac.block) * kAbfBlockSize + std::uint64_t(i) * dac.bytes;
    const std::int32_t block = image.get<std::int32_t>(at + abf2_field("lDACFilePtr").offset);
    const std::int32_t episodes = image.get<std::int32_t>(at + abf2_field("lDACFileNumEpisodes").offset);
    if (block <= 0) continue;
    const std::uint64_t begin = std::uint64_t(block) * kAbfBlockSize;
    if (begin < dataEnd) return refuse(cannot + "a stored stimulus waveform lies before the end of its samples");
    regions.push_back({begin, std::uint64_t(std::max(episodes, 0)) * perSweep * 2, -1,
                       at + abf2_field("lDACFilePtr").offset});
  }
  std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.begin < b.begin; });
  std::uint64_t covered = dataEnd;
  for (const Region& r : regions) {
    if (r.begin + r.bytes > image.size()) return refuse(cannot + "a section behind its samples reaches beyond the end of the file");
    if (r.begin < covered) return refuse(cannot + "sections behind its samples overlap");
    if (!image.zeros(covered, r.begin)) return refuse(cannot + "it holds data of unknown kind behind its samples");
    covered = r.begin + r.bytes;
  }
  if (!image.zeros(covered, image.size()))
    return refuse(cannot + "it holds data of unknown kind behind its samples");

  // The new sweep's start, in synch counts: the spacing of the last two
  // sweeps, or one sweep interval (at least one sweep's duration) on.
  const double channelUs = double(h.channelIntervalUs);
  const double unitUs = h.synchTimeUnitUs > 0.0f ? double(h.synchTimeUnitUs) : channelUs / double(channels);
  const double durationUs = double(perChannel) * channelUs;
  const double intervalS = std::isfinite(h.episodeStartToStartS) ? h.episodeStartToStartS : 0.0;
  const double stepCounts = unitUs > 0.0 ? std::round(std::max(intervalS * 1e6, durationUs) / unitUs) : 0.0;
  const std::size_t n = synch.size();
  double newStart = n >= 2 ? 2.0 * synch[n - 1].start - synch[n - 2].start
                  : n == 1 ? synch[0].start + stepCounts
                           : double(oldSweeps) * stepCounts;
  if (!(newStart >= 0.0 && newStart <= double(std::numeric_limits<std::int32_t>::max())))
    return refuse(cannot + "the new sweep's start time does not fit the synch array");
  const Abf2MapEntry& tagEntry = entry(Abf2Section::Tag);
  if (tagEntry.count + 1 > std::numeric_limits<std::int32_t>::max()) return refuse(cannot + "it holds too many tags");

  // The new file: everything up to the samples' end, the new sweep, then the
  // regions behind in their order, the synch array and tags one entry longer.
  const std::uint64_t newDataEnd = dataEnd + perSweep * 2;
  PlanWriter out(plan, dataEnd);
  std::uint64_t clipped = 0;
  {
    std::string sweep(std::size_t(perSweep * 2), '\0');
    clipped = put_appended_samples(sweep, 0, traces, perChannel, scaling);
    out.bytes(dataEnd, sweep.data(), sweep.size());
  }
  out.resize(round_up_block(newDataEnd));

  const auto set_map = [&](int s, std::uint64_t at, std::uint32_t bytes, std::int64_t count) {
    const std::uint64_t m = abf2_map_offset(Abf2Section(s));
    out.put<std::uint32_t>(m, std::uint32_t(at / kAbfBlockSize));
    out.put<std::uint32_t>(m + 4, bytes);
    out.put<std::int64_t>(m + 8, count);
  };
  bool tagsWritten = false;
  // The new tag at `at`, in an entry of `bytes` bytes.
  const auto add_tag = [&](std::uint64_t at, std::uint64_t bytes) {
    std::string entry(std::size_t(std::max<std::uint64_t>(bytes, kAbfTagSize)), '\0');
    put_at<std::int32_t>(entry, kAbfTagTimeOffset, std::int32_t(newStart));
    put_tag_comment(entry, 0, comment);
    put_at<std::int16_t>(entry, kAbfTagTypeOffset, kAbfTagTypeComment);
    entry.resize(std::size_t(bytes));
    out.bytes(at, entry.data(), entry.size());
  };
  for (const Region& r : regions) {
    const std::uint64_t at = round_up_block(out.size());
    out.resize(at);
    if (!out.append_from(image, r.begin, r.bytes)) return refuse("Error opening file in GetInfo\n");
    if (r.section == int(Abf2Section::SynchArray)) {
      // One more entry of the map's size: start and length, the rest zero.
      const std::uint64_t e = out.size();
      out.resize(e + synchEntry.bytes);
      out.put<std::int32_t>(e + kAbfSynchStartOffset, std::int32_t(newStart));
      out.put<std::int32_t>(e + kAbfSynchLengthOffset, std::int32_t(perSweep));
      set_map(r.section, at, synchEntry.bytes, synchEntry.count + 1);
    } else if (r.section == int(Abf2Section::Tag)) {
      add_tag(out.size(), tagEntry.bytes);
      tagsWritten = true;
      set_map(r.section, at, tagEntry.bytes, tagEntry.count + 1);
    } else if (r.section >= 0) {
      const Abf2MapEntry& e = map[std::size_t(r.section)];
      set_map(r.section, at, e.bytes, e.count);
    } else {
      out.put<std::int32_t>(r.pointerAt, std::int32_t(at / kAbfBlockSize));
    }
  }
  if (!tagsWritten) {
    // No tag section yet (or one before the samples, moved here): the tags
    // at the end, one more than before.
    const std::uint64_t at = round_up_block(out.size());
    out.resize(at);
    if (tagEntry.count > 0 &&
        !out.append_from(image, std::uint64_t(tagEntry.block) * kAbfBlockSize,
                         std::uint64_t(tagEntry.bytes) * std::uint64_t(tagEntry.count)))
      return refuse("Error opening file in GetInfo\n");
    const std::uint32_t bytes = tagEntry.count > 0 ? tagEntry.bytes : kAbfTagSize;
    add_tag(out.size(), bytes);
    set_map(int(Abf2Section::Tag), at, bytes, tagEntry.count + 1);
  }
  out.resize(round_up_block(out.size()));
  out.put<std::int64_t>(abf2_map_offset(Abf2Section::Data) + 8, data.count + std::int64_t(perSweep));
  out.put<std::uint32_t>(abf2_field("uActualEpisodes").offset, std::uint32_t(oldSweeps + 1));
  plan.sweepCount = std::int32_t(oldSweeps + 1);
  return {true, {}, std::int32_t(oldSweeps + 1), clipped};
}

}  // namespace kymo
