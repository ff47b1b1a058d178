// The program's allocation of last resort: zero-filled memory, or an
// AllocFailure carrying the report "Could not allocate N bytes. Exiting now".
// Library code never ends the process: the run catches the failure, reports
// it ("OK" box on the desktop, stderr in kymo) and stops; the program decides
// whether to end (kymo exits with kAllocFailureExitCode).
//
//   std::vector<float> trace;
//   kymo::resize_or_exit(trace, n);            // throws kymo::AllocFailure
//   float* raw = static_cast<float*>(kymo::alloc_or_exit(n * sizeof(float)));
//   std::free(raw);
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording/recording_error.h"

namespace kymo {

// The exit status a program gives after an allocation failure (255 in a shell).
inline constexpr int kAllocFailureExitCode = -1;

[[noreturn]] void throw_alloc_failure(std::size_t bytes);

// `bytes` zero-filled bytes (at least one), to be released with std::free.
void* alloc_or_exit(std::size_t bytes);

// Resizes `v` to `count` zero-initialised elements or throws AllocFailure.
template <typename T>
void resize_or_exit(std::vector<T>& v, std::size_t count) {
  try {
    v.assign(count, T{});
  } catch (const std::bad_alloc&) {
    throw_alloc_failure(count * sizeof(T));
  } catch (const std::length_error&) {
    throw_alloc_failure(count * sizeof(T));
  }
}

}  // namespace kymo
