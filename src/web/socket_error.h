// What a failed socket call's system error number means, as curl reports it
// (CURLINFO_OS_ERRNO): an errno value on Linux (socket_error_linux.cc), a
// Winsock error code on Windows (socket_error_windows.cc). Thread-safe.
#pragma once

namespace zv::web {

enum class SocketError { Other, Refused, Reset, HostUnreachable, NetworkUnreachable };

SocketError SocketErrorOf(long osError);

}  // namespace zv::web
