// What both page fetches put on the wire for a URL: text outside ASCII as
// percent-encoded UTF-8, as browsers and the site itself write it, spaces as
// "%20" in path and query alike, and ASCII URLs exactly as given. A Referer
// header is a URL too and goes out the same way.
#include <gtest/gtest.h>

#include <string>

#include "support/test_server.h"
#include "text/codepage.h"
#include "web/com_http_fetch.h"
#include "web/inet_http_fetch.h"

namespace zv::web {
namespace {

using testing::Reply;
using testing::TestServer;

struct Fetch {
  const char* name;
  Bytes (*fetch)(const Text&, FetchOptions&);
};

class WireUrlOfBothFetches : public ::testing::TestWithParam<Fetch> {};

INSTANTIATE_TEST_SUITE_P(Web, WireUrlOfBothFetches,
                         ::testing::Values(Fetch{"ComHttpFetch", &ComHttpFetch},
                                           Fetch{"InetHttpFetch", &InetHttpFetch}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WireUrlOfBothFetches, SendTheUrlAsBrowsersDo) {
  struct Case {
    std::string target;  // after the host, in UTF-8; the fetch is given it as GBK text
    std::string sent;
    std::string routedPath;  // the path the server decodes from what was sent
  };
  const Case cases[] = {
      {"/d/测试 页.html?k=值 1", "/d/%E6%B5%8B%E8%AF%95%20%E9%A1%B5.html?k=%E5%80%BC%201",
       "/d/测试 页.html"},
      {"/a b?q=c d", "/a%20b?q=c%20d", "/a b"},
      {"/plain/7.html?x=1&y=%41+b", "/plain/7.html?x=1&y=%41+b", "/plain/7.html"},
      {"/odd\"<>{}|^`\\?x=[y]&z='w'", "/odd\"<>{}|^`\\?x=[y]&z='w'", "/odd\"<>{}|^`\\"},
  };
  TestServer server;
  for (const Case& c : cases) {
    server.Answer(c.routedPath, Reply{200, {}, "found", {}});
    FetchOptions options;
    const Bytes body = GetParam().fetch(text::Gbk(server.Url(c.target)), options);
    EXPECT_EQ(std::string(body.begin(), body.end()), "found") << c.target;
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().back().target, c.sent) << c.target;
  }
}

TEST_P(WireUrlOfBothFetches, SendTheRefererAsTheUrlGoesOut) {
  struct Case {
    std::string target;   // the URL fetched, after the host, in UTF-8
    std::string headers;  // the caller's header block, in UTF-8; the fetch is given it as GBK
    std::string sent;     // the Referer sent, after "Referer: "; "{url}" is the server's URL
  };
  const Case cases[] = {
      // The default Referer is the page's own URL.
      {"/d/测试 页.html?k=值", "", "{url}/d/%E6%B5%8B%E8%AF%95%20%E9%A1%B5.html?k=%E5%80%BC"},
      {"/plain?x=%41+b", "", "{url}/plain?x=%41+b"},
      // The caller's Referer goes out as a URL does, whatever its letter case.
      {"/plain", "Referer: http://目录.test/列表 1?q=词",
       "http://目录.test/%E5%88%97%E8%A1%A8%201?q=%E8%AF%8D"},
      {"/plain", "referer: http://other.test/a?b=%E4", "http://other.test/a?b=%E4"},
  };
  TestServer server;
  server.Answer("/d/测试 页.html", Reply{200, {}, "found", {}});
  server.Answer("/plain", Reply{200, {}, "found", {}});
  for (const Case& c : cases) {
    FetchOptions options;
    if (!c.headers.empty()) options.requestHeaders = text::Gbk(c.headers);
    const Bytes body = GetParam().fetch(text::Gbk(server.Url(c.target)), options);
    EXPECT_EQ(std::string(body.begin(), body.end()), "found") << c.target;
    ASSERT_FALSE(server.Requests().empty());
    std::string expected = c.sent;
    if (expected.starts_with("{url}")) expected = server.Url("") + expected.substr(5);
    EXPECT_EQ(server.Requests().back().Header("Referer"), expected) << c.target << " " << c.headers;
  }
}

}  // namespace
}  // namespace zv::web
