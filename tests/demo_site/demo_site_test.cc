/*
 * Starts the demo site on a loopback port and checks it over HTTP with httplib clients: its search
 * pages, detail pages, not-found answers, request counters, and starting and stopping. Small
 * helpers count substrings in a body and pull the listed ids out of a result page. Those ids are
 * compared with ListEntries, so the HTTP pages and the listing functions must agree. Tests that
 * need a server start their own DemoSite, so its counters begin at zero.
 */
#include "demo-site/demo_site.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <latch>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"

namespace zv::demo {
namespace {

// Each call makes a new client, so each request opens its own connection. The result is false when
// no response arrived, as after Stop.
httplib::Result Get(const DemoSite& site, const std::string& path, httplib::Headers headers = {}) {
  httplib::Client client("127.0.0.1", site.Port());
  return client.Get(path, headers);
}

// Counts matches that do not overlap, resuming after each one: "aaaa" with "aa" gives 2.
int Count(std::string_view text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

// The ids of the detail links of a result page, in page order.
std::vector<std::uint64_t> ListedIds(std::string_view page) {
  std::vector<std::uint64_t> ids;
  constexpr std::string_view kLink = "/detail/";
  for (std::size_t at = page.find(kLink); at != std::string_view::npos;
       at = page.find(kLink, at + 1))
    ids.push_back(std::stoull(std::string(page.substr(at + kLink.size(), 9))));
  return ids;
}

std::vector<std::uint64_t> IdsOf(const std::vector<ListedEntry>& entries) {
  std::vector<std::uint64_t> ids;
  for (const ListedEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

constexpr const char* kBeauty = "%E7%BE%8E%E9%A3%9F";  // 美食
// Fixed extra parameters added to the queries, so the site must ignore the ones it does not use.
constexpr const char* kTail = "&s=1626844590849882386&nsid=0&entry=1";

// With 5 entries on each of 3 pages, p=0 to 2 list 5 entries, while p=3, p=999 and p=-1 list none.
// A missing or non-numeric p means the first page, and an empty query still lists.
TEST(DemoSiteSearch, ListsEntriesOnThePagesThatHaveAny) {
  DemoSite site({.entriesPerPage = 5, .pagesPerKeyword = 3});
  ASSERT_TRUE(site.Start());
  struct Case {
    std::string query;
    int entries;
  };
  const std::vector<Case> cases = {
      {std::string("q=") + kBeauty + "&p=0" + kTail, 5},
      {std::string("q=") + kBeauty + "&p=2&sti=1440" + kTail, 5},
      {std::string("q=") + kBeauty + "&p=3" + kTail, 0},
      {std::string("q=") + kBeauty + "&p=999" + kTail, 0},
      {std::string("q=") + kBeauty + "&p=-1" + kTail, 0},
      {std::string("q=") + kBeauty + kTail, 5},           // no page: the first
      {std::string("q=") + kBeauty + "&p=x" + kTail, 5},  // a page that is no number: the first
      {std::string("q=&p=0") + kTail, 5},                 // an empty keyword still lists
      {"", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto response = Get(site, "/cse/search?" + c.query);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Each listed entry carries exactly one title marker and one source span.
    EXPECT_EQ(Count(response->body, "cpos=\"title\""), c.entries);
    EXPECT_EQ(Count(response->body, "<span>来自："), c.entries);
    // A page with no entries carries the not-found text once; a full page carries none.
    EXPECT_EQ(Count(response->body, "没有找到"), c.entries == 0 ? 1 : 0);
    // Every line end is "\r\n", and the body ends with one right after "</html>".
    EXPECT_TRUE(response->body.ends_with("</html>\r\n"));
    EXPECT_EQ(Count(response->body, "\n"), Count(response->body, "\r\n"));
  }
  // Each request counts as a search, the one with an empty query string included.
  EXPECT_EQ(site.SearchRequests(), static_cast<int>(cases.size()));
}

// The same query always gives the same body, and its ids match ListEntries for the query the site
// parsed. No id appears under two of these queries.
TEST(DemoSiteSearch, ListsTheEntriesOfItsQueryTheSameEachTime) {
  DemoSite site;
  ASSERT_TRUE(site.Start());
  struct Case {
    std::string query;
    SearchQuery expected;
  };
  const std::vector<Case> cases = {
      {std::string("q=") + kBeauty + "&p=0" + kTail, {"美食", 0, ""}},
      {std::string("q=") + kBeauty + "&p=1" + kTail, {"美食", 1, ""}},
      {std::string("q=") + kBeauty + "&p=0&s=1626844590849882386&sti=1440&nsid=0&entry=1",
       {"美食", 0, "1440"}},
      {std::string("q=") + kBeauty + "&p=0&s=1626844590849882386&sti=10080&nsid=0&entry=1",
       {"美食", 0, "10080"}},
      {std::string("q=") + kBeauty + "&p=0&s=1626844590849882386&sti=43200&nsid=0&entry=1",
       {"美食", 0, "43200"}},
      {"q=%E6%97%85%E6%B8%B8%20Go&p=0" + std::string(kTail), {"旅游 Go", 0, ""}},
      {"q=&p=0" + std::string(kTail), {"", 0, ""}},
  };
  std::vector<std::uint64_t> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto first = Get(site, "/cse/search?" + c.query);
    const auto again = Get(site, "/cse/search?" + c.query);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->body, again->body);
    const std::vector<std::uint64_t> ids = ListedIds(first->body);
    EXPECT_EQ(ids, IdsOf(ListEntries(c.expected, ListingShape{})));
    for (const std::uint64_t id : ids) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id << " listed twice";
      seen.push_back(id);
    }
  }
}

// Every tenth entry lists the group of the entry before it once more, under
// an id of its own: the same source and QR code. No other two entries share.
TEST(DemoSiteSearch, RelistsEveryTenthEntrysGroup) {
  // Two queries that differ in keyword, page and filter.
  for (const SearchQuery& query : {SearchQuery{"美食", 0, ""}, SearchQuery{"Go", 7, "1440"}}) {
    SCOPED_TRACE(query.keyword);
    const std::vector<ListedEntry> entries = ListEntries(query, ListingShape{});
    ASSERT_EQ(entries.size(), 20u);
    std::map<std::string, std::vector<int>> indicesByLink;
    for (int i = 0; i < 20; ++i) indicesByLink[QrLinkOf(entries[i].id)].push_back(i);
    // 20 entries with two relistings, at 9 and 19, leave 20 - 2 = 18 distinct QR links.
    EXPECT_EQ(indicesByLink.size(), 18u);
    for (const int relisting : {9, 19}) {
      const ListedEntry& first = entries[relisting - 1];
      const ListedEntry& again = entries[relisting];
      EXPECT_NE(again.id, first.id);
      EXPECT_EQ(again.source, first.source);
      // The shared link belongs to exactly the relisting and the entry before it, and to no third
      // entry.
      EXPECT_EQ(indicesByLink[QrLinkOf(again.id)], (std::vector<int>{relisting - 1, relisting}));
    }
  }
}

// Detail links are built from the Host header of the request, so a client that reaches the site
// under another name gets links under that name.
TEST(DemoSiteSearch, LinksDetailPagesAtTheAddressTheClientUsed) {
  DemoSite site;
  ASSERT_TRUE(site.Start());
  const std::string path = std::string("/cse/search?q=") + kBeauty + "&p=0" + kTail;
  struct Case {
    httplib::Headers headers;
    std::string linkStart;
  };
  // With no Host given, the links match BaseUrl. A Host without a port gives links without one.
  const std::vector<Case> cases = {
      {{}, "href=\"" + site.BaseUrl() + "/detail/"},
      {{{"Host", "directory.test:8080"}}, "href=\"http://directory.test:8080/detail/"},
      {{{"Host", "localhost"}}, "href=\"http://localhost/detail/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linkStart);
    const auto response = Get(site, path, c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(Count(response->body, c.linkStart), 20);
  }
}

// 70 consecutive ids under three fail rates; a failing id is checked first, then a removed one,
// then a normal one.
TEST(DemoSiteDetail, RemovedAndFailingEntriesFollowFromTheId) {
  constexpr std::uint64_t kFirst = 100000000;
  constexpr int kIds = 70;
  for (const double failRate : {0.0, 0.3, 1.0}) {
    SCOPED_TRACE(failRate);
    DemoSite site({.failRate = failRate});
    ASSERT_TRUE(site.Start());
    int failed = 0;
    int removed = 0;
    for (std::uint64_t id = kFirst; id < kFirst + kIds; ++id) {
      SCOPED_TRACE(id);
      const auto response = Get(site, DetailPath(id));
      ASSERT_TRUE(response);
      const std::string& page = response->body;
      if (IsFailingEntry(id, failRate)) {
        ++failed;
        EXPECT_EQ(response->status, 500);
        EXPECT_EQ(Count(page, "500 Internal Server Error"), 2);
      } else if (IsRemovedEntry(id)) {
        ++removed;
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(Count(page, "获得更多金币秘籍"), 1);
        EXPECT_EQ(Count(page, "微信号："), 0);
      } else {
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(Count(page, "获得更多金币秘籍"), 0);
        // A normal page carries its QR image tag exactly once, with the site's own port.
        EXPECT_EQ(Count(page, "<img src=\"http://img2.localhost:" + std::to_string(site.Port()) +
                                  QrImagePath(id) + "\">"),
                  1);
        // Normal detail pages hold no "\r" at all, unlike search pages, whose every line ends in
        // "\r\n".
        EXPECT_EQ(Count(page, "\r"), 0);
      }
    }
    // Failing and removed pages are counted as detail requests too.
    EXPECT_EQ(site.DetailRequests(), kIds);
    if (failRate == 0) {
      EXPECT_EQ(failed, 0);
      // At rate 0, exactly 70 / 7 = 10 of the 70 consecutive ids are removed.
      EXPECT_EQ(removed, kIds / 7);
    } else if (failRate == 1) {
      EXPECT_EQ(failed, kIds);
    } else {
      EXPECT_GT(failed, 0);
      EXPECT_LT(failed, kIds);
    }
  }
}

// Calls IsFailingEntry alone, with no server. For 0.3, about 3000 of the 10,000 ids must fail,
// within 2% of the ids (±200).
TEST(DemoSiteDetail, FailingIdsSpreadEvenlyAtTheRate) {
  constexpr int kIds = 10000;
  for (const double failRate : {0.05, 0.3, 0.5}) {
    int failing = 0;
    for (std::uint64_t id = 200000000; id < 200000000 + kIds; ++id)
      failing += IsFailingEntry(id, failRate) ? 1 : 0;
    EXPECT_NEAR(failing, failRate * kIds, kIds * 0.02) << failRate;
  }
}

// A non-numeric id, a wrong suffix, an id too long for 64 bits, a QR path that does not match, the
// root, and another search path each get 404, with the not-found text twice.
TEST(DemoSiteDetail, UnknownPathsAnswerNotFound) {
  DemoSite site;
  ASSERT_TRUE(site.Start());
  for (const char* path :
       {"/detail/abc.html", "/detail/123.htm", "/detail/99999999999999999999999.html", "/qr/x.gif",
        "/qr/123.bmp", "/", "/cse/other"}) {
    SCOPED_TRACE(path);
    const auto response = Get(site, path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(Count(response->body, "404 Not Found"), 2);
  }
}

// The requests are made one after another, so at most one detail request is served at a time.
// ResetStats zeroes all four counters, the peak included.
TEST(DemoSiteStats, CountsRequestsUntilReset) {
  DemoSite site;
  ASSERT_TRUE(site.Start());
  for (int i = 0; i < 3; ++i) Get(site, std::string("/cse/search?q=") + kBeauty + kTail);
  for (const std::uint64_t id : {100000001ULL, 100000002ULL}) Get(site, DetailPath(id));
  Get(site, QrImagePath(100000001));
  EXPECT_EQ(site.SearchRequests(), 3);
  EXPECT_EQ(site.DetailRequests(), 2);
  EXPECT_EQ(site.QrRequests(), 1);
  EXPECT_EQ(site.PeakConcurrentDetails(), 1);

  site.ResetStats();
  EXPECT_EQ(site.SearchRequests(), 0);
  EXPECT_EQ(site.DetailRequests(), 0);
  EXPECT_EQ(site.QrRequests(), 0);
  EXPECT_EQ(site.PeakConcurrentDetails(), 0);
}

// With a latency far above the time it takes to start the clients, every
// request is still being served when the last one arrives.
TEST(DemoSiteStats, PeakCountsTheDetailRequestsServedAtOnce) {
  // The latch releases all six clients at once, and a 1500 ms latency keeps each request open
  // until the others arrive, so the peak is 6.
  constexpr int kClients = 6;
  DemoSite site({.latencyMs = 1500});
  ASSERT_TRUE(site.Start());
  std::latch start(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&site, &start, i] {
      start.arrive_and_wait();
      Get(site, DetailPath(100000001 + i));
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(site.DetailRequests(), kClients);
  EXPECT_EQ(site.PeakConcurrentDetails(), kClients);
}

// A second Start on a running site fails, and so does a second site on a port already in use.
// After Stop, the site can be started again.
TEST(DemoSite, StartsOnceStopsAndStartsAgain) {
  DemoSite site;
  ASSERT_TRUE(site.Start());
  EXPECT_GT(site.Port(), 0);
  EXPECT_EQ(site.BaseUrl(), "http://127.0.0.1:" + std::to_string(site.Port()));
  EXPECT_FALSE(site.Start());

  DemoSite rival({.port = site.Port()});
  EXPECT_FALSE(rival.Start());

  // A kept-alive connection does not hold Stop up for good.
  httplib::Client client("127.0.0.1", site.Port());
  // A kept-alive connection is left open. Stop must still return, and a second Stop must return as
  // well.
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get(DetailPath(100000001)));
  site.Stop();
  site.Stop();
  // After Stop, a request gets no response.
  EXPECT_FALSE(Get(site, DetailPath(100000001)));

  // Start after Stop succeeds, and the site serves detail pages again.
  ASSERT_TRUE(site.Start());
  const auto response = Get(site, DetailPath(100000001));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

}  // namespace
}  // namespace zv::demo
