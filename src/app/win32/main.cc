// zorvane.exe: the desktop window on Windows.
//   zorvane [--site scheme://host[:port]] [--profile FILE] [--help] [--version]
// The command line is read first, with the site and the profile, as on
// Linux and with the same exit statuses: --help and --version answer with
// status 0, a bad option or address with status 2, a profile that cannot
// work with status 2. A window program has no console of its own: it answers
// on the standard streams it was given, else on the console it was started
// from, else in a message box. Then a second instance of the same logon
// ends at once, silently, with status 0. With no site given, the window
// harvests the built-in demo directory, served by this process.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/harvest_site.h"
#include "app/single_instance.h"
#include "app/site_profile_file.h"
#include "app/win32/main_window.h"
#include "app/win32/wide_edge.h"
#include "app/window_command_line.h"
#include "web/cancel_token.h"
#include "zorvane_version.h"

namespace {

using zv::app::win32::FromUtf8;
using zv::app::win32::Utf8Of;

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

// The stream the program was given, else the console it was started from;
// nothing when it has neither.
HANDLE AnswerStream(DWORD which) {
  const HANDLE given = GetStdHandle(which);
  if (given != nullptr && given != INVALID_HANDLE_VALUE) return given;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
    return nullptr;
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

// Writes UTF-8 `text` to the standard output (or error) as the help of a
// console program would; a message box when there is nowhere to write.
void Answer(const std::string& text, bool isError) {
  const HANDLE stream = AnswerStream(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  const std::wstring wide = FromUtf8(text);
  DWORD mode = 0;
  DWORD written = 0;
  if (stream != nullptr && GetConsoleMode(stream, &mode)) {
    WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else if (stream != nullptr) {
    WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    MessageBoxW(nullptr, wide.c_str(), L"Zorvane", MB_OK | (isError ? MB_ICONERROR : 0));
  }
}

std::string EnvironmentUtf8(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::string() : Utf8Of(value);
}

std::wstring SiteLabel(zv::app::SiteSource source, const std::string& url) {
  const std::wstring address = FromUtf8(url);
  return source == zv::app::SiteSource::EmbeddedDemo ? L"内置演示站点 " + address
                                                     : L"站点 " + address;
}

}  // namespace

int main() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const zv::app::WindowCommandLine commandLine = zv::app::ParseWindowCommandLine(Utf8Arguments());
  switch (commandLine.action) {
    case zv::app::WindowCommandLine::Action::Help:
      Answer(commandLine.message, false);
      return 0;
    case zv::app::WindowCommandLine::Action::Version:
      Answer(std::string("zorvane ") + zv::kVersion + "\n", false);
      return 0;
    case zv::app::WindowCommandLine::Action::Fail:
      Answer("zorvane: " + commandLine.message + "\n", true);
      return 2;
    case zv::app::WindowCommandLine::Action::Run:
      break;
  }
  std::string error;
  const std::string siteVariable = EnvironmentUtf8(L"ZORVANE_SITE");
  const auto choice = zv::app::ChooseSite(commandLine.site, siteVariable.c_str(), &error);
  if (!choice) {
    Answer("zorvane: " + error + "\n", true);
    return 2;
  }
  const std::string profileVariable = EnvironmentUtf8(L"ZORVANE_PROFILE");
  const zv::app::ChosenSiteProfile profile =
      zv::app::ChooseSiteProfile(commandLine.profile, profileVariable.c_str());
  if (!profile.problems.empty()) {
    std::string problems;
    for (const std::string& problem : profile.problems) problems += "zorvane: " + problem + "\n";
    Answer(problems, true);
    return 2;
  }

  OleInitialize(nullptr);
  zv::app::GuardSingleInstance("kestrovav1.0");

  const INITCOMMONCONTROLSEX controls{
      sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const auto site = zv::app::HarvestSite::Open(*choice, &error);
  if (!site) {
    Answer("zorvane: " + error + "\n", true);
    return 1;
  }
  int status = 0;
  {
    // Destroyed before the site, so no harvest outlives the embedded demo.
    zv::app::win32::MainWindow window({.site = site->Url(), .profile = profile.profile},
                                      SiteLabel(site->Source(), site->Url()));
    if (!window.Open(GetModuleHandleW(nullptr), SW_SHOWNORMAL)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (IsDialogMessageW(GetActiveWindow(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    status = static_cast<int>(message.wParam);
    // Transfers still in flight end at once; the window's engine then stops
    // its threads and waits for them.
    zv::web::ProcessShutdownToken().Cancel();
  }
  OleUninitialize();
  return status;
}
