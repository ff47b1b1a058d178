// KYMO_VECTOR_CLONES before a function with a vector loop also compiles it
// for AVX2 (and AVX-512), and the loader picks the widest the processor has.
// The project is compiled with -ffp-contract=off, so no clone fuses a
// multiply and an add that the plain loop rounds apart: every clone gives
// the same bits.
//
//   KYMO_VECTOR_CLONES
//   void add(double* __restrict sum, const float* __restrict x, std::size_t n);
//
// Not under ThreadSanitizer: the loader picks the clone before its run-time
// is ready.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_THREAD__)
#define KYMO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
// For loops written on vectors of four doubles, where AVX2 is the widest use.
#define KYMO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KYMO_VECTOR_CLONES
#define KYMO_AVX2_CLONES
#endif
