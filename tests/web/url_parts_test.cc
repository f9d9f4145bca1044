#include "web/url_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace zv::web {
namespace {

TEST(UrlParts, SplitsUrlsAsTheConnectionUsesThem) {
  struct Case {
    std::string url;
    std::string host;
    std::string hostWithPort;
    int port;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"http://WWW.Example.COM:8080/a/b?c=1", "www.example.com", "www.example.com:8080", 8080,
       "/a/b?c=1"},
      {"HTTPS://Secure.Example.com/X/Y", "secure.example.com", "secure.example.com", 443, "/X/Y"},
      {"https://example.com:8443/p", "example.com", "example.com:8443", 8443, "/p"},
      {"http://example.com", "example.com", "example.com", 80, "/"},
      // The host part runs to the first "/", so a query right after it stays
      // in the host and the path is "/".
      {"http://example.com?q=1", "example.com?q=1", "example.com?q=1", 80, "/"},
      {"example.com/a", "example.com", "example.com", 80, "/a"},
      {"Example.com:81/a", "example.com", "example.com:81", 81, "/a"},
      {"http://example.com:abc/", "example.com", "example.com:abc", 0, "/"},
      {"http://example.com/dir/http://x/", "example.com", "example.com", 80, "/dir/http://x/"},
      {"", "", "", 80, "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHost(c.url, false), c.host) << c.url;
    EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort) << c.url;
    EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
    EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
    const UrlPieces pieces = SplitUrl(c.url);
    EXPECT_EQ(pieces.host, c.host) << c.url;
    EXPECT_EQ(pieces.port, c.port) << c.url;
    EXPECT_EQ(pieces.path, c.path) << c.url;
  }
}

// Browsers' form: text after the host as UTF-8, then its spaces and non-ASCII
// bytes as "%XX"; ASCII URLs unchanged but for their spaces.
TEST(UrlForWire, EncodesFromUtf8AsBrowsersDo) {
  struct Case {
    std::string utf8Url;  // the URL as the GBK text holds it, written in UTF-8
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"http://h/d/测试.html", "http://h/d/%E6%B5%8B%E8%AF%95.html"},
      {"http://h:8080/d/测 试?q=值 1&r=a+b",
       "http://h:8080/d/%E6%B5%8B%20%E8%AF%95?q=%E5%80%BC%201&r=a+b"},
      {"http://h/a b?q=c d#f g", "http://h/a%20b?q=c%20d#f%20g"},
      {"http://h?q=美", "http://h?q=%E7%BE%8E"},
      {"http://h/already%20done%E6%B5", "http://h/already%20done%E6%B5"},
      {"http://h/a\"b<c>{d}|e^f`g\\h?x=[y]&z='w'", "http://h/a\"b<c>{d}|e^f`g\\h?x=[y]&z='w'"},
      {"http://测试.example/路", "http://测试.example/%E8%B7%AF"},  // a host only as UTF-8
      {"h/测", "h/%E6%B5%8B"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlForWire(text::Gbk(c.utf8Url)), c.wire) << c.utf8Url;
  EXPECT_EQ(PathForWire(text::Gbk("/d/测 试?q=值")), "/d/%E6%B5%8B%20%E8%AF%95?q=%E5%80%BC");
  EXPECT_EQ(HostForWire(text::Gbk("测试.example")), "测试.example");
}

}  // namespace
}  // namespace zv::web
