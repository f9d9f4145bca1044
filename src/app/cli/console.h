// The console zorvane-harvest runs in: whether its error stream is a
// terminal, and the interrupts a user or the system sends it (SIGINT and
// SIGTERM here), picked up by the main thread as requests rather than
// handled where they land.
//
// What differs between systems stays behind this header: one implementation
// per system (console_linux.cc).
#pragma once

#include <chrono>
#include <memory>

namespace zv::app::cli {

enum class Interrupt {
  None,
  Int,   // SIGINT, Ctrl-C
  Term,  // SIGTERM
};

// The exit status after a run that `interrupt` ended: 130 for SIGINT, 143 for
// SIGTERM, as a shell reports a process those signals ended.
int ExitStatusAfter(Interrupt interrupt);

// Takes the interrupts over for the whole process while it lives: none of
// them ends the process, each waits until Next() takes it.
//
// Thread rule: construct it on the main thread before any other thread
// starts (threads started later inherit the arrangement); Next() on that
// thread only. Two interrupts of one kind that arrive before Next() looks
// count once.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The next interrupt, waiting at most `timeout` for one; None when none came.
  Interrupt Next(std::chrono::milliseconds timeout);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether the error stream is a terminal (not a file or a pipe).
bool ErrorStreamIsTerminal();

}  // namespace zv::app::cli
