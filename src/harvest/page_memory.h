// Detail pages pass through a few buffers of some hundred kilobytes on every
// worker (the body, the page text, its UTF-8 form), each allocated and freed
// once per row. Left to its defaults, the C library gives such memory back to
// the system when it is freed and maps fresh zeroed pages for the next row,
// which costs more than the text work on the pages. This keeps freed memory
// with the allocator for the next row instead (a few megabytes per worker
// thread at most). Process-wide and idempotent; any thread may call it.
// glibc: mallopt (page_memory_linux.cc); Windows: its heap already does so
// (page_memory_windows.cc).
#pragma once

namespace zv::harvest {

void KeepPageMemoryForReuse();

}  // namespace zv::harvest
