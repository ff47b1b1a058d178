// Where the samples of a sweep split in two halves, for a caller that works
// on both at once: the kernels take ranges and never see a thread, and every
// caller splits at the same point, so that each half stays with the thread
// that read it.
//
//   const std::size_t mid = kymo::half_point(count);   // [0, mid) and [mid, count)
#pragma once

#include <cstddef>

namespace kymo {

// Near the middle, on a multiple of 64 items so that neither half's writes
// share a cache line with the other's.
inline std::size_t half_point(std::size_t count) { return (count / 2) & ~std::size_t(63); }

// Work over fewer items stays whole: handing half of it over would cost more
// than it saves.
inline constexpr std::size_t kMinHalvedItems = 16384;

}  // namespace kymo
