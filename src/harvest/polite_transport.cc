#include "harvest/polite_transport.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "text/mutex.h"

namespace zv::harvest {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting fetch looks at its cancel token.
constexpr std::chrono::milliseconds kWaitSlice{50};
constexpr std::chrono::milliseconds kFirstRetryWait{500};
constexpr std::string_view kStoppedInHold = "not sent: stopped while the site asked to wait";

bool Cancelled(const web::CancelToken* cancel) {
  return web::ProcessShutdownToken().IsCancelled() || (cancel && cancel->IsCancelled());
}

// A 429 or 503 that says how long to wait asks it of every request.
bool HoldsBackTheSite(const web::FetchResult& result) {
  return (result.httpStatus == 429 || result.httpStatus == 503) && result.retryAfter.count() > 0;
}

// The wait the server asked for, within kLongestRetryWait.
Clock::duration ServerWait(const web::FetchResult& result) {
  return std::min<Clock::duration>(result.retryAfter, kLongestRetryWait);
}

}  // namespace

class PoliteTransport::Schedule {
 public:
  explicit Schedule(Politeness politeness)
      : politeness_(politeness), random_(std::random_device{}()) {}

  web::FetchResult Fetch(const PageFetch& inner, const Text& url, const web::CancelToken* cancel) {
    for (int retry = 0;; ++retry) {
      switch (AwaitTurn(cancel)) {
        case Turn::Go:
          break;
        case Turn::Cancelled:  // the fetch sends nothing and answers "cancelled" at once
          return inner(url, cancel);
        case Turn::Stopped:
          return {{}, 0, std::string(kStoppedInHold)};
      }
      web::FetchResult result = inner(url, cancel);
      if (HoldsBackTheSite(result)) HoldBack(ServerWait(result));
      if (!result.transient || retry >= politeness_.retries) return result;
      if (!AwaitRetry(RetryWait(result, retry), cancel)) return result;
    }
  }

  void Stop() {
    MutexLock lock(mutex_);
    stopped_ = true;
    changed_.NotifyAll();
  }

 private:
  enum class Turn { Go, Cancelled, Stopped };

  // Waits until every request that arrived earlier has started, `delay` has
  // passed since the start before, and no hold is on. After Stop, a hold is
  // waited out no more: the request is not sent.
  Turn AwaitTurn(const web::CancelToken* cancel) {
    MutexLock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    waiting_.insert(ticket);
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (Cancelled(cancel)) return Leave(ticket, Turn::Cancelled);
      if (stopped_ && heldUntil_ > now) return Leave(ticket, Turn::Stopped);
      const Clock::time_point turn = std::max(nextStart_, heldUntil_);
      const bool first = *waiting_.begin() == ticket;
      if (first && turn <= now) {
        nextStart_ = now + politeness_.delay;
        return Leave(ticket, Turn::Go);
      }
      const Clock::time_point slice = now + kWaitSlice;
      changed_.WaitUntil(mutex_, first ? std::min(turn, slice) : slice);
    }
  }

  Turn Leave(std::uint64_t ticket, Turn turn) REQUIRES(mutex_) {
    waiting_.erase(ticket);
    changed_.NotifyAll();
    return turn;
  }

  // No request starts for `wait` from now (nor before an earlier hold ends).
  void HoldBack(Clock::duration wait) {
    MutexLock lock(mutex_);
    heldUntil_ = std::max(heldUntil_, Clock::now() + wait);
  }

  // The wait before retry number `retry` + 1: the server's Retry-After, else
  // 0.5 s doubled per retry, within 75% to 125% of that; never over
  // kLongestRetryWait.
  Clock::duration RetryWait(const web::FetchResult& result, int retry) {
    if (result.retryAfter.count() > 0) return ServerWait(result);
    const auto backoff = std::min<Clock::duration>(kFirstRetryWait * (1LL << std::min(retry, 16)),
                                                   kLongestRetryWait);
    MutexLock lock(mutex_);
    std::uniform_real_distribution<double> jitter(0.75, 1.25);
    const auto jittered = std::chrono::duration_cast<Clock::duration>(backoff * jitter(random_));
    return std::min<Clock::duration>(jittered, kLongestRetryWait);
  }

  // False when the fetch was cancelled or Stop came before `wait` ended.
  bool AwaitRetry(Clock::duration wait, const web::CancelToken* cancel) {
    const Clock::time_point deadline = Clock::now() + wait;
    MutexLock lock(mutex_);
    for (;;) {
      if (stopped_ || Cancelled(cancel)) return false;
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return true;
      changed_.WaitUntil(mutex_, std::min(deadline, now + kWaitSlice));
    }
  }

  const Politeness politeness_;
  Mutex mutex_;
  CondVar changed_;  // a turn taken or given up, a hold, Stop
  std::mt19937_64 random_ GUARDED_BY(mutex_);
  std::uint64_t nextTicket_ GUARDED_BY(mutex_) = 0;
  std::set<std::uint64_t> waiting_ GUARDED_BY(mutex_);  // tickets of fetches awaiting their turn
  Clock::time_point nextStart_ GUARDED_BY(mutex_);      // the earliest start of the next request
  Clock::time_point heldUntil_ GUARDED_BY(mutex_);      // no request starts before it
  bool stopped_ GUARDED_BY(mutex_) = false;
};

PoliteTransport::PoliteTransport(Transport inner, Politeness politeness)
    : inner_(std::move(inner)),
      passThrough_(politeness.delay.count() <= 0 && politeness.retries <= 0),
      schedule_(std::make_shared<Schedule>(politeness)) {}

Transport PoliteTransport::Wrapped() const {
  if (passThrough_) return inner_;
  const auto wrap = [schedule = schedule_](PageFetch inner) -> PageFetch {
    return [schedule, inner = std::move(inner)](const Text& url, const web::CancelToken* cancel) {
      return schedule->Fetch(inner, url, cancel);
    };
  };
  return {wrap(inner_.fetchSearchPage), wrap(inner_.fetchDetailPage)};
}

void PoliteTransport::Stop() { schedule_->Stop(); }

}  // namespace zv::harvest
