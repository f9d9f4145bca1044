/*
 * Wraps cpp-httplib so that every method and path reaches Serve. Serve records the request under
 * the mutex, picks the route for its exact path and either fills httplib's response or writes raw
 * bytes itself. The plain server replaces httplib's per-connection loop with one that reads
 * through a RecordingStream, keeping each request's head byte for byte, and exposes that stream to
 * Serve through a thread-local. Delays wait on a condition variable that the destructor signals,
 * so they end at shutdown. The task queue counts connections, and an RAII guard tracks how many
 * requests are being answered at once.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "support/fixtures.h"
#include "support/test_socket.h"

namespace zv::testing {
namespace {

// Each accepted connection holds one pool thread until its keep-alive loop ends, so at most this
// many connections are served at once.
constexpr int kWorkerThreads = 48;
constexpr int kIoTimeoutMs = 5000;
// Idle keep-alive waits are cut into 50 ms slices so a stopped server is noticed within one slice,
// not after the whole five seconds.
constexpr int kIdleSliceMs = 50;
constexpr time_t kKeepAliveSeconds = 5;
constexpr std::size_t kKeepAliveRequests = 100000;

// The IPv4 address and port of the socket's peer (getpeername) or of its
// own end (getsockname); left as they are when it has none.
template <class AddressOf>
void ReadAddress(AddressOf read, socket_t socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (read(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.ss_family != AF_INET)
    return;
  const auto& inet = reinterpret_cast<const sockaddr_in&>(address);
  std::array<char, INET_ADDRSTRLEN> text{};
  inet_ntop(AF_INET, &inet.sin_addr, text.data(), text.size());
  ip = text.data();
  port = ntohs(inet.sin_port);
}

// A socket stream that keeps the bytes it hands to the HTTP parser, so a
// request's head can be read back exactly as it came. Used by one thread.
class RecordingStream : public httplib::Stream {
 public:
  explicit RecordingStream(socket_t socket) : socket_(socket) {}

  bool is_readable() const override {
    // Bytes still in buffer_ count as readable without touching the socket.
    return begin_ < end_ || WaitFor(socket_, Readiness::Readable, kIoTimeoutMs);
  }
  bool is_writable() const override {
    // After Close every write fails, which is how httplib's own response is kept off the wire
    // after a raw reply.
    return !closing_ && WaitFor(socket_, Readiness::Writable, kIoTimeoutMs);
  }

  ssize_t read(char* destination, size_t size) override {
    if (begin_ == end_) {
      // Refills only when the buffer is empty; one recv may take bytes of a pipelined next
      // request, and they stay buffered for it.
      if (!is_readable()) return -1;
      const ssize_t got = ReceiveSome(socket_, buffer_.data(), buffer_.size());
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(destination, buffer_.data() + begin_, count);
    begin_ += count;
    // Only bytes handed to the parser are recorded, so Received holds this request's bytes and
    // none of a following one still in buffer_.
    received_.append(destination, count);
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* source, size_t size) override {
    if (!is_writable()) return -1;
    return SendSome(socket_, source, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ReadAddress(getpeername, socket_, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ReadAddress(getsockname, socket_, ip, port);
  }
  socket_t socket() const override { return socket_; }

  bool HasBufferedBytes() const { return begin_ < end_; }
  void BeginRequest() { received_.clear(); }
  const std::string& Received() const { return received_; }

  // Loops because SendSome may move fewer bytes than asked; a zero or negative return gives false.
  bool WriteAll(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t wrote = write(bytes.data() + sent, bytes.size() - sent);
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    return true;
  }
  // Refuses every later write, so the library's own answer never goes out
  // and the connection is closed after the handler; with `reset` the close
  // sends a TCP reset.
  void Close(bool reset) {
    closing_ = true;
    reset_ = reset;
  }
  bool closing() const { return closing_; }
  bool reset() const { return reset_; }

 private:
  socket_t socket_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0, end_ = 0;
  std::string received_;
  bool closing_ = false;
  bool reset_ = false;
};

// The stream of the connection the calling worker thread serves, if plain.
thread_local RecordingStream* currentStream = nullptr;

// A server bound to 127.0.0.1 for many short exchanges: without Nagle's
// delay, and with room for many connects at once (httplib listens with a
// backlog of 5, and every SYN dropped beyond it costs the client a second).
template <class Base>
class LoopbackServer : public Base {
 public:
  using Base::Base;
  int BindToFreePort() {
    this->set_tcp_nodelay(true);
    const int port = this->bind_to_any_port("127.0.0.1");
    // Listening again on the already-listening socket raises its backlog to SOMAXCONN.
    if (port > 0) ::listen(this->svr_sock_, SOMAXCONN);
    return port;
  }
};

// The plain server reads connections through a RecordingStream and serves
// keep-alive requests until the client leaves, the server stops or a raw
// reply closes the connection.
class PlainServer : public LoopbackServer<httplib::Server> {
 private:
  bool process_and_close_socket(socket_t socket) override {
    RecordingStream stream(socket);
    bool served = false;
    // `left` counts down from the keep-alive limit; the last allowed request is flagged (left ==
    // 1) so httplib closes the connection after it.
    for (std::size_t left = keep_alive_max_count_; left > 0 && AwaitRequest(stream); --left) {
      bool closed = false;
      stream.BeginRequest();
      // httplib's handler signature carries no stream, so Serve and WriteRaw reach this one
      // through the thread-local, cleared before the next wait.
      currentStream = &stream;
      served = process_request(stream, left == 1, closed, nullptr);
      currentStream = nullptr;
      // Stops after a failed request, a close that the client or httplib asked for, or a raw reply
      // that closed the stream.
      if (!served || closed || stream.closing()) break;
    }
    EndConnection(socket, stream.reset());
    return served;
  }

  // Bytes already buffered mean a pipelined request is waiting; otherwise it polls in slices for
  // up to five seconds, giving up early once the listening socket is INVALID_SOCKET.
  bool AwaitRequest(const RecordingStream& stream) const {
    if (stream.HasBufferedBytes()) return true;
    for (int waited = 0; waited < kKeepAliveSeconds * 1000; waited += kIdleSliceMs) {
      if (svr_sock_ == INVALID_SOCKET) return false;
      if (WaitFor(stream.socket(), Readiness::Readable, kIdleSliceMs)) return true;
    }
    return false;
  }
};

// Hands each accepted connection to a thread pool and counts them.
class CountingQueue : public httplib::TaskQueue {
 public:
  explicit CountingQueue(std::atomic<int>& accepted) : accepted_(accepted), pool_(kWorkerThreads) {}
  void enqueue(std::function<void()> task) override {
    // Counted at enqueue, so ConnectionCount includes connections still waiting for a free worker.
    ++accepted_;
    pool_.enqueue(std::move(task));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<int>& accepted_;
  httplib::ThreadPool pool_;
};

// httplib puts these names into request.headers itself; the client never sent them, so the HTTPS
// path drops them.
bool IsAddedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Cuts the text at the blank line, skips the request line and splits the rest at CRLF; e.g. "GET /
// HTTP/1.1\r\nHost: a\r\nX: 1\r\n\r\n" yields "Host: a" and "X: 1", and a head without CRLF yields
// no lines.
std::vector<std::string> HeaderLinesOfHead(const std::string& received) {
  const std::size_t headEnd = received.find("\r\n\r\n");
  const std::string head = received.substr(0, headEnd);
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n");  // past the request line
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = head.find("\r\n", start);
    lines.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end;
  }
  return lines;
}

std::vector<std::string> HeaderLinesOf(const httplib::Request& request) {
  // Plain connections give the bytes as received; otherwise it falls back to httplib's parsed
  // headers, ordered by name.
  if (currentStream) return HeaderLinesOfHead(currentStream->Received());
  std::vector<std::string> lines;
  for (const auto& [name, value] : request.headers) {
    if (!IsAddedByServer(name)) lines.push_back(name + ": " + value);
  }
  return lines;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

class InFlight {
 public:
  InFlight(std::atomic<int>& inFlight, std::atomic<int>& peak) : inFlight_(inFlight) {
    // Raises the peak to this count unless another thread already stored a higher one; a failed
    // compare_exchange_weak reloads `seen`, so the loop ends once the peak is at least `now`.
    const int now = ++inFlight_;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  ~InFlight() { --inFlight_; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<int>& inFlight_;
};

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  const std::string wanted = Lowered(name) + ":";
  for (const std::string& line : headerLines) {
    if (Lowered(line).starts_with(wanted)) {
      // The colon is part of `wanted`, so "X-Id" does not match "X-Idx: 1"; spaces after it are
      // skipped, so "X-Id:   7" gives "7" and "X-Id:" gives "".
      const std::size_t valueStart = line.find_first_not_of(' ', wanted.size());
      return valueStart == std::string::npos ? "" : line.substr(valueStart);
    }
  }
  return "";
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  const std::string wanted = Lowered(name) + ":";
  return std::any_of(headerLines.begin(), headerLines.end(),
                     [&](const std::string& line) { return Lowered(line).starts_with(wanted); });
}

Reply RedirectTo(std::string location, int status) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

TestServer::TestServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::Https) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto secure = std::make_unique<LoopbackServer<httplib::SSLServer>>(
        FixturePath("web_cert.pem").c_str(), FixturePath("web_key.pem").c_str());
    port_ = secure->BindToFreePort();
    // A one-second keep-alive, because the TLS server's idle connections are served by httplib's
    // own loop and would hold up the stop.
    secure->set_keep_alive_timeout(1);  // its idle connections hold up the stop
    server_ = std::move(secure);
#else
    // The Windows build's library has no TLS server: certificate checks are
    // for a real Windows machine, not for Wine.
    ADD_FAILURE() << "this build's test server has no HTTPS";
    server_ = std::make_unique<httplib::Server>();
#endif
  } else {
    auto plain = std::make_unique<PlainServer>();
    port_ = plain->BindToFreePort();
    plain->set_keep_alive_timeout(kKeepAliveSeconds);
    server_ = std::move(plain);
  }
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  // Every queue httplib makes counts into connections_.
  server_->new_task_queue = [this] { return new CountingQueue(connections_); };
  const httplib::Server::Handler serve = [this](const httplib::Request& request,
                                                httplib::Response& response) {
    Serve(request, response);
  };
  // One catch-all pattern per method sends everything to Serve, which matches routes by exact path
  // itself.
  server_->Get(".*", serve).Post(".*", serve).Put(".*", serve).Delete(".*", serve);
  server_->Patch(".*", serve).Options(".*", serve);

  // Without a port the listener thread never starts; the destructor's joinable check covers that.
  if (port_ <= 0) {
    ADD_FAILURE() << "test server could not bind to 127.0.0.1";
    return;
  }
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // Returns once the accept loop runs, or after about five seconds of one-millisecond sleeps.
  for (int waited = 0; !server_->is_running() && waited < 5000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    // Setting the flag under the mutex before notifying means a Pause can't miss it; stop then
    // ends the accept loop, and the join waits for the listener.
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  if (listener_.joinable()) listener_.join();
}

std::string TestServer::Url(std::string_view target) const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void TestServer::Answer(const std::string& path, Reply reply) {
  // The reply lives in the lambda, and each request gets its own copy.
  Handle(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void TestServer::Answer(const std::string& path, RawReply reply) {
  if (scheme_ == Scheme::Https) ADD_FAILURE() << "raw replies need a plain-HTTP test server";
  // Routes are held by shared_ptr, so replacing one while a request still uses the old one keeps
  // the old route alive until that request ends.
  auto route = std::make_shared<const Route>(std::move(reply));
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

void TestServer::AnswerInTurn(const std::string& path, std::vector<AnyReply> replies) {
  const bool raw = std::any_of(replies.begin(), replies.end(), [](const AnyReply& reply) {
    return std::holds_alternative<RawReply>(reply);
  });
  if (raw && scheme_ == Scheme::Https) ADD_FAILURE() << "raw replies need a plain-HTTP test server";
  if (replies.empty()) ADD_FAILURE() << "AnswerInTurn needs a reply";
  auto route = std::make_shared<const Route>(
      Turns{std::move(replies), std::make_shared<std::atomic<std::size_t>>(0)});
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

void TestServer::Handle(const std::string& path, Handler handler) {
  auto route = std::make_shared<const Route>(std::move(handler));
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> TestServer::RequestsTo(std::string_view target) const {
  std::vector<RecordedRequest> found;
  for (const RecordedRequest& request : Requests())
    if (request.target == target) found.push_back(request);
  return found;
}

TestServer::ArrivalSpread TestServer::Spread() const {
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  for (const RecordedRequest& request : Requests()) arrivals.push_back(request.arrived);
  ArrivalSpread spread;
  if (arrivals.size() < 2) return spread;
  std::sort(arrivals.begin(), arrivals.end());
  spread.span = arrivals.back() - arrivals.front();
  // Starting from the whole span, neighbouring gaps can only lower it; e.g. arrivals at 0, 40 and
  // 50 ms give a span of 50 ms and a shortest gap of 10 ms.
  spread.shortestGap = spread.span;
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    spread.shortestGap = std::min(spread.shortestGap, arrivals[i] - arrivals[i - 1]);
  return spread;
}

std::shared_ptr<const TestServer::Route> TestServer::RouteFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = routes_.find(path);
  // An unknown path gets an empty handler, which ReplyOf turns into 404.
  return found == routes_.end() ? std::make_shared<const Route>(Handler()) : found->second;
}

TestServer::AnyReply TestServer::ReplyOf(const Route& route, const RecordedRequest& request) {
  if (const auto* raw = std::get_if<RawReply>(&route)) return *raw;
  if (const auto* turns = std::get_if<Turns>(&route)) {
    if (turns->replies.empty()) return Reply{404, {}, "", {}};
    // Each request takes the next index atomically, so requests at the same moment get distinct
    // turns, and past the end the last reply repeats; with two replies, turns 0, 1, 2 get replies
    // 0, 1, 1.
    const std::size_t turn = turns->taken->fetch_add(1);
    return turns->replies[std::min(turn, turns->replies.size() - 1)];
  }
  const Handler& handler = std::get<Handler>(route);
  return handler ? handler(request) : Reply{404, {}, "", {}};
}

bool TestServer::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns true when stopping_ turned true, so the negation is true only after the whole
  // duration passed.
  return !stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void TestServer::Serve(const httplib::Request& request, httplib::Response& response) {
  // Held for the whole handler, delays and raw writes included, which is what PeakConcurrency
  // measures.
  const InFlight inFlight(inFlight_, peakConcurrency_);
  RecordedRequest recorded{request.method, request.target,      HeaderLinesOf(request),
                           request.body,   request.remote_port, std::chrono::steady_clock::now()};
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is chosen, so Requests shows it while its reply is still delayed
    // or stalling.
    requests_.push_back(recorded);
  }
  // request.path has no query, so the route depends on the path alone.
  const AnyReply answer = ReplyOf(*RouteFor(request.path), recorded);
  if (const auto* raw = std::get_if<RawReply>(&answer)) {
    WriteRaw(*raw);
    // httplib's response stays untouched; the stream's closing flag makes httplib's own write fail
    // and ends the connection loop.
    return;
  }
  const Reply& reply = std::get<Reply>(answer);
  // A stop cuts the delay short, but the reply is still filled in.
  Pause(reply.delay);
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.headers.emplace(name, value);
  response.body = reply.body;
}

void TestServer::WriteRaw(const RawReply& reply) {
  RecordingStream* stream = currentStream;
  // Null on HTTPS connections, where a raw reply writes nothing.
  if (!stream) return;
  bool going = true;
  for (const RawReply::Piece& piece : reply.pieces) {
    // Once `going` is false, after a stop or a failed write, later pieces are neither waited for
    // nor sent.
    going = going && Pause(piece.pauseBefore) && stream->WriteAll(piece.bytes);
  }
  if (going && reply.end == RawReply::End::Stall) Pause(reply.stallFor);
  // With no pieces, Endless writes nothing; the zero-length Pause only checks for a stop, so the
  // loop ends when the server stops or a write fails as the client leaves.
  while (going && reply.end == RawReply::End::Endless && !reply.pieces.empty()) {
    going = Pause(std::chrono::milliseconds(0)) && stream->WriteAll(reply.pieces.back().bytes);
  }
  // Closes after every ending, Stall included, so the keep-alive loop ends, and EndConnection
  // resets only for End::Reset.
  stream->Close(reply.end == RawReply::End::Reset);
}

}  // namespace zv::testing
