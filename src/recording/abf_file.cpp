#include "recording/abf_file.h"

#include <filesystem>
#include <utility>

namespace kymo {

AbfFile::AbfFile(AbfFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      position_(std::exchange(other.position_, 0)) {}

AbfFile& AbfFile::operator=(AbfFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    size_ = std::exchange(other.size_, 0);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

AbfFile::~AbfFile() { close(); }

AbfError AbfFile::open(const std::string& path) {
  close();
  std::error_code ec;
  // fopen succeeds on a folder under POSIX; only the reads would fail.
  if (std::filesystem::is_directory(path, ec)) return AbfError::IsDirectory;
  // A pipe would block the open until a writer comes, a device may never end.
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return AbfError::NotAFile;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return AbfError::CannotOpen;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return AbfError::ReadFailed;
  }
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return AbfError::ReadFailed;
  }
  file_ = f;
  size_ = static_cast<std::uint64_t>(end);
  position_ = 0;
  return AbfError::None;
}

void AbfFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  position_ = 0;
}

std::size_t AbfFile::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
  if (file_ == nullptr || offset >= size_ || count == 0) return 0;
  if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
  if (offset != position_) {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
      position_ = ~std::uint64_t{0};
      return 0;
    }
  }
  const std::size_t got = std::fread(buffer, 1, count, file_);
  position_ = offset + got;
  if (got < count) {
    std::clearerr(file_);
    position_ = ~std::uint64_t{0};  // unknown after an error: seek next time
  }
  return got;
}

}  // namespace kymo
