// Outputs never destroy what they were not asked to replace: a table of
// cases, run as the user the tests run as and, when that is the superuser,
// again as the ordinary user "nobody" (the rules differ for the two).
#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

namespace kymo {
namespace {

namespace fs = std::filesystem;

// The superuser-only cases hand files to these ids, so that the owner is somebody other than the
// process under test.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Dir {
  fs::path path;
  Dir() {
    std::string t = (fs::temp_directory_path() / "kymo-output-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~Dir() {
    std::error_code ec;
    // No case takes the owner's write permission from a folder, so no mode has to be restored
    // before the removal. A new case that does must put it back itself.
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& n) const { return (path / n).string(); }
};

// Reads to the end of the stream without asking what kind of file it is, so it also serves as the
// reader of a pipe, where it waits for a writer and returns once the pipe is closed. A missing
// file reads as empty.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// lstat describes a link itself, not its target. For a missing path the result stays all zero, so
// the S_ISFIFO test on an output that does not exist yet is false.
struct stat status_of(const std::string& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

// Hidden names are included, which matters because the temporaries start with a dot.
std::vector<std::string> names_in(const Dir& d) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(d.path)) n.push_back(e.path().filename().string());
  return n;
}

// One situation: made in a fresh folder, then written to, then checked.
struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // The case is skipped unless the effective user is the superuser.
  bool rootOnly;
  std::function<std::string(const Dir&)> make;  // returns the output path
  bool written;                                 // write_file_atomically succeeds
  // Runs after the write has returned and a pipe's reader has finished. It gets the same path that
  // make returned.
  std::function<void(const Dir&, const std::string& out)> check;
};

// Differs from the old content of every case, so reading the output back tells whether it was
// replaced.
const std::string kNew = "new content\n";

