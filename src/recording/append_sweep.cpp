// Planning the append of a sweep to an ABF 1.x recording: check that the
// recording can take it, and plan the new file (everything up to the last
// sample unchanged, then the new sweep, the synch array and the tags, each on
// a 512-byte block). append_file.cpp carries plans out.
#include "recording/append_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "recording/abf2_append.h"
#include "recording/abf2_header.h"
#include "recording/abf_header.h"
#include "recording/abf_layout.h"
#include "recording/abf_library.h"
#include "recording/appended_sweep.h"
#include "recording/file_image.h"
#include "recording/append_plan.h"

namespace kymo {

namespace {

AppendStatus refuse(const std::string& message) { return {false, message, 0}; }

// A byte range of the file [begin, end).
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool contains(std::uint64_t at) const { return at >= begin && at < end; }
};


}  // namespace

AppendStatus plan_abf1_append(const ByteSource& image, const std::string& name,
                              std::span<const std::vector<float>> traces, std::string_view comment,
                              AppendPlan& plan) {
  const std::string cannot = "Cannot append a sweep to " + name + ": ";
  // The same checks the reader makes: a file it would not open is not extended.
  AbfHeader h;
  abf_init_header(h);
  std::uint32_t perChannel = 0;
  std::uint32_t sweeps = 0;
  std::string header(static_cast<std::size_t>(std::min<std::uint64_t>(image.size(), kAbfHeaderSize)), '\0');
  if (!image.read(0, header.data(), header.size()) ||
      parse_abf_header(reinterpret_cast<const unsigned char*>(header.data()), header.size(), h) != AbfError::None ||
      abf_check_geometry(h, image.size(), 0, perChannel, sweeps) != AbfError::None)
    return refuse("Error opening file in GetInfo\n");

  if (std::string why = appended_kind_problem(h); !why.empty()) return refuse(cannot + why);

  const std::uint64_t perSweep = static_cast<std::uint64_t>(h.numSamplesPerEpisode);
  const std::uint64_t oldSweeps = static_cast<std::uint64_t>(h.actualEpisodes);
  if (static_cast<std::uint64_t>(std::max(h.actualAcqLength, 0)) != oldSweeps * perSweep)
    return refuse(cannot + "its header counts " + std::to_string(h.actualAcqLength) + " samples, not " +
                  std::to_string(oldSweeps) + " sweeps of " + std::to_string(perSweep));
  const std::uint64_t dataStart = static_cast<std::uint64_t>(h.dataSectionBlock) * kAbfBlockSize;
  const std::uint64_t dataEnd = dataStart + oldSweeps * perSweep * 2;
  if (dataEnd > image.size()) return refuse(cannot + "the file ends inside its sample data");
  if (oldSweeps + 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
      (oldSweeps + 1) * perSweep > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return refuse(cannot + "the recording is already as long as an ABF 1.x file can be");

  AppendScaling scaling;
  if (std::string why = appended_sweep_problem(h, traces, perChannel, scaling); !why.empty())
    return refuse(cannot + why);

  // The sections we rewrite, as they stand.
  const std::uint64_t n = static_cast<std::uint64_t>(std::max(h.synchArraySize, 0));
  const std::uint64_t t = static_cast<std::uint64_t>(std::max(h.numTagEntries, 0));
  if (h.synchArraySize < 0 || h.numTagEntries < 0 || h.synchArrayBlock < 0 || h.tagSectionBlock < 0)
    return refuse(cannot + "its header has negative section fields");
  if (n != 0 && n != oldSweeps)
    return refuse(cannot + "its synch array has " + std::to_string(n) + " entries for " +
                  std::to_string(oldSweeps) + " sweeps");
  Range synch{static_cast<std::uint64_t>(h.synchArrayBlock) * kAbfBlockSize, 0};
  synch.end = synch.begin + n * kAbfSynchEntrySize;
  Range tags{static_cast<std::uint64_t>(h.tagSectionBlock) * kAbfBlockSize, 0};
  tags.end = tags.begin + t * kAbfTagSize;
  if ((n > 0 && synch.end > image.size()) || (t > 0 && tags.end > image.size()))
    return refuse(cannot + "its synch array or tags reach beyond the end of the file");
  if (t + 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return refuse(cannot + "it holds too many tags");

  // Other sections behind the samples would be lost in the new file.
  static constexpr AbfField kOthers[][2] = {
      {abf_field("lScopeConfigPtr"), abf_field("lNumScopes")},
      {abf_field("lDACFilePtr"), abf_field("lDACFileNumEpisodes")},
      {abf_field("lDeltaArrayPtr"), abf_field("lNumDeltas")},
      {abf_field("lVoiceTagPtr"), abf_field("lVoiceTagEntries")},
  };
  for (const auto& other : kOthers) {
    const auto block = other[0].offset + 4 <= header.size() ? image.get<std::int32_t>(other[0].offset) : 0;
    const auto count = other[1].offset + 4 <= header.size() ? image.get<std::int32_t>(other[1].offset) : 0;
    if (count > 0 && block > 0 && static_cast<std::uint64_t>(block) * kAbfBlockSize >= dataEnd)
      return refuse(cannot + "it holds other sections behind its samples that an appended sweep would overwrite");
  }
  {
    // Only zeros between and behind the synch array and the tags.
    std::vector<Range> known;
    if (n > 0) known.push_back(synch);
    if (t > 0) known.push_back(tags);
    std::sort(known.begin(), known.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::uint64_t at = dataEnd;
    bool clean = true;
    for (const Range& r : known) {
      if (r.begin > at) clean = clean && image.zeros(at, r.begin);
      at = std::max(at, r.end);
    }
    if (!clean || !image.zeros(std::min(at, image.size()), image.size()))
      return refuse(cannot + "it holds data of unknown kind behind its samples that an appended sweep "
                             "would overwrite");
  }

  // The new sweep's start, in synch counts: continue the spacing of the last
  // two sweeps; with fewer entries, step by the sweep interval (header 178) or
  // the sweep duration, whichever is longer.
  const double unitUs = h.synchTimeUnitUs > 0.0f ? h.synchTimeUnitUs : abf_rounded_interval_us(h);
  const double durationUs = static_cast<double>(perSweep) * abf_rounded_interval_us(h);
  const double intervalS = std::isfinite(h.episodeStartToStartS) ? h.episodeStartToStartS : 0.0;
  const double stepUs = std::max(intervalS * 1e6, durationUs);
  // In double: a header with a tiny unit or a huge interval must give a
  // refusal below, not an overflow.
  const double stepCounts = unitUs > 0.0 ? std::round(stepUs / unitUs) : 0.0;
  std::vector<std::int32_t> starts(n), lengths(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    starts[i] = image.get<std::int32_t>(synch.begin + i * kAbfSynchEntrySize + kAbfSynchStartOffset);
    lengths[i] = image.get<std::int32_t>(synch.begin + i * kAbfSynchEntrySize + kAbfSynchLengthOffset);
  }
  double newStart;
  if (n >= 2) {
    newStart = 2.0 * starts[n - 1] - starts[n - 2];
  } else if (n == 1) {
    newStart = starts[0] + stepCounts;
  } else {
    newStart = static_cast<double>(oldSweeps) * stepCounts;
  }
  if (!(newStart >= std::numeric_limits<std::int32_t>::min() && newStart <= std::numeric_limits<std::int32_t>::max()))
    return refuse(cannot + "the new sweep's start time does not fit the synch array");

  // The new file: header and samples as they are, then the new sections.
  const std::uint64_t sweepBytes = perSweep * 2;
  const std::uint64_t synchAt = round_up_block(dataEnd + sweepBytes);
  const std::uint64_t newN = n > 0 ? n + 1 : 0;
  const std::uint64_t tagAt = round_up_block(synchAt + newN * kAbfSynchEntrySize);
  const std::uint64_t end = round_up_block(tagAt + (t + 1) * kAbfTagSize);
  // The tags as they are, read before the plan is written.
  std::string oldTags(static_cast<std::size_t>(t * kAbfTagSize), '\0');
  if (t > 0 && !image.read(tags.begin, oldTags.data(), oldTags.size()))
    return refuse("Error opening file in GetInfo\n");
  PlanWriter out(plan, dataEnd);
  std::uint64_t clipped = 0;
  out.resize(end);
  {
    std::string sweep(static_cast<std::size_t>(sweepBytes), '\0');
    clipped = put_appended_samples(sweep, 0, traces, perChannel, scaling);
    out.bytes(dataEnd, sweep.data(), sweep.size());
  }
  if (newN > 0) {
    for (std::uint64_t i = 0; i < n; ++i) {
      out.put<std::int32_t>(synchAt + i * kAbfSynchEntrySize + kAbfSynchStartOffset, starts[i]);
      out.put<std::int32_t>(synchAt + i * kAbfSynchEntrySize + kAbfSynchLengthOffset, lengths[i]);
    }
    out.put<std::int32_t>(synchAt + n * kAbfSynchEntrySize + kAbfSynchStartOffset, static_cast<std::int32_t>(newStart));
    out.put<std::int32_t>(synchAt + n * kAbfSynchEntrySize + kAbfSynchLengthOffset, lengths[n - 1]);
  }
  if (t > 0) out.bytes(tagAt, oldTags.data(), oldTags.size());
  const std::uint64_t tag = tagAt + t * kAbfTagSize;
  std::string entry(kAbfTagSize, '\0');
  put_at<std::int32_t>(entry, kAbfTagTimeOffset, static_cast<std::int32_t>(newStart));
  put_tag_comment(entry, 0, comment);
  put_at<std::int16_t>(entry, kAbfTagTypeOffset, kAbfTagTypeComment);
  put_at<std::int16_t>(entry, kAbfTagVoiceOffset, 0);
  out.bytes(tag, entry.data(), entry.size());

  const auto newSweeps = static_cast<std::int32_t>(oldSweeps + 1);
  out.put<std::int32_t>(abf_field("lActualAcqLength").offset, static_cast<std::int32_t>((oldSweeps + 1) * perSweep));
  out.put<std::int32_t>(abf_field("lActualEpisodes").offset, newSweeps);
  if (newN > 0) {
    out.put<std::int32_t>(abf_field("lSynchArrayPtr").offset, static_cast<std::int32_t>(synchAt / kAbfBlockSize));
    out.put<std::int32_t>(abf_field("lSynchArraySize").offset, static_cast<std::int32_t>(newN));
  }
  out.put<std::int32_t>(abf_field("lTagSectionPtr").offset, static_cast<std::int32_t>(tagAt / kAbfBlockSize));
  out.put<std::int32_t>(abf_field("lNumTagEntries").offset, static_cast<std::int32_t>(t + 1));
  plan.sweepCount = newSweeps;
  return {true, {}, newSweeps, clipped};
}

}  // namespace kymo
