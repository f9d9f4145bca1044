// The single-instance mark on Windows: a named event in the session's own
// namespace, "Local\<name>", whose existence marks a running instance. The
// handle stays open for the life of the process; Windows drops the event
// with the last handle, when the process ends. The places of the Linux lock
// file do not apply: MarkAttempt::folder stays empty.
#include <windows.h>

#include "app/single_instance.h"

namespace zv::app {

namespace {

std::wstring EventName(const std::string& name) {
  std::wstring wide = L"Local\\";
  const int size = static_cast<int>(name.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
  const size_t had = wide.size();
  wide.resize(had + static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data() + had, units);
  return wide;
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
