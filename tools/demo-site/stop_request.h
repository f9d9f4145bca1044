// StopRequest: how zorvane-demo-site learns it should stop. Linux: SIGINT
// and SIGTERM, blocked in every thread and taken by Wait() with sigwait;
// Windows: Ctrl-C, Ctrl-Break and the closing of the console, through a
// console control handler. One implementation per system
// (stop_request_linux.cc, stop_request_windows.cc).
//
// Thread rule: construct it on the main thread before any other thread
// starts (threads started later inherit the arrangement); Wait() on that thread.
#pragma once

namespace zv::demo {

class StopRequest {
 public:
  StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // Returns once a stop is requested.
  void Wait();
};

}  // namespace zv::demo
