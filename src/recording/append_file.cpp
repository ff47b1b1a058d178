// Carrying out append plans on the disk: under the recording's lock, the
// unchanged bytes are copied by the file system into a temporary file beside
// the recording, the plan's patches and tail are written, and the new file
// replaces the old in one rename with its owner, group and mode. See
// append_sweep.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_copy.h"
#include "platform/output_file.h"
#include "recording/abf_library.h"
#include "recording/append_plan.h"
#include "recording/append_sweep.h"
#include "recording/recording_lock.h"

namespace kymo {

namespace {

AppendStatus refuse(const std::string& message) { return {false, message, 0}; }

bool pwrite_all(int fd, const std::string& bytes, std::uint64_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

AppendStatus append_sweep_to_image(const std::string& image, const std::string& name,
                                   std::span<const std::vector<float>> traces, std::string_view comment,
                                   std::string& out) {
  const StringSource file(image);
  AppendPlan plan;
  AppendStatus st = plan_append(file, name, traces, comment, plan);
  if (st && !materialize(file, plan, out)) return refuse("Error opening file in GetInfo\n");
  return st;
}

AppendStatus append_sweeps_to_file(const std::string& path, std::span<const AppendItem> items) {
  const std::string name = base_name_of(path);
  const std::string notWritable = "Could not open file " + name + " for writing!";
  // The rename below would replace even a file the user made read-only.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !write_bit_for_us(st) || (::geteuid() != 0 && ::access(path.c_str(), W_OK) != 0))
    return refuse(notWritable);
  // Held across the whole append: read, plan, write beside, rename.
  RecordingLock lock;
  if (const Status locked = lock.acquire(path, kAppendLockWait); !locked)
    return refuse("Cannot append a sweep to " + name + ": " + locked.message());
  // Opening the output removes copies that appends killed on the way left.
  std::string why;
  OutputFile out;
  OutputRules rules;
  rules.mayReplaceRecording = true;
  rules.refuseHardLinks = true;
  rules.requireUnchanged = true;
  if (!out.open(path, rules, &why)) return refuse(notWritable + " (" + why + ")");
  struct stat replaced {};
  if (!out.replaces(replaced) || replaced.st_ino != lock.identity().st_ino || replaced.st_dev != lock.identity().st_dev)
    return refuse(notWritable + " (the name no longer holds the file that was locked)");

  const FdSource file(lock.fd());
  AppendPlan plan;
  AppendStatus result = plan_appends(file, name, items, plan);
  if (!result) return result;
  if (!copy_file_prefix(lock.fd(), out.fd(), plan.keep, &why) ||
      [&] {
        for (const auto& [at, bytes] : plan.patches)
          if (!pwrite_all(out.fd(), bytes, at)) return false;
        return pwrite_all(out.fd(), plan.tail, plan.keep);
      }() == false) {
    if (why.empty()) why = std::strerror(errno);
    return refuse(notWritable + " (" + why + ")");
  }
  if (!out.commit(&why)) return refuse(notWritable + " (" + why + ")");
  return result;
}

AppendStatus append_sweep_to_file(const std::string& path, std::span<const std::vector<float>> traces,
                                  std::string_view comment) {
  const AppendItem item{traces, comment};
  return append_sweeps_to_file(path, std::span<const AppendItem>(&item, 1));
}

AppendStatus append_sweeps(RecordingInfo& info, const AnalysisSettings& settings, std::span<const AppendItem> items) {
  info.file.close();
  AppendStatus st;
  if (info.continuous) {
    st = refuse("Cannot append a sweep to " + info.baseName +
                ": only episodic recordings (fixed-length sweeps) take appended sweeps");
  } else {
    st = append_sweeps_to_file(info.path, items);
    // Frames cut by the override do not fit the recorded sweeps.
    if (!st && settings.overrideFrameLength == 'Y' && st.message.find("samples long") != std::string::npos)
      st.message += " (the frame length override is on)";
  }
  if (st) {
    info.sweepCount = st.sweepCount;
    // The new sweeps lie behind the others, as long as they are.
    info.elementsInFile += std::uint64_t(info.samplesPerSweep) * items.size();
    info.lastSweepSamples = info.samplesPerChannel;
  }
  // Reading goes on either way; a recording that cannot be opened again shows
  // up as a failed read of the next sweep.
  (void)info.file.open(info.path);
  return st;
}

AppendStatus append_sweep(RecordingInfo& info, const AnalysisSettings& settings,
                          std::span<const std::vector<float>> traces, std::string_view comment) {
  const AppendItem item{traces, comment};
  return append_sweeps(info, settings, std::span<const AppendItem>(&item, 1));
}

}  // namespace kymo
