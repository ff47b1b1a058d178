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
//
// A small file may instead be read whole at the open, in one request: a
// batch of small recordings then costs a handful of system calls each rather
// than one per header, section and sweep, and every read_at is served from
// that image of the file as it was opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Files up to this size are read whole when the reader opens them: every
// recording of a few seconds, and none whose image would weigh on memory (a
// long recording is read a sweep at a time, as it is analysed).
inline constexpr std::uint64_t kAbfWholeReadMax = std::uint64_t(4) << 20;

class AbfFile {
 public:
  AbfFile() = default;
  AbfFile(const AbfFile&) = delete;
  AbfFile& operator=(const AbfFile&) = delete;
  AbfFile(AbfFile&& other) noexcept;
  AbfFile& operator=(AbfFile&& other) noexcept;
  ~AbfFile();

  // Opens `path` read-only; folders and unreadable paths fail with a
  // named error. Closes a file opened before. A file of at most
  // `wholeReadMax` bytes is read whole here; one that changes while it is
  // read is read again, and after a few tries is read piece by piece as a
  // larger one is.
  AbfError open(const std::string& path, std::uint64_t wholeReadMax = 0);
  // The same, with `beforeRead(attempt)` called between the stat of the open
  // file and each whole read of it: where a test changes the file.
  AbfError open(const std::string& path, std::uint64_t wholeReadMax,
                const std::function<void(int attempt)>& beforeRead);
  void close();
  bool is_open() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }
  // The file as it was opened.
  const FileStamp& stamp() const { return stamp_; }
  // True while the open file has the stamp it was opened with.
  bool unchanged() const;
  // The whole file as it was when it was opened (size() bytes, with the
  // stamp()), or null when reads go to the disk.
  const unsigned char* image() const { return image_.get(); }

  // Reads up to `count` bytes at `offset`; returns the number read (fewer at
  // the end of the file, 0 beyond it or on error).
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count);

 private:
  // Reads the open file whole into image_ when it is small enough, again
  // when it changed meanwhile; false when it is larger, could not be held
  // or kept changing (size_ and stamp_ are then those of the last stat).
  bool read_whole(std::uint64_t wholeReadMax, const std::function<void(int attempt)>& beforeRead);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  FileStamp stamp_;
  std::unique_ptr<unsigned char[]> image_;
};

}  // namespace kymo
