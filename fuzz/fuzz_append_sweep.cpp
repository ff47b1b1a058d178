// libFuzzer target: a recording to which a sweep is appended, in memory. Any
// input must be refused with a message or give a recording that our reader
// opens with one more sweep and that takes a second append as well.
//
// An input that starts with "ABF " or "ABF2" is the recording itself. Any
// other input edits one of a few valid recordings of ours (ABF 1.x and 2.x):
// byte 0 picks the recording,
// byte 1 may cut it short or add bytes behind it, and each following triple
// (low, high, value) writes `value` at an offset: at `low` (the fields the
// append reads and rewrites) when high's top bit is set, else anywhere. Edits
// keep most inputs close to real files, so the checks behind the first ones
// are reached even where the core is built without coverage feedback.
//
//   build/fuzz-writer/fuzz/fuzz_append_sweep -max_total_time=600 corpus/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recording/abf2_header.h"
#include "recording/abf_header.h"
#include "recording/abf_library.h"
#include "recording/abf_writer.h"
#include "recording/append_sweep.h"

namespace {

std::string base_recording(int which) {
  kymo::AbfWriteSpec spec;
  spec.sweeps = 3;
  spec.samplesPerChannel = 60;
  switch (which) {
    case 0:
      spec.channels = {{0, "I", "pA", 1.0f / 16}, {1, "V", "mV", 1.0f / 256}};
      spec.tags = {{10, "tag", 1}};
      break;
    case 1:
      spec.headerStyle = kymo::AbfHeaderStyle::Short;
      spec.synchArray = false;
      break;
    case 2:
      spec.sweeps = 1;
      spec.sweepIntervalS = 1.0f;
      spec.channels = {{5, "a", "pA", 0.3f, 2.0f}, {2, "b", "mV", 1.0f / 8}, {9, "c", "V", 0.01f, -1.0f}};
      break;
    case 3:
      spec.format = kymo::AbfSampleFormat::Float32;
      break;
    case 4:
      spec.headerStyle = kymo::AbfHeaderStyle::Abf2;
      spec.channels = {{3, "I", "pA", 1.0f / 16, 0.0f, 2.0f}, {0, "V", "mV", 1.0f / 256}};
      spec.tags = {{10, "tag", 1}};
      break;
    default: {
      spec.headerStyle = kymo::AbfHeaderStyle::Abf2;
      spec.sweepIntervalS = 1.0f;
      kymo::AbfEpochTableSpec t;
      t.epochs = {{1, -80.0f, 5.0f, 10, 1}};
      spec.epochTable = t;
      break;
    }
  }
  std::string image;
  kymo::build_abf_image(spec, [](int s, int p, std::span<float> out) {
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = static_cast<float>(s * 3 + p) + 0.5f * static_cast<float>(j);
  }, image);
  return image;
}

std::string edited_recording(const std::uint8_t* data, std::size_t size) {
  static const std::string bases[] = {base_recording(0), base_recording(1), base_recording(2),
                                      base_recording(3), base_recording(4), base_recording(5)};
  std::string image = bases[data[0] % 6];
  if (size > 1) {
    if (data[1] < 16) image.resize(image.size() * data[1] / 16);
    if (data[1] > 240) image.append(static_cast<std::size_t>(data[1] - 240) * 64, '\xaa');
  }
  if (image.empty()) return image;
  for (std::size_t i = 2; i + 2 < size; i += 3) {
    const std::size_t at = (data[i + 1] & 0x80) ? data[i] : (data[i] | (std::size_t{data[i + 1]} << 8));
    image[at % image.size()] = static_cast<char>(data[i + 2]);
  }
  return image;
}

bool geometry(const std::string& image, kymo::AbfHeader& h, std::uint32_t& perChannel, std::uint32_t& sweeps) {
  kymo::abf_init_header(h);
  perChannel = 0;
  sweeps = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(image.data());
  if (!kymo::is_abf2_signature(b, image.size())) {
    return kymo::parse_abf_header(b, image.size(), h) == kymo::AbfError::None &&
           kymo::abf_check_geometry(h, image.size(), 0, perChannel, sweeps) == kymo::AbfError::None;
  }
  if (kymo::parse_abf2_image(image, h) != kymo::AbfError::None) return false;
  // The synch array as far as the image holds it.
  std::vector<kymo::AbfSynchEntry> synch;
  const std::uint64_t at = std::uint64_t(std::max(h.synchArrayBlock, 0)) * 512;
  for (std::int64_t i = 0; i < h.synchArraySize && at + (i + 1) * h.synchEntryBytes <= image.size(); ++i) {
    kymo::AbfSynchEntry e;
    std::memcpy(&e.start, image.data() + at + i * h.synchEntryBytes, 4);
    std::memcpy(&e.length, image.data() + at + i * h.synchEntryBytes + 4, 4);
    synch.push_back(e);
  }
  kymo::AbfGeometry g;
  if (kymo::abf_geometry(h, image.size(), 0, synch, g) != kymo::AbfError::None) return false;
  perChannel = g.samplesPerChannel;
  sweeps = g.sweepCount;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool raw = size >= 4 && (std::memcmp(data, "ABF ", 4) == 0 || std::memcmp(data, "ABF2", 4) == 0);
  const std::string image = raw ? std::string(reinterpret_cast<const char*>(data), size) : edited_recording(data, size);
  kymo::AbfHeader h;
  std::uint32_t perChannel = 0, sweeps = 0;
  std::vector<std::vector<float>> traces;
  if (geometry(image, h, perChannel, sweeps)) {
    // Values from the input itself, including NaN and huge ones.
    traces.assign(static_cast<std::size_t>(h.adcNumChannels), std::vector<float>(perChannel));
    std::size_t at = 0;
    for (auto& trace : traces)
      for (float& v : trace) {
        if (size >= 4) std::memcpy(&v, data + (at++ % (size / 4)) * 4, 4);
      }
  } else {
    traces.assign(1, std::vector<float>(16, 1.0f));
  }
  std::string out;
  const kymo::AppendStatus st = kymo::append_sweep_to_image(image, "fuzz", traces, "fuzzed comment", out);
  if (!st) {
    if (st.message.empty()) __builtin_trap();
    return 0;
  }
  kymo::AbfHeader after;
  std::uint32_t perChannelAfter = 0, sweepsAfter = 0;
  if (!geometry(out, after, perChannelAfter, sweepsAfter)) __builtin_trap();
  if (sweepsAfter != sweeps + 1 || perChannelAfter != perChannel || st.sweepCount != static_cast<int>(sweepsAfter))
    __builtin_trap();
  if (out.size() % 512 != 0) __builtin_trap();
  // A second append works too, unless the spacing of the synch starts
  // carries the next start beyond what the synch array can count.
  std::string again;
  const kymo::AppendStatus second = kymo::append_sweep_to_image(out, "fuzz", traces, "again", again);
  if (!second && second.message.find("start time does not fit") == std::string::npos) __builtin_trap();
  return 0;
}
