// Thread priority on Windows: the calling thread one step below normal, the
// main thread's priority, which the scheduler serves first when both are ready.
#include <windows.h>

#include "harvest/thread_priority.h"

namespace zv::harvest {

void RunCallingThreadBelowMainThread() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace zv::harvest
