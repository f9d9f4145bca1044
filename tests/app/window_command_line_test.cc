// The window programs' command line: what each form of an option gives, and
// the exact problem lines a user sees for a mistake.
#include "app/window_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::app {
namespace {

using Action = WindowCommandLine::Action;

// One command line and its expected reading. site and profile are compared in every case, and the
// Help and Fail cases expect them empty.
struct Case {
  const char* name;
  std::vector<std::string> arguments;  // after the program's name
  Action action;
  std::string site;
  std::string profile;
  std::string message;  // for Fail; for Help only its first line is compared
};

// Appended to every Fail message, so each mistake points the user to the option list.
const std::string kHint = " (--help lists the options)";

// The cases show that one dash works like two, that "=" joins a value, and that a repeated option
// keeps its last value. --help or -h anywhere gives Help, but an unknown option anywhere gives
// Fail, even beside --help. After "--", every argument is positional, and any positional argument
// is refused.
const Case kCases[] = {
    {"nothing", {}, Action::Run, "", "", ""},
    {"site and profile",
     {"--site", "http://h:1", "--profile", "p.json"},
     Action::Run,
     "http://h:1",
     "p.json",
     ""},
    {"values after =",
     {"--site=http://h:1", "--profile=中文.json"},
     Action::Run,
     "http://h:1",
     "中文.json",
     ""},
    {"one dash", {"-site", "http://h:1"}, Action::Run, "http://h:1", "", ""},
    {"the last of a repeated option",
     {"--site", "http://a", "--site", "http://b"},
     Action::Run,
     "http://b",
     "",
     ""},
    {"--help", {"--help"}, Action::Help, "", "", "Usage: zorvane [--site URL] [--profile FILE]"},
    {"-h after a site",
     {"--site", "http://h:1", "-h"},
     Action::Help,
     "",
     "",
     "Usage: zorvane [--site URL] [--profile FILE]"},
    {"--version", {"--version"}, Action::Version, "", "", ""},
    {"an unknown option", {"--bogus"}, Action::Fail, "", "", "unknown option --bogus" + kHint},
    {"an unknown option with a value",
     {"--bogus=1"},
     Action::Fail,
     "",
     "",
     "unknown option --bogus" + kHint},
    {"an unknown option beside --help",
     {"--help", "--bogus"},
     Action::Fail,
     "",
     "",
     "unknown option --bogus" + kHint},
    {"a site without its value",
     {"--site"},
     Action::Fail,
     "",
     "",
     "Missing value after '--site'." + kHint},
    {"a profile without its value",
     {"--profile"},
     Action::Fail,
     "",
     "",
     "Missing value after '--profile'." + kHint},
    {"a stray argument",
     {"--site", "http://h:1", "extra"},
     Action::Fail,
     "",
     "",
     "unexpected argument 'extra'" + kHint},
    {"an option after --",
     {"--", "--site"},
     Action::Fail,
     "",
     "",
     "unexpected argument '--site'" + kHint},
    {"a lone dash", {"-"}, Action::Fail, "", "", "unexpected argument '-'" + kHint},
};

TEST(WindowCommandLine, ReadsEachForm) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The program name is put in front, because the parser takes the whole argument list, name
    // included.
    std::vector<std::string> arguments = {"zorvane"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const WindowCommandLine read = ParseWindowCommandLine(arguments);
    EXPECT_EQ(read.action, c.action);
    EXPECT_EQ(read.site, c.site);
    EXPECT_EQ(read.profile, c.profile);
    // The text is cut at the first newline; if there is none, find gives npos and substr keeps the
    // whole message.
    const std::string message =
        c.action == Action::Help ? read.message.substr(0, read.message.find('\n')) : read.message;
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace zv::app
