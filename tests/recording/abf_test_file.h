// Builds small ABF 1.x files byte by byte for reader tests. Written from the
// published layout with its own offsets, not the reader's table, so that a
// wrong offset in one is caught by the other.
//
//   kymo_test::AbfTestFile f;            // 1 channel, 3 sweeps of 100 samples
//   f.channels = 2;
//   f.samplesPerSweep = 2000;
//   std::vector<unsigned char> bytes = f.build();
//   f.patch_i16(bytes, 120, 0);          // then corrupt a field
//   std::string path = kymo_test::write_temp(bytes, "two.abf");
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kymo_test {

struct AbfTestFile {
  float version = 1.83f;
  std::int16_t mode = 5;
  int channels = 1;
  std::vector<std::int16_t> sequence;       // default 0, 1, 2, ...
  std::vector<std::string> names;           // by physical channel, default blank
  std::vector<std::string> units;           // by physical channel, default "pA"
  float intervalUs = 50.0f;                 // multiplexed
  float secondIntervalUs = 0.0f;
  std::int32_t clockChange = 0;
  std::int32_t samplesPerSweep = 100;       // all channels
  std::int32_t sweeps = 3;
  bool floatData = false;
  float adcRange = 10.0f;
  std::int32_t adcResolution = 32768;
  std::vector<float> scale;                 // instrument scale factor by channel, default 1
  std::vector<float> offset;                // instrument offset by channel, default 0
  float synchUnitUs = 0.0f;
  bool synchArray = true;
  // Sample value of element i (all channels interleaved) of sweep k (0-based).
  std::int16_t (*count)(std::int32_t k, std::int64_t i) = [](std::int32_t k, std::int64_t i) {
    return static_cast<std::int16_t>((k * 1000 + i) % 30000);
  };
  float (*value)(std::int32_t k, std::int64_t i) = [](std::int32_t k, std::int64_t i) {
    return float(k) * 0.5f + float(i) * 0.25f;
  };

  std::uint32_t header_size() const { return version >= 1.6f ? 6144u : 2048u; }

  std::vector<unsigned char> build() const {
    const std::uint32_t hs = header_size();
    const std::uint32_t e = floatData ? 4 : 2;
    const std::uint64_t dataBytes = std::uint64_t(samplesPerSweep) * sweeps * e;
    std::uint64_t synchAt = round_up(hs + dataBytes);
    const std::uint64_t total = synchArray ? round_up(synchAt + std::uint64_t(sweeps) * 8) : round_up(hs + dataBytes);
    std::vector<unsigned char> b(total, 0);
    std::memcpy(b.data(), "ABF ", 4);
    put<float>(b, 4, version);
    put<std::int16_t>(b, 8, mode);
    put<std::int32_t>(b, 10, samplesPerSweep * sweeps);
    put<std::int32_t>(b, 16, sweeps);
    put<float>(b, 32, version);
    put<std::int32_t>(b, 40, std::int32_t(hs / 512));
    if (synchArray) {
      put<std::int32_t>(b, 92, std::int32_t(synchAt / 512));
      put<std::int32_t>(b, 96, sweeps);
    }
    put<std::int16_t>(b, 100, floatData ? 1 : 0);
    put<std::int16_t>(b, 120, std::int16_t(channels));
    put<float>(b, 122, intervalUs);
    put<float>(b, 126, secondIntervalUs);
    put<float>(b, 130, synchUnitUs);
    put<std::int32_t>(b, 138, samplesPerSweep);
    put<std::int32_t>(b, 194, clockChange);
    put<float>(b, 244, adcRange);
    put<std::int32_t>(b, 252, adcResolution);
    for (int i = 0; i < 16; ++i) {
      const std::int16_t s = i < int(sequence.size()) ? sequence[i] : std::int16_t(i < channels ? i : -1);
      put<std::int16_t>(b, 410 + 2 * i, s);
      text(b, 442 + 10 * i, 10, i < int(names.size()) ? names[i] : "");
      text(b, 602 + 8 * i, 8, i < int(units.size()) ? units[i] : "pA");
      put<float>(b, 730 + 4 * i, 1.0f);
      put<float>(b, 922 + 4 * i, i < int(scale.size()) ? scale[i] : 1.0f);
      put<float>(b, 986 + 4 * i, i < int(offset.size()) ? offset[i] : 0.0f);
      put<float>(b, 1050 + 4 * i, 1.0f);
    }
    text(b, 1346, 8, "mV");
    for (std::int32_t k = 0; k < sweeps; ++k) {
      for (std::int64_t i = 0; i < samplesPerSweep; ++i) {
        const std::uint64_t at = hs + (std::uint64_t(k) * samplesPerSweep + i) * e;
        if (floatData) put<float>(b, at, value(k, i));
        else put<std::int16_t>(b, at, count(k, i));
      }
    }
    if (synchArray) {
      for (std::int32_t k = 0; k < sweeps; ++k) {
        put<std::int32_t>(b, synchAt + 8 * k, 1000 * k);
        put<std::int32_t>(b, synchAt + 8 * k + 4, samplesPerSweep);
      }
    }
    return b;
  }

  static std::uint64_t round_up(std::uint64_t n) { return (n + 511) / 512 * 512; }

  template <typename T>
  static void put(std::vector<unsigned char>& b, std::uint64_t at, T v) {
    if (at + sizeof(T) > b.size()) b.resize(at + sizeof(T), 0);
    std::memcpy(b.data() + at, &v, sizeof(T));
  }
  static void text(std::vector<unsigned char>& b, std::uint64_t at, std::size_t width, const std::string& s) {
    for (std::size_t i = 0; i < width; ++i) b[at + i] = i < s.size() ? static_cast<unsigned char>(s[i]) : ' ';
  }
  static void patch_i16(std::vector<unsigned char>& b, std::uint64_t at, std::int16_t v) { put(b, at, v); }
  static void patch_i32(std::vector<unsigned char>& b, std::uint64_t at, std::int32_t v) { put(b, at, v); }
  static void patch_f32(std::vector<unsigned char>& b, std::uint64_t at, float v) { put(b, at, v); }
};

// The test program's temporary folder, removed with everything in it when
// the program ends.
inline const std::filesystem::path& temp_folder() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kymo_reader_test_" + std::to_string(::getpid()));
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Writes `bytes` to a fresh file in the test's temporary folder; returns its path.
inline std::string write_temp(const std::vector<unsigned char>& bytes, const std::string& name) {
  const std::filesystem::path& dir = temp_folder();
  std::filesystem::create_directories(dir);
  const std::filesystem::path p = dir / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return p.string();
}

}  // namespace kymo_test
