/*
 * Marks the listening socket SO_EXCLUSIVEADDRUSE so no other socket can bind its port while it
 * listens.
 */
#include <winsock2.h>

#include "demo-site/listen_socket.h"

namespace zv::demo {

void ListenAlone(socket_t socket) {
  const BOOL yes = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

}  // namespace zv::demo
