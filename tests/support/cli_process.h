// CliProcess: one run of zorvane-harvest in a child process, for tests that
// watch what it writes, send it signals and read its exit status.
//
// Its standard output goes to a file; its error stream to a file as well, or
// to a terminal of its own (a pseudo-terminal the test reads), so the program
// sees what a user's shell would give it. Used by one test thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::testing {

class CliProcess {
 public:
  enum class ErrorStream { File, Terminal };

  explicit CliProcess(const std::vector<std::string>& args,
                      ErrorStream errorStream = ErrorStream::File);
  // Kills the program if it still runs.
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Waits until the error stream holds `text`; false when the program ended
  // or `timeout` passed first.
  bool AwaitError(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void Signal(int signal);
  // Waits for the program to end: its exit status, or 128 + the signal that
  // ended it.
  int Wait();

  // The program's peak resident memory in KiB, once it has ended.
  long PeakRssKib() const { return peakRssKib_; }

  std::string Out() const;
  std::string Err() const;

 private:
  bool Running();
  void ReadTerminal(int master);

  const ErrorStream errorStream_;
  std::string folder_;
  pid_t pid_ = -1;
  int status_ = -1;
  long peakRssKib_ = 0;
  std::thread terminalReader_;
  mutable std::mutex mutex_;
  std::string terminalText_;  // guarded by mutex_
};

}  // namespace zv::testing
