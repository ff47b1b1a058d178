// A process killed at any moment of an append leaves a recording that reads
// with the sweeps it had before that append or with one more, never a damaged
// one. append_loop_helper appends in a loop; we kill it with SIGKILL after
// random delays, over and over on the same file, and check the file each time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>

#include "append_loop_pattern.h"
#include "recording/abf_writer.h"
#include "written_file_helpers.h"

namespace kymo {
namespace {

using testing::decode_recording;
using testing::DecodedRecording;

constexpr int kInitialSweeps = 2;
constexpr int kSamples = 300;

struct ChildRun {
  std::string output;  // everything the helper printed
  bool ready = false;
};

// Starts the helper on `path`, waits for its "ready", lets it append for
// `delay_us`, then kills it and collects what it printed.
ChildRun run_and_kill(const std::string& path, long delay_us, bool pairs) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(APPEND_LOOP_HELPER, APPEND_LOOP_HELPER, path.c_str(), pairs ? "pairs" : static_cast<char*>(nullptr),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char c;
  while (::read(fds[0], &c, 1) == 1) {
    run.output += c;
    if (run.output.size() >= 6 && run.output.compare(run.output.size() - 6, 6, "ready\n") == 0) {
      run.ready = true;
      break;
    }
  }
  if (run.ready && delay_us > 0) {
    timespec ts{delay_us / 1000000, (delay_us % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return run;
}

// The last sweep count the helper reported as done, or -1.
int last_reported(const std::string& output) {
  int last = -1;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) break;  // a line cut by the kill
    const std::string line = output.substr(at, end - at);
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) last = std::stoi(line);
    at = end + 1;
  }
  return last;
}

void expect_whole_recording(const DecodedRecording& r, const std::vector<std::vector<std::vector<float>>>& first) {
  ASSERT_TRUE(r.ok);
  const int n = r.sweeps();
  EXPECT_EQ(r.header.actualAcqLength, n * kSamples * 2);
  ASSERT_EQ(r.synch.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(r.tags.size(), static_cast<std::size_t>(1 + n - kInitialSweeps));
  for (int k = 0; k < kInitialSweeps; ++k) ASSERT_EQ(r.values[k], first[k]);
  for (int k = kInitialSweeps; k < n; ++k) {
    EXPECT_EQ(r.synch[k].start - r.synch[k - 1].start, r.synch[1].start - r.synch[0].start);
    EXPECT_EQ(r.tags[1 + k - kInitialSweeps].comment, "loop " + std::to_string(k + 1));
    EXPECT_EQ(r.tags[1 + k - kInitialSweeps].time, r.synch[k].start);
    for (int p = 0; p < 2; ++p)
      for (std::uint32_t j = 0; j < r.perChannel; ++j)
        ASSERT_EQ(r.counts[k][p][j], testing::loop_helper_count(static_cast<std::uint32_t>(k), p, j))
            << "sweep " << k + 1 << " position " << p << " sample " << j;
  }
}

struct KillCase {
  AbfHeaderStyle style;
  bool pairs;  // two sweeps in one append (an average and its envelope)
};

class AppendKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(AppendKill, KilledAppendsLeaveTheOldOrTheNewRecording) {
  testing::ScratchDir dir;
  const std::string path = dir.file("killed.abf");
  const bool pairs = GetParam().pairs;
  const int step = pairs ? 2 : 1;
  AbfWriteSpec spec;
  spec.headerStyle = GetParam().style;
  spec.sweeps = kInitialSweeps;
  spec.samplesPerChannel = kSamples;
  spec.channels = {{0, "I", "pA", 1.0f / 16}, {1, "V", "mV", 1.0f / 256}};
  spec.tags = {{0, "start", 1}};
  ASSERT_TRUE(write_abf(path, spec, AbfSampleFn([](int s, int p, int j) { return 0.25f * (s + p + j % 7); })));
  const std::vector<std::vector<std::vector<float>>> first = decode_recording(path).values;

  std::mt19937 rng(20261215);
  // Mostly short delays, so that kills land early, late and in the middle of
  // single appends, and now and then a longer run of appends.
  std::uniform_int_distribution<long> short_delay(0, 3000);
  // Each append flushes the file and its folder: tens of ms on a busy disk.
  std::uniform_int_distribution<long> long_delay(3000, 150000);
  int sweeps = kInitialSweeps;
  int grew = 0;
  const int rounds = pairs ? 80 : 120;
  for (int round = 0; round < rounds; ++round) {
    const long delay = round % 5 == 4 ? long_delay(rng) : short_delay(rng);
    const ChildRun run = run_and_kill(path, delay, pairs);
    ASSERT_TRUE(run.ready) << "helper did not start: " << run.output;
    ASSERT_EQ(run.output.find("error"), std::string::npos) << run.output;
    const int reported = std::max(sweeps, last_reported(run.output));
    const DecodedRecording r = decode_recording(path);
    ASSERT_TRUE(r.ok) << "round " << round << ": the recording no longer opens (" << static_cast<int>(r.error) << ")";
    ASSERT_TRUE(r.sweeps() == reported || r.sweeps() == reported + step)
        << "round " << round << ": " << r.sweeps() << " sweeps after " << reported << " reported";
    // A pair is never cut in two: the first of a pair without the second.
    ASSERT_EQ((r.sweeps() - kInitialSweeps) % step, 0) << "round " << round << ": half a pair";
    expect_whole_recording(r, first);
    if (HasFatalFailure()) return;
    if (r.sweeps() > sweeps) ++grew;
    sweeps = r.sweeps();
  }
  // A kill between creating the temporary file and the rename leaves that
  // file behind (never the recording itself half-written) until the next
  // append removes it under the recording's lock: at most one is left.
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind(".kymo-part.killed.abf.", 0) == 0) ++leftovers;
  std::printf("%d kills; the recording grew in %d of them to %d sweeps; %d temporary files left\n", rounds, grew,
              sweeps, leftovers);
  EXPECT_LE(leftovers, 1);

  if (const std::string py = testing::python_with_neo(); !py.empty()) {
    std::string output;
    EXPECT_EQ(testing::run_neo_check(py, decode_recording(path), path, dir, output), 0) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, AppendKill,
                         ::testing::Values(KillCase{AbfHeaderStyle::Extended, false},
                                           KillCase{AbfHeaderStyle::Abf2, false},
                                           KillCase{AbfHeaderStyle::Extended, true},
                                           KillCase{AbfHeaderStyle::Abf2, true}),
                         [](const ::testing::TestParamInfo<KillCase>& i) {
                           return std::string(i.param.style == AbfHeaderStyle::Abf2 ? "abf2" : "abf1") +
                                  (i.param.pairs ? "_pairs" : "");
                         });

}  // namespace
}  // namespace kymo
