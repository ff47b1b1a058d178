/*
 * Reads a file into memory through one descriptor, so that the type and size checks apply to the
 * very file that is then read. The bytes gather in a local string that reaches the caller only on
 * success. Both writers hand their work to write_output_file() and differ only in the rules they
 * pass.
 */
#include "platform/atomic_file.h"

#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

FileReadStatus read_whole_file(const std::string& path, std::size_t max_bytes, std::string& out) {
  out.clear();
  Fd f;
  // O_NONBLOCK keeps the open of a FIFO with no writer from hanging before the type check below
  // can refuse it.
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
    // With a limit of 100, 90 bytes held and 20 more read, 110 is over and the read fails.
    if (got + static_cast<std::size_t>(n) > max_bytes) return FileReadStatus::TooLarge;
    if (got + static_cast<std::size_t>(n) > data.size())
      data.resize(got + static_cast<std::size_t>(n));
    std::memcpy(data.data() + got, chunk.data(), static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  // Drops the unfilled tail when the file shrank after fstat().
  data.resize(got);
  out = std::move(data);
  return FileReadStatus::Ok;
}

bool write_file_atomically(const std::string& path, std::string_view content, std::string* error) {
  return write_output_file(path, content, {}, error);
}

bool write_file_atomically(const std::string& path, std::string_view content, const OutputRules& rules,
                           std::string* error) {
  return write_output_file(path, content, rules, error);
}

}  // namespace kymo
