// Faults both page fetches meet alike: other schemes, broken, stalled and
// oversized responses, and cancellation from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "support/test_server.h"
#include "web/cancel_token.h"
#include "web/com_http_fetch.h"
#include "web/curl_transfer.h"
#include "web/inet_http_fetch.h"

namespace zv::web {
namespace {

using std::chrono::milliseconds;
using testing::RawReply;
using testing::Reply;
using testing::TestServer;

std::string AsString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// One fetch under test: the name that labels the parameterised cases, and the entry point taking
// URL and options and returning a FetchResult.
struct Fetch {
  const char* name;
  FetchResult (*fetch)(const Text&, FetchOptions&);
};

// Each TEST_P below runs once for each of these two entries.
const Fetch kFetches[] = {{"ComHttpFetch", &ComHttpFetchResult},
                          {"InetHttpFetch", &InetHttpFetchResult}};

class BothFetches : public ::testing::TestWithParam<Fetch> {
 protected:
  // Fetches with default options. Tests that need other options call GetParam().fetch directly.
  FetchResult Get(const std::string& url) {
    FetchOptions options;
    return GetParam().fetch(url, options);
  }
};

// The name generator gives each instantiated case its fetch's name, so a failure shows which fetch
// broke.
INSTANTIATE_TEST_SUITE_P(Web, BothFetches, ::testing::ValuesIn(kFetches),
                         [](const auto& info) { return std::string(info.param.name); });

// A 200 head announcing contentLength bytes; the body is sent separately in pieces.
std::string Head(std::size_t contentLength) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

TEST_P(BothFetches, FetchOnlyHttpAndHttpsAlsoAcrossRedirects) {
  TestServer server;
  server.Answer("/secret", Reply{200, {}, "reachable only by http", {}});
  // Each scheme that takes a port points at the local server, so a fetch that accepted it could
  // actually reach something.
  const std::vector<std::string> elsewhere = {
      "file:///etc/hostname", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
      "gopher://127.0.0.1:" + std::to_string(server.port()) + "/secret",
      "dict://127.0.0.1:" + std::to_string(server.port()) + "/"};
  for (const std::string& url : elsewhere) {
    EXPECT_TRUE(Get(url).body.empty()) << url;
    // Each round points /jump at that round's URL.
    server.Answer("/jump", testing::RedirectTo(url));
    const FetchResult redirected = Get(server.Url("/jump"));
    EXPECT_TRUE(redirected.body.empty()) << "redirect to " << url;
    EXPECT_EQ(redirected.failure, "redirect to " + url.substr(0, url.find(':')) + ": refused");
    EXPECT_FALSE(redirected.transient);
  }
}

TEST_P(BothFetches, StopFollowingAfterTenRedirects) {
  TestServer server;
  // Each hop redirects to its own target plus "x", so the chain never ends and never repeats a
  // URL.
  server.Handle("/hop", [](const testing::RecordedRequest& request) {
    return testing::RedirectTo(request.target + "x");
  });
  const FetchResult result = Get(server.Url("/hop?n="));
  EXPECT_TRUE(result.body.empty());
  EXPECT_EQ(result.failure, "too many redirects");
  // Eleven requests: the first plus ten followed redirects. The eleventh redirect is not followed.
  EXPECT_EQ(server.Requests().size(), 11u);
}

TEST_P(BothFetches, ReturnBodiesByteForByte) {
  std::string binary = "\xFF\xFE not UTF-8 \xC3";
  // The explicit length of 6 keeps the two zero bytes, where a plain literal would stop at the
  // first.
  binary += std::string("\0\0zero", 6);
  // 3 MiB of 'L' with a marker byte every 4096 bytes, taken from the block index. A dropped,
  // repeated or shifted block therefore shows up as a mismatch.
  std::string large(3 << 20, 'L');
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>(i / 4096);
  const std::vector<std::string> bodies = {"", binary, large};
  TestServer server;
  for (const std::string& body : bodies) {
    server.Answer("/body", Reply{200, {}, body, {}});
    EXPECT_EQ(AsString(Get(server.Url("/body")).body), body) << body.size() << " bytes";
  }
}

TEST_P(BothFetches, ReadASlowBodyToItsEnd) {
  TestServer server;
  // The head goes out at once. The five body bytes follow one at a time, 150 ms apart (about 750
  // ms in all), and the connection closes after the last.
  RawReply drip{{{Head(5), {}}}, RawReply::End::Close, {}};
  for (char byte : std::string("slow!"))
    drip.pieces.push_back({std::string(1, byte), milliseconds(150)});
  server.Answer("/drip", drip);
  EXPECT_EQ(AsString(Get(server.Url("/drip")).body), "slow!");
}

// A half page is no page: nothing of it comes back, and the failure says how
// far it got (and why, after a read error).
TEST_P(BothFetches, GiveNothingOfABodyCutShort) {
  struct Case {
    const char* path;
    RawReply reply;
    std::string failure;
  };
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // With a Content-Length, the failure gives bytes received of bytes expected. A chunked body has
  // no total, so only the count received appears.
  const Case cases[] = {
      {"/closed",
       {{{Head(5000) + std::string(100, 'c'), {}}}, RawReply::End::Close, {}},
       "cut short after 100 of 5000 bytes"},
      {"/closed-in-chunks",
       {{{chunkedHead + "a\r\n0123456789\r\n", {}}}, RawReply::End::Close, {}},
       "cut short after 10 bytes"},
      {"/closed-slowly",
       {{{Head(100), {}}, {"0123456789", milliseconds(100)}}, RawReply::End::Close, {}},
       "cut short after 10 of 100 bytes"},
      // The pause lets the client read the ten bytes before the reset.
      {"/reset",
       {{{Head(100), {}}, {"0123456789", milliseconds(100)}, {"", milliseconds(200)}},
        RawReply::End::Reset,
        {}},
       "cut short after 10 of 100 bytes (connection reset)"},
      // A redirect is not the page: its next hop failing cuts nothing short.
      {"/redirect-to-nowhere",
       {{{"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n", {}}},
        RawReply::End::Close,
        {}},
       "connection refused"},
  };
  TestServer server;
  for (const Case& c : cases) server.Answer(c.path, c.reply);
  for (const Case& c : cases) {
    const FetchResult result = Get(server.Url(c.path));
    EXPECT_EQ(AsString(result.body), "") << c.path;
    EXPECT_EQ(result.failure, c.failure) << c.path;
  }
}

// A body of the cap is a page; one byte more, or a body that never ends, is
// refused once the cap is reached.
TEST_P(BothFetches, RefuseABodyOverThePageCap) {
  constexpr std::size_t kMiB = 1 << 20;
  // Builds a reply whose head announces size bytes, with the body following in 1 MiB pieces and
  // the last piece holding the remainder.
  const auto bodyOf = [&](std::size_t size) {
    RawReply reply{{{Head(size), {}}}, RawReply::End::Close, {}};
    for (std::size_t sent = 0; sent < size; sent += kMiB) {
      reply.pieces.push_back({std::string(std::min(kMiB, size - sent), 'h'), {}});
    }
    return reply;
  };
  struct Case {
    const char* path;
    RawReply reply;
    std::size_t bodySize;
    std::string failure;
  };
  // Exactly kMaxPageBytes comes back whole with no failure, and one byte more yields an empty
  // body. The endless reply has no Content-Length and never stops, so only the cap ends it.
  const std::vector<Case> cases = {
      {"/whole", bodyOf(kMaxPageBytes), kMaxPageBytes, ""},
      {"/over", bodyOf(kMaxPageBytes + 1), 0, "response body exceeds 8 MiB"},
      {"/endless",
       RawReply{{{"HTTP/1.1 200 OK\r\n\r\n", {}}, {std::string(kMiB, 'h'), {}}},
                RawReply::End::Endless,
                {}},
       0, "response body exceeds 8 MiB"},
  };
  TestServer server;
  for (const Case& c : cases) server.Answer(c.path, c.reply);
  for (const Case& c : cases) {
    const FetchResult result = Get(server.Url(c.path));
    EXPECT_EQ(result.body.size(), c.bodySize) << c.path;
    EXPECT_EQ(result.failure, c.failure) << c.path;
    // Hitting the cap does not count as a failure that may pass on a later try.
    EXPECT_FALSE(result.transient) << c.path;
  }
}

// An HTTP date `seconds` from now, as Retry-After may carry it.
std::string HttpDateIn(int seconds) {
  const std::time_t when = std::time(nullptr) + seconds;
  const std::tm parts = *std::gmtime(&when);  // the test's own thread alone reads the time
  char text[64];
  // The format is the fixed-width GMT form HTTP dates use, well within the 64-byte buffer.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

// Which failures may pass if the page is fetched again later, and the wait a
// Retry-After asked for (seconds or an HTTP date).
TEST_P(BothFetches, TellWhichFailuresMayPass) {
  TestServer server;
  int closedPort = 0;
  {
    TestServer gone;
    closedPort = gone.port();
  }
  struct Case {
    std::string path;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    bool transient;
    int retryAfterMin, retryAfterMax;
  };
  // Server errors, 408 and 429 may pass later; 404, 501 and a success do not. Retry-After is read
  // as plain seconds (7) or as a date about 120 s ahead. The lower bound of 118 allows for seconds
  // passing and for rounding between writing the date and reading it.
  const Case cases[] = {
      {"/fine", 200, {}, false, 0, 0},
      {"/missing", 404, {}, false, 0, 0},
      {"/not-implemented", 501, {}, false, 0, 0},
      {"/request-timeout", 408, {}, true, 0, 0},
      {"/internal", 500, {}, true, 0, 0},
      {"/bad-gateway", 502, {}, true, 0, 0},
      {"/gateway-timeout", 504, {}, true, 0, 0},
      {"/busy", 503, {{"Retry-After", "7"}}, true, 7, 7},
      {"/slow-down", 429, {{"Retry-After", HttpDateIn(120)}}, true, 118, 120},
  };
  for (const Case& c : cases) {
    server.Answer(c.path, Reply{c.status, c.headers, "body", {}});
    const FetchResult result = Get(server.Url(c.path));
    EXPECT_EQ(result.transient, c.transient) << c.path;
    EXPECT_GE(result.retryAfter.count(), c.retryAfterMin) << c.path;
    EXPECT_LE(result.retryAfter.count(), c.retryAfterMax) << c.path;
  }

  // No pieces and a reset: the connection drops before any response, unlike the cut-short bodies.
  server.Answer("/reset", RawReply{{}, RawReply::End::Reset, {}});
  const FetchResult reset = Get(server.Url("/reset"));
  EXPECT_EQ(reset.failure, "connection reset");
  EXPECT_TRUE(reset.transient);
  // A refused connection counts as transient just as a reset does.
  const FetchResult refused = Get("http://127.0.0.1:" + std::to_string(closedPort) + "/");
  EXPECT_EQ(refused.failure, "connection refused");
  EXPECT_TRUE(refused.transient);
}

TEST_P(BothFetches, DropHeaderLinesThatWouldSplitIntoTwo) {
  TestServer server;
  server.Answer("/", Reply{});
  FetchOptions options;
  // A line holding a bare LF or a bare CR is dropped whole, together with the text after that
  // character. Only the two clean lines reach the server.
  options.requestHeaders =
      "X-Kept: 1\r\nX-Bad: 1\nX-Injected: 2\r\nX-Cr: 1\rX-Injected-Cr: 2\r\nX-Also-Kept: 3";
  GetParam().fetch(server.Url("/"), options);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("X-Kept"), "1");
  EXPECT_EQ(server.Requests()[0].Header("X-Also-Kept"), "3");
  EXPECT_FALSE(server.Requests()[0].HasHeader("X-Injected"));
  EXPECT_FALSE(server.Requests()[0].HasHeader("X-Bad"));
  EXPECT_FALSE(server.Requests()[0].HasHeader("X-Cr"));
  EXPECT_FALSE(server.Requests()[0].HasHeader("X-Injected-Cr"));
}

// Cancels `token` from another thread once `delay` has passed.
class LateCancel {
 public:
  // The thread holds a reference to token, so the token must outlive this object. The destructor's
  // join makes sure the thread has finished first.
  LateCancel(CancelToken& token, milliseconds delay)
      : thread_([&token, delay] {
          std::this_thread::sleep_for(delay);
          token.Cancel();
        }) {}
  // Leaving the scope waits until the cancel has happened, even if the fetch returned first.
  ~LateCancel() { thread_.join(); }
  LateCancel(const LateCancel&) = delete;
  LateCancel& operator=(const LateCancel&) = delete;

