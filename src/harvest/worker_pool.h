// WorkerPool: long-lived threads that run tasks, one task per thread at a
// time. A task handed over starts at once, on an idle thread of the pool or,
// when every thread is busy, on a new one: the pool grows to the most tasks
// that ever ran at once and never queues a task behind another. Threads stay
// for the next task, so what a thread keeps (match data, a JIT stack) serves
// many tasks.
//
// Thread rule: Start and WaitIdle may be called from any thread, tasks
// included; Close (and the destructor) from a thread that is not one of the
// pool's. Close lets running tasks finish, then ends and joins every thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "text/mutex.h"

namespace zv::harvest {

class WorkerPool {
 public:
  // `onThreadStart` runs first on every thread the pool makes.
  explicit WorkerPool(std::function<void()> onThreadStart = {});
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` at once on a thread of the pool; false (the task dropped)
  // when no thread can be made for it or the pool is closed.
  bool Start(std::function<void()> task) EXCLUDES(mutex_);
  // Blocks until every task handed over has finished.
  void WaitIdle() EXCLUDES(mutex_);
  // The same, for at most `timeout`; true when every task has finished.
  bool WaitIdleFor(std::chrono::milliseconds timeout) EXCLUDES(mutex_);
  // Refuses further tasks, waits for the running ones and joins every thread.
  void Close() EXCLUDES(mutex_);

 private:
  // A new thread that runs `task` first; false when none can be made.
  bool StartThread(std::function<void()> task) REQUIRES(mutex_);
  void Serve(std::function<void()> task);
  // The task that follows one just finished; empty once the pool closes.
  std::function<void()> NextTask() EXCLUDES(mutex_);

  const std::function<void()> onThreadStart_;
  Mutex mutex_;
  CondVar posted_;  // a task waits for an idle thread, or the pool closes
  CondVar idle_;    // a task finished
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  int idleThreads_ GUARDED_BY(mutex_) = 0;   // waiting, and not promised a task
  int runningTasks_ GUARDED_BY(mutex_) = 0;  // handed over and not finished
  bool closed_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
};

}  // namespace zv::harvest
