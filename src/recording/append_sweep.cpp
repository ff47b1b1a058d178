// Appending a sweep: check that the recording can take it, build the new file
// (everything up to the last sample unchanged, then the new sweep, the synch
// array and the tags, each on a 512-byte block), and replace the old file in
// one rename.
#include "recording/append_sweep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/atomic_file.h"
#include "recording/abf2_append.h"
#include "recording/abf2_header.h"
#include "recording/abf_header.h"
#include "recording/abf_layout.h"
#include "recording/abf_library.h"
#include "recording/appended_sweep.h"
#include "recording/file_image.h"
#include "recording/recording_lock.h"

namespace kymo {

namespace {

// Recordings are at most 2^31 samples of 2 bytes plus their sections.
constexpr std::size_t kMaxRecordingBytes = std::size_t{1} << 33;

template <typename T>
void put_field(std::string& image, const AbfField& field, T value) {
  abf_put<T>(reinterpret_cast<unsigned char*>(image.data()), field, value);
}

AppendStatus refuse(const std::string& message) { return {false, message, 0}; }

// A byte range of the file [begin, end).
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool contains(std::uint64_t at) const { return at >= begin && at < end; }
};


}  // namespace

AppendStatus append_sweep_to_image(const std::string& image, const std::string& name,
                                   std::span<const std::vector<float>> traces, std::string_view comment,
                                   std::string& out) {
  if (is_abf2_signature(reinterpret_cast<const unsigned char*>(image.data()), image.size()))
    return append_abf2_image(image, name, traces, comment, out);
  const std::string cannot = "Cannot append a sweep to " + name + ": ";
  // The same checks the reader makes: a file it would not open is not extended.
  AbfHeader h;
  AbfInitHeader(h);
  std::uint32_t perChannel = 0;
  std::uint32_t sweeps = 0;
  if (parse_abf_header(reinterpret_cast<const unsigned char*>(image.data()), image.size(), h) != AbfError::None ||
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
  const auto* hb = reinterpret_cast<const unsigned char*>(image.data());
  for (const auto& other : kOthers) {
    const auto block = abf_get<std::int32_t>(hb, other[0]);
    const auto count = abf_get<std::int32_t>(hb, other[1]);
    if (count > 0 && block > 0 && static_cast<std::uint64_t>(block) * kAbfBlockSize >= dataEnd)
      return refuse(cannot + "it holds other sections behind its samples that an appended sweep would overwrite");
  }
  for (std::uint64_t at = dataEnd; at < image.size(); ++at) {
    if ((n > 0 && synch.contains(at)) || (t > 0 && tags.contains(at))) continue;
    if (image[at] != '\0')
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
    starts[i] = get_at<std::int32_t>(image, synch.begin + i * kAbfSynchEntrySize + kAbfSynchStartOffset);
    lengths[i] = get_at<std::int32_t>(image, synch.begin + i * kAbfSynchEntrySize + kAbfSynchLengthOffset);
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
  out.clear();
  out.reserve(end);
  out.assign(image, 0, dataEnd);
  out.resize(end, '\0');
  const std::uint64_t clipped = put_appended_samples(out, dataEnd, traces, perChannel, scaling);
  if (newN > 0) {
    for (std::uint64_t i = 0; i < n; ++i) {
      put_at<std::int32_t>(out, synchAt + i * kAbfSynchEntrySize + kAbfSynchStartOffset, starts[i]);
      put_at<std::int32_t>(out, synchAt + i * kAbfSynchEntrySize + kAbfSynchLengthOffset, lengths[i]);
    }
    put_at<std::int32_t>(out, synchAt + n * kAbfSynchEntrySize + kAbfSynchStartOffset,
                         static_cast<std::int32_t>(newStart));
    put_at<std::int32_t>(out, synchAt + n * kAbfSynchEntrySize + kAbfSynchLengthOffset, lengths[n - 1]);
  }
  if (t > 0) out.replace(tagAt, t * kAbfTagSize, image, tags.begin, t * kAbfTagSize);
  const std::uint64_t tag = tagAt + t * kAbfTagSize;
  put_at<std::int32_t>(out, tag + kAbfTagTimeOffset, static_cast<std::int32_t>(newStart));
  std::memcpy(out.data() + tag + kAbfTagCommentOffset, comment.data(),
              std::min<std::size_t>(comment.size(), kAbfTagCommentSize));
  put_at<std::int16_t>(out, tag + kAbfTagTypeOffset, kAbfTagTypeComment);
  put_at<std::int16_t>(out, tag + kAbfTagVoiceOffset, 0);

  const auto newSweeps = static_cast<std::int32_t>(oldSweeps + 1);
  put_field<std::int32_t>(out, abf_field("lActualAcqLength"), static_cast<std::int32_t>((oldSweeps + 1) * perSweep));
  put_field<std::int32_t>(out, abf_field("lActualEpisodes"), newSweeps);
  if (newN > 0) {
    put_field<std::int32_t>(out, abf_field("lSynchArrayPtr"), static_cast<std::int32_t>(synchAt / kAbfBlockSize));
    put_field<std::int32_t>(out, abf_field("lSynchArraySize"), static_cast<std::int32_t>(newN));
  }
  put_field<std::int32_t>(out, abf_field("lTagSectionPtr"), static_cast<std::int32_t>(tagAt / kAbfBlockSize));
  put_field<std::int32_t>(out, abf_field("lNumTagEntries"), static_cast<std::int32_t>(t + 1));

  return {true, {}, newSweeps, clipped};
}

namespace {

// The write bit that applies to us, as the permission bits say: a recording
// made read-only stays untouched, also for a superuser whom access() lets
// write anything.
bool write_permitted(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const uid_t uid = ::geteuid();
  mode_t bit = S_IWOTH;
  if (uid == 0 || uid == st.st_uid) {
    bit = S_IWUSR;
  } else if (::getegid() == st.st_gid) {
    bit = S_IWGRP;
  }
  return (st.st_mode & bit) != 0 && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

AppendStatus append_sweep_to_file(const std::string& path, std::span<const std::vector<float>> traces,
                                  std::string_view comment) {
  const std::string name = base_name_of(path);
  // The rename below would replace even a file the user made read-only.
  if (!write_permitted(path)) return refuse("Could not open file " + name + " for writing!");
  // Held across the whole append: read, build, write beside, rename.
  RecordingLock lock;
  std::string why;
  if (!lock.acquire(path, kAppendLockWait, why)) return refuse("Cannot append a sweep to " + name + ": " + why);
  lock.remove_leftover_copies();
  std::string image;
  switch (read_whole_file(path, kMaxRecordingBytes, image)) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::TooLarge:
      return refuse("Cannot append a sweep to " + name + ": the file is too large for a recording");
    default: return refuse("Error opening file in GetInfo\n");
  }
  std::string out;
  AppendStatus st = append_sweep_to_image(image, name, traces, comment, out);
  if (!st) return st;
  if (!write_file_atomically(path, out, &why))
    return refuse("Could not open file " + name + " for writing! (" + why + ")");
  return st;
}

AppendStatus append_sweep(RecordingInfo& info, const AnalysisSettings& settings,
                          std::span<const std::vector<float>> traces, std::string_view comment) {
  info.file.close();
  AppendStatus st;
  if (info.continuous) {
    st = refuse("Cannot append a sweep to " + info.baseName +
                ": only episodic recordings (fixed-length sweeps) take appended sweeps");
  } else {
    st = append_sweep_to_file(info.path, traces, comment);
    // Frames cut by the override do not fit the recorded sweeps.
    if (!st && settings.overrideFrameLength == 'Y' && st.message.find("samples long") != std::string::npos)
      st.message += " (the frame length override is on)";
  }
  if (st) {
    info.sweepCount = st.sweepCount;
    // The new sweep lies behind the others, as long as they are.
    info.elementsInFile += info.samplesPerSweep;
    info.lastSweepSamples = info.samplesPerChannel;
  }
  // Reading goes on either way; a recording that cannot be opened again shows
  // up as a failed read of the next sweep.
  (void)info.file.open(info.path);
  return st;
}

}  // namespace kymo
