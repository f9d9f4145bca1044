#include <windows.h>

#include "demo-site/stop_request.h"

namespace zv::demo {

namespace {

// Set by the handler, on a thread Windows starts for it; never closed.
HANDLE StopEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  SetEvent(StopEvent());
  return TRUE;
}

}  // namespace

StopRequest::StopRequest() {
  StopEvent();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void StopRequest::Wait() { WaitForSingleObject(StopEvent(), INFINITE); }

}  // namespace zv::demo
