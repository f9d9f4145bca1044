/*
 * Gives the Winsock form of the same four socket helpers: readiness through WSAPoll, sizes capped
 * for the int lengths recv and send take, and an abortive or orderly close.
 */
#include <winsock2.h>

#include <algorithm>

#include "support/test_socket.h"

namespace zv::testing {

namespace {

// Caps a request at 1 GiB so the int cast cannot overflow; a larger buffer is then filled or sent
// only in part, and the caller sees the smaller count.
int Bounded(size_t size) { return static_cast<int>(std::min<size_t>(size, 1 << 30)); }

}  // namespace

bool WaitFor(socket_t socket, Readiness readiness, int timeoutMs) {
  WSAPOLLFD entry{
      socket, static_cast<short>(readiness == Readiness::Readable ? POLLRDNORM : POLLWRNORM), 0};
  return WSAPoll(&entry, 1, timeoutMs) > 0;
}

ssize_t ReceiveSome(socket_t socket, char* destination, size_t size) {
  return recv(socket, destination, Bounded(size), 0);
}

ssize_t SendSome(socket_t socket, const char* source, size_t size) {
  return send(socket, source, Bounded(size), 0);
}

void EndConnection(socket_t socket, bool reset) {
  if (reset) {
    const linger abort{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof(abort));
  } else {
    shutdown(socket, SD_BOTH);
  }
  closesocket(socket);
}

}  // namespace zv::testing
