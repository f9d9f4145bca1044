// The thread-exit half of PerThread on Windows: one fiber-local slot per
// process holds the calling thread's list of objects to destroy; Windows
// calls the slot's callback with that list as the thread ends.
#include <windows.h>

#include <utility>
#include <vector>

#include "text/per_thread.h"

namespace zv::text::detail {

namespace {

using Destruction = std::pair<void*, void (*)(void*)>;
using Destructions = std::vector<Destruction>;

// Last made, first destroyed, as thread_local objects are.
void WINAPI DestroyAll(void* list) {
  auto* destructions = static_cast<Destructions*>(list);
  for (auto it = destructions->rbegin(); it != destructions->rend(); ++it) it->second(it->first);
  delete destructions;
}

DWORD Slot() {
  static const DWORD slot = FlsAlloc(DestroyAll);
  return slot;
}

}  // namespace

void DestroyAtThreadExit(void* object, void (*destroy)(void*)) {
  auto* destructions = static_cast<Destructions*>(FlsGetValue(Slot()));
  if (!destructions) {
    destructions = new Destructions;
    FlsSetValue(Slot(), destructions);
  }
  destructions->emplace_back(object, destroy);
}

}  // namespace zv::text::detail
