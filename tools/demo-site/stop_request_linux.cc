/*
 * Blocks SIGINT and SIGTERM in the constructing thread, and threads it starts later inherit the
 * mask, so these signals stay pending for Wait, which takes one with sigwait.
 */
#include <pthread.h>
#include <signal.h>

#include "demo-site/stop_request.h"

namespace zv::demo {

namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

StopRequest::StopRequest() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void StopRequest::Wait() {
  const sigset_t signals = StopSignals();
  int received = 0;
  sigwait(&signals, &received);
}

}  // namespace zv::demo
