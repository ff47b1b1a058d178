// The heap's page size and growth (see heap_pages.h).
#include "platform/heap_pages.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kymo {

void use_large_heap_pages() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr int kMiB = 1 << 20;
  // Buffers up to 32 MB come from the heap rather than a mapping of their
  // own; the heap grows 64 MB at a time and keeps memory it has had, so
  // that its 2 MB pages are not given back and faulted in again. All
  // threads share it (their own arenas would be separate mappings).
  if (mallopt(M_MMAP_THRESHOLD, 32 * kMiB) == 0) return;
  mallopt(M_TOP_PAD, 64 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 256 * kMiB);
  mallopt(M_ARENA_MAX, 1);
  // Grow the heap now and ask for large pages over what it holds; the
  // request covers the heap's top, where the large buffers will be.
  void* probe = std::malloc(kMiB);
  if (probe == nullptr) return;
  const long page = sysconf(_SC_PAGESIZE);
  const auto from = reinterpret_cast<std::uintptr_t>(probe) & ~std::uintptr_t(page > 0 ? page - 1 : 4095);
  const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(probe);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace kymo
