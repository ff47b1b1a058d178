// Checking an output's name and finding where it lands; see output_place.h.
#include "platform/output_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kymo {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most 40

std::string reason(const std::string& path, const char* what) { return path + ": " + what; }
std::string errno_reason(const std::string& path) { return path + ": " + std::strerror(errno); }

bool in_groups(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

// Names that stand for our own standard output or error, whatever they lead to.
bool names_our_stream(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/stderr" || path.rfind("/dev/fd/", 0) == 0 ||
         path.rfind("/proc/self/fd/", 0) == 0;
}

// The descriptor such a name stands for.
int our_stream_fd(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* dir : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string d = dir;
    if (path.rfind(d, 0) != 0 || path.size() == d.size() || path.size() > d.size() + 9) continue;
    int n = 0;
    for (std::size_t i = d.size(); i < path.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(path[i]))) return -1;
      n = n * 10 + (path[i] - '0');
    }
    return n;
  }
  return -1;
}

// A link we may follow: ours, the superuser's, or made by the owner of what
// it leads to. Another user's link to a third owner's file is how a shared
// folder would steer our write elsewhere.
bool link_trusted(uid_t linkOwner, uid_t endOwner) {
  return linkOwner == ::geteuid() || linkOwner == 0 || linkOwner == endOwner;
}

std::string untrusted_link(const std::string& path, uid_t linkOwner, uid_t endOwner) {
  return path + ": a symbolic link of user " + std::to_string(linkOwner) + " to a file or folder of user " +
         std::to_string(endOwner) + "; it is not followed (write to the real name instead)";
}

void split(const std::string& path, std::string& dir, std::string& name) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

bool is_folder_name(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// An existing file that is written where it is: checked, and no links of
// other users on the way.
bool check_in_place(const std::string& path, const struct stat& end, std::string& why, bool& refused) {
  if (S_ISDIR(end.st_mode)) {
    why = reason(path, "is a folder");
    refused = false;  // nothing there to lose: the write fails
    return false;
  }
  if (S_ISBLK(end.st_mode)) {
    why = reason(path, "is a disk device; outputs are never written to one");
    return false;
  }
  struct stat l {};
  if (!names_our_stream(path) && ::lstat(path.c_str(), &l) == 0 && S_ISLNK(l.st_mode) &&
      !link_trusted(l.st_uid, end.st_uid)) {
    why = untrusted_link(path, l.st_uid, end.st_uid);
    return false;
  }
  // Our own standard output was opened by whoever started us.
  if (!names_our_stream(path) && !write_bit_for_us(end)) {
    why = reason(path, "is read-only");
    return false;
  }
  return true;
}

}  // namespace

OutputPlace::~OutputPlace() {
  if (dirFd >= 0) ::close(dirFd);
}

int OutputPlace::take_dir() {
  const int fd = dirFd;
  dirFd = -1;
  return fd;
}

bool write_bit_for_us(const struct stat& st) {
  const uid_t uid = ::geteuid();
  mode_t bit = S_IWOTH;
  if (uid == 0 || uid == st.st_uid) {
    bit = S_IWUSR;
  } else if (in_groups(st.st_gid)) {
    bit = S_IWGRP;
  }
  return (st.st_mode & bit) != 0;
}

bool holds_abf_signature(int fd) {
  unsigned char head[4] = {};
  ssize_t n;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  return n == 4 && head[0] == 'A' && head[1] == 'B' && head[2] == 'F' && (head[3] == ' ' || head[3] == '2');
}

std::string temporary_prefix(const std::string& name) {
  // Long names are cut so that prefix, name and suffix fit a file name.
  return ".kymo-part." + name.substr(0, 200) + ".";
}

