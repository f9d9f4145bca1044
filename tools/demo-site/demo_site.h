// DemoSite: a local directory site for harvests to run against. It serves
//   GET /cse/search?q=&p=&s=&sti=&nsid=&entry=   result pages (see demo_pages.h)
//   GET /detail/<id>.html                        detail pages, removed-entry
//                                                pages, or 500 for failing ids
//   GET /qr/<id>.gif, .png or .jpg                the entry's QR code as a picture
// with content that follows from the request alone (see demo_content.h).
// Detail pages name their QR picture at "http://img2.localhost:<port>", a
// name that resolves to the loopback address.
// In the restyled layout (see demo_pages.h) the same content is served as
//   GET /cse/search?... and /search?q=&page=&s=&sti=&nsid=&entry=
//                                                (page counts from 1)
//   GET /v2/detail/<id>.html
// with QR pictures named at "http://qr.localhost:<port>".
//
// Thread rule: Start, Stop and the destructor are called by one owning thread;
// the statistics may be read from any thread while the site runs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zv::demo {

// The port zorvane-demo-site listens on unless told otherwise. The window
// and the command line serve their built-in demo on a free port instead.
inline constexpr int kDefaultDemoSitePort = 8731;

struct DemoSiteOptions {
  std::string host = "127.0.0.1";
  int port = 0;       // 0 picks a free port
  int latencyMs = 0;  // added to every request, in its handler
  int entriesPerPage = 20;
  double failRate = 0;       // the share of detail requests answered with 500
  int pagesPerKeyword = 50;  // pages with results; later pages list nothing
  DemoLayout layout = DemoLayout::Classic;
  int detailPageKb = 0;  // classic detail pages padded to about this size (see DetailPage)
  // Told the target (path and query) of each search and detail request as it
  // arrives, on its serving thread, before the answer; for tests that watch
  // or act on the requests. None when empty.
  std::function<void(const std::string& target)> onRequest = nullptr;
};

class DemoSite {
 public:
  explicit DemoSite(DemoSiteOptions options = {});
  ~DemoSite();
  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  // Binds and serves on a background thread; returns once connections are
  // accepted. False when the address cannot be bound or the site already runs.
  bool Start();
  // Stops serving and waits for the requests in progress. Idempotent.
  void Stop();

  // The bound port (valid after a successful Start), and "http://host:port".
  int Port() const { return port_; }
  std::string BaseUrl() const;

  // Requests served since Start or the last ResetStats.
  int SearchRequests() const { return searchRequests_; }
  int DetailRequests() const { return detailRequests_; }
  int QrRequests() const { return qrRequests_; }
  // The most detail requests that were being served at the same moment.
  int PeakConcurrentDetails() const { return peakDetails_; }
  void ResetStats();

 private:
  // Each runs on a serving thread, many at once.
  void ServeSearch(const httplib::Request& request, httplib::Response& response);
  void ServeDetail(const httplib::Request& request, httplib::Response& response);
  void ServeQrImage(const httplib::Request& request, httplib::Response& response);
  void Delay() const;
  // Host and port as the client addressed the site.
  std::string Authority(const httplib::Request& request) const;

  DemoSiteOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread serving_;
  int port_ = 0;

  std::atomic<int> searchRequests_{0};
  std::atomic<int> detailRequests_{0};
  std::atomic<int> qrRequests_{0};
  std::atomic<int> activeDetails_{0};
  std::atomic<int> peakDetails_{0};
};

}  // namespace zv::demo