 private:
  std::thread thread_;
};

TEST_P(BothFetches, ReturnEmptyWhenCancelledInFlight) {
  TestServer server;
  // Three ways to hang: no response at all; a head and 7 of 100 body bytes, then nothing; or a
  // whole reply held back 10 s. Cancelling at 200 ms must end each well before the 10 s stall.
  const RawReply stall{{}, RawReply::End::Stall, milliseconds(10000)};
  const RawReply stallMidBody{
      {{Head(100) + "partial", {}}}, RawReply::End::Stall, milliseconds(10000)};
  server.Answer("/stall", stall);
  server.Answer("/stall-mid-body", stallMidBody);
  server.Answer("/slow", Reply{200, {}, "late", milliseconds(10000)});

  for (const char* path : {"/stall", "/stall-mid-body", "/slow"}) {
    CancelToken token;
    FetchOptions options;
    options.cancel = &token;
    const auto started = std::chrono::steady_clock::now();
    FetchResult result;
    {
      // Scoped to this block so its destructor joins the cancelling thread before result is
      // checked and before token goes away.
      const LateCancel cancel(token, milliseconds(200));
      result = GetParam().fetch(server.Url(path), options);
    }
    EXPECT_TRUE(result.body.empty()) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
        << path << ": before the stall ended";
    EXPECT_EQ(result.failure, "cancelled") << path;
  }
}

TEST_P(BothFetches, StopForTheProcessShutdownToken) {
  // The threadsafe style runs the death-test body in a freshly started child process. Cancelling
  // the process-wide shutdown token there therefore does not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Fetch fetch = GetParam();
  // std::_Exit reports the outcome as the exit code and ends the child without running
  // destructors, so the stalled server is not waited for.
  EXPECT_EXIT(
      {
        TestServer server;
        server.Answer("/stall", RawReply{{}, RawReply::End::Stall, milliseconds(10000)});
        const LateCancel cancel(ProcessShutdownToken(), milliseconds(200));
        FetchOptions options;
        const FetchResult result = fetch.fetch(server.Url("/stall"), options);
        std::_Exit(result.body.empty() && result.failure == "cancelled" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zv::web
