// On Windows the process heap (its low-fragmentation front end) keeps freed
// blocks of these sizes for the next allocation by itself: nothing to set.
#include "harvest/page_memory.h"

namespace zv::harvest {

void KeepPageMemoryForReuse() {}

}  // namespace zv::harvest
