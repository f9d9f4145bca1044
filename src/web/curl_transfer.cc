#include "web/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "text/mutex.h"
#include "web/cancel_token.h"
#include "web/com_http_fetch.h"
#include "web/headers.h"
#include "web/socket_error.h"
#include "web/url_parts.h"

namespace zv::web {
namespace {

constexpr std::size_t kMaxHeaderBytes = 1u << 20;
constexpr std::size_t kWholeCapFrom = 1u << 20;
constexpr long kMaxRedirects = 10;
constexpr int kPollSliceMs = 50;

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A share handle for DNS results and TLS sessions, and optionally the cookie
// store, with one mutex per kind of shared data as libcurl asks.
class ShareHandle {
 public:
  explicit ShareHandle(bool withCookies) : handle_(curl_share_init()) {
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &ShareHandle::Lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &ShareHandle::Unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (withCookies) curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ShareHandle(const ShareHandle&) = delete;
  ShareHandle& operator=(const ShareHandle&) = delete;

  CURLSH* get() const { return handle_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ShareHandle*>(self)->mutexes_[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ShareHandle*>(self)->mutexes_[data].unlock();
  }

  CURLSH* handle_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

// Both live until the process ends: transfers on other threads may still use
// them while static objects are destroyed.
ShareHandle& CookieStoreShare() {
  static ShareHandle* share = new ShareHandle(true);
  return *share;
}
ShareHandle& PlainShare() {
  static ShareHandle* share = new ShareHandle(false);
  return *share;
}

// Multi handles with their caches of open connections. A transfer borrows one
// for its whole run, so each is used by one thread at a time; idle ones are
// kept, most recently used first, so connections outlive the calls and the
// threads that opened them. Thread-safe.
class MultiPool {
 public:
  CURLM* Borrow() {
    {
      MutexLock lock(mutex_);
      if (!idle_.empty()) {
        CURLM* multi = idle_.back();
        idle_.pop_back();
        return multi;
      }
    }
    return curl_multi_init();
  }
  void Return(CURLM* multi) {
    MutexLock lock(mutex_);
    idle_.push_back(multi);
  }
  // Cleans up the idle multi handles, closing their connections.
  void CloseIdle() {
    std::vector<CURLM*> idle;
    {
      MutexLock lock(mutex_);
      idle.swap(idle_);
    }
    for (CURLM* multi : idle) curl_multi_cleanup(multi);
  }

 private:
  Mutex mutex_;
  std::vector<CURLM*> idle_ GUARDED_BY(mutex_);
};

MultiPool& Multis() {
  static MultiPool* pool = new MultiPool;
  return *pool;
}

class BorrowedMulti {
 public:
  BorrowedMulti() : multi_(Multis().Borrow()) {}
  ~BorrowedMulti() {
    if (multi_) Multis().Return(multi_);
  }
  BorrowedMulti(const BorrowedMulti&) = delete;
  BorrowedMulti& operator=(const BorrowedMulti&) = delete;
  CURLM* get() const { return multi_; }

 private:
  CURLM* multi_;
};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// What the callbacks collect while the transfer runs.
struct Received {
  Bytes body;
  Text rawHeaders;
  const char* overLimit = nullptr;  // why a callback ended the transfer
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& received = *static_cast<Received*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) received.rawHeaders.clear();  // a new response begins
  if (received.rawHeaders.size() + line.size() > kMaxHeaderBytes) {
    received.overLimit = "response headers exceed 1 MiB";
    return 0;
  }
  received.rawHeaders += line;
  return line.size();
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& received = *static_cast<Received*>(user);
  const std::size_t length = size * count;
  Bytes& body = received.body;
  if (body.size() + length > kMaxPageBytes) {
    received.overLimit = "response body exceeds 8 MiB";
    return 0;
  }
  // Small bodies grow by doubling, as insert would. Past kWholeCapFrom the
  // buffer takes the whole cap at once: a block that large is a mapping of
  // its own, resident only as far as it is written, so growing on never
  // holds an old and a new copy of a large body at the same time.
  if (body.capacity() < body.size() + length) {
    const std::size_t doubled = std::max(2 * body.capacity(), body.size() + length);
    body.reserve(doubled > kWholeCapFrom ? kMaxPageBytes : doubled);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);  // copied in one piece
  body.insert(body.end(), bytes, bytes + length);
  return length;
}

bool HasHeader(const TransferRequest& request, std::string_view name) {
  for (const auto& [fieldName, value] : request.headers) {
    if (text::SameLowered(fieldName, name)) return true;
  }
  return false;
}

// Two scans of the whole text: find_first_of would look each byte up in the
// set apart.
bool HoldsLineBreak(std::string_view part) {
  return part.find('\r') != std::string_view::npos || part.find('\n') != std::string_view::npos;
}

// The request's header fields as curl lines. A field with a line break in it
// is left out, so no caller text can start a header of its own; "Expect:"
// keeps curl from waiting for "100 Continue" before a large body.
HeaderList HeaderLinesOf(const TransferRequest& request) {
  curl_slist* list = nullptr;
  auto append = [&list](const std::string& line) {
    if (curl_slist* longer = curl_slist_append(list, line.c_str())) list = longer;
  };
  for (const auto& [name, value] : request.headers) {
    if (HoldsLineBreak(name) || HoldsLineBreak(value)) continue;
    append(value.empty() ? name + ";" : name + ": " + value);  // "Name;" sends an empty value
  }
  if (!HasHeader(request, "Expect")) append("Expect:");
  return HeaderList(list);
}

// Only a POST carries a body: a server that reads none after a GET or HEAD
// would take its bytes for the next request on the connection.
void SetVerbAndBody(CURL* easy, const TransferRequest& request) {
  switch (request.verb) {
    case Verb::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      return;
    case Verb::Head:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      return;
    case Verb::Post: {
      static const char kNoBytes[] = "";
      const char* bytes =
          request.body.empty() ? kNoBytes : reinterpret_cast<const char*>(request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes);
      return;
    }
  }
}

void SetCredentials(CURL* easy, const TransferRequest& request) {
  if (request.proxyCredentials) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyCredentials->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyCredentials->password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }
  if (request.serverCredentials) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.serverCredentials->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.serverCredentials->password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
  }
}

void Configure(CURL* easy, const TransferRequest& request, curl_slist* headers, Received& received,
               char* errorBuffer) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.redirectProtocols);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (!request.userAgent.empty())
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
  // Set even when empty, so proxy variables of the environment play no part.
  curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  SetCredentials(easy, request);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, request.verifyPeer ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, request.verifyHost ? 2L : 0L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  curl_easy_setopt(easy, CURLOPT_SHARE,
                   (request.useCookieStore ? CookieStoreShare() : PlainShare()).get());
  if (request.useCookieStore) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  SetVerbAndBody(easy, request);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
}

