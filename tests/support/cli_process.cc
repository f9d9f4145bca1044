/*
 * Runs the command-line program as a child process for tests and collects what it writes. The
 * constructor spawns it with stdout to a file in a fresh temp folder, and stderr either to a file
 * or to a pseudo-terminal that a reader thread drains into a string under the mutex. Running polls
 * without blocking and Wait blocks. Each of them reaps the child at most once, recording its exit
 * status (or 128 plus the signal number) and its peak resident memory. Wait also joins the reader,
 * and the destructor kills a child that is still running before waiting.
 */
#include "support/cli_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/fixtures.h"

extern char** environ;

namespace zv::testing {

namespace {

// A child killed by signal N reports 128 + N, as a shell does: SIGKILL (9) gives 137.
constexpr int kSignalExitBase = 128;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ProgramPath() { return std::string(ZV_BINARY_DIR) + "/src/app/cli/zorvane-harvest"; }

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, ErrorStream errorStream)
    : errorStream_(errorStream), folder_(MakeTempFolder()) {
  std::vector<std::string> argv = {ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // argv owns the strings; these pointers stay valid through posix_spawn, which needs the array
  // ended by a null.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ + "/out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int master = -1, slave = -1;
  if (errorStream == ErrorStream::Terminal) {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    // In the child, stderr becomes the slave end and the master copy is closed, so only the parent
    // keeps the master.
    posix_spawn_file_actions_addclose(&actions, master);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The interrupts act as for a program started from a shell, even when this
  // test runs with them ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  EXPECT_EQ(posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, pointers.data(), environ),
            0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its slave copy so that, once the child exits, reads on the master fail and
  // the reader thread ends.
  if (slave >= 0) close(slave);
  if (master >= 0) terminalReader_ = std::thread([this, master] { ReadTerminal(master); });
}

CliProcess::~CliProcess() {
  if (Running()) Signal(SIGKILL);
  Wait();
}

void CliProcess::ReadTerminal(int master) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program's end closed the terminal
    std::lock_guard lock(mutex_);
    terminalText_.append(buffer, static_cast<size_t>(n));
  }
  close(master);
}

bool CliProcess::Running() {
  // status_ >= 0 means the child was already reaped, and a second wait4 on it would fail.
  if (status_ >= 0 || pid_ < 0) return false;
  int status = 0;
  rusage usage{};
  // wait4 with WNOHANG returns 0 while the child runs; any result but its pid, an error included,
  // counts as still running.
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return true;
  peakRssKib_ = usage.ru_maxrss;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
  return false;
}

bool CliProcess::AwaitError(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Err().find(text) != std::string::npos) return true;
    // The text may have been written just before exit, so Err is checked once more after the child
    // ends.
    if (!Running()) return Err().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void CliProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int CliProcess::Wait() {
  if (status_ < 0 && pid_ > 0) {
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    peakRssKib_ = usage.ru_maxrss;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
  }
  // The join waits for the reader to drain the terminal, so Err after Wait holds all the output.
  if (terminalReader_.joinable()) terminalReader_.join();
  return status_;
}

std::string CliProcess::Out() const { return ReadWhole(folder_ + "/out"); }

std::string CliProcess::Err() const {
  // Reread on each call, so it shows whatever the child has written to the file so far.
  if (errorStream_ == ErrorStream::File) return ReadWhole(folder_ + "/err");
  std::lock_guard lock(mutex_);
  return terminalText_;
}

}  // namespace zv::testing
