// The program's allocation of last resort: zero-filled memory, or a report
// "Could not allocate N bytes. Exiting now" and the end of the process with
// exit code -1 (255 as seen by a shell). It never returns empty-handed.
//
//   std::vector<float> trace;
//   kymo::resize_or_exit(trace, n, hook);     // hook shows the text; nullptr prints it
//   float* raw = static_cast<float*>(kymo::AllocOrExit(n * sizeof(float), hook));
//   std::free(raw);
//
// The desktop program passes a hook that shows the text in a message box
// (caption "OK"); the command line passes nullptr and the text goes to stderr.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace kymo {

using AllocFailureHook = void (*)(const std::string& message);

inline constexpr int kAllocFailureExitCode = -1;

// "Could not allocate <bytes> bytes. Exiting now"
std::string alloc_failure_text(std::size_t bytes);

// Reports through `hook` (stderr when null) and ends the process.
[[noreturn]] void alloc_failure_exit(std::size_t bytes, AllocFailureHook hook);

// `bytes` zero-filled bytes (at least one), to be released with std::free.
void* AllocOrExit(std::size_t bytes, AllocFailureHook hook = nullptr);

// Resizes `v` to `count` zero-initialised elements or ends the process.
template <typename T>
void resize_or_exit(std::vector<T>& v, std::size_t count, AllocFailureHook hook = nullptr) {
  try {
    v.assign(count, T{});
  } catch (const std::bad_alloc&) {
    alloc_failure_exit(count * sizeof(T), hook);
  } catch (const std::length_error&) {
    alloc_failure_exit(count * sizeof(T), hook);
  }
}

}  // namespace kymo
