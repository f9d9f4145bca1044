/*
 * Runs each blocking work on a thread of its own, keyed by an increasing request number, and posts
 * its outcome back; on arrival that thread is joined and removed.
 */
#include "app/off_thread_work.h"

#include <utility>

namespace zv::app {

OffThreadWork::OffThreadWork(Poster post) : post_(std::move(post)) {}

OffThreadWork::~OffThreadWork() {
  for (auto& [request, thread] : threads_) thread.join();
}

void OffThreadWork::Start(Work work) {
  const int request = ++lastRequest_;
  threads_.emplace(
      request, std::thread([this, request, work = std::move(work)] {
        Closure outcome = work();
        post_([this, request, outcome = std::move(outcome)] { Arrive(request, outcome); });
      }));
}

void OffThreadWork::Arrive(int request, const Closure& outcome) {
  // The thread has already posted its last word.
  if (const auto thread = threads_.find(request); thread != threads_.end()) {
    thread->second.join();
    threads_.erase(thread);
  }
  // Outcomes of older requests are dropped after their thread is joined.
  if (request == lastRequest_) outcome();
}

}  // namespace zv::app
