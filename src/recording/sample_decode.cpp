// De-multiplexing and scaling of sample data: the reader's inner loop.
//
// Integer samples become user units as float(float(count * factor) + shift),
// two roundings in single precision and never a fused multiply-add, which is
// what the acquisition software computes: decoded sweeps then agree with its
// own to the bit. The project is compiled with -ffp-contract=off; clang is
// also told so below.
#include <cstring>

#include "platform/vector_clones.h"
#include "recording/sweep_data.h"

#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

namespace kymo {
namespace {

// Bytes are copied with memcpy rather than read through a cast pointer:
// the buffer holds bytes, and the compiler turns the copies into plain loads.
KYMO_VECTOR_CLONES
void decode_one(const unsigned char* raw, std::uint32_t n, float f, float s, float* __restrict out) {
  for (std::uint32_t j = 0; j < n; ++j) {
    std::int16_t v;
    std::memcpy(&v, raw + 2 * std::size_t(j), 2);
    const float scaled = float(v) * f;
    out[j] = scaled + s;
  }
}

// Two channels: each 4-byte pair is split into its halves, which vectorises
// far better than two strided passes.
KYMO_VECTOR_CLONES
void decode_pairs(const unsigned char* raw, std::uint32_t n, float f0, float s0, float f1, float s1,
                  float* __restrict out0, float* __restrict out1) {
  for (std::uint32_t j = 0; j < n; ++j) {
    std::uint32_t w;
    std::memcpy(&w, raw + 4 * std::size_t(j), 4);
    const auto lo = static_cast<std::int16_t>(w & 0xffffu);  // little-endian: first element
    const auto hi = static_cast<std::int16_t>(w >> 16);
    const float a = float(lo) * f0;
    const float b = float(hi) * f1;
    out0[j] = a + s0;
    out1[j] = b + s1;
  }
}

KYMO_VECTOR_CLONES
void decode_strided(const unsigned char* raw, int channels, int p, std::uint32_t n, float f, float s,
                    float* __restrict out) {
  const std::size_t stride = 2 * std::size_t(channels);
  const unsigned char* src = raw + 2 * std::size_t(p);
  for (std::uint32_t j = 0; j < n; ++j) {
    std::int16_t v;
    std::memcpy(&v, src + stride * j, 2);
    const float scaled = float(v) * f;
    out[j] = scaled + s;
  }
}

void decode_int16(const unsigned char* raw, int channels, std::uint32_t n, const float* factor,
                  const float* shift, float* const* out) {
  if (channels == 1) return decode_one(raw, n, factor[0], shift[0], out[0]);
  if (channels == 2)
    return decode_pairs(raw, n, factor[0], shift[0], factor[1], shift[1], out[0], out[1]);
  for (int p = 0; p < channels; ++p)
    decode_strided(raw, channels, p, n, factor[p], shift[p], out[p]);
}

}  // namespace

void decode_samples_at(const unsigned char* raw, std::uint32_t elementBytes, int channels,
                       std::size_t first, std::uint32_t count, const float* factor,
                       const float* shift, std::array<std::vector<float>, kMaxChannels>& out) {
  float* dst[16] = {};
  for (int p = 0; p < channels && p < 16; ++p) dst[p] = out[p].data() + first;
  if (elementBytes == 2) {
    decode_int16(raw, channels, count, factor, shift, dst);
    return;
  }
  // Float samples are already in user units and are not scaled.
  for (int p = 0; p < channels; ++p)
    for (std::uint32_t j = 0; j < count; ++j)
      std::memcpy(&dst[p][j], raw + (std::size_t(j) * channels + p) * 4, 4);
}

}  // namespace kymo
