// Whole-file writes replace a file in one step or not at all.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kymo {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test. Counting its entries shows whether a write left a temporary
// file beside the target.
struct Dir {
  fs::path path;
  Dir() {
    std::string t = (fs::temp_directory_path() / "kymo-atomic-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~Dir() {
    std::error_code ec;
    // Entries cannot be unlinked from a folder that lacks write permission, and one test sets mode
    // 0500, so the owner's bits are added before the removal.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  std::string file(const char* n) const { return (path / n).string(); }
  std::size_t entries() const {
    // The empty braces are the end iterator. Names starting with a dot are counted, but not "."
    // and "..".
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
  }
};

std::string slurp(const std::string& p) {
  std::string s;
  EXPECT_EQ(read_whole_file(p, 1 << 20, s), FileReadStatus::Ok);
  return s;
}

TEST(AtomicFile, CreatesAndReplacesKeepingPermissions) {
  Dir d;
  const std::string f = d.file("a.ini");
  ASSERT_TRUE(write_file_atomically(f, "one"));
  EXPECT_EQ(slurp(f), "one");
  ::chmod(f.c_str(), 0640);
  // The explicit length keeps the zero byte: content handled as a C string would end after "t".
  ASSERT_TRUE(write_file_atomically(f, std::string("t\0o", 3)));
  EXPECT_EQ(slurp(f), std::string("t\0o", 3));
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // The mode was changed between the two writes, so a replacement that took default permissions
  // would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(d.entries(), 1u);  // no temporary left behind
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
  Dir d;
  const std::string real = d.file("real.ini"), link = d.file("link.ini");
  ASSERT_TRUE(write_file_atomically(real, "old"));
  fs::create_symlink(real, link);
  ASSERT_TRUE(write_file_atomically(link, "new"));
  // A rename onto the link's own name would leave a regular file here and "old" in real.ini.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
}

TEST(AtomicFile, FailuresLeaveTheOldFile) {
  Dir d;
  std::string why;
  fs::create_directory(d.file("sub"));
  EXPECT_FALSE(write_file_atomically(d.file("sub"), "x", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(fs::is_directory(d.file("sub")));
  EXPECT_FALSE(write_file_atomically(d.file("nodir/a.ini"), "x"));
  EXPECT_FALSE(write_file_atomically("", "x"));

  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const std::string f = d.file("a.ini");
  ASSERT_TRUE(write_file_atomically(f, "keep"));
  ::chmod(d.path.c_str(), 0500);
  // a.ini is still writable; mode 0500 only forbids creating or renaming entries in the folder. A
  // fallback to writing in place would succeed and show up as "lost?".
  EXPECT_FALSE(write_file_atomically(f, "lost?", &why));
  ::chmod(d.path.c_str(), 0700);
  EXPECT_EQ(slurp(f), "keep");
  EXPECT_EQ(d.entries(), 2u);  // a.ini and sub
}

// A full disk, as a file-size limit: works for root too, where permission
// bits do not stop a write.
TEST(AtomicFile, AWriteThatRunsOutOfSpaceLeavesTheOldFile) {
  Dir d;
  const std::string f = d.file("a.ini");
  ASSERT_TRUE(write_file_atomically(f, "keep"));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Past the limit the kernel sends SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with an error instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again without privileges. Of the 1000
  // bytes below, 16 fit and the rest fail.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string why;
  // The result is kept and checked after the limit is restored, since the limit holds for the
  // whole process, including a report the test program writes to a file.
  const bool ok = write_file_atomically(f, std::string(1000, 'x'), &why);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
  EXPECT_EQ(slurp(f), "keep");
  EXPECT_EQ(d.entries(), 1u);
}

TEST(ReadWholeFile, StatusOfEachKindOfFailure) {
  Dir d;
  // The old text shows that a failed read empties the string instead of leaving it alone.
  std::string s = "stale";
  EXPECT_EQ(read_whole_file(d.file("none"), 100, s), FileReadStatus::Missing);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(read_whole_file(d.path.string(), 100, s), FileReadStatus::NotAFile);
  // One byte over the limit of 100 is refused, while a limit of 101 takes the same file: the limit
  // itself is allowed.
  ASSERT_TRUE(write_file_atomically(d.file("big"), std::string(101, 'x')));
  EXPECT_EQ(read_whole_file(d.file("big"), 100, s), FileReadStatus::TooLarge);
  EXPECT_EQ(read_whole_file(d.file("big"), 101, s), FileReadStatus::Ok);
  EXPECT_EQ(s.size(), 101u);
  ASSERT_EQ(::mkfifo(d.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_whole_file(d.file("fifo"), 100, s), FileReadStatus::NotAFile);  // never blocks
}

}  // namespace
}  // namespace kymo
