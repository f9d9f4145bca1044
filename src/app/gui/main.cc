// zorvane: the desktop window.
//   zorvane [--site scheme://host[:port]] [--profile FILE] [--help] [--version]
// The command line is read first, the site address (--site, else
// ZORVANE_SITE) and the site profile (--profile, else ZORVANE_PROFILE)
// checked with it: --help and --version answer on stdout (status 0), a bad
// option or address on stderr (status 2), whether or not a window is open; a
// profile that cannot work on stderr and in a message box (status 2). Then a second instance of the
// same user ends at once, silently, with status 0. With no site given, the window harvests the
// built-in demo directory, served by this process (see harvest_site.h).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/gui/main_window.h"
#include "app/harvest_site.h"
#include "app/single_instance.h"
#include "app/site_profile_file.h"
#include "app/window_command_line.h"
#include "web/cancel_token.h"
#include "zorvane_version.h"

int main(int argc, char** argv) {
  const zv::app::WindowCommandLine commandLine =
      zv::app::ParseWindowCommandLine({argv, argv + argc});
  switch (commandLine.action) {
    case zv::app::WindowCommandLine::Action::Help:
      std::fputs(commandLine.message.c_str(), stdout);
      return 0;
    case zv::app::WindowCommandLine::Action::Version:
      std::printf("zorvane %s\n", zv::kVersion);
      return 0;
    case zv::app::WindowCommandLine::Action::Fail:
      std::fprintf(stderr, "zorvane: %s\n", commandLine.message.c_str());
      return 2;
    case zv::app::WindowCommandLine::Action::Run:
      break;
  }
  std::string error;
  const auto choice =
      zv::app::ChooseSite(commandLine.site, std::getenv(zv::app::kSiteVariable), &error);
  if (!choice) {
    std::fprintf(stderr, "zorvane: %s\n", error.c_str());
    return 2;
  }

  const zv::app::ChosenSiteProfile profile =
      zv::app::ChooseSiteProfile(commandLine.profile, std::getenv(zv::app::kProfileVariable));
  if (!profile.problems.empty()) {
    for (const std::string& problem : profile.problems)
      std::fprintf(stderr, "zorvane: %s\n", problem.c_str());
    QApplication app(argc, argv);
    zv::app::ShowProfileRefusal(*zv::app::MakeDesktopDialogs(), profile.problems);
    return 2;
  }

  zv::app::GuardSingleInstance("kestrovav1.0");

  QApplication app(argc, argv);
  const auto site = zv::app::HarvestSite::Open(*choice, &error);
  if (!site) {
    std::fprintf(stderr, "zorvane: %s\n", error.c_str());
    return 1;
  }
  // Transfers still in flight end at once when the window has closed; the
  // window's engine then stops its threads and waits for them.
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [] { zv::web::ProcessShutdownToken().Cancel(); });

  // Destroyed before the site, so no harvest outlives the embedded demo.
  zv::app::MainWindow window({.site = site->Url(), .profile = profile.profile},
                             zv::app::MakeDesktopDialogs());
  window.ShowSite(site->Source(), site->Url(), profile.path);
  window.show();
  return app.exec();
}