bool IsCancelled(const CancelToken* cancel) {
  return ProcessShutdownToken().IsCancelled() || (cancel && cancel->IsCancelled());
}

struct Outcome {
  CURLcode code = CURLE_OK;
  bool cancelled = false;
  bool pastDeadline = false;
};

// Drives the one transfer on `multi` in slices of at most 50 ms, looking at
// the tokens and the deadline before each slice, so a transfer cancelled
// before it began sends nothing.
Outcome Drive(CURLM* multi, CURL* easy, const CancelToken* cancel,
              std::chrono::milliseconds deadline) {
  const auto endBy = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (IsCancelled(cancel)) return {CURLE_ABORTED_BY_CALLBACK, true};
    if (std::chrono::steady_clock::now() >= endBy) return {CURLE_OPERATION_TIMEDOUT, false, true};
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return {CURLE_FAILED_INIT, false};
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        return {message->data.result, false};
    }
    curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
  }
}

Outcome Run(CURL* easy, const TransferRequest& request) {
  BorrowedMulti multi;
  if (!multi.get() || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
    return {CURLE_FAILED_INIT, false};
  const Outcome outcome = Drive(multi.get(), easy, request.cancel, request.deadline);
  curl_multi_remove_handle(multi.get(), easy);  // an unfinished transfer closes its connection
  return outcome;
}

std::string DurationText(long milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

// The scheme of the URL curl was about to fetch last (after any redirect).
std::string LastScheme(CURL* easy) {
  const char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  const std::string_view text(url ? url : "");
  return std::string(text.substr(0, text.find(':')));
}

// A time-out before the request went out is the connect time-out's; after
// it, the stall limit's.
std::string TimeoutText(CURL* easy, const TransferRequest& request) {
  curl_off_t untilRequest = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &untilRequest);
  if (untilRequest == 0) return "connect timed out after " + DurationText(request.connectTimeoutMs);
  return "timed out after " + DurationText(request.stallSeconds * 1000);
}

std::string SocketErrorText(CURL* easy) {
  long error = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
  switch (SocketErrorOf(error)) {
    case SocketError::Refused:
      return "connection refused";
    case SocketError::Reset:
      return "connection reset";
    case SocketError::HostUnreachable:
      return "host unreachable";
    case SocketError::NetworkUnreachable:
      return "network unreachable";
    case SocketError::Other:
      break;
  }
  return {};
}

std::string CutShortText(CURL* easy, const Received& received) {
  curl_off_t announced = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  std::string text = "cut short after " + std::to_string(received.body.size());
  if (announced >= 0) text += " of " + std::to_string(announced);
  return text + " bytes";
}

// The few words that tell a user why a transfer did not complete. Codes
// without words of their own keep curl's message.
std::string FailureText(CURL* easy, const TransferRequest& request, const Outcome& outcome,
                        const Received& received, const char* errorBuffer) {
  if (outcome.cancelled) return "cancelled";
  if (outcome.pastDeadline)
    return "timed out after " + DurationText(static_cast<long>(request.deadline.count()));
  if (received.overLimit) return received.overLimit;
  switch (outcome.code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TimeoutText(easy, request);
    case CURLE_UNSUPPORTED_PROTOCOL: {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      const bool redirected = status >= 300 && status < 400;
      return (redirected ? "redirect to " : "") + LastScheme(easy) + ": refused";
    }
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host not found";
    case CURLE_URL_MALFORMAT:
      return "malformed URL";
    case CURLE_GOT_NOTHING:
      return "empty reply";
    case CURLE_PARTIAL_FILE:
      return CutShortText(easy, received);
    case CURLE_PEER_FAILED_VERIFICATION:
      return "certificate not trusted";
    default:
      break;
  }
  std::string cause = SocketErrorText(easy);
  if (cause.empty())
    cause = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(outcome.code);
  // Once the response to keep has begun, a failure leaves a page cut short;
  // a redirect being followed is not that response.
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  const bool redirected = request.followRedirects && status >= 300 && status < 400;
  if (status > 0 && !redirected) return CutShortText(easy, received) + " (" + cause + ")";
  return cause;
}

// Whether a failed transfer may pass if tried again later: a connection
// refused or reset, or a time-out. A cancelled or refused transfer never does.
bool MayPassLater(CURL* easy, const Outcome& outcome, const Received& received) {
  if (outcome.cancelled || received.overLimit) return false;
  if (outcome.code == CURLE_OPERATION_TIMEDOUT) return true;
  long error = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
  const SocketError kind = SocketErrorOf(error);
  return kind == SocketError::Refused || kind == SocketError::Reset;
}

long RetryAfterSeconds(CURL* easy) {
  curl_off_t seconds = 0;
  curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &seconds);
  return static_cast<long>(std::max<curl_off_t>(seconds, 0));
}

