// Lets the window win the processor: an engine thread runs below the normal
// priority of the process's main thread (the window's, or the command line's),
// so whenever the main thread has work, the scheduler prefers it.
// Failures leave the priority as it was. Call it on the engine thread itself,
// never on the main thread; calling it twice lowers nothing further.
// Linux: nice values per thread (thread_priority_linux.cc); Windows:
// SetThreadPriority (thread_priority_windows.cc).
#pragma once

namespace zv::harvest {

void RunCallingThreadBelowMainThread();

}  // namespace zv::harvest
