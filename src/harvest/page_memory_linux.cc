#include <malloc.h>

#include "harvest/page_memory.h"

namespace zv::harvest {

namespace {

// Blocks below this size come from the allocator's heaps rather than
// mappings of their own: every page buffer of a real page (a 350 KB page's
// UTF-8 form included). Larger blocks, which only a page near the body cap
// needs, stay mappings that go back to the system when freed, so a run
// against bodies that never end holds no more than its transfers in flight.
constexpr int kMappedFrom = 2 * 1024 * 1024;
// Free memory at the top of a heap up to this size stays there.
constexpr int kKeptFree = 32 * 1024 * 1024;

}  // namespace

void KeepPageMemoryForReuse() {
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

}  // namespace zv::harvest
