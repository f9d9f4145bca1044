// OffThreadWork: the work runs off the window thread, its outcome on it, and
// only the outcome of the work started last.
#include "app/off_thread_work.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::app {
namespace {

// The test's thread as a window thread: posted closures queue up until it
// runs them.
class WindowQueue {
 public:
  OffThreadWork::Poster Poster() {
    return [this](OffThreadWork::Closure closure) {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(closure));
      arrived_.notify_one();
    };
  }

  // Waits for the next posted closure and runs it.
  void RunNext() {
    OffThreadWork::Closure next;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [this] { return !queue_.empty(); });
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<OffThreadWork::Closure> queue_;
};

TEST(OffThreadWork, WorkRunsOffTheWindowThreadAndItsOutcomeOnIt) {
  WindowQueue window;
  OffThreadWork work(window.Poster());
  const std::thread::id windowThread = std::this_thread::get_id();
  std::thread::id workThread;
  std::thread::id outcomeThread;
  work.Start([&]() -> OffThreadWork::Closure {
    workThread = std::this_thread::get_id();
    return [&] { outcomeThread = std::this_thread::get_id(); };
  });
  EXPECT_TRUE(work.Running());
  window.RunNext();
  EXPECT_FALSE(work.Running());
  EXPECT_NE(workThread, windowThread);
  EXPECT_EQ(outcomeThread, windowThread);
}

// The first work ends after the second: its outcome arrives last and is
// dropped, so the second's stays shown.
TEST(OffThreadWork, OnlyTheOutcomeOfTheWorkStartedLastIsDelivered) {
  WindowQueue window;
  OffThreadWork work(window.Poster());
  std::promise<void> secondDone;
  std::vector<std::string> shown;
  work.Start([&, secondDone = secondDone.get_future().share()]() -> OffThreadWork::Closure {
    secondDone.wait();
    return [&] { shown.push_back("first"); };
  });
  work.Start([&]() -> OffThreadWork::Closure {
    return [&] {
      shown.push_back("second");
      secondDone.set_value();
    };
  });
  window.RunNext();
  EXPECT_TRUE(work.Running());  // the first is still reading
  window.RunNext();
  EXPECT_FALSE(work.Running());
  EXPECT_EQ(shown, std::vector<std::string>{"second"});
}

// A window closed while a work is in progress waits for it; the outcome
// posted meanwhile is never run.
TEST(OffThreadWork, TheDestructorWaitsForAWorkInProgress) {
  WindowQueue window;
  bool workEnded = false;
  {
    OffThreadWork work(window.Poster());
    work.Start([&]() -> OffThreadWork::Closure {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      workEnded = true;
      return [] { ADD_FAILURE() << "an outcome after the window closed"; };
    });
  }
  EXPECT_TRUE(workEnded);
}

}  // namespace
}  // namespace zv::app
