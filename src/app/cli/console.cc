// What the consoles of both systems share.
#include "app/cli/console.h"

namespace zv::app::cli {

namespace {

// As a shell reports a process a signal ended: 128 and the signal's number
// (SIGINT 2, SIGTERM 15, the same on every system).
constexpr int kSignalExitBase = 128;
constexpr int kInterruptSignal = 2;
constexpr int kTerminateSignal = 15;

}  // namespace

int ExitStatusAfter(Interrupt interrupt) {
  switch (interrupt) {
    case Interrupt::Int:
      return kSignalExitBase + kInterruptSignal;
    case Interrupt::Term:
      return kSignalExitBase + kTerminateSignal;
    case Interrupt::None:
      break;
  }
  return 0;
}

}  // namespace zv::app::cli
