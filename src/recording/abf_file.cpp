#include "recording/abf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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

}  // namespace

AbfFile::AbfFile(AbfFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      stamp_(std::exchange(other.stamp_, {})) {}

AbfFile& AbfFile::operator=(AbfFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    stamp_ = std::exchange(other.stamp_, {});
  }
  return *this;
}

AbfFile::~AbfFile() { close(); }

AbfError AbfFile::open(const std::string& path) {
  close();
  std::error_code ec;
  // A folder opens read-only under POSIX; only the reads would fail.
  if (std::filesystem::is_directory(path, ec)) return AbfError::IsDirectory;
  // A pipe would block the open until a writer comes, a device may never end.
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return AbfError::NotAFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AbfError::CannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    ::close(fd);
    return AbfError::ReadFailed;
  }
  if (!S_ISREG(st.st_mode)) {  // replaced by something else since the check above
    ::close(fd);
    return AbfError::NotAFile;
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  stamp_ = stamp_of(st);
  // The sweeps are read front to back, each in one request.
  (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return AbfError::None;
}

void AbfFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  stamp_ = {};
}

bool AbfFile::unchanged() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && stamp_of(st) == stamp_;
}

std::size_t AbfFile::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
  if (fd_ < 0 || offset >= size_ || count == 0) return 0;
  if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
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
