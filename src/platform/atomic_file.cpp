#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kymo {

namespace {

// Closes a descriptor on every path out of a function.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FileReadStatus read_whole_file(const std::string& path, std::size_t max_bytes, std::string& out) {
  out.clear();
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing
                                               : FileReadStatus::Unreadable;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return FileReadStatus::Unreadable;
  // Only regular files: a FIFO or device could block or never end.
  if (!S_ISREG(st.st_mode)) return FileReadStatus::NotAFile;
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) return FileReadStatus::TooLarge;
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // The file may grow while we read it; never read past the size we allowed.
  std::vector<char> chunk(65536);
  for (;;) {
    ssize_t n = ::read(f.fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileReadStatus::Unreadable;
    }
    if (n == 0) break;
    if (got + static_cast<std::size_t>(n) > max_bytes) return FileReadStatus::TooLarge;
    if (got + static_cast<std::size_t>(n) > data.size())
      data.resize(got + static_cast<std::size_t>(n));
    std::memcpy(data.data() + got, chunk.data(), static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  out = std::move(data);
  return FileReadStatus::Ok;
}

bool write_file_atomically(const std::string& path, std::string_view content, std::string* error) {
  namespace fs = std::filesystem;
  if (path.empty()) {
    errno = ENOENT;
    return fail(error, "empty file name");
  }
  std::error_code ec;
  fs::path target(path);
  // Write through a symbolic link so that the link itself survives.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return fail(error, target.string());
  }
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string hidden = ".";
  hidden.append(target.filename().string()).append(".XXXXXX");
  std::string tmpl = (dir / hidden).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  Fd f;
  f.fd = ::mkstemp(name.data());
  if (f.fd < 0) return fail(error, "cannot create a temporary file in " + dir.string());
  const std::string tmp(name.data());
  auto discard = [&](const std::string& what) {
    int saved = errno;
    if (f.fd >= 0) ::close(f.release());
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, what);
  };
  // mkstemp makes the file private; keep the old file's bits, or give a new
  // file the usual umask-governed ones.
  mode_t mode;
  if (existed) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(f.fd, mode) != 0) return discard("cannot set permissions of " + tmp);
  if (!write_all(f.fd, content)) return discard("cannot write " + tmp);
  if (::fsync(f.fd) != 0) return discard("cannot flush " + tmp);
  if (::close(f.release()) != 0) return discard("cannot close " + tmp);
  if (::rename(tmp.c_str(), target.c_str()) != 0)
    return discard("cannot replace " + target.string());
  // Make the rename itself durable.
  Fd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
  return true;
}

}  // namespace kymo