const Case kCases[] = {
    {"NewFileIsCreated", false, [](const Dir& d) { return d.file("pic.svg"); }, true,
     [](const Dir& d, const std::string& out) {
       EXPECT_EQ(slurp(out), kNew);
       EXPECT_EQ(names_in(d).size(), 1u) << "a temporary file was left";
     }},
    {"RecordingIsNeverReplaced", false,
     [](const Dir& d) {
       // The length of 8 is needed because the header holds zero bytes; without it the string
       // would end after "ABF2".
       put(d.file("rec.abf"), std::string("ABF2\x00\x00\x02\x02", 8) + "samples");
       return d.file("rec.abf");
     },
     false,
     [](const Dir&, const std::string& out) {
       EXPECT_EQ(slurp(out), std::string("ABF2\x00\x00\x02\x02", 8) + "samples");
     }},
    {"Abf1RecordingIsNeverReplaced", false,
     [](const Dir& d) {
       // The name does not end in .abf, so a refusal that went by that ending alone would miss
       // this file.
       put(d.file("rec.dat"), "ABF 1.83 header");
       return d.file("rec.dat");
     },
     false, [](const Dir&, const std::string& out) { EXPECT_EQ(slurp(out), "ABF 1.83 header"); }},
    {"ReadOnlyFileStaysAsItWas", false,
     [](const Dir& d) {
       // Replacing by rename needs write permission on the folder only, which the test has. The
       // refusal therefore has to come from the file's own mode, and it must hold for the
       // superuser too, whom mode bits do not stop.
       put(d.file("ro.tsv"), "old");
       ::chmod(d.file("ro.tsv").c_str(), 0444);
       return d.file("ro.tsv");
     },
     false,
     [](const Dir&, const std::string& out) {
       EXPECT_EQ(slurp(out), "old");
       // The mask 07777 also compares the set-id and sticky bits, which 0777 would let through.
       EXPECT_EQ(status_of(out).st_mode & 07777, 0444u);
     }},
    {"ReplacementKeepsThePermissionBits", false,
     [](const Dir& d) {
       put(d.file("r.tsv"), "old");
       ::chmod(d.file("r.tsv").c_str(), 0640);
       return d.file("r.tsv");
     },
     true,
     [](const Dir&, const std::string& out) {
       EXPECT_EQ(slurp(out), kNew);
       EXPECT_EQ(status_of(out).st_mode & 07777, 0640u);
     }},
    {"OwnLinkIsFollowedAndStaysALink", false,
     [](const Dir& d) {
       put(d.file("real.svg"), "old");
       // The target is relative, so it counts from the link's folder. Resolving it against the
       // working directory would miss real.svg.
       fs::create_symlink("real.svg", d.file("link.svg"));
       return d.file("link.svg");
     },
     true,
     [](const Dir& d, const std::string& out) {
       EXPECT_TRUE(fs::is_symlink(out));
       EXPECT_EQ(slurp(d.file("real.svg")), kNew);
     }},
    {"FifoIsWrittenInPlace", false,
     [](const Dir& d) {
       ::mkfifo(d.file("pipe").c_str(), 0600);
       // A rename would put a regular file in the pipe's place. The test body supplies the reader
       // that this case needs.
       return d.file("pipe");
     },
     true, [](const Dir&, const std::string& out) { EXPECT_TRUE(S_ISFIFO(status_of(out).st_mode)); }},
    {"CharacterDeviceIsWrittenInPlace", true,
     [](const Dir& d) {
       // A null device of our own: the machine's /dev/null is never touched.
       ::mknod(d.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
       return d.file("null");
     },
     true,
     [](const Dir&, const std::string& out) {
       const struct stat st = status_of(out);
       EXPECT_TRUE(S_ISCHR(st.st_mode));
       // Type and device number together show that the node is still the one made above, not a new
       // file under its name.
       EXPECT_EQ(st.st_rdev, makedev(1, 3));
     }},
    {"OnlyOurStaleTemporariesAreRemoved", false,
     [](const Dir& d) {
       // Of the four neighbours only .kymo-part.out.tsv.Ab12Cd has both the prefix and this
       // output's name. Dropping either condition from the match would delete a file that one of
       // the checks below looks for.
       put(d.file("out.tsv"), "old");
       put(d.file("out.tsv.part"), "the user's");
       put(d.file(".out.tsv.Ab12Cd"), "the user's");
       put(d.file(".kymo-part.out.tsv.Ab12Cd"), "killed writer's");
       put(d.file(".kymo-part.other.tsv.Ab12Cd"), "another output's");
       return d.file("out.tsv");
     },
     true,
     [](const Dir& d, const std::string& out) {
       EXPECT_EQ(slurp(out), kNew);
       EXPECT_EQ(slurp(d.file("out.tsv.part")), "the user's");
       EXPECT_EQ(slurp(d.file(".out.tsv.Ab12Cd")), "the user's");
       EXPECT_FALSE(fs::exists(d.file(".kymo-part.out.tsv.Ab12Cd")));
       EXPECT_TRUE(fs::exists(d.file(".kymo-part.other.tsv.Ab12Cd")));
     }},
    {"AnotherUsersLinkIntoAClosedFolderIsNotFollowed", true,
     [](const Dir& d) {
       // The superuser's file in a folder only it may enter; "nobody" made a
       // link to it in a folder everyone may write.
       fs::create_directory(d.file("private"));
       ::chmod(d.file("private").c_str(), 0700);
       put(d.file("private/secret.txt"), "root's");
       ::chmod(d.path.c_str(), 01777);
       // The link is made first and then handed over with lchown; chown would follow it and change
       // the owner of secret.txt instead.
       fs::create_symlink(d.file("private/secret.txt"), d.file("pic.svg"));
       ::lchown(d.file("pic.svg").c_str(), kNobody, kNogroup);
       return d.file("pic.svg");
     },
     false,
     [](const Dir& d, const std::string& out) {
       EXPECT_EQ(slurp(d.file("private/secret.txt")), "root's");
       // The link must also survive: refusing to follow it does not mean replacing it with a
       // regular file.
       EXPECT_TRUE(fs::is_symlink(out));
     }},
    {"SuperuserKeepsTheOwnerAndGroup", true,
     [](const Dir& d) {
       put(d.file("theirs.tsv"), "old");
       ::chown(d.file("theirs.tsv").c_str(), kNobody, kNogroup);
       ::chmod(d.file("theirs.tsv").c_str(), 0640);
       return d.file("theirs.tsv");
     },
     true,
     [](const Dir&, const std::string& out) {
       const struct stat st = status_of(out);
       // A file newly created by the superuser would belong to user 0, so the owner and group have
       // to be carried over to the replacement along with the mode.
       EXPECT_EQ(st.st_uid, kNobody);
       EXPECT_EQ(st.st_gid, kNogroup);
       EXPECT_EQ(st.st_mode & 07777, 0640u);
       EXPECT_EQ(slurp(out), kNew);
     }},
};

// Empty, as it only ties the table's row type to the parameterised test.
class OutputCases : public ::testing::TestWithParam<Case> {};

TEST_P(OutputCases, LeaveEverythingElseAsItWas) {
  const Case& c = GetParam();
  if (c.rootOnly && ::geteuid() != 0) GTEST_SKIP() << "needs the superuser (mknod, chown)";
  Dir d;
  // With an empty folder path, file() would give names relative to the working directory, and the
  // case would write there.
  ASSERT_FALSE(d.path.empty());
  const std::string out = c.make(d);
  std::string reader;
  std::thread drain;
  // Opening a pipe for writing needs a reader at the other end, so one is started before the
  // write. The thread refers to out and reader, which must outlive it.
  if (S_ISFIFO(status_of(out).st_mode))
    drain = std::thread([&] { reader = slurp(out); });
  std::string why;
  EXPECT_EQ(write_file_atomically(out, kNew, &why), c.written) << why;
  // The join comes before reader is looked at; until then the thread may still be filling it.
  if (drain.joinable()) drain.join();
  if (!c.written) EXPECT_FALSE(why.empty());
  if (S_ISFIFO(status_of(out).st_mode)) EXPECT_EQ(reader, kNew);
  c.check(d, out);
}

// The tests are called Table/OutputCases.LeaveEverythingElseAsItWas/ plus the row's name. The
// filter in the rerun as "nobody" spells out this prefix, so a rename here must be made there as
// well.
INSTANTIATE_TEST_SUITE_P(Table, OutputCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(OutputRefusal, AnInputIsRefusedAlsoThroughALink) {
  Dir d;
  put(d.file("in.tsv"), "input");
  fs::create_symlink("in.tsv", d.file("alias.tsv"));
  // Only the real name is listed. Refusing alias.tsv therefore takes a comparison of the files
  // meant, not of the path texts. An empty answer means the output is accepted.
  const std::string inputs[] = {d.file("in.tsv")};
  EXPECT_NE(output_refusal(d.file("alias.tsv"), inputs), "");
  EXPECT_NE(output_refusal(d.file("in.tsv"), inputs), "");
  EXPECT_EQ(output_refusal(d.file("other.tsv"), inputs), "");
  EXPECT_EQ(output_refusal("-", inputs), "");
  EXPECT_EQ(slurp(d.file("in.tsv")), "input");
}

// Two writers of one output at once: the result is one of their contents,
// whole, and no temporary file is left.
TEST(OutputRefusal, ConcurrentWritersOfOneOutputLeaveOneWholeFile) {
  Dir d;
  const std::string out = d.file("same.tsv");
  // Different letters and lengths make any mixture recognisable: a file of 300000 bytes that
  // starts with 'a' equals neither text.
  const std::string a(200000, 'a'), b(300000, 'b');
  // The first round races to create the file, the later ones to replace it.
  for (int round = 0; round < 5; ++round) {
    std::thread ta([&] { EXPECT_TRUE(write_file_atomically(out, a)); });
    std::thread tb([&] { EXPECT_TRUE(write_file_atomically(out, b)); });
    ta.join();
    tb.join();
    const std::string got = slurp(out);
    EXPECT_TRUE(got == a || got == b) << got.size();
    EXPECT_EQ(names_in(d).size(), 1u);
  }
}

// The same table as the ordinary user "nobody", when the tests run as the
// superuser (CI does): the permission rules differ for the two.
TEST(OutputRefusal, TheTableHoldsForAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the table ran as one";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  // readlink adds no terminator. The zeroed buffer and the size less one leave room for it.
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const pid_t pid = ::fork();
  // The child either becomes setpriv or leaves through _exit, which skips exit handlers and does
  // not flush output buffers copied from the parent a second time.
  if (pid == 0) {
    ::execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
            "--gtest_filter=Table/OutputCases.*:OutputRefusal.AnInputIsRefusedAlsoThroughALink",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 127 is the child's own code for a setpriv that could not be started, so it counts as a skip. A
  // failed table gives another non-zero code, and a child ended by a signal fails the check below.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the table failed as nobody (status " << status << ")";
}

}  // namespace
}  // namespace kymo
