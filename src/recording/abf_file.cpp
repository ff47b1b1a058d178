#include "recording/abf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace kymo {

namespace {

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// A file still changing after this many whole reads is read piece by piece.
constexpr int kWholeReadTries = 3;

// Reads `size` bytes from the start of `fd` into `out`, which holds one
// more: asking for that one too shows a file that grew since its stat, as a
// short read shows one that shrank. True when exactly `size` came. A read
// that stops at `size` is not asked again for the byte beyond: a file that
// grows after it shows in the stat that follows.
bool read_exactly(int fd, unsigned char* out, std::uint64_t size) {
  std::uint64_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out + got, static_cast<std::size_t>(size + 1 - got), static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  return got == size;
}

}  // namespace

AbfFile::AbfFile(AbfFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      stamp_(std::exchange(other.stamp_, {})),
      image_(std::move(other.image_)) {}

AbfFile& AbfFile::operator=(AbfFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    stamp_ = std::exchange(other.stamp_, {});
    image_ = std::move(other.image_);
  }
  return *this;
}

AbfFile::~AbfFile() { close(); }

AbfError AbfFile::open(const std::string& path, std::uint64_t wholeReadMax) {
  return open(path, wholeReadMax, {});
}

AbfError AbfFile::open(const std::string& path, std::uint64_t wholeReadMax,
                       const std::function<void(int attempt)>& beforeRead) {
  close();
  struct stat st {};
  // A look before the open: a folder opens read-only under POSIX and only
  // its reads would fail; a pipe would block the open until a writer comes,
  // a device may never end. A path that cannot be looked at fails the open.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return AbfError::IsDirectory;
    if (!S_ISREG(st.st_mode)) return AbfError::NotAFile;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AbfError::CannotOpen;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    ::close(fd);
    return AbfError::ReadFailed;
  }
  if (!S_ISREG(st.st_mode)) {  // replaced by something else since the look above
    ::close(fd);
    return AbfError::NotAFile;
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  stamp_ = stamp_of(st);
  if (read_whole(wholeReadMax, beforeRead)) return AbfError::None;
  // The sweeps are read front to back, each in one request.
  (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return AbfError::None;
}

bool AbfFile::read_whole(std::uint64_t wholeReadMax, const std::function<void(int attempt)>& beforeRead) {
  for (int attempt = 0; attempt < kWholeReadTries; ++attempt) {
    if (size_ == 0 || size_ > wholeReadMax) return false;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size_ + 1]);
    if (!bytes) return false;  // read piece by piece, as a large file is
    if (beforeRead) beforeRead(attempt);
    const bool exact = read_exactly(fd_, bytes.get(), size_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return false;
    const FileStamp now = stamp_of(st);
    // The image is the file as stamped only when nothing changed between
    // the stat and the end of the read.
    if (exact && now == stamp_) {
      image_ = std::move(bytes);
      return true;
    }
    size_ = now.size;
    stamp_ = now;
  }
  return false;
}

void AbfFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  stamp_ = {};
  image_.reset();
}

bool AbfFile::unchanged() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && stamp_of(st) == stamp_;
}

std::size_t AbfFile::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
  if (fd_ < 0 || offset >= size_ || count == 0) return 0;
  if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
  if (image_) {
    std::memcpy(buffer, image_.get() + offset, count);
    return count;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // an error, or the file shrank under us
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace kymo
