// The demo site's pages as the harvest reads them: its search pages through
// HarvestSearchPage, its detail pages through ExtractDetailCells.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"
#include "demo-site/demo_site.h"
#include "harvest/detail_worker.h"
#include "harvest/result_table.h"
#include "harvest/search_page.h"
#include "text/codepage.h"
#include "text/regex_matcher.h"

namespace zv::demo {
namespace {

using harvest::ResultColumn;
using text::Gbk;

// The page at `url` (an address of `site`), decoded as the harvest decodes it.
text::Text FetchPageText(const DemoSite& site, const std::string& url) {
  // The url must start with the site's base; only the path after it is requested from the loopback
  // address on the site's port.
  EXPECT_TRUE(url.starts_with(site.BaseUrl())) << url;
  httplib::Client client("127.0.0.1", site.Port());
  const auto response = client.Get(url.substr(site.BaseUrl().size()));
  // When no response arrives, an empty text is returned, so the later row and cell checks fail
  // instead of the test crashing.
  if (!response) return {};
  return harvest::Utf8BytesToText(text::Bytes(response->body.begin(), response->body.end()));
}

// Gives the sti value the site receives for each filter, so the SearchQuery built here matches the
// listing the site answered. AllTime sends none and gets the empty string.
std::string StiOf(harvest::TimeFilter filter) {
  switch (filter) {
    case harvest::TimeFilter::WithinMonth:
      return "43200";
    case harvest::TimeFilter::WithinWeek:
      return "10080";
    case harvest::TimeFilter::WithinDay:
      return "1440";
    case harvest::TimeFilter::AllTime:
      break;
  }
  return "";
}

// The seven cells ExtractDetailCells should give for an id, built from DetailOf. Texts are
// converted to GBK, the WeChat id is kept as it is, and the QR address uses the img2 host with the
// site's port.
harvest::DetailCells ExpectedCells(const DemoSite& site, std::uint64_t id) {
  const EntryDetail detail = DetailOf(id);
  return {
      // The description runs to the end of its line, line break included.
      Gbk(detail.description) + "\n",
      Gbk(detail.industry),
      Gbk(detail.time),
      Gbk(detail.region),
      Gbk(detail.tags.front()),  // the first tag only
      detail.wechatId,
      "http://img2.localhost:" + std::to_string(site.Port()) + QrImagePath(id),
  };
}

// Each search page parsed by HarvestSearchPage must give the same rows, in order, that ListEntries
// computes for that query.
TEST(DemoSitePatterns, SearchPagesGiveTheListedRows) {
  // 12 entries on each of 2 pages, so page 3 of a keyword lists nothing and must give 0 rows.
  DemoSite site({.entriesPerPage = 12, .pagesPerKeyword = 2});
  ASSERT_TRUE(site.Start());
  struct Case {
    std::string keyword;
    int pageNumber;
    harvest::TimeFilter filter;
    int rows;
  };
  const std::vector<Case> cases = {
      {"美食", 1, harvest::TimeFilter::WithinDay, 12},
      {"美食", 2, harvest::TimeFilter::AllTime, 12},
      {"Python", 1, harvest::TimeFilter::WithinMonth, 12},
      {"旅游 攻略", 2, harvest::TimeFilter::WithinWeek, 12},
      {"", 1, harvest::TimeFilter::WithinDay, 12},
      {"美食", 3, harvest::TimeFilter::WithinDay, 0},
  };
  // The matchers are reused across every case, as a harvest reuses them across pages.
  text::RegexMatcher titleMatcher;
  text::RegexMatcher sourceMatcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + " page " + std::to_string(c.pageNumber));
    const std::string url =
        harvest::BuildSearchUrl(site.BaseUrl(), Gbk(c.keyword), c.pageNumber, c.filter);
    harvest::ResultTable table;
    harvest::HarvestSearchPage(FetchPageText(site, url), titleMatcher, sourceMatcher, table);

    // The page number here counts from 1, while the site's query counts from 0, so page 1 is page
    // index 0. {12, 2} repeats the site's listing shape.
    const SearchQuery query{c.keyword, c.pageNumber - 1, StiOf(c.filter)};
    const std::vector<ListedEntry> entries = ListEntries(query, {12, 2});
    ASSERT_EQ(table.RowCount(), c.rows);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.rows));
    for (int row = 0; row < c.rows; ++row) {
      SCOPED_TRACE(row);
      const ListedEntry& entry = entries[row];
      // The Id column numbers rows from 1 within each table, not by the entry's own id.
      EXPECT_EQ(table.GetCell(row, ResultColumn::Id), std::to_string(row + 1));
      EXPECT_EQ(table.GetCell(row, ResultColumn::Url), site.BaseUrl() + DetailPath(entry.id));
      EXPECT_EQ(table.GetCell(row, ResultColumn::Name), Gbk(entry.name));
      EXPECT_EQ(table.GetCell(row, ResultColumn::Source), Gbk(entry.source));
    }
  }
}

