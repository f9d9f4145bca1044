// What both page fetches put on the wire for a URL: text outside ASCII as
// percent-encoded UTF-8, as browsers and the site itself write it, spaces as
// "%20" in path and query alike, and ASCII URLs exactly as given.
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

}  // namespace
}  // namespace zv::web
