// PoliteTransport: a harvest's manners toward its site, as a decorator around
// a Transport, for front ends that opt in (the window never does):
//   - a least spacing between the starts of any two requests, search and
//     detail pages and every worker together, served in order of arrival;
//   - the retry of a fetch that failed transiently (FetchResult::transient),
//     after 0.5 s, 1 s, 2 s ... with jitter, or after the Retry-After the
//     server gave, capped at 60 s;
//   - a Retry-After on 429 or 503 holds back every new request to the site
//     for that long (capped alike), whichever fetch got it.
// Other failures (404, a refused scheme, a body over the size limit) and
// cancelled fetches are answered at once, as the inner transport gave them.
//
// Thread-safe: the decorated fetches run on any number of threads at once and
// share one schedule. Every wait ends within 50 ms when the fetch's cancel
// token (or the process shutdown token) is cancelled; a retry wait also ends
// at Stop(). The decorated transport keeps the shared state alive, so it may
// outlive this object.
#pragma once

#include <chrono>
#include <memory>

#include "harvest/harvest_engine.h"

namespace zv::harvest {

struct Politeness {
  std::chrono::milliseconds delay{0};  // least time between two request starts
  int retries = 0;                     // further attempts after a transient failure
};

// The longest wait between two attempts, whatever the server asks for.
inline constexpr std::chrono::seconds kLongestRetryWait{60};

class PoliteTransport {
 public:
  PoliteTransport(Transport inner, Politeness politeness);

  // The decorated transport; with no delay and no retries, `inner` itself.
  Transport Wrapped() const;

  // No more waiting on the site's account: a retry wait in progress ends at
  // once and its fetch answers with the failure it waited to retry; a fetch
  // held back by a Retry-After is not sent and answers "not sent: stopped
  // while the site asked to wait". The spacing of request starts stays.
  void Stop();

  // The schedule the decorated fetches share; defined in the implementation.
  class Schedule;

 private:
  Transport inner_;
  bool passThrough_;  // no delay and no retries: nothing to decorate
  std::shared_ptr<Schedule> schedule_;
};

}  // namespace zv::harvest
