// Helpers for the tests of written and appended recordings: a temporary
// folder that cleans up after itself, file copies, and the whole content of a
// recording decoded through our ABF layer.
//
//   ScratchDir dir;
//   std::string copy = dir.copy_of(std::string(KYMO_SHARED_ABF_DIR) + "/f1.abf");
//   DecodedRecording r = decode_recording(copy);
//   EXPECT_EQ(r.sweeps(), 10);
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording/abf_file.h"
#include "recording/abf_header.h"
#include "recording/abf_library.h"
#include "recording/abf_sections.h"

namespace kymo::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kymo-writer-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string copy_of(const std::string& source) const {
    const std::filesystem::path to = path_ / std::filesystem::path(source).filename();
    std::filesystem::copy_file(source, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return to.string();
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Everything a reader gets out of a recording.
struct DecodedRecording {
  bool ok = false;
  AbfError error = AbfError::None;
  AbfHeader header;
  std::uint32_t perChannel = 0;
  std::uint32_t sweepCount = 0;
  std::vector<std::vector<std::vector<float>>> values;  // [sweep][position][sample]
  std::vector<std::vector<std::vector<float>>> counts;  // raw, for integer files
  std::vector<AbfSynchEntry> synch;
  std::vector<AbfTag> tags;
  int sweeps() const { return static_cast<int>(sweepCount); }
  int channels() const { return header.adcNumChannels; }
};

inline DecodedRecording decode_recording(const std::string& path) {
  DecodedRecording r;
  Expected<AbfOpened, AbfError> opened = abf_open_read(path, 0);
  if (!opened) {
    r.error = opened.error();
    return r;
  }
  r.error = AbfError::None;
  r.header = opened->header;
  r.perChannel = opened->geometry.samplesPerChannel;
  r.sweepCount = opened->geometry.sweepCount;
  AbfFile& file = opened->file;
  const AbfHeader& h = r.header;
  const std::uint32_t nch = static_cast<std::uint32_t>(h.adcNumChannels);
  const std::uint32_t e = h.dataFormat != 0 ? 4 : 2;
  const std::uint64_t perSweep = std::uint64_t(r.perChannel) * nch;
  std::vector<unsigned char> buf(perSweep * e);
  r.values.assign(r.sweepCount, std::vector<std::vector<float>>(nch, std::vector<float>(r.perChannel)));
  r.counts = r.values;
  for (std::uint32_t k = 0; k < r.sweepCount; ++k) {
    std::fill(buf.begin(), buf.end(), 0);
    file.read_at(std::uint64_t(h.dataSectionBlock) * 512 + k * perSweep * e, buf.data(), buf.size());
    for (std::uint32_t p = 0; p < nch; ++p) {
      float factor = 1, shift = 0;
      abf_adc_to_user_factors(h, h.adcSamplingSeq[p], factor, shift);
      for (std::uint32_t j = 0; j < r.perChannel; ++j) {
        const std::uint64_t x = j * nch + p;
        if (e == 2) {
          std::int16_t c;
          std::memcpy(&c, buf.data() + x * 2, 2);
          r.counts[k][p][j] = c;
          r.values[k][p][j] = static_cast<float>(c) * factor + shift;
        } else {
          float v;
          std::memcpy(&v, buf.data() + x * 4, 4);
          r.values[k][p][j] = v;
        }
      }
    }
  }
  r.synch = read_abf_synch(h, file);
  r.tags = read_abf_tags(h, file);
  r.ok = true;
  return r;
}

// The python interpreter that has neo, or "" when there is none. Importing
// neo takes seconds, and CTest runs every case in a process of its own: the
// answer is kept in the test programs' folder (neo_probe.txt; delete it to
// ask again after installing neo) and in this process.
inline std::string python_with_neo() {
  static const std::string answer = [] {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string cache = ec ? std::string() : (exe.parent_path() / "neo_probe.txt").string();
    if (!cache.empty()) {
      std::ifstream in(cache);
      std::string line;
      if (std::getline(in, line)) return line == "none" ? std::string() : line;
    }
    std::string found;
    for (const char* py : {"/usr/bin/python3", "python3"}) {
      const std::string cmd = std::string(py) + " -c 'import neo' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) {
        found = py;
        break;
      }
    }
    if (!cache.empty()) {
      // Written whole under a name of this process, then renamed: cases that
      // probe at once never read half a line.
      const std::string temp = cache + "." + std::to_string(::getpid());
      std::ofstream(temp) << (found.empty() ? "none" : found) << "\n";
      std::filesystem::rename(temp, cache, ec);
    }
    return found;
  }();
  return answer;
}

// Runs tests/recording/pyabf_rules.py (the layout other readers rely on) on
// `abf`; its exit status, its complaints in `output`. -1 without python.
inline int run_layout_check(const std::string& abf, std::string& output) {
  const std::string cmd = "python3 " + std::string(KYMO_SOURCE_DIR) + "/tests/recording/pyabf_rules.py '" + abf + "' 2>&1";
  output.clear();
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  const int status = ::pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
}

// Runs tests/recording/neo_check.py on `abf` against the values we decode.
// Returns the script's exit status and puts its output in `output`.
inline int run_neo_check(const std::string& python, const DecodedRecording& r, const std::string& abf,
                         const ScratchDir& dir, std::string& output, int ulps = 0) {
  const std::string expected = dir.file("expected.f32");
  {
    std::ofstream out(expected, std::ios::binary | std::ios::trunc);
    for (const auto& sweep : r.values)
      for (const auto& channel : sweep)
        out.write(reinterpret_cast<const char*>(channel.data()),
                  static_cast<std::streamsize>(channel.size() * sizeof(float)));
  }
  const std::string cmd = python + " " + KYMO_SOURCE_DIR + "/tests/recording/neo_check.py '" + abf + "' '" +
                          expected + "' " + std::to_string(r.sweeps()) + " " + std::to_string(r.channels()) +
                          " " + std::to_string(r.perChannel) + " " + std::to_string(ulps) + " 2>&1";
  output.clear();
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kymo::testing
