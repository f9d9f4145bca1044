// The socket calls of the test server, one implementation per system
// (test_socket_linux.cc: POSIX; test_socket_windows.cc: Winsock). Each call
// is on one connected socket, used by one thread at a time.
#pragma once

#include <httplib.h>

namespace zv::testing {

enum class Readiness { Readable, Writable };

// Waits until `socket` is ready as asked, at most `timeoutMs`; false when not.
bool WaitFor(socket_t socket, Readiness readiness, int timeoutMs);
// recv and send: the bytes moved, 0 at the peer's end, below 0 on failure.
// Sending to a peer that left fails; it never raises a signal.
ssize_t ReceiveSome(socket_t socket, char* destination, size_t size);
ssize_t SendSome(socket_t socket, const char* source, size_t size);
// Ends the connection: with `reset` a TCP reset, else an orderly shutdown.
void EndConnection(socket_t socket, bool reset);
}  // namespace zv::testing
