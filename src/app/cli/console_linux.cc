// The console on Linux: SIGINT and SIGTERM are blocked in every thread and
// taken with sigtimedwait, so no handler runs at an awkward moment and no
// thread is ever interrupted.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "app/cli/console.h"

namespace zv::app::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareStandardStreams() {}

struct InterruptWatch::State {
  sigset_t watched;
  sigset_t previous;
};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
  sigemptyset(&state_->watched);
  sigaddset(&state_->watched, SIGINT);
  sigaddset(&state_->watched, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &state_->watched, &state_->previous);
}

// A signal still waiting is delivered as the mask comes back, and has its
// usual effect then.
InterruptWatch::~InterruptWatch() { pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr); }

Interrupt InterruptWatch::Next(std::chrono::milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout - seconds);
  const timespec wait{static_cast<time_t>(seconds.count()), static_cast<long>(rest.count())};
  switch (sigtimedwait(&state_->watched, nullptr, &wait)) {
    case SIGINT:
      return Interrupt::Int;
    case SIGTERM:
      return Interrupt::Term;
    default:
      return Interrupt::None;  // the time passed, or another signal broke the wait
  }
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace zv::app::cli
