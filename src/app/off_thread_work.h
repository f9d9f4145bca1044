// OffThreadWork: runs a window's work that may block (reading a keyword file,
// writing a workbook) on a thread of its own and hands its outcome back to
// the window thread, whatever the window's toolkit: the toolkit supplies how
// a closure reaches its window thread.
//
// Only the outcome of the work started last is delivered: an earlier work
// that ends later is dropped on arrival.
//
// Thread rule: a window-thread object. Start, Running and the delivered
// outcomes run on the window thread; the work runs on its own thread and
// must touch nothing of the window. The poster is called on the work's
// thread and must run its closure on the window thread while this object
// lives, or never (a posting that fails drops it). The destructor waits for
// the works in progress.
#pragma once

#include <functional>
#include <map>
#include <thread>

namespace zv::app {

class OffThreadWork {
 public:
  using Closure = std::function<void()>;
  using Poster = std::function<void(Closure onWindowThread)>;
  // What runs off the window thread; it returns what then runs on it.
  using Work = std::function<Closure()>;

  explicit OffThreadWork(Poster post);
  ~OffThreadWork();
  OffThreadWork(const OffThreadWork&) = delete;
  OffThreadWork& operator=(const OffThreadWork&) = delete;

  // True from a Start until the outcome of every work started has arrived.
  bool Running() const { return !threads_.empty(); }

  void Start(Work work);

 private:
  void Arrive(int request, const Closure& outcome);

  const Poster post_;
  int lastRequest_ = 0;
  std::map<int, std::thread> threads_;  // by request number, until their outcome arrives
};

}  // namespace zv::app
