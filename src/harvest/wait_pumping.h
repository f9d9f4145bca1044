// WaitPumping: the dispatcher's wait for a free worker slot.
//
// Waits the given time on a condition variable, pumping the thread's pending
// messages, and returns early as soon as `wake` is true (a worker finished,
// Stop was pressed). It never spins and always ends.
#pragma once

#include <chrono>

#include "text/mutex.h"
#include "text/pump.h"

namespace zv::harvest {

// amount x unit factor: unit 0 (or left out) ms, 1 s, 2 min, 3 h, any other
// value that many ms per unit. Negative products count as no wait.
std::chrono::milliseconds WaitDuration(int amount, int unit = 0);

// `mutex` guards what `wake` reads, and `changed` is notified under it.
// Returns true once the time has passed or `wake` became true.
template <class Wake>
bool WaitPumping(Mutex& mutex, CondVar& changed, int amount, int unit, Wake wake) REQUIRES(mutex) {
  text::PumpPendingMessages();
  changed.WaitFor(mutex, WaitDuration(amount, unit), wake);
  return true;
}

}  // namespace zv::harvest
