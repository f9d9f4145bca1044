// The listening socket's options: the site's port is its own while it
// listens, and free again at once after it stops. Linux: SO_REUSEADDR only
// (the library's default SO_REUSEPORT would let a second site share a port in
// use instead of failing to start); Windows: SO_EXCLUSIVEADDRUSE, as
// SO_REUSEADDR there would let another program take the port over.
// One implementation per system (listen_socket_linux.cc, _windows.cc).
#pragma once

#include <httplib.h>

namespace zv::demo {

void ListenAlone(socket_t socket);

}  // namespace zv::demo
