// A recording file opened for reading by byte offset: the one handle through
// which the reader touches the disk.
//
//   kymo::AbfFile f;
//   if (f.open("/data/cell1.abf") == kymo::AbfError::None) {
//     std::size_t got = f.read_at(512, buffer, 1024);  // short at the end of the file
//   }
//
// Reads never go beyond the end of the file; the caller decides what missing
// bytes mean (the sweep reader reports a sweep the file does not hold whole).
// Each read_at is one positioned read of the whole request straight into the
// caller's buffer (a sweep at a time), with no stream buffer in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recording/recording_error.h"

namespace kymo {

// What an open file was when it was opened, to tell later whether it is still
// the same bytes: a write changes the size or a time, a replacement the inode.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since the epoch
  std::int64_t changedNs = 0;   // status change; a user cannot set it back
  bool operator==(const FileStamp&) const = default;
};

class AbfFile {
 public:
  AbfFile() = default;
  AbfFile(const AbfFile&) = delete;
  AbfFile& operator=(const AbfFile&) = delete;
  AbfFile(AbfFile&& other) noexcept;
  AbfFile& operator=(AbfFile&& other) noexcept;
  ~AbfFile();

  // Opens `path` read-only; folders and unreadable paths fail with a
  // named error. Closes a file opened before.
  AbfError open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }
  // The file as it was opened.
  const FileStamp& stamp() const { return stamp_; }
  // True while the open file has the stamp it was opened with.
  bool unchanged() const;

  // Reads up to `count` bytes at `offset`; returns the number read (fewer at
  // the end of the file, 0 beyond it or on error).
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  FileStamp stamp_;
};

}  // namespace kymo
