// Files we write or append to open in other readers: each is checked with
// the layout rules other readers apply (pyabf_rules.py) and, where neo is
// installed, read back through neo against our own decoding. Appends of an
// average with its envelope go in as one step; a superuser's append keeps the
// owner, group and mode; a recording with a second name is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording/abf_writer.h"
#include "recording/append_sweep.h"
#include "written_file_helpers.h"

namespace kymo {
namespace {

using testing::decode_recording;
using testing::ScratchDir;

struct Written {
  const char* name;
  AbfHeaderStyle style;
  bool synch;
  int samples;
};

const Written kWritten[] = {
    {"abf1_83", AbfHeaderStyle::Extended, true, 300},
    // A 2048-byte header and few samples: the writer pads the file to the
    // length of an extended header, which an append must keep.
    {"abf1_3_small", AbfHeaderStyle::Short, true, 100},
    {"abf1_no_synch", AbfHeaderStyle::Extended, false, 300},
    {"abf2", AbfHeaderStyle::Abf2, true, 300},
    {"abf2_no_synch", AbfHeaderStyle::Abf2, false, 300},
};

std::string write_one(const ScratchDir& dir, const Written& w) {
  AbfWriteSpec spec;
  spec.headerStyle = w.style;
  spec.synchArray = w.synch;
  spec.sweeps = 2;
  spec.samplesPerChannel = w.samples;
  spec.channels = {{0, "I", "pA", 1.0f / 16}, {1, "V", "", 1.0f / 256}};  // an empty unit too
  spec.tags = {{0, "start", 1}};
  const std::string path = dir.file(std::string(w.name) + ".abf");
  EXPECT_TRUE(write_abf(path, spec, AbfSampleFn([](int s, int p, int j) { return 0.25f * (s + p + j % 7); })));
  return path;
}

// `ulps`: real recordings' gains give neo's float arithmetic and ours a last
// bit or two of difference.
void expect_other_readers_open(const std::string& path, const ScratchDir& dir, int ulps = 0) {
  std::string output;
  const int rc = testing::run_layout_check(path, output);
  if (rc < 0) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(rc, 0) << output;
  if (const std::string py = testing::python_with_neo(); !py.empty()) {
    EXPECT_EQ(testing::run_neo_check(py, decode_recording(path), path, dir, output, ulps), 0) << output;
  }
}

class WrittenLayout : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenLayout, OpensInOtherReadersAsWrittenAndAfterAnAppendedPair) {
  ScratchDir dir;
  const std::string path = write_one(dir, GetParam());
  const auto before = std::filesystem::file_size(path);
  expect_other_readers_open(path, dir);
  if (HasFatalFailure() || IsSkipped()) return;

  const std::vector<std::vector<float>> mean(2, std::vector<float>(std::size_t(GetParam().samples), 1.5f));
  const std::vector<std::vector<float>> sd(2, std::vector<float>(std::size_t(GetParam().samples), 0.25f));
  const AppendItem pair[] = {{mean, "average of sweeps 1..2"}, {sd, "S.D. of sweeps 1..2"}};
  const AppendStatus st = append_sweeps_to_file(path, pair);
  ASSERT_TRUE(st) << st.message;
  EXPECT_EQ(st.sweepCount, 4);
  EXPECT_GE(std::filesystem::file_size(path), before) << "the zero padding was dropped";
  const testing::DecodedRecording r = decode_recording(path);
  ASSERT_EQ(r.sweeps(), 4);
  ASSERT_EQ(r.tags.size(), 3u);
  EXPECT_EQ(r.tags[1].comment, "average of sweeps 1..2");
  EXPECT_EQ(r.tags[2].comment, "S.D. of sweeps 1..2");
  expect_other_readers_open(path, dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrittenLayout, ::testing::ValuesIn(kWritten),
                         [](const ::testing::TestParamInfo<Written>& i) { return std::string(i.param.name); });

// Real recordings of both versions after an append.
TEST(WrittenLayout, AppendedRealRecordingsOpenInOtherReaders) {
  const std::string files[] = {std::string(KYMO_SHARED_ABF2_DIR) + "/2018_11_16_sh_0006.abf",
                               std::string(KYMO_SHARED_ABF2_DIR) + "/171116sh_0015.abf",
                               std::string(KYMO_SHARED_ABF2_DIR) + "/14o16001_vc_pair_step.abf"};
  for (const std::string& f : files) {
    if (!std::filesystem::exists(f)) GTEST_SKIP() << "no shared recordings";
    SCOPED_TRACE(f);
    ScratchDir dir;
    const std::string copy = dir.copy_of(f);
    const testing::DecodedRecording r = decode_recording(copy);
    ASSERT_TRUE(r.ok);
    std::vector<std::vector<float>> traces(std::size_t(r.channels()), std::vector<float>(r.perChannel, 0.0f));
    const AppendStatus st = append_sweep_to_file(copy, traces, "average of sweeps 1..2");
    ASSERT_TRUE(st) << st.message;
    expect_other_readers_open(copy, dir, 2);
  }
}

TEST(AppendOwnership, ASuperusersAppendKeepsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  ScratchDir dir;
  const std::string path = write_one(dir, kWritten[0]);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::vector<std::vector<float>> traces(2, std::vector<float>(300, 1.0f));
  ASSERT_TRUE(append_sweep_to_file(path, traces, "average"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AppendOwnership, ARecordingWithASecondNameIsRefusedUntouched) {
  ScratchDir dir;
  const std::string path = write_one(dir, kWritten[3]);
  ASSERT_EQ(::link(path.c_str(), dir.file("second.abf").c_str()), 0);
  const std::string before = testing::read_bytes(path);
  const std::vector<std::vector<float>> traces(2, std::vector<float>(300, 1.0f));
  const AppendStatus st = append_sweep_to_file(path, traces, "average");
  EXPECT_FALSE(st);
  EXPECT_NE(st.message.find("hard links"), std::string::npos) << st.message;
  EXPECT_EQ(testing::read_bytes(path), before);
  EXPECT_EQ(testing::read_bytes(dir.file("second.abf")), before);
}

}  // namespace
}  // namespace kymo
