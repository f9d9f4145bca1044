// Lets the window win the processor: an engine thread runs below the normal
// priority of the process's main thread (the window's, or the command line's),
// so whenever the main thread has work, the scheduler prefers it.
// Failures leave the priority as it was. Call it on the engine thread itself,
// never on the main thread; calling it twice lowers nothing further.
#pragma once

namespace zv::harvest {

void RunCallingThreadBelowMainThread();

}  // namespace zv::harvest
