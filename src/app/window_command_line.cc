/*
 * Parses the window program's arguments in one pass after the program name. Options set flags or
 * values, and bare words are collected. The outcome is chosen only after the whole line is read,
 * so help beats version and both beat stray arguments. An unknown option, or --site or --profile
 * with no value, fails at once.
 */
#include "app/window_command_line.h"

namespace zv::app {

namespace {

constexpr const char* kUsage =
    "Usage: zorvane [--site URL] [--profile FILE]\n"
    "Harvests a directory site's listings by keyword into a result table, in a window.\n"
    "\n"
    "  --site URL      the directory site, http(s)://host[:port]\n"
    "  --profile FILE  the site profile: JSON saying where the site searches and how\n"
    "                  its pages read; keys left out keep the built-in ones\n"
    "  --help          print this and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "The site: --site URL, else the environment variable ZORVANE_SITE; with neither,\n"
    "the built-in demo directory, served by this process on a free loopback port\n"
    "(the status bar names the site). Point it at a real site with, for example,\n"
    "  zorvane --site https://directory.example\n"
    "or, for starts from the desktop menu too, with ZORVANE_SITE set in the login\n"
    "environment (~/.profile, or ~/.config/environment.d/ on a systemd session).\n"
    "\n"
    "The site profile: --profile FILE, else the file the environment variable\n"
    "ZORVANE_PROFILE names, else the built-in one (the status bar names a file).\n"
    "zorvane-harvest --print-profile writes the built-in one out to start from, and\n"
    "zorvane-harvest --check says which of its rules a site's pages still meet. A\n"
    "profile that cannot work is named in a message, and zorvane quits (status 2).\n";

WindowCommandLine Failed(const std::string& problem) {
  return {WindowCommandLine::Action::Fail, {}, {}, problem + " (--help lists the options)"};
}

// The option's name without its dashes and value; empty for no option.
std::string OptionName(const std::string& argument) {
  // "--site=x" starts at 2 and stops before '=', giving "site". "-h" starts at 1 and, with no '=',
  // npos minus 1 runs to the end, giving "h". A lone "-" is not an option and counts as
  // positional.
  if (argument.size() < 2 || argument[0] != '-') return {};
  const std::size_t start = argument[1] == '-' ? 2 : 1;
  return argument.substr(start, argument.find('=') - start);
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  bool help = false;
  bool version = false;
  std::string site;
  std::string profile;
  std::vector<std::string> positional;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Everything after "--" is positional, so any word there makes the line fail below.
    if (argument == "--") {
      positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1,
                        arguments.end());
      break;
    }
    const std::string name = OptionName(argument);
    if (name.empty()) {
      positional.push_back(argument);
    } else if (name == "h" || name == "help") {
      help = true;
    } else if (name == "version") {
      version = true;
    } else if (name == "site" || name == "profile") {
      std::string& value = name == "site" ? site : profile;
      // The value follows '=' or is the next argument, taken whatever it starts with. A repeated
      // option keeps its last value, and "--site=" leaves the value empty, as if it were not
      // given.
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return Failed("Missing value after '--" + name + "'.");
      }
    } else {
      // The message names the option without its value.
      return Failed("unknown option " + argument.substr(0, argument.find('=')));
    }
  }
  if (help) return {WindowCommandLine::Action::Help, {}, {}, kUsage};
  if (version) return {WindowCommandLine::Action::Version, {}, {}, {}};
  if (!positional.empty()) return Failed("unexpected argument '" + positional[0] + "'");
  return {WindowCommandLine::Action::Run, site, profile, {}};
}

}  // namespace zv::app
