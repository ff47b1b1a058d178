// An append as a plan instead of a new copy of the file in memory: which
// leading bytes of the recording stay (its header and samples, patched in a
// few header fields), and what follows them (the new sweeps, then the
// sections that lay behind the samples). The file is read only where the
// plan needs it, so an append needs memory for one sweep and the sections,
// and the unchanged bytes can be copied by the file system.
//
//   kymo::FdSource file(fd);
//   kymo::AppendPlan plan;
//   kymo::AppendStatus st = kymo::plan_append(file, "cell", traces, "average", plan);
//   // new file: file[0, plan.keep) with plan.patches written over it, then plan.tail
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recording/append_sweep.h"

namespace kymo {

// A recording's bytes, read where needed.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly `n` bytes from `at`; false beyond the end or on a read error.
  virtual bool read(std::uint64_t at, void* out, std::size_t n) const = 0;

  template <typename T>
  T get(std::uint64_t at) const {
    T v{};
    if (!read(at, &v, sizeof v)) return T{};
    return v;
  }
  // True when [begin, end) holds only zero bytes (read in blocks).
  bool zeros(std::uint64_t begin, std::uint64_t end) const;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view image) : image_(image) {}
  std::uint64_t size() const override { return image_.size(); }
  bool read(std::uint64_t at, void* out, std::size_t n) const override;

 private:
  std::string_view image_;
};

// An open file, read with pread; its size as it was when made.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd);
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t at, void* out, std::size_t n) const override;

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

struct AppendPlan {
  std::uint64_t keep = 0;                                       // [0, keep) of the old file stay ...
  std::vector<std::pair<std::uint64_t, std::string>> patches;  // ... with these written over them, in order
  std::string tail;                                             // then these bytes from `keep` on
  std::int32_t sweepCount = 0;                                  // sweeps in the new file
  std::uint64_t size() const { return keep + tail.size(); }
};

// The file as it is after `plan`, read as a source (to plan a second sweep on top).
class PlannedSource : public ByteSource {
 public:
  PlannedSource(const ByteSource& base, const AppendPlan& plan) : base_(base), plan_(plan) {}
  std::uint64_t size() const override { return plan_.size(); }
  bool read(std::uint64_t at, void* out, std::size_t n) const override;

 private:
  const ByteSource& base_;
  const AppendPlan& plan_;
};

// Writes a plan's new bytes at absolute offsets of the new file: below
// `keep` as patches, from there on into the tail.
class PlanWriter {
 public:
  PlanWriter(AppendPlan& plan, std::uint64_t keep) : plan_(plan) {
    plan_ = {};
    plan_.keep = keep;
  }
  std::uint64_t size() const { return plan_.size(); }
  void resize(std::uint64_t size) { plan_.tail.resize(size - plan_.keep, '\0'); }
  void bytes(std::uint64_t at, const void* data, std::size_t n);
  template <typename T>
  void put(std::uint64_t at, T value) {
    bytes(at, &value, sizeof value);
  }
  // Appends `n` bytes of `src` from `from` at the end; false when unreadable.
  bool append_from(const ByteSource& src, std::uint64_t from, std::uint64_t n);
  std::string& tail() { return plan_.tail; }

 private:
  AppendPlan& plan_;
};

// Plans the append of one sweep (see append_sweep.h for what is checked).
AppendStatus plan_append(const ByteSource& file, const std::string& name,
                         std::span<const std::vector<float>> traces, std::string_view comment, AppendPlan& plan);

// Both halves of plan_append, by file version.
AppendStatus plan_abf1_append(const ByteSource& file, const std::string& name,
                              std::span<const std::vector<float>> traces, std::string_view comment,
                              AppendPlan& plan);
AppendStatus plan_abf2_append(const ByteSource& file, const std::string& name,
                              std::span<const std::vector<float>> traces, std::string_view comment,
                              AppendPlan& plan);

// Plans several sweeps appended one after the other as one plan over `file`.
AppendStatus plan_appends(const ByteSource& file, const std::string& name, std::span<const AppendItem> items,
                          AppendPlan& plan);

// The whole new file in memory.
bool materialize(const ByteSource& file, const AppendPlan& plan, std::string& out);

}  // namespace kymo
