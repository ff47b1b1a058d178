// The digest of a recording taken from the reads a run makes, in any order,
// is the digest of the whole file; a file written to meanwhile gives none,
// and says why.
#include "recording/input_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kymo;

std::string write_bytes(const std::string& name, std::size_t size) {
  const fs::path p = fs::temp_directory_path() / ("kymo_input_digest_" + std::to_string(::getpid()) + "_" + name);
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));
  return p.string();
}

std::string whole_digest(const std::string& path) {
  std::string why;
  return sha256_file(path, &why).value_or("unreadable: " + why);
}

struct Reads {
  const char* name;
  std::size_t fileSize;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;  // offset, bytes, in the order read
};

TEST(InputDigest, ReadsInAnyOrderGiveTheDigestOfTheWholeFile) {
  const std::size_t n = 1000003;  // not a whole number of hash blocks
  const Reads cases[] = {
      {"nothing_read", n, {}},
      {"front_to_back", n, {{0, 6144}, {6144, 500000}, {506144, n - 506144}}},
      {"sweeps_after_a_header_not_seen", n, {{6144, 200000}, {206144, 200000}, {406144, 200000}}},
      // The second half of a sweep before its first, as two threads may.
      {"halves_swapped", n, {{300000, 300000}, {0, 300000}, {600000, 100}}},
      {"list_out_of_order", n, {{800000, 1000}, {100000, 1000}, {500000, 7}}},
      {"sweep_read_twice", n, {{0, 1000}, {1000, 1000}, {0, 1000}, {1000, 1000}, {2000, 5}}},
      {"overlapping", n, {{0, 1000}, {500, 1000}, {1499, 2}}},
      {"last_byte_only", n, {{n - 1, 1}}},
      {"read_past_the_end", n, {{n - 10, 100}}},
      {"empty_file", 0, {{0, 10}}},
  };
  // Read a piece at a time, and read whole at the open (reads served from the image).
  for (const std::uint64_t wholeReadMax : {std::uint64_t(0), kAbfWholeReadMax})
  for (const Reads& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(wholeReadMax == 0 ? "piece by piece" : "whole");
    const std::string path = write_bytes(c.name, c.fileSize);
    AbfFile file;
    ASSERT_EQ(file.open(path, wholeReadMax), AbfError::None);
    EXPECT_EQ(file.image() != nullptr, wholeReadMax != 0 && c.fileSize != 0);
    InputDigest digest(file);
    for (const auto& [offset, size] : c.reads) {
      std::vector<unsigned char> buffer(size);
      const std::size_t got = file.read_at(offset, buffer.data(), size);
      digest.saw(file, offset, buffer.data(), got);
    }
    const InputStamp d = digest.finish(file);
    EXPECT_EQ(d.problem, "");
    EXPECT_EQ(d.sha256, whole_digest(path));
    EXPECT_EQ(d.size, c.fileSize);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(d.modifiedSeconds, st.st_mtim.tv_sec);
    fs::remove(path);
  }
}

TEST(InputDigest, AFileWrittenWhileItIsReadGivesNoDigest) {
  const std::string path = write_bytes("written_meanwhile", 100000);
  AbfFile file;
  ASSERT_EQ(file.open(path), AbfError::None);
  InputDigest digest(file);
  std::vector<unsigned char> buffer(50000);
  digest.saw(file, 0, buffer.data(), file.read_at(0, buffer.data(), buffer.size()));
  std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  const InputStamp d = digest.finish(file);
  EXPECT_EQ(d.sha256, "");
  EXPECT_NE(d.problem.find("changed while it was read"), std::string::npos) << d.problem;
  fs::remove(path);
}

// A file read whole at its open was analysed as it was then: a write since
// changes neither what was read nor its digest, which names the size and
// time it had.
TEST(InputDigest, AFileReadWholeAndWrittenSinceGivesTheDigestOfWhatWasRead) {
  const std::string path = write_bytes("written_after_whole_read", 100000);
  const std::string before = whole_digest(path);
  AbfFile file;
  ASSERT_EQ(file.open(path, kAbfWholeReadMax), AbfError::None);
  ASSERT_NE(file.image(), nullptr);
  InputDigest digest(file);
  std::vector<unsigned char> buffer(50000);
  digest.saw(file, 0, buffer.data(), file.read_at(0, buffer.data(), buffer.size()));
  std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  const InputStamp d = digest.finish(file);
  EXPECT_EQ(d.problem, "");
  EXPECT_EQ(d.sha256, before);
  EXPECT_EQ(d.size, 100000u);
  fs::remove(path);
}

}  // namespace
