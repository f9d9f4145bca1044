/*
 * Maps the Linux errno curl reports for a failed socket call onto the few SocketError kinds; any
 * other value gives Other.
 */
#include <cerrno>

#include "web/socket_error.h"

namespace zv::web {

SocketError SocketErrorOf(long osError) {
  switch (osError) {
    case ECONNREFUSED:
      return SocketError::Refused;
    case ECONNRESET:
      return SocketError::Reset;
    case EHOSTUNREACH:
      return SocketError::HostUnreachable;
    case ENETUNREACH:
      return SocketError::NetworkUnreachable;
    default:
      return SocketError::Other;
  }
}

}  // namespace zv::web
