// The one door through which every file the program writes goes (pictures,
// results, tables, exports, parameter and settings files, recordings made or
// appended to), so that no output can destroy data it was not asked to
// replace.
//
//   kymo::OutputFile out;
//   std::string why;
//   if (!out.open("pic.svg", {}, &why) || !out.write(text) || !out.commit(&why)) report(why);
//
// What open() refuses, leaving every file as it was (the reason in plain
// words): a folder or a disk device; a regular file whose permission bits do
// not let us write it (the owner's bit also for a superuser, whom the kernel
// would let replace anything); a file that holds a recording (an ABF
// signature) unless the rules allow it; and a symbolic link that another user
// made to a file or folder of a third owner (a link is followed only when we,
// the superuser or the owner of what it leads to made it: otherwise a link in
// a shared folder could steer our write into a folder we never meant).
//
// How it writes:
//   - "-" is standard output; an existing character device, FIFO or socket
//     (also /dev/stdout) is opened and written in place, never replaced;
//   - anything else gets a temporary file beside the final name, created
//     with O_EXCL under a name of our own (".kymo-part.NAME.XXXXXX") and held
//     under an exclusive lock while it is written; commit() flushes it, gives
//     it the replaced file's owner, group and mode, and renames it over the
//     name in the folder that was opened (the rename replaces the name, never
//     what a link there points to). A failure or a destructor without commit
//     removes it; a writer killed on the way leaves one that the next write
//     to the same name removes, because no living writer holds its lock.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kymo {

struct OutputRules {
  bool mayReplaceRecording = false;  // the target may hold an ABF signature (new and appended recordings)
  bool refuseHardLinks = false;      // a file with more than one name is refused (appends: the other
                                     // names would keep the old content)
  bool requireUnchanged = false;     // commit() fails when the name no longer holds the file open() saw
};

// A file's device and inode, following links.
struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool file_identity(const std::string& path, FileIdentity& id);

// Why `path` may not take an output, "" when it may: what open() refuses,
// and a path that names one of `inputs` (the same file by device and inode,
// through links too). Commands call it for every output before any work. A
// folder that cannot be opened is not a refusal: the write reports it.
std::string output_refusal(const std::string& path, std::span<const std::string> inputs,
                           const OutputRules& rules = {});

// The write bit that applies to the caller on a file with status `st`: the
// owner's for the owner and for a superuser, the group's for its members,
// else the others'.
bool write_bit_for_us(const struct stat& st);

// True when the file at `fd` starts with an ABF 1.x or 2.x signature.
bool holds_abf_signature(int fd);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool open(const std::string& path, const OutputRules& rules, std::string* error);
  // Where the content goes (the temporary file, or the device in place).
  int fd() const { return fd_; }
  bool in_place() const { return inPlace_; }
  // The file being replaced as open() saw it; false for a new name or in place.
  bool replaces(struct stat& st) const;
  bool write(std::string_view data);
  bool commit(std::string* error);
  void abort();

 private:
  int fd_ = -1;
  int dirFd_ = -1;
  bool inPlace_ = false;
  bool closeFd_ = true;
  bool existed_ = false;
  struct stat old_ {};
  OutputRules rules_;
  std::string path_, name_, temp_;
};

// Writes `content` as the whole of `path` through an OutputFile.
bool write_output_file(const std::string& path, std::string_view content, const OutputRules& rules,
                       std::string* error);

// Removes the temporary files that writers of `path`'s name killed on the
// way left in its folder: only names of our own form, regular files of ours
// with one link, that no living writer holds locked. Returns how many.
int remove_stale_temporaries(const std::string& path);

}  // namespace kymo
