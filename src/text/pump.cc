/*
 * Keeps one hook per thread: SetPumpHook replaces the calling thread's hook, and
 * PumpPendingMessages runs it when set.
 */
#include "text/pump.h"

#include <utility>

#include "text/per_thread.h"

namespace zv::text {

namespace {
std::function<void()>& PumpHook() { return PerThread<std::function<void()>>(); }
}  // namespace

void PumpPendingMessages() {
  // A thread that never set a hook holds an empty one, so this does nothing there.
  if (const auto& hook = PumpHook()) hook();
}

void SetPumpHook(std::function<void()> hook) { PumpHook() = std::move(hook); }

}  // namespace zv::text
