/*
 * Runs each task at once: Start hands it to an idle thread through the queue or makes a new
 * thread, and each thread loops in Serve, asking NextTask for more until Close. idleThreads_ and
 * runningTasks_ decide which path Start takes and when WaitIdle returns.
 */
#include "harvest/worker_pool.h"

#include <system_error>
#include <utility>

namespace zv::harvest {

WorkerPool::WorkerPool(std::function<void()> onThreadStart)
    : onThreadStart_(std::move(onThreadStart)) {}

WorkerPool::~WorkerPool() { Close(); }

bool WorkerPool::Start(std::function<void()> task) {
  {
    MutexLock lock(mutex_);
    if (closed_) return false;
    // Claiming an idle thread here, before it pops the task, keeps two Starts from counting on the
    // same waiting thread.
    if (idleThreads_ == 0) return StartThread(std::move(task));
    --idleThreads_;
    ++runningTasks_;
    tasks_.push_back(std::move(task));
  }
  // After the unlock, so the woken thread does not wait for the lock at once.
  posted_.NotifyOne();
  return true;
}

bool WorkerPool::StartThread(std::function<void()> task) {
  try {
    threads_.emplace_back([this, first = std::move(task)]() mutable { Serve(std::move(first)); });
  } catch (const std::system_error&) {
    return false;
  }
  // Counted only once the thread exists, so a failed start leaves WaitIdle's count unchanged.
  ++runningTasks_;
  return true;
}

void WorkerPool::WaitIdle() {
  MutexLock lock(mutex_);
  idle_.Wait(mutex_, [this]() REQUIRES(mutex_) { return runningTasks_ == 0; });
}

bool WorkerPool::WaitIdleFor(std::chrono::milliseconds timeout) {
  MutexLock lock(mutex_);
  return idle_.WaitFor(mutex_, timeout, [this]() REQUIRES(mutex_) { return runningTasks_ == 0; });
}

void WorkerPool::Close() {
  std::vector<std::thread> threads;
  {
    MutexLock lock(mutex_);
    closed_ = true;
    posted_.NotifyAll();
    // Joined outside the lock, since threads finishing a task need mutex_ in NextTask.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Serve(std::function<void()> task) {
  if (onThreadStart_) onThreadStart_();
  while (task) {
    task();
    task = nullptr;  // what the task holds goes now, not when the next one comes
    task = NextTask();
  }
}

std::function<void()> WorkerPool::NextTask() {
  MutexLock lock(mutex_);
  --runningTasks_;
  idle_.NotifyAll();
  ++idleThreads_;
  posted_.Wait(mutex_, [this]() REQUIRES(mutex_) { return !tasks_.empty() || closed_; });
  // Queued tasks are still handed out after Close; only an empty queue ends the thread.
  if (tasks_.empty()) {
    --idleThreads_;
    return {};
  }
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

}  // namespace zv::harvest
