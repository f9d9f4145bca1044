/*
 * Tests the extraction of detail-page cells and the DetailWorker that fills one row of a
 * ResultTable. Fixture files are read as UTF-8 bytes and turned into Text. Each extraction uses
 * its own RegexMatcher, and each cell is read back through GbkToUtf8 by its offset from the
 * Description column. The extraction tests cover a full page, page variants, an empty page,
 * clean-up of the description and large pages that make the patterns work hard. The worker tests
 * check the status shown while the fetch runs, the row once it is complete, the failure kept
 * beside the row, and that a row cleared during the fetch is not written.
 */
#include "harvest/detail_worker.h"

#include <gtest/gtest.h>

#include "harvest/search_page.h"
#include "support/fixtures.h"
#include "text/codepage.h"

namespace zv::harvest {
namespace {

using text::Gbk;
using text::GbkToUtf8;

// Converts the fixture's UTF-8 bytes to Text, which the cells then hold. That is why the tests
// read every cell back through GbkToUtf8.
Text FixturePage(const std::string& name) {
  const std::string raw = testing::ReadFixture(name);
  return Utf8BytesToText(Bytes(raw.begin(), raw.end()));
}

// Each call builds its own matcher, so no two cases share one.
DetailCells Extract(const Text& page) {
  text::RegexMatcher matcher;
  return ExtractDetailCells(page, matcher);
}

// DetailCells begins at the Description column, so a column's cell index is its distance from
// Description. Description itself is cell 0, and the column six after it is cell 6.
std::string Utf8Cell(const DetailCells& cells, ResultColumn column) {
  return GbkToUtf8(cells[static_cast<int>(column) - static_cast<int>(ResultColumn::Description)]);
}

// The description keeps a line feed at each end: the one that starts the captured block and the
// one that ends it.
TEST(ExtractDetailCells, FillsEveryFieldOfADetailPage) {
  const DetailCells cells = Extract(FixturePage("detail_full.html"));
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::Description), "\n本群分享美食\n");
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::Industry), "美食");
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::Time), "2026-12-01");
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::Region), "广东");
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::Tags), "吃货");
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::WechatId), "foodie_88");
  EXPECT_EQ(Utf8Cell(cells, ResultColumn::QrImage), "http://img2.127.0.0.1/qr/1.gif");
}

