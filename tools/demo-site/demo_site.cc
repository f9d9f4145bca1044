/*
 * Runs the demo directory on an httplib server. Start sets up the server, routes the search,
 * detail and QR paths to the Serve methods, binds, and runs the accept loop on the serving_
 * thread; Stop halts that loop and joins the thread. Each handler bumps its atomic counter, sleeps
 * the configured latency, and builds its page or picture from the request's path and query alone.
 * ServeDetail also counts overlapping detail requests through ServingCount. port_ and options_ are
 * written before serving starts and only read by the handlers.
 */
#include "demo-site/demo_site.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <optional>

#include "demo-site/demo_pages.h"
#include "demo-site/gif_image.h"
#include "demo-site/listen_socket.h"
#include "demo-site/raster_image.h"

namespace zv::demo {

namespace {

// Enough serving threads for every worker of a harvest plus its search and
// QR downloads, each held for the whole of a keep-alive connection.
constexpr std::size_t kServingThreads = 64;
// The number of requests one keep-alive connection may carry before httplib closes it.
constexpr std::size_t kRequestsPerConnection = 10000;

constexpr const char* kHtml = "text/html; charset=utf-8";

// httplib listens with a backlog of 5; twenty workers connecting at once
// would see SYNs dropped, and each drop costs the client a second.
class WideBacklogServer : public httplib::Server {
 public:
  // svr_sock_ is the base server's socket, already listening with the small backlog. Calling
  // listen on it again only enlarges the queue, so this must come after bind and before the accept
  // loop starts.
  void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

// Counts a request as being served for its lifetime and keeps the peak.
class ServingCount {
 public:
  // Increments active_ and raises peak to the new count with a compare-exchange loop. A failed
  // exchange reloads seen, and the loop ends once peak is at least now. With peak 3, a fourth
  // overlapping request sets it to 4; a request that makes two active leaves it at 3.
  ServingCount(std::atomic<int>& active, std::atomic<int>& peak) : active_(active) {
    const int now = ++active_;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  // Runs on every exit from the handler, including the early error returns.
  ~ServingCount() { --active_; }
  ServingCount(const ServingCount&) = delete;
  ServingCount& operator=(const ServingCount&) = delete;

 private:
  std::atomic<int>& active_;
};

// Accepts only text that is wholly a number of that type. Trailing characters, empty text or an
// out-of-range value give nullopt, so "12a" and "" both parse to nothing.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The id of a /detail/<id>.html or /qr/<id>.gif request, from its route.
std::optional<std::uint64_t> RequestedId(const httplib::Request& request) {
  // matches[1] is the route's digit group. An id past the uint64 range fails to parse and becomes
  // a 404.
  return ParseNumber<std::uint64_t>(request.matches[1].str());
}

// The restyled layout's own search path, whose page number counts from 1.
constexpr const char* kRestyledSearchPath = "/search";

// Maps both query styles to one zero-based pageIndex: /search?page=3 and /cse/search?p=2 both give
// 2. A missing or unparsable page counts as 1, which is index 0; a missing p counts as 0.
SearchQuery QueryOf(const httplib::Request& request) {
  SearchQuery query;
  query.keyword = request.get_param_value("q");
  if (request.path == kRestyledSearchPath) {
    query.pageIndex = ParseNumber<int>(request.get_param_value("page")).value_or(1) - 1;
  } else {
    query.pageIndex = ParseNumber<int>(request.get_param_value("p")).value_or(0);
  }
  query.sti = request.get_param_value("sti");
  return query;
}

void AnswerError(httplib::Response& response, int status) {
  response.status = status;
  response.set_content(ErrorPage(status), kHtml);
}

}  // namespace

DemoSite::DemoSite(DemoSiteOptions options) : options_(std::move(options)) {}

DemoSite::~DemoSite() { Stop(); }

bool DemoSite::Start() {
  // A second Start while running fails instead of replacing a live server.
  if (server_) return false;
  auto server = std::make_unique<WideBacklogServer>();
  server->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  server->set_keep_alive_max_count(kRequestsPerConnection);
  // Stop waits for idle keep-alive connections to time out: keep that short.
  server->set_keep_alive_timeout(1);
  // Applied to the listening socket before bind, so binding fails on a port another listener
  // holds.
  server->set_socket_options(ListenAlone);
  // Headers and body go out in separate writes; without this, Nagle's rule
  // and the client's delayed ACK hold every kept-alive response back ~40 ms.
  server->set_tcp_nodelay(true);
  const auto serveSearch = [this](const auto& request, auto& response) {
    ServeSearch(request, response);
  };
  server->Get("/cse/search", serveSearch);
  const bool restyled = options_.layout == DemoLayout::Restyled;
  if (restyled) server->Get(kRestyledSearchPath, serveSearch);
  // Each layout has only one detail route, so a restyled site answers classic detail paths with
  // 404, and the reverse.
  server->Get(restyled ? R"(/v2/detail/(\d+)\.html)" : R"(/detail/(\d+)\.html)",
              [this](const auto& request, auto& response) { ServeDetail(request, response); });
  server->Get(R"(/qr/(\d+)\.(gif|png|jpg))",
              [this](const auto& request, auto& response) { ServeQrImage(request, response); });
  // Handlers that already wrote an error page keep it. httplib's own errors, such as an unmatched
  // path, arrive with an empty body and get the site's page for that status.
  server->set_error_handler([](const auto&, httplib::Response& response) {
    if (response.body.empty()) AnswerError(response, response.status);
  });

  // bind_to_any_port returns the chosen port or -1. bind_to_port only reports success, so the
  // configured port is used. On any failure the local server is dropped and nothing is kept.
  const int port = options_.port == 0 ? server->bind_to_any_port(options_.host)
                   : server->bind_to_port(options_.host, options_.port) ? options_.port
                                                                        : -1;
  if (port <= 0) return false;
  server->WidenBacklog();
  port_ = port;
  server_ = std::move(server);
  // The thread captures the raw server, not this; listen_after_bind returns once stop is called.
  serving_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // Stop only takes effect once the accept loop runs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void DemoSite::Stop() {
  if (!server_) return;
  // join waits for listen_after_bind to return before the server is freed.
  server_->stop();
  serving_.join();
  server_.reset();
}

std::string DemoSite::BaseUrl() const {
  return "http://" + options_.host + ":" + std::to_string(port_);
}

// The peak restarts at the number of detail requests now in flight, not at zero. The stores are
// separate, so a concurrent reader can see a mix of old and new values.
void DemoSite::ResetStats() {
  searchRequests_ = 0;
  detailRequests_ = 0;
  qrRequests_ = 0;
  peakDetails_ = activeDetails_.load();
}

void DemoSite::ServeSearch(const httplib::Request& request, httplib::Response& response) {
  ++searchRequests_;
  // onRequest runs before the delay, so a test sees the target as soon as the request arrives.
  if (options_.onRequest) options_.onRequest(request.target);
  Delay();
  const SearchQuery query = QueryOf(request);
  const ListingShape shape{options_.entriesPerPage, options_.pagesPerKeyword};
  response.set_content(SearchResultPage(query, ListEntries(query, shape), TotalEntries(shape),
                                        Authority(request), options_.layout),
                       kHtml);
}

void DemoSite::ServeDetail(const httplib::Request& request, httplib::Response& response) {
  ++detailRequests_;
  // Built before the delay, so latency widens the overlap: with latencyMs 100, twenty detail
  // requests arriving together can push the peak to twenty.
  const ServingCount serving(activeDetails_, peakDetails_);
  if (options_.onRequest) options_.onRequest(request.target);
  Delay();
  const std::optional<std::uint64_t> id = RequestedId(request);
  if (!id) return AnswerError(response, 404);
  // Checked before removal, so an id that is both failing and removed answers 500.
  if (IsFailingEntry(*id, options_.failRate)) return AnswerError(response, 500);
  if (IsRemovedEntry(*id))
    return response.set_content(RemovedEntryPage(*id, options_.layout), kHtml);
  // Unlike the detail links on result pages, the QR link ignores the Host header; it always pairs
  // a fixed localhost name with port_.
  const std::string qrHost =
      options_.layout == DemoLayout::Restyled ? "http://qr.localhost:" : "http://img2.localhost:";
  const std::string qrUrl = qrHost + std::to_string(port_) + QrImagePath(*id);
  // detailPageKb 0 gives 0, which means no padding; 4 gives 4096 bytes.
  const auto paddedBytes = static_cast<std::size_t>(options_.detailPageKb) * 1024;
  response.set_content(DetailPage(*id, DetailOf(*id), qrUrl, options_.layout, paddedBytes), kHtml);
}

void DemoSite::ServeQrImage(const httplib::Request& request, httplib::Response& response) {
  ++qrRequests_;
  Delay();
  const std::optional<std::uint64_t> id = RequestedId(request);
  if (!id) return AnswerError(response, 404);
  const Bitmap qr = QrBitmap(*id);
  // matches[2] is the extension group; the route pattern allows only gif besides png and jpg.
  if (request.matches[2] == "png") return response.set_content(EncodePng(qr), "image/png");
  if (request.matches[2] == "jpg") return response.set_content(EncodeJpeg(qr), "image/jpeg");
  // The GIF's comment names the id, e.g. "QR 42".
  response.set_content(EncodeGif(qr, "QR " + std::to_string(*id)), "image/gif");
}

// Sleeps on the serving thread, so each delayed request keeps one of the kServingThreads threads
// busy for latencyMs.
void DemoSite::Delay() const {
  if (options_.latencyMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.latencyMs));
}

std::string DemoSite::Authority(const httplib::Request& request) const {
  const std::string host = request.get_header_value("Host");
  return host.empty() ? options_.host + ":" + std::to_string(port_) : host;
}

}  // namespace zv::demo
