// The console zorvane-harvest runs in: its arguments and standard streams,
// whether its error stream is a terminal, and the interrupts a user or the
// system sends it (SIGINT and SIGTERM on Linux; Ctrl-C, Ctrl-Break and
// closing the console on Windows), picked up by the main thread as requests
// rather than handled where they land.
//
// What differs between systems stays behind this header: one implementation
// per system (console_linux.cc, console_windows.cc).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zv::app::cli {

enum class Interrupt {
  None,
  Int,   // SIGINT, Ctrl-C
  Term,  // SIGTERM; on Windows Ctrl-Break and closing the console
};

// The program's arguments as UTF-8, the program's name first: on Linux argv
// as it is; on Windows read again from the wide command line, since main's
// argv holds them in the ANSI code page, which loses most Chinese text.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Readies the standard streams for the program's output: on Windows UTF-8 on
// the console, and bytes written as they are (no CR put before each LF).
// Nothing to do on Linux. Call first thing in main.
void PrepareStandardStreams();

// The exit status after a run that `interrupt` ended: 130 for SIGINT, 143 for
// SIGTERM, as a shell reports a process those signals ended (the same on
// Windows, so scripts read both alike).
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
