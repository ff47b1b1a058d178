#include "recording/alloc_or_exit.h"

#include <cstdio>
#include <cstdlib>

namespace kymo {

std::string alloc_failure_text(std::size_t bytes) {
  // The size is printed whole: a %d of the original would show large
  // requests as negative numbers.
  return "Could not allocate " + std::to_string(bytes) + " bytes. Exiting now";
}

void alloc_failure_exit(std::size_t bytes, AllocFailureHook hook) {
  const std::string text = alloc_failure_text(bytes);
  if (hook != nullptr) {
    hook(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::exit(kAllocFailureExitCode);
}

void* AllocOrExit(std::size_t bytes, AllocFailureHook hook) {
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) alloc_failure_exit(bytes, hook);
  return p;
}

}  // namespace kymo
