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
  // request covers the heap's top, where the large buffers will be. A block
  // that is never written is touched only at its ends, and a 2 MB block
  // touched before the request keeps small pages: the probe is large so
  // that its far end lies beyond the memory a run uses.
  void* probe = std::malloc(24 * kMiB);
  if (probe == nullptr) return;
  const long page = sysconf(_SC_PAGESIZE);
  const auto from = reinterpret_cast<std::uintptr_t>(probe) & ~std::uintptr_t(page > 0 ? page - 1 : 4095);
  const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const auto top = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  // Only whole 2 MB blocks get large pages. The heap's top now starts where
  // the probe was; the part below the first 2 MB boundary is taken by a
  // block that is kept and never used, so that the buffers to come start
  // on the boundary. Its pages are never touched beyond its header.
  constexpr std::uintptr_t kLarge = std::uintptr_t(2) * kMiB;
  const std::uintptr_t below = ((top + kLarge - 1) & ~(kLarge - 1)) - top;
  constexpr std::uintptr_t kHeader = 16;  // the allocator's own words before a block
  if (below > 4 * kHeader) {
    static void* const kept = std::malloc(below - kHeader);
    // Said to be used, so that the compiler keeps the allocation.
    asm volatile("" : : "g"(kept) : "memory");
  }
#endif
}

}  // namespace kymo
