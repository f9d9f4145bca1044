/*
 * Drives ComHttpFetch and ComHttpFetchResult against a local TestServer and checks two things: the
 * request line, header lines and body the server recorded, and what the call writes back into its
 * FetchOptions. LinesAfterHost and DefaultLines fix the expected header order, so a change to the
 * default lines or their order shows up in several tests at once. Cookie handling, verb choice,
 * redirects, timeouts on a shared RequestObject, proxy credentials, certificate errors, refused
 * connections and error statuses each get their own test.
 */
#include "web/com_http_fetch.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/test_server.h"
#include "web/headers.h"

namespace zv::web {
namespace {

using testing::RecordedRequest;
using testing::Reply;
using testing::TestServer;

// Copies the raw bytes into a string unchanged, so binary or non-UTF-8 bodies compare byte for
// byte.
std::string AsString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Every header line but Host, which the transport adds itself.
std::vector<std::string> LinesAfterHost(const RecordedRequest& request) {
  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    // Only the exact prefix "Host:" is skipped, so a host line in another letter case would stay
    // in the list.
    if (!line.starts_with("Host:")) lines.push_back(line);
  }
  return lines;
}

// The five lines the fetch adds when the caller's block has none of them, in the order they must
// go out. The Referer is the fetched URL itself, query included.
std::vector<std::string> DefaultLines(const std::string& url) {
  return {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          std::string("User-Agent: ") + kDefaultUserAgent,
          "Content-Type: application/x-www-form-urlencoded"};
}

TEST(ComHttpFetch, WithEverythingLeftOutSendsAPlainGetWithTheDefaultLines) {
  TestServer server;
  server.Answer("/page", Reply{200, {{"Content-Type", "text/html"}}, "hello", {}});
  const std::string url = server.Url("/page?k=1");

  // Nothing is set, so method, block, cookies and timeout all take their fallbacks.
  FetchOptions options;
  const FetchResult result = ComHttpFetchResult(url, options);

  EXPECT_EQ(AsString(result.body), "hello");
  EXPECT_EQ(result.httpStatus, 200);
  EXPECT_EQ(result.failure, "");
  ASSERT_EQ(server.Requests().size(), 1u);
  const RecordedRequest request = server.Requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/page?k=1");
  EXPECT_EQ(LinesAfterHost(request), DefaultLines(url));  // in this order, and no Cookie line
  EXPECT_EQ(request.body, "");

  // The call writes back the status, the composed block joined by CRLF with no trailing CRLF, and
  // the raw response head ending in its blank line.
  EXPECT_EQ(options.statusCode, 200);
  EXPECT_EQ(options.requestHeaders,
            "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\nUser-Agent: " +
                kDefaultUserAgent + "\r\nContent-Type: application/x-www-form-urlencoded");
  EXPECT_TRUE(options.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"))
      << options.responseHeaders;
  EXPECT_TRUE(options.responseHeaders.ends_with("\r\n\r\n")) << options.responseHeaders;
  EXPECT_EQ(options.returnedCookies, "");
  EXPECT_EQ(options.cookies, "");  // the merge runs on every call
}

TEST(ComHttpFetch, SendsTheCookieFirstThenTheBlockLinesSkippingEmptyOnes) {
  TestServer server;
  server.Answer("/", Reply{200, {{"Set-Cookie", "b=2; Path=/"}}, "", {}});
  const std::string url = server.Url("/");

  FetchOptions options;
  options.cookies = "a=1";
  // The empty line between the two real ones and the line with no colon are both dropped rather
  // than sent.
  options.requestHeaders = "X-One: 1\r\n\r\nX-Two: two words\r\nno colon line";
  ComHttpFetch(url, options);

  ASSERT_EQ(server.Requests().size(), 1u);
  // The Cookie line goes out before the caller's lines, and the defaults follow them.
  std::vector<std::string> expected = {"Cookie: a=1", "X-One: 1", "X-Two: two words"};
  for (const std::string& line : DefaultLines(url)) expected.push_back(line);
  EXPECT_EQ(LinesAfterHost(server.Requests()[0]), expected);
  // Only the name=value part of Set-Cookie comes back, without Path. The merge then puts the new
  // entry before the old one, giving b=2 before a=1.
  EXPECT_EQ(options.returnedCookies, "b=2");
  EXPECT_EQ(options.cookies, "b=2; a=1");
}

TEST(ComHttpFetch, SelectsTheVerbFromTheMethod) {
  struct Case {
    std::optional<int> method;
    std::string verb;
  };
  // Only 1 and 2 choose another verb. Absent, 0, 3 and -1 all fall back to GET.
  const std::vector<Case> cases = {{std::nullopt, "GET"}, {0, "GET"}, {1, "POST"},
                                   {2, "HEAD"},           {3, "GET"}, {-1, "GET"}};
  TestServer server;
  server.Answer("/", Reply{200, {}, "body", {}});
  // One server serves every case, so each check reads the last recorded request rather than a
  // fixed index.
  for (const Case& c : cases) {
    FetchOptions options;
    options.method = c.method;
    options.postText = "t=1";  // sent with a POST only
    const Bytes body = ComHttpFetch(server.Url("/"), options);
    ASSERT_FALSE(server.Requests().empty());
    const RecordedRequest request = server.Requests().back();
    // value_or(99) labels the absent case in the failure output.
    EXPECT_EQ(request.method, c.verb) << c.method.value_or(99);
    EXPECT_EQ(request.body, c.verb == "POST" ? "t=1" : "") << c.method.value_or(99);
    // A HEAD response carries no body, so the call returns empty even though the route has one.
    EXPECT_EQ(AsString(body), c.verb == "HEAD" ? "" : "body");
    EXPECT_EQ(options.statusCode, 200);
  }
}

TEST(ComHttpFetch, SendsPostBytesInsteadOfPostText) {
  TestServer server;
  server.Answer("/post", Reply{201, {}, "made", {}});
  // A zero byte and high bytes mean the body must go out as raw bytes, neither cut at the zero nor
  // re-encoded.
  const Bytes bytes = {'k', '=', 0x00, 0xD6, 0xD0, 0xFF};

  FetchOptions options;
  options.method = 1;
  // postBytes is sent in place of postText when both are set.
  options.postText = "ignored=1";
  options.postBytes = bytes;
  const Bytes body = ComHttpFetch(server.Url("/post"), options);

  EXPECT_EQ(AsString(body), "made");
  EXPECT_EQ(options.statusCode, 201);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].body, AsString(bytes));
  EXPECT_EQ(server.Requests()[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // The bytes given are still there unchanged after the call.
  EXPECT_EQ(options.postBytes, bytes);

  // With postText alone, its high bytes still reach the server unchanged.
  FetchOptions textOnly;
  textOnly.method = 1;
  textOnly.postText = "q=\xD6\xD0";
  ComHttpFetch(server.Url("/post"), textOnly);
  EXPECT_EQ(server.Requests().back().body, "q=\xD6\xD0");
}

TEST(ComHttpFetch, FollowsRedirectsUnlessNoRedirect) {
  TestServer server;
  server.Answer("/from", testing::RedirectTo("/to"));
  server.Answer("/to", Reply{200, {}, "arrived", {}});

  FetchOptions follow;
  EXPECT_EQ(AsString(ComHttpFetch(server.Url("/from"), follow)), "arrived");
  EXPECT_EQ(follow.statusCode, 200);
  EXPECT_TRUE(follow.responseHeaders.starts_with("HTTP/1.1 200"))
      << "only the last response's headers";

  FetchOptions stay;
  stay.noRedirect = true;
  ComHttpFetch(server.Url("/from"), stay);
  EXPECT_EQ(stay.statusCode, 302);
  EXPECT_NE(stay.responseHeaders.find("Location: /to\r\n"), std::string::npos);
  // Three requests in all: /from and /to for the fetch that follows, then /from alone for the one
  // that stays.
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Requests()[2].target, "/from");
}

TEST(ComHttpFetch, TimeoutSecondsSetsAllFourTimeoutsOnTheObject) {
  struct Case {
    std::optional<int> timeoutSeconds;
    bool set;
    int milliseconds;
  };
  // Absent, zero and negatives other than -1 give 15000 ms, and -1 alone leaves the timeouts
  // unset. Seconds are multiplied by 1000: 2147483 gives 2147483000, just under INT_MAX
  // (2147483647). 2147484 would give 2147484000, so it is held at INT_MAX.
  const std::vector<Case> cases = {
      {std::nullopt, true, 15000}, {0, true, 15000},
      {-5, true, 15000},           {3, true, 3000},
      {2147483, true, 2147483000}, {2147484, true, INT_MAX},  // past an int: held there
      {INT_MAX, true, INT_MAX},    {-1, false, 0}};
  TestServer server;
  server.Answer("/", Reply{});
  for (const Case& c : cases) {
    FetchOptions options;
    options.timeoutSeconds = c.timeoutSeconds;
    // A fresh RequestObject each round, read back through Get() after the call, shows exactly what
    // this one fetch set on it.
    options.requestObject = std::make_shared<RequestObject>();
    ComHttpFetch(server.Url("/"), options);
    const RequestObject::Settings settings = options.requestObject->Get();
    const int given = c.timeoutSeconds.value_or(99);
    EXPECT_EQ(settings.timeoutsSet, c.set) << given;
    EXPECT_EQ(settings.resolveTimeoutMs, c.milliseconds) << given;
    EXPECT_EQ(settings.connectTimeoutMs, c.milliseconds) << given;
    EXPECT_EQ(settings.sendTimeoutMs, c.milliseconds) << given;
    EXPECT_EQ(settings.receiveTimeoutMs, c.milliseconds) << given;
    // The certificate-error flags are set in every row, whatever the timeout.
    EXPECT_EQ(settings.sslErrorIgnoreFlags, 0x3300) << given;
  }
}

TEST(ComHttpFetch, ACallerOwnedObjectKeepsTheSettingsOfEarlierFetches) {
  TestServer server;
  server.Answer("/from", testing::RedirectTo("/to"));
  server.Answer("/to", Reply{200, {}, "arrived", {}});
  // The same object is given to both fetches, so the second one starts from what the first left on
  // it.
  const auto object = std::make_shared<RequestObject>();

  FetchOptions first;
  first.requestObject = object;
  first.timeoutSeconds = 7;
  first.noRedirect = true;
  ComHttpFetch(server.Url("/from"), first);

  FetchOptions second;  // leaves the time-outs alone and asks nothing of redirects
  second.requestObject = object;
  // -1 skips the timeout step, so the 7 s set by the first fetch stays on the object.
  second.timeoutSeconds = -1;
  ComHttpFetch(server.Url("/from"), second);

  EXPECT_EQ(second.statusCode, 302) << "Option(6) stays off on the object";
  EXPECT_EQ(object->Get().receiveTimeoutMs, 7000);
  EXPECT_FALSE(object->Get().enableRedirects);
}

TEST(ComHttpFetch, GoesThroughTheProxyWithTheCredentialsForTheFlag) {
  struct Case {
    std::optional<Text> proxyUser;
    std::optional<int> proxyCredentialsFlag;
    std::string proxyAuthorization;  // on the last request the proxy saw
    std::string authorization;
  };
  const std::string basic = "Basic dXNlcjpwYXNz";  // user:pass
  // With no user, no credentials are sent. With a user, the flag picks the header: absent or 1
  // gives Proxy-Authorization, and 0 gives Authorization.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "", ""},
      {"user", std::nullopt, basic, ""},  // left out reads as 1: for the proxy
      {"user", 1, basic, ""},
      {"user", 0, "", basic},  // 0: for the server
  };
  for (const Case& c : cases) {
    TestServer proxy;
    // The .invalid name cannot resolve, so the page can only come through the proxy, which
    // receives the absolute URL as its target.
    const std::string target = "http://site.invalid/page";
    // Answers 200 once either credential header arrives. Otherwise it challenges with 407 or 401
    // as X-Want asks, and 200 when nothing is asked.
    proxy.Handle(target, [](const RecordedRequest& request) {
      if (request.HasHeader("Proxy-Authorization") || request.HasHeader("Authorization"))
        return Reply{200, {}, "ok", {}};
      if (request.Header("X-Want") == "proxy")
        return Reply{407, {{"Proxy-Authenticate", "Basic realm=\"p\""}}, "", {}};
      if (request.Header("X-Want") == "server")
        return Reply{401, {{"WWW-Authenticate", "Basic realm=\"s\""}}, "", {}};
      return Reply{200, {}, "ok", {}};
    });
    FetchOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    options.proxyUser = c.proxyUser;
    options.proxyPassword = "pass";
    options.proxyCredentialsFlag = c.proxyCredentialsFlag;
    // X-Want tells the handler which challenge to send. With no user it is left off, and the
    // request is answered plainly.
    if (c.proxyUser)
      options.requestHeaders = c.proxyCredentialsFlag == 0 ? "X-Want: server" : "X-Want: proxy";
    const FetchResult result = ComHttpFetchResult(target, options);

    const std::string label =
        c.proxyUser.value_or("-") + "/" + std::to_string(c.proxyCredentialsFlag.value_or(9));
    EXPECT_EQ(AsString(result.body), "ok") << label << " " << result.failure;
    ASSERT_FALSE(proxy.Requests().empty()) << label;
    EXPECT_EQ(proxy.Requests().back().target, target) << label;
    EXPECT_EQ(proxy.Requests().back().Header("Proxy-Authorization"), c.proxyAuthorization) << label;
    EXPECT_EQ(proxy.Requests().back().Header("Authorization"), c.authorization) << label;
  }
}

