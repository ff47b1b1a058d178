// Append plans and the sources they read; see append_plan.h.
#include "recording/append_plan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "recording/abf2_header.h"
#include "recording/file_image.h"

namespace kymo {

// An empty or inverted range counts as all zeros without a read, while a failed read counts as not
// zero, so a caller checking for unknown data refuses the append rather than dropping bytes it
// could not see.
bool ByteSource::zeros(std::uint64_t begin, std::uint64_t end) const {
  static constexpr std::size_t kBlock = 1 << 16;
  std::vector<char> block(kBlock);
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - at));
    if (!read(at, block.data(), n)) return false;
    if (std::any_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c != 0; }))
      return false;
    at += n;
  }
  return true;
}

bool StringSource::read(std::uint64_t at, void* out, std::size_t n) const {
  // Comparing n with the space left, not at + n with the size, keeps a huge offset from wrapping
  // around and passing.
  if (at > image_.size() || n > image_.size() - at) return false;
  std::memcpy(out, image_.data() + at, n);
  return true;
}

FdSource::FdSource(int fd) : fd_(fd) {
  struct stat st {};
  // If fstat fails or the file is empty, size_ stays 0 and each read of one byte or more returns
  // false.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

bool FdSource::read(std::uint64_t at, void* out, std::size_t n) const {
  if (at > size_ || n > size_ - at) return false;
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 means the file has become shorter than the size taken in the constructor;
    // failing here also keeps the loop from spinning.
    if (got <= 0) return false;
    p += got;
    at += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool PlannedSource::read(std::uint64_t at, void* out, std::size_t n) const {
  if (at > size() || n > size() - at) return false;
  auto* p = static_cast<char*>(out);
  const std::uint64_t end = at + n;
  if (at < plan_.keep) {
    const std::uint64_t upto = std::min(end, plan_.keep);
    if (!base_.read(at, p, static_cast<std::size_t>(upto - at))) return false;
    // Patches are laid over the base bytes in list order, so a later one wins where two overlap.
    // With at = 100, upto = 120 and a 4-byte patch at 98, b = 100 and e = 102: the patch's last
    // two bytes go to the start of p.
    for (const auto& [where, bytes] : plan_.patches) {
      const std::uint64_t b = std::max(where, at), e = std::min(where + bytes.size(), upto);
      if (b < e) std::memcpy(p + (b - at), bytes.data() + (b - where), static_cast<std::size_t>(e - b));
    }
  }
  if (end > plan_.keep) {
    const std::uint64_t from = std::max(at, plan_.keep);
    std::memcpy(p + (from - at), plan_.tail.data() + (from - plan_.keep), static_cast<std::size_t>(end - from));
  }
  return true;
}

// A write that straddles keep is split: with keep = 1000, 10 bytes at 996 become a 4-byte patch at
// 996 and 6 bytes at tail offset 0.
void PlanWriter::bytes(std::uint64_t at, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  if (at < plan_.keep) {
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(n, plan_.keep - at));
    plan_.patches.emplace_back(at, std::string(p, head));
    at += head;
    p += head;
    n -= head;
  }
  if (n == 0) return;
  const std::uint64_t t = at - plan_.keep;
  // The tail only grows here, and a gap before the new bytes is filled with zeros.
  if (plan_.tail.size() < t + n) plan_.tail.resize(t + n, '\0');
  std::memcpy(plan_.tail.data() + t, p, n);
}

// The tail grows before the read, so after a failure it still holds the n added bytes and the plan
// should be dropped.
bool PlanWriter::append_from(const ByteSource& src, std::uint64_t from, std::uint64_t n) {
  const std::size_t at = plan_.tail.size();
  plan_.tail.resize(at + n, '\0');
  return src.read(from, plan_.tail.data() + at, static_cast<std::size_t>(n));
}

AppendStatus plan_append(const ByteSource& file, const std::string& name,
                         std::span<const std::vector<float>> traces, std::string_view comment, AppendPlan& plan) {
  unsigned char head[8] = {};
  const bool abf2 = file.read(0, head, std::min<std::uint64_t>(sizeof head, file.size())) &&
                    is_abf2_signature(head, std::min<std::uint64_t>(sizeof head, file.size()));
  AppendStatus st = abf2 ? plan_abf2_append(file, name, traces, comment, plan)
                         : plan_abf1_append(file, name, traces, comment, plan);
  // Never shorter than before (in whole blocks): some readers read a whole
  // extended header from a small file whose writer padded it with zeros to
  // that length.
  if (st && plan.size() < file.size()) plan.tail.resize(round_up_block(file.size()) - plan.keep, '\0');
  return st;
}

AppendStatus plan_appends(const ByteSource& file, const std::string& name, std::span<const AppendItem> items,
                          AppendPlan& plan) {
  plan = {};
  // Starts from the plan that changes nothing, so the first sweep is planned on the file as it
  // stands.
  plan.keep = file.size();
  AppendStatus st;
  std::vector<std::uint64_t> clippedEach;
  std::uint64_t clipped = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    AppendPlan next;
    // Both sources hold references to plan and next, so plan may be replaced only after the
    // combined tail has been read through them.
    const PlannedSource now(file, plan);
    st = plan_append(now, name, items[i].traces, items[i].comment, next);
    if (!st) return st;
    clippedEach.push_back(st.clippedSamples);
    clipped += st.clippedSamples;
    // One plan over the old file: the bytes it keeps stay those both keep;
    // everything behind comes from the file as both plans leave it.
    const PlannedSource after(now, next);
    AppendPlan both;
    // If the file has 11264 bytes and its samples end at 10240, the first pass gives min(11264,
    // 10240) = 10240; a second sweep keeps more, yet the minimum stays 10240 and the first sweep
    // remains in the tail.
    both.keep = std::min(plan.keep, next.keep);
    // The earlier plan's patches go first so that the newer header values overwrite them.
    for (const auto* p : {&plan.patches, &next.patches})
      for (const auto& [at, bytes] : *p)
        if (at < both.keep) both.patches.emplace_back(at, bytes.substr(0, static_cast<std::size_t>(
                                                                              std::min<std::uint64_t>(bytes.size(), both.keep - at))));
    both.tail.resize(after.size() - both.keep);
    if (!after.read(both.keep, both.tail.data(), both.tail.size())) return {false, "Error opening file in GetInfo\n", 0};
    both.sweepCount = next.sweepCount;
    plan = std::move(both);
  }
  st.clippedSamples = clipped;
  st.clippedEach = std::move(clippedEach);
  return st;
}

bool materialize(const ByteSource& file, const AppendPlan& plan, std::string& out) {
  // This overwrites out before anything is read, so out must not be the string that file views.
  out.assign(plan.size(), '\0');
  const PlannedSource s(file, plan);
  return s.read(0, out.data(), out.size());
}

}  // namespace kymo
