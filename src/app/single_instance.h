// GuardSingleInstance: lets the first instance of the program (per user) pass
// and ends every later one at once, silently, with exit status 0.
//
// The mark is a lock file named after the guard, held with flock() for the
// life of the process. The kernel drops the lock when the process ends, and
// two instances started at the same moment still exclude each other.
//
// Where the lock file lives, first choice first:
//   1. $XDG_RUNTIME_DIR;
//   2. /tmp/zorvane-<uid>, made with mode 0700 when missing;
//   3. the user's home folder, ~/.local/state/zorvane (made with mode 0700).
// A folder is used only when it is a real folder (not a link), owned by the
// user and writable by no one else; so no other user can create, hold or
// remove the lock, and a foreign /tmp/zorvane-<uid> only moves the mark to
// the home folder. Call once, before other threads.
//
// That is Linux (single_instance_linux.cc). On Windows the mark is the named
// event "Local\\<name>" in the session's namespace (single_instance_windows.cc);
// the places below are not used there.
#pragma once

#include <string>

namespace zv::app {

// Returns only in the first instance. When no folder can take the mark, the
// instance runs on without one.
void GuardSingleInstance(const std::string& name);

// The same test without ending the process: true when this process now holds
// the mark (or none can be made), false when another process holds it.
bool AcquireInstanceMark(const std::string& name);

// The places of the list above, as folders; an empty one is skipped.
struct MarkPlaces {
  std::string runtimeFolder;  // $XDG_RUNTIME_DIR
  std::string tempFolder;     // where zorvane-<uid> is made: /tmp
  std::string homeFolder;     // where .local/state/zorvane is made: the user's home
};
MarkPlaces DefaultMarkPlaces();

struct MarkAttempt {
  enum class Outcome { Acquired, HeldElsewhere, NoPlace };
  Outcome outcome = Outcome::NoPlace;
  std::string folder;  // the folder that holds the lock file; empty for NoPlace
};
// AcquireInstanceMark over the given places; on Acquired the lock is held
// until the process ends.
MarkAttempt TryInstanceMark(const std::string& name, const MarkPlaces& places);

}  // namespace zv::app
