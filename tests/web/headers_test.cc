/*
 * Checks the header helpers on their own, each against a table of inputs and the exact strings it
 * must produce. ComposeRequestHeaders fills in default lines, SplitHeaderLine splits one line,
 * CollectSetCookies gathers Set-Cookie values while rewriting the header name in place, and
 * MergeCookies joins two cookie lists and rewrites both arguments. Each case prints its input on
 * failure, so the row at fault can be found.
 */
#include "web/headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::web {
namespace {

const std::string kUrl = "http://example.test/page?id=1";
// The default agent as it appears on the wire. It is expected only in rows where withUserAgent is
// true.
const std::string kUserAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

TEST(ComposeRequestHeaders, AddsTheMissingDefaultLinesInOrder) {
  struct Case {
    std::string block;
    bool withUserAgent;
    std::string expected;
  };
  // Missing defaults are appended after the block in the order Accept, Referer, Accept-Language,
  // User-Agent, Content-Type. A default is skipped when the block already holds its header text,
  // matched case-sensitively and anywhere in a line, as the rows show.
  const std::vector<Case> cases = {
      {"", true,
       "Accept: */*\r\nReferer: " + kUrl + "\r\nAccept-Language: zh-cn\r\n" + kUserAgentLine +
           "\r\nContent-Type: application/x-www-form-urlencoded"},
      {"", false,
       "Accept: */*\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      // The tests are case-sensitive: a lower-case line does not count.
      {"accept: text/html", false,
       "accept: text/html\r\nAccept: */*\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      // The tests are not anchored to line starts.
      {"X-Accept: 1", false,
       "X-Accept: 1\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      {"User-Agent: Bot/1", true,
       "User-Agent: Bot/1\r\nAccept: */*\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      {"Referer: http://other.test/", true,
       "Referer: http://other.test/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + kUserAgentLine +
           "\r\nContent-Type: application/x-www-form-urlencoded"},
      {"X-Note: Content-Type: none\r\nAccept: text/plain", false,
       "X-Note: Content-Type: none\r\nAccept: text/plain\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn"},
      {"Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nUser-Agent: u\r\nContent-Type: c", true,
       "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nUser-Agent: u\r\nContent-Type: c"},
  };
  for (const Case& c : cases) {
    std::string block = c.block;
    ComposeRequestHeaders(block, kUrl, c.withUserAgent);
    EXPECT_EQ(block, c.expected) << "block: " << c.block << " withUserAgent: " << c.withUserAgent;
  }
}

TEST(SplitHeaderLine, GivesTheTrimmedNameAndValue) {
  struct Case {
    std::string line;
    std::string name;
    std::string value;
  };
  // The line splits at its first colon, so a URL value keeps its own colons. Blanks around name
  // and value are trimmed, and a line with no colon gives two empty strings.
  const std::vector<Case> cases = {
      {"no colon here", "", ""},
      {"", "", ""},
      {"Referer: http://example.test:8080/a?b=c", "Referer", "http://example.test:8080/a?b=c"},
      {"  Name  :   value  ", "Name", "value"},
      {"Name:", "Name", ""},
      {": value", "", "value"},
      {"\xA1\xA1Name\xA1\xA1:\xA1\xA1v\xA1\xA1", "Name", "v"},  // ideographic spaces are blanks
      {"Name:\tv\r", "Name", "\tv\r"},                          // tabs and CR are not
  };
  for (const Case& c : cases) {
    const auto [name, value] = SplitHeaderLine(c.line);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(CollectSetCookies, CollectsTheEntriesAndNormalisesTheName) {
  struct Case {
    std::string headers;
    std::string cookies;
    std::string normalised;
  };
  // Matches the header name in any letter case and rewrites it to Set-Cookie in place. Each value,
  // up to its first semicolon and trimmed, is joined to the others with "; ".
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", "",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"},
      {"", "", ""},
      {"set-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n", "a=1; b=2",
       "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"},
      {"SET-COOKIE:  c=3 ;Path=/", "c=3", "Set-Cookie:  c=3 ;Path=/"},
      {"set-COOKIE:g=7", "g=7", "Set-Cookie:g=7"},
      {"Set-Cookie: e=5; Path=/\r\nX-Other: 1\r\nSet-Cookie: f=6; HttpOnly\r\n\r\n", "e=5; f=6",
       "Set-Cookie: e=5; Path=/\r\nX-Other: 1\r\nSet-Cookie: f=6; HttpOnly\r\n\r\n"},
      // "Set-Cookie" inside another header's text still makes a cookie line.
      {"X-Note: about Set-Cookie handling", "X-Note: about Set-Cookie handling",
       "X-Note: about Set-Cookie handling"},
      {"X-Note: Set-Cookie; here\r\nSet-Cookie: d=4", "; d=4",
       "X-Note: Set-Cookie; here\r\nSet-Cookie: d=4"},
      {"Set-Cookie: n=\xD6\xD0\xCE\xC4; path=/", "n=\xD6\xD0\xCE\xC4",
       "Set-Cookie: n=\xD6\xD0\xCE\xC4; path=/"},
      // An "s" that is the trail byte of a GBK character begins no name.
      {"X: \x81set-cookie: a=1", "", "X: \x81set-cookie: a=1"},
  };
  for (const Case& c : cases) {
    std::string headers = c.headers;
    EXPECT_EQ(CollectSetCookies(headers), c.cookies) << c.headers;
    EXPECT_EQ(headers, c.normalised) << c.headers;
  }
}

TEST(MergeCookies, PutsNewEntriesFirstAndDropsDeletedAndRepeated) {
  struct Case {
    std::string cookies;
    std::string newCookies;
    std::string merged;
    std::string newAfter;
  };
  // New entries come first, then the old ones whose names are not among the new, and an entry
  // whose value is deleted is dropped. In the first row, b=3 and c=4 lead, old b=2 is dropped by
  // name, and a=1 follows. newCookies comes back with the blanks after its semicolons removed.
  const std::vector<Case> cases = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
      {"s=1; x=5", "x=deleted", "s=1", "x=deleted"},
      {"", "a=1; a=1", "a=1", "a=1;a=1"},
      {"", "", "", ""},
      {"a = 1; b=2", "a=9", "a=9; b=2", "a=9"},
      {"a=1; a=1", "", "a=1", ""},
      {"a=1", "a=2; a=3", "a=2; a=3", "a=2;a=3"},  // new entries are not merged by name
      {"k; j=1", "", "k; j=1", ""},                // an entry without "=" is its own name
      {"k=1", "=deleted; deleted", "deleted; k=1", "=deleted;deleted"},
      {"a=1;b=2", "c=3;", "c=3; a=1; b=2", "c=3;"},
      {"A=1", "a=2", "a=2; A=1", "a=2"},  // names are case-sensitive
      {"a=\xA1\xA1"
       "1",
       "", "a=1", ""},
      {"a=1;;b=2", "", "a=1; ; b=2", ""},  // an empty entry stays an entry
  };
  // Both arguments are rewritten: cookies to the merged list and newCookies to its compacted form.
  for (const Case& c : cases) {
    std::string cookies = c.cookies;
    std::string newCookies = c.newCookies;
    EXPECT_EQ(MergeCookies(cookies, newCookies), c.merged) << c.cookies << " + " << c.newCookies;
    EXPECT_EQ(cookies, c.merged) << c.cookies << " + " << c.newCookies;
    EXPECT_EQ(newCookies, c.newAfter) << c.cookies << " + " << c.newCookies;
  }
}

}  // namespace
}  // namespace zv::web
