// The command line of the window program, zorvane: read and checked as a
// whole before anything else happens (the single-instance guard included), so
// --help and a bad option answer even while another window is open.
//
// Toolkit-free: both windows read their command line here. Pure function;
// any thread may call it.
#pragma once

#include <string>
#include <vector>

namespace zv::app {

struct WindowCommandLine {
  enum class Action { Run, Help, Version, Fail };
  Action action = Action::Run;
  std::string site;     // for Run: --site, empty when not given (see harvest_site.h)
  std::string profile;  // for Run: --profile, empty when not given (see site_profile_file.h)
  std::string message;  // for Help: the usage text; for Fail: the problem, one line
};

// `arguments` as the program got them, the program's name first; "-name"
// reads as "--name", and an option's value may follow after "=".
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

}  // namespace zv::app
