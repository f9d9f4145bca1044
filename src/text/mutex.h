// Mutex, MutexLock and CondVar: std::mutex and std::condition_variable with
// the capability annotations of clang's -Wthread-safety, so the compiler
// checks that every field marked GUARDED_BY(mutex) is touched only with that
// mutex held. Kept in the lowest layer, so every layer can use them.
//
// Thread rule: as std::mutex; a MutexLock is used by the thread that made it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define ZV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ZV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ZV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ZV_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ZV_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) ZV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) ZV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ZV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) ZV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace zv {

class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  // Takes the mutex only if it is free at once; true when taken.
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A condition variable whose waits release and retake a Mutex the caller holds.
class CondVar {
 public:
  // Waits until `done()` is true; `done` runs with `mutex` held.
  template <class Done>
  void Wait(Mutex& mutex, Done done) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    changed_.wait(lock, done);
    lock.release();
  }
  // As Wait, for at most `timeout`; returns done().
  template <class Rep, class Period, class Done>
  bool WaitFor(Mutex& mutex, std::chrono::duration<Rep, Period> timeout, Done done)
      REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    const bool result = changed_.wait_for(lock, timeout, done);
    lock.release();
    return result;
  }
  // Waits until `until` or a notification, whichever comes first (or a
  // spurious wake-up): the caller checks its condition again.
  template <class Clock, class Duration>
  void WaitUntil(Mutex& mutex, std::chrono::time_point<Clock, Duration> until) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    changed_.wait_until(lock, until);
    lock.release();
  }
  void NotifyAll() { changed_.notify_all(); }
  void NotifyOne() { changed_.notify_one(); }

 private:
  std::condition_variable changed_;
};

}  // namespace zv
