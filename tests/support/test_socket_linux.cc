/*
 * Waits on, reads, writes and closes a test socket with POSIX calls; poll is retried after a
 * signal, and a timeout or error reads as not ready.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/test_socket.h"

namespace zv::testing {

bool WaitFor(socket_t socket, Readiness readiness, int timeoutMs) {
  pollfd entry{socket, static_cast<short>(readiness == Readiness::Readable ? POLLIN : POLLOUT), 0};
  int ready = 0;
  do {
    ready = poll(&entry, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

ssize_t ReceiveSome(socket_t socket, char* destination, size_t size) {
  return recv(socket, destination, size, 0);
}

ssize_t SendSome(socket_t socket, const char* source, size_t size) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
  return send(socket, source, size, MSG_NOSIGNAL);
}

void EndConnection(socket_t socket, bool reset) {
  if (reset) {
    const linger abort{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
  } else {
    shutdown(socket, SHUT_RDWR);
  }
  close(socket);
}

}  // namespace zv::testing
