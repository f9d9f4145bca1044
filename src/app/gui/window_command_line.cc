#include "app/gui/window_command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include "app/site_address.h"

namespace zv::app {

namespace {

constexpr const char* kUsage =
    "usage: zorvane [--site URL]\n"
    "\n"
    "  --site URL  the directory site, http(s)://host[:port]\n"
    "  --help      print this and exit\n";

// The first argument as typed that names an option the parser did not know.
QString UnknownOptionAsTyped(const QStringList& arguments, const QStringList& unknownNames) {
  for (const QString& argument : arguments.mid(1)) {
    if (argument == QStringLiteral("--")) break;
    QString name = argument.section(QLatin1Char('='), 0, 0);
    while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
    if (argument.startsWith(QLatin1Char('-')) && unknownNames.contains(name))
      return argument.section(QLatin1Char('='), 0, 0);
  }
  return {};
}

WindowCommandLine Failed(const QString& problem) {
  return {
      WindowCommandLine::Action::Fail, {}, problem.toStdString() + " (--help lists the options)"};
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption site(QStringLiteral("site"), QString(), QStringLiteral("URL"),
                                QString::fromUtf8(kDefaultSiteUrl));
  parser.addOption(help);
  parser.addOption(site);
  if (!parser.parse(arguments)) {
    const QString unknown = UnknownOptionAsTyped(arguments, parser.unknownOptionNames());
    return Failed(unknown.isEmpty() ? parser.errorText()
                                    : QStringLiteral("unknown option ") + unknown);
  }
  if (parser.isSet(help)) return {WindowCommandLine::Action::Help, {}, kUsage};
  if (!parser.positionalArguments().isEmpty())
    return Failed(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
  const std::string siteUrl = parser.value(site).toStdString();
  if (!IsSiteUrl(siteUrl))
    return {
        WindowCommandLine::Action::Fail, {}, "--site must be http(s)://host[:port]: " + siteUrl};
  return {WindowCommandLine::Action::Run, siteUrl, {}};
}

}  // namespace zv::app