// Each case checks one column of one fixture, and a failing case names its fixture.
TEST(ExtractDetailCells, PageVariants) {
  struct Case {
    const char* fixture;
    ResultColumn column;
    const char* expected;
  };
  const Case cases[] = {
      // The first of two matching blocks counts.
      {"detail_two_blocks.html", ResultColumn::Industry, "美食"},
      {"detail_two_blocks.html", ResultColumn::WechatId, "foodie_88"},
      // The pattern consumes 43 spaces of indentation; a 44th stays.
      {"detail_wechat_44_spaces.html", ResultColumn::WechatId, " foodie_88"},
      // The removed-entry marker wins over fields that would match.
      {"detail_removed.html", ResultColumn::Industry, "文章已经删除"},
      {"detail_removed.html", ResultColumn::QrImage, "文章已经删除"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8Cell(Extract(FixturePage(c.fixture)), c.column), c.expected) << c.fixture;
}

// With no page at all, WechatId alone is not empty: it falls back to "无". The loop walks the seven
// columns from Description onward.
TEST(ExtractDetailCells, EmptyPageLeavesCellsEmptyButTheWechatId) {
  const DetailCells cells = Extract("");
  for (int i = 0; i < 7; ++i) {
    const auto column = static_cast<ResultColumn>(static_cast<int>(ResultColumn::Description) + i);
    EXPECT_EQ(Utf8Cell(cells, column), column == ResultColumn::WechatId ? "无" : "") << i;
  }
}

// Builds a page whose description block captures `captured` exactly.
Text DescriptionPage(const std::string& captured) {
  // The span with its attributes and the icon line after it bracket the description pattern. What
  // the page holds between them is the captured text, followed by the line feed that this function
  // adds.
  return Gbk("<span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">" + captured +
             "\n<i class=\"wxqicon_1 weixinqunICON\">\n");
}

TEST(ExtractDetailCells, DescriptionCleanUp) {
  struct Case {
    std::string captured;  // the group's text, ending in the LF before the closing line
    std::string expected;
  };
  // Every expected text ends in the line feed that DescriptionPage adds. With 44 spaces, 40 are
  // removed and 4 remain. With 80 spaces, two runs of 40 are removed and none remain.
  const Case cases[] = {
      {"\n" + std::string(44, ' ') + "x", "\n    x\n"},  // 40 of 44 spaces go
      {"\n" + std::string(80, ' ') + "x", "\nx\n"},      // two runs of 40
      {"\na </SPAN> b", "\na  b\n"},                     // any case; neighbours stay
      {"\n</span>   x", "\n   x\n"},
      {"  \nx", "\nx\n"},  // leading blanks are trimmed first
      {"\n<UL class=\"other-info\"><li style=\"width:185px;\">x</LI>", "\nx\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8Cell(Extract(DescriptionPage(c.captured)), ResultColumn::Description), c.expected)
        << c.captured;
}

TEST(ExtractDetailCells, WechatIdOfOnlySpacesStays) {
  std::string page = testing::ReadFixture("detail_full.html");
  // "foodie_88" is 9 bytes long. Replacing it with three spaces shows that an ID made only of
  // spaces is kept as it is and is not replaced by "无".
  page.replace(page.find("foodie_88"), 9, "   ");
  EXPECT_EQ(
      Utf8Cell(Extract(Utf8BytesToText(Bytes(page.begin(), page.end()))), ResultColumn::WechatId),
      "   ");
}

// `count` lines of `line`.
std::string Lines(std::string_view line, int count) {
  // Each copy gets its own line feed, so Lines("a", 2) gives "a\na\n".
  std::string lines;
  for (int i = 0; i < count; ++i) lines.append(line).append("\n");
  return lines;
}

// Pages that make the patterns work hard give the cells their block gives
// alone: a first match that comes late, pattern starts ("/", "<", the
// Industry link's "&amp;t=") thousands of times without a match, and pages
// where nothing matches at all.
TEST(ExtractDetailCells, LargePagesGiveTheCellsOfTheirBlock) {
  const std::string block = testing::ReadFixture("detail_full.html");
  // Each navigation line holds "/", "<" and "&amp;" several times but no detail field. The
  // patterns therefore start and fail about 4000 times before they reach the block.
  const std::string navigation = Lines(
      "<li class=\"nav\"><a href=\"/list/?c=3&amp;p=2\">美食</a> / <a href=\"/tag/\">旅游</a></li>",
      4000);
  const std::string industryLinks =
      Lines("<li><a href=\"/list/?c=3&amp;t=2\" title=\"美食\">美食群</a></li>", 3000);
  const std::string labels =
      Lines("<li>时间：2026-12-01</li><li>地区：<a href=\"\">广东</a></li>", 3000);
  // 2000 lines of 200 slashes each, which is 400,000 slashes, placed on both sides of the block in
  // one case.
  const std::string slashes = Lines(std::string(200, '/'), 2000);
  struct Case {
    const char* label;
    std::string page;
    bool hasBlock;
  };
  const Case cases[] = {
      {"late block", navigation + block, true},
      {"Industry links before the block", industryLinks + block, true},
      {"labels on one line before the block", labels + block, true},
      {"slashes around the block", slashes + block + slashes, true},
      {"block first", block + navigation + industryLinks, true},
      {"no block", navigation + industryLinks + labels + slashes, false},
  };
  // The reference cells come from the fixture alone and from an empty page. Each case must equal
  // one of them exactly, so no text outside the block may reach a cell.
  const DetailCells withBlock = Extract(FixturePage("detail_full.html"));
  const DetailCells withoutBlock = Extract("");
  for (const Case& c : cases) {
    const DetailCells cells = Extract(Utf8BytesToText(Bytes(c.page.begin(), c.page.end())));
    EXPECT_EQ(cells, c.hasBlock ? withBlock : withoutBlock) << c.label;
  }
}

// The fetch callback checks the status while the fetch runs. So the worker must write "正在采集中" into
// the row before it fetches.
TEST(DetailWorker, CompletesItsRow) {
  ResultTable table;
  const RowRef row = table.AppendRow(
      [](int, Row& cells) { cells[static_cast<int>(ResultColumn::Url)] = "http://x/1"; });
  Text fetchedUrl;
  DetailWorker(table, row, [&](const Text& url) {
    fetchedUrl = url;
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::Status)), "正在采集中");
    const std::string raw = testing::ReadFixture("detail_full.html");
    return web::FetchResult{Bytes(raw.begin(), raw.end()), 200, ""};
  });
  // The worker fetches the URL held in the row's Url cell.
  EXPECT_EQ(fetchedUrl, "http://x/1");
  EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::Status)), "采集完成");
  EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::Tags)), "吃货");
  // A successful fetch keeps no failure text for the row.
  EXPECT_EQ(table.Failure(row.index), "");
}

// A failed page leaves the cells as an empty page does, and its reason beside
// the row; an error page is still searched.
TEST(DetailWorker, FailedPageCompletesItsRowAndKeepsWhy) {
  // The error page holds only an img tag, which fills QrImage. This shows that the body of a 503
  // reply is still searched.
  const std::string errorPage = "<img src=\"http://img2.test/e.gif\">";
  struct Case {
    web::FetchResult fetched;
    const char* qrImage;
  };
  // A refused connection has no bytes and status 0. Its cells are those of an empty page: QrImage
  // is empty and WechatId reads "无".
  const Case cases[] = {
      {{{}, 0, "connection refused"}, ""},
      {{Bytes(errorPage.begin(), errorPage.end()), 503, "HTTP 503"}, "http://img2.test/e.gif"},
  };
  for (const Case& c : cases) {
    ResultTable table;
    const RowRef row = table.AppendRow([](int, Row&) {});
    // The worker returns false for a failed page, yet it still marks the row complete. It keeps
    // the fetch's failure text under the row's index.
    EXPECT_FALSE(DetailWorker(table, row, [&](const Text&) { return c.fetched; }));
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::WechatId)), "无");
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::QrImage)), c.qrImage);
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::Status)), "采集完成");
    EXPECT_EQ(table.Failure(row.index), c.fetched.failure);
  }
}

// During the fetch the table is cleared and a new row takes index 0. The new row keeps only its
// Id, and no status, WechatId or failure is written to it.
TEST(DetailWorker, RowClearedMeanwhileIsNeverWritten) {
  ResultTable table;
  const RowRef row = table.AppendRow([](int, Row&) {});
  DetailWorker(table, row, [&](const Text&) {
    table.ClearRows();
    table.AppendRow([](int, Row& cells) { cells[0] = "new"; });
    return web::FetchResult{{}, 0, "connection reset"};
  });
  EXPECT_EQ(table.GetCell(0, ResultColumn::Status), "");
  EXPECT_EQ(table.GetCell(0, ResultColumn::WechatId), "");
  EXPECT_EQ(table.Failure(0), "");
  EXPECT_EQ(table.GetCell(0, ResultColumn::Id), "new");
}

}  // namespace
}  // namespace zv::harvest