std::string UrlText(CURLU* url) {
  char* joined = nullptr;
  if (curl_url_get(url, CURLUPART_URL, &joined, 0) != CURLUE_OK) return {};
  std::string result(joined);
  curl_free(joined);
  return result;
}

}  // namespace

Verb VerbOf(const std::optional<int>& method) {
  switch (method.value_or(0)) {
    case 1:
      return Verb::Post;
    case 2:
      return Verb::Head;
    default:
      return Verb::Get;
  }
}

std::vector<std::pair<Text, Text>> HeaderFieldsOf(const Text& block) {
  std::vector<std::pair<Text, Text>> fields;
  for (const Text& line : text::Split(block, "\r\n")) {
    auto field = SplitHeaderLine(line);
    if (field.first.empty()) continue;
    if (text::SameLowered(field.first, "referer")) field.second = UrlForWire(field.second);
    fields.push_back(std::move(field));
  }
  return fields;
}

void CloseIdleConnections() { Multis().CloseIdle(); }

TransferResult PerformTransfer(const TransferRequest& request) {
  EnsureCurlInitialised();
  TransferResult result;
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    result.failure = "no curl handle";
    return result;
  }
  Received received;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const HeaderList headers = HeaderLinesOf(request);
  Configure(easy.get(), request, headers.get(), received, errorBuffer);

  const Outcome outcome = Run(easy.get(), request);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  result.completed = outcome.code == CURLE_OK;
  result.statusCode = static_cast<int>(status);
  if (!result.completed) {
    result.failure = FailureText(easy.get(), request, outcome, received, errorBuffer);
    result.transient = MayPassLater(easy.get(), outcome, received);
  }
  result.retryAfterSeconds = RetryAfterSeconds(easy.get());
  // Only a whole body is a page.
  if (result.completed) result.body = std::move(received.body);
  result.rawHeaders = std::move(received.rawHeaders);
  return result;
}

FetchResult PageResultOf(TransferResult transfer) {
  FetchResult page{std::move(transfer.body), transfer.statusCode,
                   PageFailure(transfer.failure, transfer.statusCode)};
  page.transient = transfer.completed ? IsTransientStatus(transfer.statusCode) : transfer.transient;
  page.retryAfter = std::chrono::seconds(transfer.retryAfterSeconds);
  return page;
}

std::string NormalisedUrl(const Text& url) {
  const UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, UrlForWire(url).c_str(), 0) != CURLUE_OK)
    return {};
  return UrlText(handle.get());
}

std::string UrlOfParts(bool secure, const Text& host, int port, const Text& path) {
  const UrlHandle handle(curl_url());
  if (!handle) return {};
  // The host goes in on its own, after the path, so curl checks it as a host
  // name and no byte of it can pass for a path or a query.
  const std::string withoutHost =
      std::string(secure ? "https" : "http") + "://host.invalid" + PathForWire(path);
  const std::string portText = std::to_string(port);
  if (curl_url_set(handle.get(), CURLUPART_URL, withoutHost.c_str(), 0) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_HOST, HostForWire(host).c_str(), 0) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  return UrlText(handle.get());
}

}  // namespace zv::web
