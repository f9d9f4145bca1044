// zorvane-harvest interrupted: SIGINT and SIGTERM stop the run as the Stop
// command does, the rows in progress finish, and the table and workbook are
// still written; a second signal cancels the transfers in flight. Also the
// progress line, which only a terminal gets.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "demo-site/demo_site.h"
#include "support/cli_process.h"
#include "support/fixtures.h"
#include "support/test_server.h"

namespace zv::app {
namespace {

using testing::CliProcess;

constexpr int kStatusColumn = 11;
constexpr int kWechatIdColumn = 9;

using TsvRow = std::vector<std::string>;

// The rows of the table printed with --tsv, title line left out.
std::vector<TsvRow> TsvRows(const std::string& out) {
  std::vector<TsvRow> rows;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the titles
  while (std::getline(lines, line)) {
    TsvRow cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    cells.resize(12);
    rows.push_back(cells);
  }
  return rows;
}

demo::DemoSiteOptions SlowSite() {
  demo::DemoSiteOptions options;
  options.entriesPerPage = 10;
  options.latencyMs = 300;
  return options;
}

struct InterruptCase {
  const char* name;
  int signal;
  const char* statusToWaitFor;  // the signal comes once stderr shows it
  int exitStatus;
  bool inDispatch;
};

TEST(HarvestCliInterrupt, StopsAndStillGivesTheOutput) {
  const InterruptCase cases[] = {
      {"SIGINT in the search phase", SIGINT, "正在采集关键词：a1/1   第2页", 130, false},
      {"SIGTERM in the search phase", SIGTERM, "正在采集关键词：a1/1   第2页", 143, false},
      {"SIGINT in the dispatch", SIGINT, "正在采集详细信息,请稍候...", 130, true},
      {"SIGTERM in the dispatch", SIGTERM, "正在采集详细信息,请稍候...", 143, true},
  };
  demo::DemoSite site(SlowSite());
  ASSERT_TRUE(site.Start());
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = testing::MakeTempFolder() + "/new/folder";
    CliProcess cli({"--site", site.BaseUrl(), "--keyword", "a", "--pages", "3", "--threads", "2",
                    "--tsv", "--out", out});
    ASSERT_TRUE(cli.AwaitError(c.statusToWaitFor)) << cli.Err();
    cli.Signal(c.signal);
    EXPECT_EQ(cli.Wait(), c.exitStatus) << cli.Err();

    // Every row appended so far, numbered on, whole pages of them.
    const std::vector<TsvRow> rows = TsvRows(cli.Out());
    if (c.inDispatch) {
      EXPECT_EQ(rows.size(), 30u);
    } else {
      EXPECT_GE(rows.size(), 10u);
      EXPECT_LT(rows.size(), 30u);
      EXPECT_EQ(rows.size() % 10, 0u);
    }
    // Every dispatched row complete; the others never touched.
    int done = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r][0], std::to_string(r + 1));
      const std::string& status = rows[r][kStatusColumn];
      if (status == "采集完成") {
        ++done;
        EXPECT_NE(rows[r][kWechatIdColumn], "") << r;
      } else {
        EXPECT_EQ(status, "") << r;
        EXPECT_EQ(rows[r][kWechatIdColumn], "") << r;
      }
    }
    EXPECT_EQ(done > 0, c.inDispatch) << done;
    EXPECT_LT(done, 30);
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/data.xls"));
    EXPECT_NE(cli.Err().find("summary: " + std::to_string(rows.size()) + " rows, "),
              std::string::npos)
        << cli.Err();
  }
}

// The first signal lets the rows in progress finish; their pages never come,
// so the second one cancels them, and they end failed.
TEST(HarvestCliInterrupt, ASecondSignalCancelsTheTransfersInFlight) {
  testing::TestServer server;
  std::vector<std::string> details;
  for (int i = 1; i <= 4; ++i) {
    const std::string path = "/stall/" + std::to_string(i);
    server.Answer(path,
                  testing::RawReply{{}, testing::RawReply::End::Stall, std::chrono::seconds(60)});
    details.push_back(server.Url(path));
  }
  server.Answer("/cse/search", testing::Reply{200, {}, testing::SearchPageListing(details), {}});

  CliProcess cli(
      {"--site", server.Url(""), "--keyword", "a", "--threads", "2", "--tsv", "--verbose"});
  ASSERT_TRUE(cli.AwaitError("正在采集详细信息,请稍候...")) << cli.Err();
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.AwaitError("finishing the rows in progress")) << cli.Err();
  cli.Signal(SIGTERM);
  EXPECT_EQ(cli.Wait(), 130) << cli.Err();

  const std::vector<TsvRow> rows = TsvRows(cli.Out());
  ASSERT_EQ(rows.size(), 4u);
  for (size_t r = 0; r < rows.size(); ++r)
    EXPECT_EQ(rows[r][kStatusColumn], r < 2 ? "采集完成" : "") << r;
  for (int id = 1; id <= 2; ++id) {
    const std::string line =
        "failed row " + std::to_string(id) + ": " + details[id - 1] + ": cancelled\n";
    EXPECT_NE(cli.Err().find(line), std::string::npos) << line << cli.Err();
  }
  EXPECT_NE(cli.Err().find("summary: 4 rows, 0 detail pages fetched, 2 failed\n"),
            std::string::npos)
      << cli.Err();
}

TEST(HarvestCliProgress, ATerminalGetsTheProgressLineAFileNever) {
  demo::DemoSiteOptions options = SlowSite();
  options.latencyMs = 150;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const std::vector<std::string> args = {"--site", site.BaseUrl(), "--keyword",
                                         "a",      "--threads",    "1"};

  CliProcess onTerminal(args, CliProcess::ErrorStream::Terminal);
  EXPECT_EQ(onTerminal.Wait(), 0) << onTerminal.Err();
  EXPECT_NE(onTerminal.Err().find("\rdetail pages "), std::string::npos) << onTerminal.Err();
  EXPECT_NE(onTerminal.Err().find("/10, 0 failed, "), std::string::npos) << onTerminal.Err();
  EXPECT_NE(onTerminal.Err().find(" left\x1b[K"), std::string::npos) << onTerminal.Err();
  EXPECT_NE(onTerminal.Err().find("summary: 10 rows"), std::string::npos) << onTerminal.Err();

  CliProcess toFile(args);
  EXPECT_EQ(toFile.Wait(), 0) << toFile.Err();
  EXPECT_EQ(toFile.Err().find("/10, "), std::string::npos) << toFile.Err();
  EXPECT_EQ(toFile.Err().find('\r'), std::string::npos) << toFile.Err();
}

}  // namespace
}  // namespace zv::app
