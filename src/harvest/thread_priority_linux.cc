#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "harvest/thread_priority.h"

namespace zv::harvest {

namespace {

// Nice levels below the main thread: weight 110 against its 1024 when both
// want the processor, and a wakeup of the main thread preempts at once.
constexpr int kNiceSteps = 10;
constexpr int kLowestNice = 19;

}  // namespace

void RunCallingThreadBelowMainThread() {
  // On Linux the nice value belongs to each thread; the main thread's id is
  // the process id.
  errno = 0;
  const int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (errno != 0) return;
  const auto self = static_cast<id_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, self, std::min(mainNice + kNiceSteps, kLowestNice));
}

}  // namespace zv::harvest
