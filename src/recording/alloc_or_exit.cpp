#include "recording/alloc_or_exit.h"

#include <cstdlib>

namespace kymo {

std::string alloc_failure_text(std::size_t bytes) {
  // The size is printed whole, as an unsigned number, so that large requests
  // never show as negative.
  return "Could not allocate " + std::to_string(bytes) + " bytes. Exiting now";
}

void throw_alloc_failure(std::size_t bytes) { throw AllocFailure(bytes); }

void* alloc_or_exit(std::size_t bytes) {
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw_alloc_failure(bytes);
  return p;
}

}  // namespace kymo