TEST(ComHttpFetch, IgnoresCertificateErrors) {
  // The test server's certificate is not trusted, so the body arrives only because certificate
  // errors are ignored.
  TestServer server(TestServer::Scheme::Https);
  server.Answer("/secure", Reply{200, {}, "secret", {}});
  FetchOptions options;
  const FetchResult result = ComHttpFetchResult(server.Url("/secure"), options);
  EXPECT_EQ(AsString(result.body), "secret") << result.failure;
  EXPECT_EQ(options.statusCode, 200);
}

TEST(ComHttpFetch, AFailedRequestStillMergesTheCookies) {
  // The server is destroyed at the end of the inner scope, leaving a port that nothing listens on.
  int deadPort = 0;
  {
    TestServer gone;
    deadPort = gone.port();
  }
  FetchOptions options;
  // The merge runs with no new cookies. Blanks are removed, the deleted entry is dropped and the
  // repeated name a keeps its first value, leaving a=1.
  options.cookies = "a = 1; x=deleted; a=2";
  const FetchResult result =
      ComHttpFetchResult("http://127.0.0.1:" + std::to_string(deadPort) + "/", options);

  EXPECT_TRUE(result.body.empty());
  EXPECT_EQ(result.failure, "connection refused");
  // With no response, the status stays 0 and no head is written.
  EXPECT_EQ(options.statusCode, 0);
  EXPECT_EQ(options.responseHeaders, "");
  EXPECT_EQ(options.returnedCookies, "");
  EXPECT_EQ(options.cookies, "a=1");
}

TEST(ComHttpFetch, ReturnsErrorStatusesWithTheirBodies) {
  TestServer server;
  // A 404 still returns its body and its cookies; only failure marks it as an error.
  server.Answer("/missing", Reply{404, {{"Set-Cookie", "seen=1"}}, "not here", {}});
  FetchOptions options;
  const FetchResult result = ComHttpFetchResult(server.Url("/missing"), options);
  EXPECT_EQ(AsString(result.body), "not here");
  EXPECT_EQ(result.failure, "HTTP 404");
  EXPECT_EQ(options.statusCode, 404);
  EXPECT_EQ(options.returnedCookies, "seen=1");
}

}  // namespace
}  // namespace zv::web