// Plain detail pages, and pages padded to the size of real ones with site
// furniture, give the same cells.
class DetailPagesTest : public ::testing::TestWithParam<int> {};

// The parameter is detailPageKb: 0 gives plain pages, and 350 gives pages padded to about 350 KiB.
TEST_P(DetailPagesTest, FillEveryField) {
  DemoSite site({.detailPageKb = GetParam()});
  ASSERT_TRUE(site.Start());
  text::RegexMatcher titleMatcher;
  text::RegexMatcher sourceMatcher;
  text::RegexMatcher fieldMatcher;
  int filled = 0;
  for (const char* keyword : {"美食", "Python", ""}) {
    harvest::ResultTable table;
    const std::string url =
        harvest::BuildSearchUrl(site.BaseUrl(), Gbk(keyword), 1, harvest::TimeFilter::WithinDay);
    harvest::HarvestSearchPage(FetchPageText(site, url), titleMatcher, sourceMatcher, table);
    // With no listing shape given, a page lists 20 entries.
    ASSERT_EQ(table.RowCount(), 20);
    for (int row = 0; row < table.RowCount(); ++row) {
      const std::string detailUrl = table.GetCell(row, ResultColumn::Url);
      SCOPED_TRACE(detailUrl);
      // The id is the text after the last '/'. stoull reads the leading digits and stops at
      // ".html".
      const std::uint64_t id = std::stoull(detailUrl.substr(detailUrl.rfind('/') + 1));
      // Removed entries are skipped here; their cells are checked in
      // RemovedAndFailedEntriesAsTheHarvestSeesThem.
      if (IsRemovedEntry(id)) continue;
      const harvest::DetailCells cells =
          harvest::ExtractDetailCells(FetchPageText(site, detailUrl), fieldMatcher);
      EXPECT_EQ(cells, ExpectedCells(site, id));
      ++filled;
    }
  }
  // Of the 60 rows, more than 40 must be checked, so skipping removed entries cannot leave the
  // test nearly empty.
  EXPECT_GT(filled, 40);
}

INSTANTIATE_TEST_SUITE_P(DemoSitePatterns, DetailPagesTest, ::testing::Values(0, 350));

// A padded page must match the size, the share of non-ASCII bytes and the number of slashes set by
// these bounds.
TEST(DemoSitePatterns, PaddedDetailPagesLookLikeRealOnes) {
  const std::string page = DetailPage(123456789, DetailOf(123456789), "http://img2.localhost/qr",
                                      DemoLayout::Classic, 350 * 1024);
  EXPECT_NEAR(static_cast<double>(page.size()), 350 * 1024, 4 * 1024);
  // c & 0x80 counts bytes with the high bit set, which are the bytes of multi-byte UTF-8
  // characters.
  const auto nonAscii = std::count_if(page.begin(), page.end(), [](char c) { return c & 0x80; });
  EXPECT_NEAR(static_cast<double>(nonAscii) / static_cast<double>(page.size()), 0.25, 0.05);
  EXPECT_GT(std::count(page.begin(), page.end(), '/'), 10'000);
}

TEST(DemoSitePatterns, RemovedAndFailedEntriesAsTheHarvestSeesThem) {
  DemoSite site({.failRate = 0.5});
  ASSERT_TRUE(site.Start());
  text::RegexMatcher matcher;
  harvest::DetailCells removed;
  // A removed entry fills all seven cells with the same removed text.
  removed.fill(harvest::RemovedEntryText());
  // A failed fetch leaves every cell empty except the WeChat cell, which holds the no-WeChat-id
  // text.
  const harvest::DetailCells failed = {"", "", "", "", "", harvest::NoWechatIdText(), ""};
  int seen[3] = {0, 0, 0};
  for (std::uint64_t id = 100000000; id < 100000060; ++id) {
    SCOPED_TRACE(id);
    const harvest::DetailCells cells =
        harvest::ExtractDetailCells(FetchPageText(site, site.BaseUrl() + DetailPath(id)), matcher);
    // Failing is tested before removed, because the site answers a failing id with an error even
    // when it is also a removed one.
    if (IsFailingEntry(id, 0.5)) {
      EXPECT_EQ(cells, failed);
      ++seen[0];
    } else if (IsRemovedEntry(id)) {
      EXPECT_EQ(cells, removed);
      ++seen[1];
    } else {
      EXPECT_EQ(cells, ExpectedCells(site, id));
      ++seen[2];
    }
  }
  // Each of the three outcomes must occur at least once among the 60 ids, so no branch goes
  // unchecked.
  for (const int count : seen) EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace zv::demo
