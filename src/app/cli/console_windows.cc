// The console on Windows: a console control handler takes Ctrl-C, Ctrl-Break
// and the closing of the console and hands them to the main thread's Next();
// Windows runs the handler on a thread of its own, so nothing is interrupted.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "app/cli/console.h"
#include "text/codepage.h"

namespace zv::app::cli {

namespace {

std::string Utf8Of(const wchar_t* wide) {
  return text::FromWide(reinterpret_cast<const char16_t*>(wide), text::CodePage::Utf8);
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

void PrepareStandardStreams() {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// Interrupts that came and wait for Next().
struct Pending {
  std::mutex mutex;
  std::condition_variable arrived;
  bool interrupt = false;
  bool terminate = false;
};

// The watch the handler reports to; one per process.
std::mutex watchMutex;
Pending* watched = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  std::lock_guard watchLock(watchMutex);
  if (!watched) return FALSE;
  {
    std::lock_guard lock(watched->mutex);
    (event == CTRL_C_EVENT ? watched->interrupt : watched->terminate) = true;
  }
  watched->arrived.notify_all();
  return TRUE;
}

}  // namespace

struct InterruptWatch::State {
  Pending pending;
};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
  {
    std::lock_guard watchLock(watchMutex);
    watched = &state_->pending;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  std::lock_guard watchLock(watchMutex);
  watched = nullptr;
}

Interrupt InterruptWatch::Next(std::chrono::milliseconds timeout) {
  Pending& pending = state_->pending;
  std::unique_lock lock(pending.mutex);
  pending.arrived.wait_for(lock, timeout,
                           [&pending] { return pending.interrupt || pending.terminate; });
  if (std::exchange(pending.interrupt, false)) return Interrupt::Int;
  if (std::exchange(pending.terminate, false)) return Interrupt::Term;
  return Interrupt::None;
}

bool ErrorStreamIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace zv::app::cli