bool find_output_place(const std::string& path, const OutputRules& rules, OutputPlace& place,
                       std::string& why) {
  if (path.empty()) {
    why = "an empty file name";
    return false;
  }
  if (path == "-") {
    place.inPlace = place.toStdout = true;
    return true;
  }
  struct stat end {};
  const bool found = ::stat(path.c_str(), &end) == 0;
  if (names_our_stream(path) && !found) {
    place.refused = false;
    why = errno_reason(path);
    return false;
  }
  if (found && (names_our_stream(path) || !S_ISREG(end.st_mode))) {
    place.inPlace = true;
    place.streamFd = our_stream_fd(path);
    return check_in_place(path, end, why, place.refused);
  }
  if (!path.empty() && path.back() == '/') {
    why = reason(path, "is a folder");
    place.refused = false;
    return false;
  }

  // Follow the links of the final name ourselves, one folder at a time, so
  // that the name replaced is the one in the folder opened.
  std::string current = path;
  std::vector<std::pair<std::string, uid_t>> links;
  for (int hop = 0;; ++hop) {
    if (hop > kMaxLinks) {
      errno = ELOOP;
      why = errno_reason(path);
      return false;
    }
    std::string dir, name;
    split(current, dir, name);
    if (is_folder_name(name)) {
      why = reason(path, "is a folder");
    place.refused = false;
      return false;
    }
    if (place.dirFd >= 0) ::close(place.dirFd);
    place.dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (place.dirFd < 0) {
      place.refused = false;
      why = "cannot open the folder " + dir + ": " + std::strerror(errno);
      return false;
    }
    place.name = name;
    if (::fstatat(place.dirFd, name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        place.refused = false;
        why = errno_reason(path);
        return false;
      }
      place.exists = false;
      break;
    }
    if (!S_ISLNK(place.st.st_mode)) {
      place.exists = true;
      break;
    }
    std::vector<char> target(static_cast<std::size_t>(place.st.st_size > 0 ? place.st.st_size : 255) + 2);
    const ssize_t n = ::readlinkat(place.dirFd, name.c_str(), target.data(), target.size() - 1);
    if (n < 0 || static_cast<std::size_t>(n) >= target.size() - 1) {
      why = reason(path, "is a symbolic link that cannot be read");
      return false;
    }
    links.emplace_back(current, place.st.st_uid);
    const std::string to(target.data(), static_cast<std::size_t>(n));
    current = !to.empty() && to[0] == '/' ? to : dir + "/" + to;
  }

  // Who owns what the links lead to: the file, or the folder a new file goes in.
  uid_t endOwner = place.st.st_uid;
  if (!place.exists) {
    struct stat folder {};
    if (::fstat(place.dirFd, &folder) != 0) {
      why = errno_reason(path);
      return false;
    }
    endOwner = folder.st_uid;
  }
  for (const auto& [link, owner] : links) {
    if (!link_trusted(owner, endOwner)) {
      why = untrusted_link(link, owner, endOwner);
      return false;
    }
  }
  if (!place.exists) return true;

  if (S_ISDIR(place.st.st_mode)) {
    why = reason(path, "is a folder");
    place.refused = false;
    return false;
  }
  if (!S_ISREG(place.st.st_mode)) {
    // A device or FIFO put there since the first look: never replace it.
    why = reason(path, "is not a regular file");
    return false;
  }
  if (!write_bit_for_us(place.st) ||
      (::geteuid() != 0 && ::faccessat(place.dirFd, place.name.c_str(), W_OK, AT_EACCESS) != 0)) {
    why = reason(path, "is read-only");
    return false;
  }
  if (rules.refuseHardLinks && place.st.st_nlink > 1) {
    why = path + ": the file has " + std::to_string(place.st.st_nlink) +
          " names (hard links); replacing it would leave the other names with the old content, so it is "
          "left alone (copy it to a file of its own first)";
    return false;
  }
  if (!rules.mayReplaceRecording) {
    const int fd = ::openat(place.dirFd, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const bool recording = holds_abf_signature(fd);
      ::close(fd);
      if (recording) {
        why = reason(path, "holds a recording (an ABF file); an output never replaces one");
        return false;
      }
    }
  }
  return true;
}

int remove_stale_temporaries_in(int dirFd, const std::string& name) {
  const std::string prefix = temporary_prefix(name);
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return 0;
  DIR* d = ::fdopendir(listFd);
  if (d == nullptr) {
    ::close(listFd);
    return 0;
  }
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() != prefix.size() + kTemporarySuffix || n.compare(0, prefix.size(), prefix) != 0) continue;
    bool ours = true;
    for (std::size_t i = prefix.size(); i < n.size(); ++i)
      ours = ours && std::isalnum(static_cast<unsigned char>(n[i]));
    if (ours) candidates.push_back(n);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& n : candidates) {
    const int fd = ::openat(dirFd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, now {};
    // A living writer holds its lock until its rename; a killed one let go.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, n.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino && ::unlinkat(dirFd, n.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace kymo
