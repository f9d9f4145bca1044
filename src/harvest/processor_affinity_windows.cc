// Processor affinity on Windows: SetProcessAffinityMask with the lowest bit
// of the process's own mask, which every thread, present and later, follows.
#include <windows.h>

#include "harvest/processor_affinity.h"

namespace zv::harvest {

void RestrictToFirstProcessor() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) || processMask == 0)
    return;
  SetProcessAffinityMask(GetCurrentProcess(), processMask & (~processMask + 1));
}

}  // namespace zv::harvest
