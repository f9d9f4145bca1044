// CurlTransfer: the one HTTP(S) exchange both page fetches are made of.
//
// A TransferRequest says what to send and how; PerformTransfer runs it on
// libcurl and reports what came back. What calls share lives here: curl is
// initialised once, DNS results and TLS sessions are shared between all
// threads, connections are kept open in a pool of multi handles (each used by
// one thread at a time) so that later calls reuse them, and the process
// cookie store serves every request that asks for it. PerformTransfer is safe
// to call from any number of threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "web/fetch_options.h"
#include "web/fetch_result.h"

namespace zv::web {

// The largest body a transfer keeps: far above any real page (tens to
// hundreds of KB) or QR picture, and low enough that every worker of a run
// facing bodies that never end holds at most this much each.
inline constexpr std::size_t kMaxPageBytes = 8u << 20;

enum class Verb { Get, Post, Head };

// The verb `method` selects: 0 GET, 1 POST, 2 HEAD; any other value GET.
Verb VerbOf(const std::optional<int>& method);

// The name and value of every line of a header block, in order, as they go
// out: the block is split at "\r\n", lines without a name are skipped, and a
// Referer's value, being a URL, goes out as the URL itself does (UrlForWire).
std::vector<std::pair<Text, Text>> HeaderFieldsOf(const Text& block);

struct Credentials {
  Text user;
  Text password;
};

// Every transfer ends at most this long after it started, whatever the
// server does (a body that drips a few bytes a second included), so a worker
// always gets its slot back. The connect and stall time-outs still apply
// inside it.
inline constexpr std::chrono::seconds kTransferDeadline{60};

struct TransferRequest {
  std::string url;  // absolute http or https URL, percent-encoded
  Verb verb = Verb::Get;
  std::vector<std::pair<Text, Text>> headers;  // sent in this order
  Text userAgent;                              // empty: no User-Agent of curl's own
  Bytes body;                                  // sent with a POST only
  Text proxy;                                  // empty: a direct connection
  std::optional<Credentials> proxyCredentials;
  std::optional<Credentials> serverCredentials;
  bool followRedirects = true;
  const char* redirectProtocols = "http,https";
  bool verifyPeer = true;
  bool verifyHost = true;
  long connectTimeoutMs = 15000;  // name resolution and connect together
  long stallSeconds = 30;         // a transfer that moves no byte this long ends
  std::chrono::milliseconds deadline = kTransferDeadline;  // the whole transfer ends by then
  bool useCookieStore = false;  // the process cookie store sends and keeps cookies
  const CancelToken* cancel = nullptr;
};

struct TransferResult {
  bool completed = false;  // the whole response arrived
  Bytes body;              // the whole body; empty unless the transfer completed
  Text rawHeaders;         // the last response's header lines as received, CR LF ended
  int statusCode = 0;
  std::string failure;  // why it did not complete, in a few words; empty when it did
  // The failure may pass if tried again later: the connection was refused or
  // reset, or the transfer timed out.
  bool transient = false;
  // The wait the last response asked for with Retry-After (seconds, or an
  // HTTP date as seconds from now); 0 when it asked for none.
  long retryAfterSeconds = 0;
};

// Runs one request to its end, a failure, a time-out, its deadline or a
// cancellation (of request.cancel or ProcessShutdownToken(), noticed within
// 50 ms). A body over kMaxPageBytes ends the transfer as a failure. A body cut short
// (by the server, a read error, a time-out) is no page: none of it is kept,
// and the failure says how far it got ("cut short after 100 of 5000 bytes").
TransferResult PerformTransfer(const TransferRequest& request);

// Closes every pooled connection that no transfer is using, so the servers at
// the other ends see them end now rather than at their idle time-out (a
// front end does this before it stops the site it serves itself). Later
// transfers open new connections. Any thread may call it.
void CloseIdleConnections();

// The page a fetch routine answers with: the transfer's body and status, why
// the page failed, and whether that may pass (see FetchResult).
FetchResult PageResultOf(TransferResult transfer);

// The URL (GBK text) as libcurl takes it, encoded by UrlForWire. Empty when
// it is no URL curl can parse.
std::string NormalisedUrl(const Text& url);

// The http or https URL of this host, port and path (query included), encoded
// as UrlForWire does; empty when the host or the port is not valid.
std::string UrlOfParts(bool secure, const Text& host, int port, const Text& path);

}  // namespace zv::web
