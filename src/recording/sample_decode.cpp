// De-multiplexing and scaling of sample data: the reader's inner loop.
//
// Integer samples become user units as float(float(count * factor) + shift),
// two roundings in single precision and never a fused multiply-add, which is
// what the acquisition software computes: decoded sweeps then agree with its
// own to the bit. The project builds without GNU extensions, where GCC does
// not contract; clang is told so below.
#include <cstring>

#include "recording/sweep_data.h"

#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

namespace kymo {
namespace {

template <int C>
void decode_int16_fixed(const std::int16_t* in, std::uint32_t n, const float* factor,
                        const float* shift, std::array<std::vector<float>, 16>& out) {
  for (int p = 0; p < C; ++p) {
    float* dst = out[p].data();
    const float f = factor[p], s = shift[p];
    const std::int16_t* src = in + p;
    for (std::uint32_t j = 0; j < n; ++j) {
      const float scaled = float(src[std::size_t(j) * C]) * f;
      dst[j] = scaled + s;
    }
  }
}

void decode_int16(const std::int16_t* in, int channels, std::uint32_t n, const float* factor,
                  const float* shift, std::array<std::vector<float>, 16>& out) {
  // A fixed stride lets the compiler vectorise the common channel counts.
  switch (channels) {
    case 1: return decode_int16_fixed<1>(in, n, factor, shift, out);
    case 2: return decode_int16_fixed<2>(in, n, factor, shift, out);
    case 3: return decode_int16_fixed<3>(in, n, factor, shift, out);
    case 4: return decode_int16_fixed<4>(in, n, factor, shift, out);
    default: break;
  }
  for (int p = 0; p < channels; ++p) {
    float* dst = out[p].data();
    const float f = factor[p], s = shift[p];
    for (std::uint32_t j = 0; j < n; ++j) {
      const float scaled = float(in[std::size_t(j) * channels + p]) * f;
      dst[j] = scaled + s;
    }
  }
}

}  // namespace

void decode_samples(const unsigned char* raw, std::uint32_t elementBytes, int channels,
                    std::uint32_t samplesPerChannel, const float* factor, const float* shift,
                    std::array<std::vector<float>, 16>& out) {
  if (elementBytes == 2) {
    // The buffer comes from a std::vector of bytes, aligned for any scalar.
    decode_int16(reinterpret_cast<const std::int16_t*>(raw), channels, samplesPerChannel, factor,
                 shift, out);
    return;
  }
  // Float samples are already in user units and are not scaled.
  for (int p = 0; p < channels; ++p) {
    float* dst = out[p].data();
    for (std::uint32_t j = 0; j < samplesPerChannel; ++j)
      std::memcpy(&dst[j], raw + (std::size_t(j) * channels + p) * 4, 4);
  }
}

}  // namespace kymo
