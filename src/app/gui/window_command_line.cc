/*
 * Turns the program's arguments into one outcome: run with a site and profile, print help, print
 * version, or fail with a message. Qt's parser handles the four known options, and a scan of the
 * raw arguments names an unknown option the way it was typed.
 */
#include "app/gui/window_command_line.h"

#include <QCommandLineParser>
#include <QStringList>

namespace zv::app {

namespace {

// The usage text is carried whole in the Help outcome, since the options are declared without
// descriptions of their own.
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

// The first argument as typed that names an option the parser did not know.
QString UnknownOptionAsTyped(const QStringList& arguments, const QStringList& unknownNames) {
  // Skips the program name; nothing after "--" is an option.
  for (const QString& argument : arguments.mid(1)) {
    if (argument == QStringLiteral("--")) break;
    // For "--colour=red" the bare name "colour" is matched against the parser's list, while
    // "--colour" (dashes kept, value dropped) is what gets returned.
    QString name = argument.section(QLatin1Char('='), 0, 0);
    while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
    if (argument.startsWith(QLatin1Char('-')) && unknownNames.contains(name))
      return argument.section(QLatin1Char('='), 0, 0);
  }
  // Empty when no argument matches, so the caller falls back to the parser's error text.
  return {};
}

WindowCommandLine Failed(const QString& problem) {
  return {WindowCommandLine::Action::Fail,
          {},
          {},
          problem.toStdString() + " (--help lists the options)"};
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(int argc, char** argv) {
  QStringList arguments;
  // The profile path is encoded back with this same local 8-bit form below.
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

  QCommandLineParser parser;
  // Lets "-site URL" mean "--site URL" rather than a cluster of one-letter options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption site(QStringLiteral("site"), QString(), QStringLiteral("URL"));
  const QCommandLineOption profile(QStringLiteral("profile"), QString(), QStringLiteral("FILE"));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(site);
  parser.addOption(profile);
  if (!parser.parse(arguments)) {
    const QString unknown = UnknownOptionAsTyped(arguments, parser.unknownOptionNames());
    return Failed(unknown.isEmpty() ? parser.errorText()
                                    : QStringLiteral("unknown option ") + unknown);
  }
  // Help is checked before version and before stray arguments, so "--help extra" still prints the
  // usage.
  if (parser.isSet(help)) return {WindowCommandLine::Action::Help, {}, {}, kUsage};
  if (parser.isSet(version)) return {WindowCommandLine::Action::Version, {}, {}, {}};
  if (!parser.positionalArguments().isEmpty())
    return Failed(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
  // The site goes out as UTF-8, and the profile path goes back to the local 8-bit form it arrived
  // in. An option left unset gives an empty string.
  return {WindowCommandLine::Action::Run,
          parser.value(site).toStdString(),
          parser.value(profile).toLocal8Bit().toStdString(),
          {}};
}

}  // namespace zv::app
