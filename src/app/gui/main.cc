// zorvane: the desktop window.
//   zorvane [--site scheme://host[:port]]
// The command line is read first: --help answers on stdout (status 0), a bad
// option on stderr (status 2), whether or not a window is open. Then a second
// instance of the same user ends at once, silently, with status 0.
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/gui/main_window.h"
#include "app/gui/window_command_line.h"
#include "app/single_instance.h"
#include "web/cancel_token.h"

int main(int argc, char** argv) {
  const zv::app::WindowCommandLine commandLine = zv::app::ParseWindowCommandLine(argc, argv);
  switch (commandLine.action) {
    case zv::app::WindowCommandLine::Action::Help:
      std::fputs(commandLine.message.c_str(), stdout);
      return 0;
    case zv::app::WindowCommandLine::Action::Fail:
      std::fprintf(stderr, "zorvane: %s\n", commandLine.message.c_str());
      return 2;
    case zv::app::WindowCommandLine::Action::Run:
      break;
  }

  zv::app::GuardSingleInstance("kestrovav1.0");

  QApplication app(argc, argv);
  // Transfers still in flight end at once when the window has closed; the
  // window's engine then stops its threads and waits for them.
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [] { zv::web::ProcessShutdownToken().Cancel(); });

  zv::app::MainWindow window({.site = commandLine.site}, zv::app::MakeDesktopDialogs());
  window.show();
  return app.exec();
}
