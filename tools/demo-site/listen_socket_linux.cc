/*
 * Sets only SO_REUSEADDR on the listening socket, leaving SO_REUSEPORT off.
 */
#include <sys/socket.h>

#include "demo-site/listen_socket.h"

namespace zv::demo {

void ListenAlone(socket_t socket) {
  const int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace zv::demo
