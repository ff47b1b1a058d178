// A small recording read whole at its open gives the samples, errors and
// warnings that reading it a sweep at a time gives, for every layout, at and
// around the size limit, cut short, and when the file changes while it is
// opened or after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "recording/abf_reader.h"
#include "recording/abf_synth.h"

namespace {

namespace fs = std::filesystem;
using namespace kymo;

std::string temp_path(const std::string& name) {
  return (fs::temp_directory_path() / ("kymo_whole_read_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::uint64_t size_of(const std::string& path) { return fs::file_size(path); }

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every sweep of the recording with its error, samples and time base.
struct Reading {
  AbfError openError = AbfError::None;
  bool whole = false;  // read whole at the open
  std::int32_t sweepCount = 0;
  std::uint32_t samplesPerChannel = 0;
  std::vector<std::string> warnings;
  std::vector<AbfError> errors;
  std::vector<std::vector<std::vector<float>>> channels;  // sweep, channel, sample
};

Reading read_all(const std::string& path, std::uint64_t wholeReadMax) {
  Reading r;
  ReadRequest request;
  request.wholeReadMax = wholeReadMax;
  Expected<AbfReader, AbfError> reader = AbfReader::open(path, request);
  if (!reader) {
    r.openError = reader.error();
    return r;
  }
  const RecordingInfo& info = reader->info();
  r.whole = info.file.image() != nullptr;
  r.sweepCount = info.sweepCount;
  r.samplesPerChannel = info.samplesPerChannel;
  r.warnings = info.warnings;
  SweepData data;
  for (std::int32_t k = 1; k <= info.sweepCount; ++k) {
    r.errors.push_back(reader->read(k, data));
    r.channels.emplace_back();
    if (r.errors.back() != AbfError::None) continue;
    for (int p = 0; p < info.channelCount; ++p) r.channels.back().push_back(data.channel[p]);
  }
  return r;
}

void expect_same_reading(const Reading& whole, const Reading& pieces) {
  EXPECT_EQ(whole.openError, pieces.openError);
  EXPECT_EQ(whole.sweepCount, pieces.sweepCount);
  EXPECT_EQ(whole.samplesPerChannel, pieces.samplesPerChannel);
  EXPECT_EQ(whole.warnings, pieces.warnings);
  EXPECT_EQ(whole.errors, pieces.errors);
  EXPECT_TRUE(whole.channels == pieces.channels) << "the samples differ";
}

SynthRecording small(AbfHeaderStyle style) {
  SynthRecording r = demo_recording();
  r.file.sweeps = 4;
  r.file.headerStyle = style;
  return r;
}

enum class Limit { far_above, at_size, one_byte_below };

struct Case {
  const char* name;
  std::function<SynthRecording()> recording;
  Limit limit = Limit::far_above;
  std::uint64_t keep = 0;  // bytes kept of the file written (0: all)
  AbfError openError = AbfError::None;
  bool incompleteLastSweep = false;
};

TEST(WholeRead, GivesTheSamplesOfTheReadsSweepBySweep) {
  const Case cases[] = {
      {"abf1_demo", [] { return demo_recording(); }},
      {"abf1_short_header", [] { return small(AbfHeaderStyle::Short); }},
      {"abf1_float",
       [] {
         SynthRecording r = small(AbfHeaderStyle::Extended);
         r.file.format = AbfSampleFormat::Float32;
         return r;
       }},
      {"abf2_episodic", [] { return small(AbfHeaderStyle::Abf2); }},
      {"abf2_gap_free",
       [] {
         SynthRecording r = small(AbfHeaderStyle::Abf2);
         r.file.operationMode = kAbfModeGapFree;
         r.file.synchArray = false;
         return r;
       }},
      {"abf2_event_driven",
       [] {
         SynthRecording r = small(AbfHeaderStyle::Abf2);
         r.file.sweepSamples = {2000, 700, 1500, 90};
         r.file.sweeps = 4;
         r.file.operationMode = kAbfModeVariableEvent;
         return r;
       }},
      {"limit_at_the_size", [] { return demo_recording(); }, Limit::at_size},
      {"limit_one_byte_below", [] { return demo_recording(); }, Limit::one_byte_below},
      // The demo's synch array lies behind its samples: cutting 600 bytes
      // cuts into the last sweep.
      {"cut_inside_the_last_sweep", [] { return small(AbfHeaderStyle::Extended); }, Limit::far_above,
       6144 + 4 * 2 * 2000 * 2 - 600, AbfError::None, true},
      {"cut_inside_the_header", [] { return demo_recording(); }, Limit::far_above, 3000,
       AbfError::TruncatedHeader},
      {"abf2_cut_inside_its_sections", [] { return small(AbfHeaderStyle::Abf2); }, Limit::far_above, 700,
       AbfError::SectionOutsideFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_path(std::string(c.name) + ".abf");
    ASSERT_TRUE(write_synth(path, c.recording()));
    if (c.keep != 0) fs::resize_file(path, c.keep);
    const std::uint64_t size = size_of(path);
    const std::uint64_t limit = c.limit == Limit::at_size          ? size
                                : c.limit == Limit::one_byte_below ? size - 1
                                                                   : kAbfWholeReadMax;
    const Reading whole = read_all(path, limit);
    const Reading pieces = read_all(path, 0);
    EXPECT_EQ(whole.openError, c.openError);
    if (c.openError == AbfError::None) {
      EXPECT_EQ(whole.whole, c.limit != Limit::one_byte_below);
      EXPECT_FALSE(pieces.whole);
      EXPECT_GT(whole.sweepCount, 0);
    }
    if (c.incompleteLastSweep) {
      ASSERT_FALSE(whole.errors.empty());
      EXPECT_EQ(whole.errors.back(), AbfError::IncompleteSweep);
    }
    expect_same_reading(whole, pieces);
    fs::remove(path);
  }
}

// A file that grows or shrinks between the stat of the open and its whole
// read is read again as it is then, and one that keeps changing is read a
// piece at a time; the image never holds bytes of two states of the file.
TEST(WholeRead, AFileChangedBetweenItsStatAndItsReadIsReadAgain) {
  struct Change {
    const char* name;
    std::function<void(const std::string& path, int attempt)> change;
    bool whole;
  };
  const Change changes[] = {
      {"grown_once",
       [](const std::string& p, int attempt) {
         if (attempt == 0) std::ofstream(p, std::ios::binary | std::ios::app) << std::string(5000, 'x');
       },
       true},
      {"shrunk_once",
       [](const std::string& p, int attempt) {
         if (attempt == 0) fs::resize_file(p, fs::file_size(p) - 5000);
       },
       true},
      {"grown_at_every_try",
       [](const std::string& p, int) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }, false},
      {"shrunk_at_every_try", [](const std::string& p, int) { fs::resize_file(p, fs::file_size(p) - 100); },
       false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_path(std::string(c.name) + ".abf");
    ASSERT_TRUE(write_synth(path, demo_recording()));
    AbfFile file;
    ASSERT_EQ(file.open(path, kAbfWholeReadMax, [&](int attempt) { c.change(path, attempt); }), AbfError::None);
    EXPECT_EQ(file.image() != nullptr, c.whole);
    // Whatever happened, the file as it is now is what the handle reads.
    const std::string now = contents(path);
    EXPECT_EQ(file.size(), now.size());
    EXPECT_TRUE(file.unchanged());
    std::string read(now.size(), '\0');
    EXPECT_EQ(file.read_at(0, read.data(), read.size()), now.size());
    EXPECT_TRUE(read == now) << "the bytes read are not the file's";
    fs::remove(path);
  }
}

// After the open the image is the recording: a file cut short or added to
// meanwhile reads as it was opened, where sweep-by-sweep reads fail or, for a
// file added to, read what they read before.
TEST(WholeRead, AFileChangedAfterItsOpenReadsAsItWasOpened) {
  const std::string path = temp_path("changed_after_open.abf");
  ASSERT_TRUE(write_synth(path, demo_recording()));
  const Reading before = read_all(path, 0);
  for (const bool grow : {true, false}) {
    SCOPED_TRACE(grow ? "grown" : "shrunk");
    fs::remove(path);
    ASSERT_TRUE(write_synth(path, demo_recording()));
    Expected<AbfReader, AbfError> whole = AbfReader::open(path);
    ReadRequest pieceByPiece;
    pieceByPiece.wholeReadMax = 0;
    Expected<AbfReader, AbfError> pieces = AbfReader::open(path, pieceByPiece);
    ASSERT_TRUE(whole && pieces);
    ASSERT_NE(whole->info().file.image(), nullptr);
    if (grow)
      std::ofstream(path, std::ios::binary | std::ios::app) << std::string(70000, 'x');
    else
      fs::resize_file(path, 6144 + 8000 * 3);
    SweepData data;
    for (std::int32_t k = 1; k <= before.sweepCount; ++k) {
      ASSERT_EQ(whole->read(k, data), AbfError::None);
      EXPECT_TRUE(data.channel[0] == before.channels[std::size_t(k - 1)][0]);
      EXPECT_TRUE(data.channel[1] == before.channels[std::size_t(k - 1)][1]);
      const AbfError e = pieces->read(k, data);
      if (grow || k <= 3) EXPECT_EQ(e, AbfError::None);
      else EXPECT_EQ(e, AbfError::ReadFailed);
    }
  }
  fs::remove(path);
}

}  // namespace
