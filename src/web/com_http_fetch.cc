/*
 * Runs one fetch for a script-style request object and writes what it learns back into the
 * caller's options. ComHttpFetchResult copies the object's Settings (or defaults), lets
 * ApplyOptions change them from the options, and stores them back on the object before anything is
 * sent. It then builds a TransferRequest from the completed header block, the cookies, the body
 * and, through ApplySettings, those settings. After the transfer it copies headers, status and
 * cookies into the options.
 */
#include "web/com_http_fetch.h"

#include <algorithm>
#include <climits>

#include "web/curl_transfer.h"
#include "web/headers.h"

namespace zv::web {
namespace {

// What a request object does before any fetch sets its time-outs.
constexpr int kObjectConnectTimeoutMs = 60000;
// Curl stalls are counted in seconds, so this gives 30.
constexpr int kObjectTransferTimeoutMs = 30000;
// Used when the time-out is absent (read as 0) or below 1 second.
constexpr int kDefaultTimeoutMs = 15000;

// The certificate errors Option(4) may name as ignored.
constexpr int kIgnoreUnknownAuthority = 0x0100;
constexpr int kIgnoreWrongUsage = 0x0200;
constexpr int kIgnoreHostMismatch = 0x1000;
constexpr int kIgnoreDateInvalid = 0x2000;
// ApplyOptions writes all four on every fetch, so any Option(4) already on the object is replaced.
constexpr int kIgnoredCertificateErrors =
    kIgnoreUnknownAuthority | kIgnoreWrongUsage | kIgnoreHostMismatch | kIgnoreDateInvalid;
// Peer checking stops only when all three chain errors are ignored; a host mismatch is judged on
// its own.
constexpr int kChainErrors = kIgnoreUnknownAuthority | kIgnoreWrongUsage | kIgnoreDateInvalid;

// Other values of the flag attach the credentials to neither side.
constexpr int kCredentialsForServer = 0;
constexpr int kCredentialsForProxy = 1;

void SetTimeouts(RequestObject::Settings& settings, int timeoutMs) {
  settings.timeoutsSet = true;
  settings.resolveTimeoutMs = settings.connectTimeoutMs = timeoutMs;
  settings.sendTimeoutMs = settings.receiveTimeoutMs = timeoutMs;
}

// Steps 4 to 8 of a fetch: what it writes on the request object.
void ApplyOptions(RequestObject::Settings& settings, const FetchOptions& options) {
  const int timeoutSeconds = options.timeoutSeconds.value_or(0);
  // -1 keeps whatever time-outs the object already holds; 5 seconds, for example, gives 5000 ms on
  // all four.
  if (timeoutSeconds != -1) {
    // In 64 bits, then held at the largest int: seconds past 24 days overflow.
    SetTimeouts(settings, timeoutSeconds < 1 ? kDefaultTimeoutMs
                                             : static_cast<int>(std::min<long long>(
                                                   timeoutSeconds * 1000LL, INT_MAX)));
  }
  const Text proxy = options.proxy.value_or("");
  if (!proxy.empty()) {
    settings.proxy = proxy;
    const Text proxyUser = options.proxyUser.value_or("");
    // Proxy credentials are taken only together with a non-empty proxy.
    if (!proxyUser.empty()) {
      settings.proxyUser = proxyUser;
      settings.proxyPassword = options.proxyPassword.value_or("");
      settings.proxyCredentialsFlag = options.proxyCredentialsFlag.value_or(kCredentialsForProxy);
    }
  }
  // Only turns redirects off; nothing here turns them back on for the object.
  if (options.noRedirect.value_or(false)) settings.enableRedirects = false;
  settings.sslErrorIgnoreFlags = kIgnoredCertificateErrors;
}

void ApplySettings(TransferRequest& request, const RequestObject::Settings& settings) {
  if (settings.timeoutsSet) {
    // In 64 bits: each time-out may be as large as an int holds.
    request.connectTimeoutMs =
        static_cast<long>(settings.resolveTimeoutMs) + settings.connectTimeoutMs;
    // Rounds up to whole seconds: 1500 ms gives 2, 15000 ms gives 15.
    request.stallSeconds =
        (std::max<long>(settings.sendTimeoutMs, settings.receiveTimeoutMs) + 999) / 1000;
  } else {
    request.connectTimeoutMs = kObjectConnectTimeoutMs;
    request.stallSeconds = kObjectTransferTimeoutMs / 1000;
  }
  request.proxy = settings.proxy;
  if (!settings.proxyUser.empty()) {
    const Credentials credentials{settings.proxyUser, settings.proxyPassword};
    if (settings.proxyCredentialsFlag == kCredentialsForProxy)
      request.proxyCredentials = credentials;
    if (settings.proxyCredentialsFlag == kCredentialsForServer)
      request.serverCredentials = credentials;
  }
  request.followRedirects = settings.enableRedirects;
  request.verifyPeer = (settings.sslErrorIgnoreFlags & kChainErrors) != kChainErrors;
  request.verifyHost = (settings.sslErrorIgnoreFlags & kIgnoreHostMismatch) == 0;
}

// The Cookie field first, then every field of the completed block.
std::vector<std::pair<Text, Text>> RequestFields(const Text& cookies, const Text& block) {
  std::vector<std::pair<Text, Text>> fields;
  // The Cookie field comes before the block's own fields.
  if (!cookies.empty()) fields.emplace_back("Cookie", cookies);
  for (auto& field : HeaderFieldsOf(block)) fields.push_back(std::move(field));
  return fields;
}

Bytes BodyOf(const FetchOptions& options) {
  // Non-empty post bytes take precedence over the post text.
  if (options.postBytes && !options.postBytes->empty()) return *options.postBytes;
  return text::TextToBytes(options.postText.value_or(""));
}

}  // namespace

// Returns a copy taken under the mutex.
RequestObject::Settings RequestObject::Get() const {
  MutexLock lock(mutex_);
  return settings_;
}

void RequestObject::Set(const Settings& settings) {
  MutexLock lock(mutex_);
  settings_ = settings;
}

Bytes ComHttpFetch(const Text& url, FetchOptions& options) {
  return ComHttpFetchResult(url, options).body;
}

FetchResult ComHttpFetchResult(const Text& url, FetchOptions& options) {
  RequestObject::Settings settings =
      options.requestObject ? options.requestObject->Get() : RequestObject::Settings{};
  ApplyOptions(settings, options);
  // Stored before the transfer, so the settings stay even when it fails.
  if (options.requestObject) options.requestObject->Set(settings);

  Text block = options.requestHeaders.value_or("");
  // The completed block is written back into the options for the caller.
  ComposeRequestHeaders(block, url, true);
  options.requestHeaders = block;
  Text cookies = options.cookies.value_or("");

  TransferRequest request;
  request.url = NormalisedUrl(url);
  request.verb = VerbOf(options.method);
  request.headers = RequestFields(cookies, block);
  request.body = BodyOf(options);
  request.cancel = options.cancel;
  ApplySettings(request, settings);
  TransferResult result = PerformTransfer(request);
  // An incomplete exchange leaves nothing of the response behind.
  if (!result.completed)
    result = TransferResult{false, {}, {}, 0, std::move(result.failure), result.transient, 0};

  // After an incomplete exchange these are empty and the status is 0, since the result was reset
  // above.
  options.responseHeaders = result.rawHeaders;
  options.statusCode = result.statusCode;
  options.returnedCookies = CollectSetCookies(options.responseHeaders);
  // The returned cookies are merged into the caller's cookie text, which is then written back.
  MergeCookies(cookies, options.returnedCookies);
  options.cookies = cookies;
  return PageResultOf(std::move(result));
}

}  // namespace zv::web
