#include "harvest/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zv::harvest {
namespace {

using namespace std::chrono_literals;

// Tasks that wait until released, so several are running at once.
class Latch {
 public:
  void Arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void AwaitArrivals(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool released_ = false;
};

// Every task starts at once, never behind a busy one, and finished threads
// serve the tasks that come later.
TEST(WorkerPool, StartsEveryTaskAtOnceAndReusesItsThreads) {
  std::atomic<int> threadsMade{0};
  WorkerPool pool([&] { ++threadsMade; });
  Latch latch;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.Start([&] { latch.Arrive(); }));
  latch.AwaitArrivals(5);  // would hang if a task waited for another
  EXPECT_FALSE(pool.WaitIdleFor(10ms));
  latch.Release();
  pool.WaitIdle();
  std::atomic<int> ran{0};
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(pool.Start([&] { ++ran; }));
    pool.WaitIdle();
  }
  EXPECT_EQ(ran, 20);
  EXPECT_EQ(threadsMade, 5);
}

TEST(WorkerPool, CloseLetsRunningTasksFinishAndRefusesNewOnes) {
  WorkerPool pool;
  std::atomic<bool> finished{false};
  std::atomic<bool> refusedInside{false};
  ASSERT_TRUE(pool.Start([&] {
    std::this_thread::sleep_for(50ms);
    refusedInside = !pool.Start([] {});
    finished = true;
  }));
  pool.Close();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(refusedInside);
  EXPECT_FALSE(pool.Start([] {}));
  EXPECT_TRUE(pool.WaitIdleFor(0ms));
}

}  // namespace
}  // namespace zv::harvest
