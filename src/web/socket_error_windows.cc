/*
 * Maps Winsock error codes onto the SocketError kinds; any unlisted code gives Other.
 */
#include <winsock2.h>

#include "web/socket_error.h"

namespace zv::web {

SocketError SocketErrorOf(long osError) {
  switch (osError) {
    case WSAECONNREFUSED:
      return SocketError::Refused;
    case WSAECONNRESET:
    // An aborted connection also counts as a reset.
    case WSAECONNABORTED:
      return SocketError::Reset;
    case WSAEHOSTUNREACH:
      return SocketError::HostUnreachable;
    case WSAENETUNREACH:
      return SocketError::NetworkUnreachable;
    default:
      return SocketError::Other;
  }
}

}  // namespace zv::web
