// The single-instance mark on Windows: a named event in the session's own
// namespace, "Local\<name>", whose existence marks a running instance. The
// handle stays open for the life of the process; Windows drops the event
// with the last handle, when the process ends. The places of the Linux lock
// file do not apply: MarkAttempt::folder stays empty.
#include <windows.h>

#include "app/single_instance.h"
#include "text/codepage.h"

namespace zv::app {

namespace {

std::wstring EventName(const std::string& name) {
  const std::u16string wide = text::ToWide(name, text::CodePage::Utf8);
  return L"Local\\" + std::wstring(wide.begin(), wide.end());
}

}  // namespace

MarkPlaces DefaultMarkPlaces() { return {}; }

MarkAttempt TryInstanceMark(const std::string& name, const MarkPlaces&) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, EventName(name).c_str());
  if (!event) return {};
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return {MarkAttempt::Outcome::HeldElsewhere, {}};
  }
  return {MarkAttempt::Outcome::Acquired, {}};  // held until the process ends
}

}  // namespace zv::app
