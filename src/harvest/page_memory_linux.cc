#include <malloc.h>

#include "harvest/page_memory.h"

namespace zv::harvest {

namespace {

// Blocks below this size (the most glibc allows) come from the allocator's
// heaps rather than mappings of their own: every page buffer of a real page.
constexpr int kMappedFrom = 32 * 1024 * 1024;
// Free memory at the top of a heap up to this size stays there.
constexpr int kKeptFree = 32 * 1024 * 1024;

}  // namespace

void KeepPageMemoryForReuse() {
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

}  // namespace zv::harvest
