// Writing an output safely; see output_file.h.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/output_place.h"

namespace kymo {

namespace {

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string random_suffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTemporarySuffix] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // then O_EXCL and the retries still keep names apart
    }
    got += static_cast<std::size_t>(n);
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
  return s;
}

}  // namespace

bool file_identity(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

std::string output_refusal(const std::string& path, std::span<const std::string> inputs, const OutputRules& rules) {
  FileIdentity out;
  if (path != "-" && file_identity(path, out)) {
    for (const std::string& in : inputs) {
      FileIdentity id;
      if (file_identity(in, id) && id == out)
        return path + ": is the input " + in + "; an output never replaces an input";
    }
  }
  OutputPlace place;
  std::string why;
  // A folder that cannot be opened is the write's failure to report, not a refusal.
  if (!find_output_place(path, rules, place, why) && place.refused) return why;
  return {};
}

OutputFile::~OutputFile() { abort(); }

bool OutputFile::replaces(struct stat& st) const {
  if (!existed_) return false;
  st = old_;
  return true;
}

bool OutputFile::open(const std::string& path, const OutputRules& rules, std::string* error) {
  abort();
  OutputPlace place;
  std::string why;
  if (!find_output_place(path, rules, place, why)) return fail(error, why);
  path_ = path;
  rules_ = rules;
  if (place.inPlace) {
    inPlace_ = true;
    if (place.toStdout || place.streamFd >= 0) {
      fd_ = place.toStdout ? STDOUT_FILENO : place.streamFd;
      closeFd_ = false;
      return true;
    }
    // Never created, never truncated: a device or pipe takes what we write.
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    closeFd_ = true;
    if (fd_ < 0) return fail(error, errno_text(path));
    return true;
  }
  dirFd_ = place.take_dir();
  name_ = place.name;
  existed_ = place.exists;
  old_ = place.st;
  remove_stale_temporaries_in(dirFd_, name_);

  const std::string prefix = temporary_prefix(name_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string temp = prefix + random_suffix();
    // A new output gets the usual umask-governed bits; a replacement starts
    // private and gets the old file's owner and bits before any content.
    const int fd = ::openat(dirFd_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            existed_ ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(error, errno_text("cannot create a temporary file beside " + path));
    }
    // The lock tells cleaners that a writer lives. One that took it in the
    // moment before may have removed the name: then take another.
    struct stat mine {}, named {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 ||
        ::fstatat(dirFd_, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_ino != named.st_ino ||
        mine.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    temp_ = temp;
  }
  if (fd_ < 0) return fail(error, "cannot create a temporary file beside " + path);
  if (existed_) {
    // A superuser's file keeps its owner and group (so that the owner can
    // still open it); others keep at least the group where they may.
    if (::geteuid() == 0) {
      // A file system without owners (vfat) refuses any chown; that is only
      // a fault when the file had an owner other than ours.
      if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0 && (old_.st_uid != 0 || old_.st_gid != ::getegid())) {
        const std::string what = errno_text("cannot give the new " + path + " its owner");
        abort();
        return fail(error, what);
      }
    } else if (old_.st_gid != ::getegid()) {
      (void)::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid);
    }
    if (::fchmod(fd_, old_.st_mode & 07777) != 0) {
      const std::string what = errno_text("cannot set the permissions of the new " + path);
      abort();
      return fail(error, what);
    }
  }
  return true;
}

bool OutputFile::write(std::string_view data) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (fd_ < 0) return fail(error, path_ + ": not open");
  if (inPlace_) {
    const int fd = fd_;
    fd_ = -1;
    if (closeFd_ && ::close(fd) != 0) return fail(error, errno_text(path_));
    return true;
  }
  if (::fsync(fd_) != 0) {
    const std::string what = errno_text("cannot flush the new " + path_);
    abort();
    return fail(error, what);
  }
  if (rules_.requireUnchanged) {
    struct stat now {};
    if (::fstatat(dirFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != old_.st_dev ||
        now.st_ino != old_.st_ino) {
      abort();
      return fail(error, path_ + ": the file was replaced by another program while we wrote; left as it is");
    }
  }
  if (::renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0) {
    const std::string what = errno_text("cannot replace " + path_);
    abort();
    return fail(error, what);
  }
  temp_.clear();
  // Make the rename itself durable.
  const int sync = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync >= 0) {
    ::fsync(sync);
    ::close(sync);
  }
  ::close(fd_);  // lets go of the lock, after the rename
  fd_ = -1;
  ::close(dirFd_);
  dirFd_ = -1;
  return true;
}

void OutputFile::abort() {
  const int saved = errno;
  if (!temp_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, temp_.c_str(), 0);
  temp_.clear();
  if (fd_ >= 0 && closeFd_) ::close(fd_);
  fd_ = -1;
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
  inPlace_ = false;
  closeFd_ = true;
  existed_ = false;
  errno = saved;
}

bool write_output_file(const std::string& path, std::string_view content, const OutputRules& rules,
                       std::string* error) {
  OutputFile out;
  if (!out.open(path, rules, error)) return false;
  if (!out.write(content)) {
    const std::string what = errno_text("cannot write " + path);
    out.abort();
    return fail(error, what);
  }
  return out.commit(error);
}

int remove_stale_temporaries(const std::string& path) {
  OutputPlace place;
  std::string why;
  OutputRules any;
  any.mayReplaceRecording = true;
  if (!find_output_place(path, any, place, why) || place.inPlace) return 0;
  return remove_stale_temporaries_in(place.dirFd, place.name);
}

}  // namespace kymo
