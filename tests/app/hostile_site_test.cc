// zorvane-harvest against a site that misbehaves on purpose: detail pages cut
// short, dripping a few bytes a second, answered with HTML error pages; QR
// "images" that are error pages or cut short. The run ends about a minute
// after its last good page, no cell holds half a page, and only whole images
// are saved.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"
#include "support/cli_process.h"
#include "support/fixtures.h"
#include "support/test_server.h"
#include "web/curl_transfer.h"

namespace zv::app {
namespace {

using namespace std::chrono_literals;
using testing::CliProcess;
using testing::RawReply;
using testing::Reply;
using testing::TestServer;

constexpr int kWechatIdColumn = 9;
constexpr int kQrImageColumn = 10;
constexpr int kStatusColumn = 11;

// The smallest whole GIF: one pixel.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00\x21\xF9\x04\x01\x00\x00\x00\x00"
    "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
    43);

std::vector<std::vector<std::string>> TsvRows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the titles
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    cells.resize(12);
    rows.push_back(cells);
  }
  return rows;
}

std::string HeadFor(std::size_t contentLength, const std::string& type) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

// `bytes` announced whole, sent up to `sent`, then the connection closes.
RawReply CutShort(const std::string& bytes, std::size_t sent, const std::string& type) {
  return RawReply{{{HeadFor(bytes.size(), type) + bytes.substr(0, sent), 0ms}},
                  RawReply::End::Close};
}

// 8 bytes a second of a page that never ends in time.
RawReply Drip(const std::string& page) {
  RawReply reply{{{HeadFor(page.size(), "text/html; charset=utf-8"), 0ms}}, RawReply::End::Close};
  for (std::size_t at = 0; at < page.size() && reply.pieces.size() < 200; at += 8)
    reply.pieces.push_back({page.substr(at, 8), 1000ms});
  return reply;
}

TEST(HarvestCliOnAHostileSite, EndsInAboutAMinuteWithNoHalfPagesAndOnlyWholeImages) {
  TestServer server;
  const std::string qrBase = "http://img2.localhost:" + std::to_string(server.port()) + "/qr/";
  const auto detailPage = [&](int id) {
    return demo::DetailPage(id, demo::DetailOf(id), qrBase + std::to_string(id) + ".gif");
  };
  const auto answerPage = [&](int id) {
    server.Answer(demo::DetailPath(id), Reply{200, {}, detailPage(id), 0ms});
  };
  // 1: whole, with a whole image.
  answerPage(1);
  server.Answer("/qr/1.gif", Reply{200, {{"Content-Type", "image/gif"}}, kGif, 0ms});
  // 2: cut short right after its WeChat-id block.
  const std::string page2 = detailPage(2);
  const std::size_t afterWechatId = page2.find("</li>", page2.find(demo::DetailOf(2).wechatId)) + 5;
  server.Answer(demo::DetailPath(2), CutShort(page2, afterWechatId, "text/html"));
  // 3: drips for minutes; with one worker every later row waits for its slot.
  server.Answer(demo::DetailPath(3), Drip(detailPage(3)));
  // 4: an HTML error page.
  server.Answer(demo::DetailPath(4),
                Reply{500, {{"Content-Type", "text/html"}}, demo::ErrorPage(500), 0ms});
  // 5 to 8: whole pages whose images are not whole images.
  for (int id = 5; id <= 8; ++id) answerPage(id);
  server.Answer("/qr/5.gif",
                Reply{404, {{"Content-Type", "text/html"}}, demo::ErrorPage(404), 0ms});
  server.Answer("/qr/6.gif",
                Reply{500, {{"Content-Type", "image/gif"}}, demo::ErrorPage(500), 0ms});
  server.Answer("/qr/7.gif",
                Reply{200, {{"Content-Type", "image/gif"}}, demo::ErrorPage(200), 0ms});
  server.Answer("/qr/8.gif", CutShort(kGif, 20, "image/gif"));
  std::vector<std::string> details;
  for (int id = 1; id <= 8; ++id) details.push_back(server.Url(demo::DetailPath(id)));
  server.Answer("/cse/search", Reply{200, {}, testing::SearchPageListing(details), 0ms});

  const std::string qrFolder = testing::MakeTempFolder();
  const auto started = std::chrono::steady_clock::now();
  CliProcess cli({"--site", server.Url(""), "--keyword", "a", "--threads", "1", "--tsv",
                  "--verbose", "--qr", qrFolder});
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string err = cli.Err();

  // The dripping page ends at the deadline, and the run soon after.
  EXPECT_GE(took, web::kTransferDeadline);
  EXPECT_LT(took, web::kTransferDeadline + 30s);
  const auto failed = [&](int id, const std::string& reason) {
    return err.find("failed row " + std::to_string(id) + ": " + details[id - 1] + ": " + reason +
                    "\n") != std::string::npos;
  };
  EXPECT_TRUE(failed(2, "cut short after " + std::to_string(afterWechatId) + " of " +
                            std::to_string(page2.size()) + " bytes"))
      << err;
  EXPECT_TRUE(failed(3, "timed out after 60 s")) << err;
  EXPECT_TRUE(failed(4, "HTTP 500")) << err;

  const auto rows = TsvRows(cli.Out());
  ASSERT_EQ(rows.size(), 8u) << cli.Out();
  for (const auto& row : rows) EXPECT_EQ(row[kStatusColumn], "采集完成") << row[0];
  EXPECT_EQ(rows[0][kWechatIdColumn], demo::DetailOf(1).wechatId);
  // No half data: the cut page's WeChat id block is not taken.
  EXPECT_EQ(rows[1][kWechatIdColumn], "无");
  for (int r : {1, 2, 3}) EXPECT_EQ(rows[r][kQrImageColumn], "") << r;

  // Only the whole image is saved; each other one failed, with its reason.
  EXPECT_NE(err.find("QR images: 1 saved, 4 failed"), std::string::npos) << err;
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(qrFolder))
    if (entry.path().extension() != ".tsv") saved.push_back(entry.path().filename());
  EXPECT_EQ(saved, std::vector<std::string>{"1_条目1.gif"});
  for (const char* reason :
       {"HTTP 404", "HTTP 500", "not an image", "cut short after 20 of 43 bytes"})
    EXPECT_NE(err.find(": " + std::string(reason) + "\n"), std::string::npos) << reason << err;
}

// Twenty workers, each facing a detail page whose body never ends: every
// transfer stops at the page cap, every row finishes, and the whole run holds
// about twenty caps at most, never the bodies.
TEST(HarvestCliOnAHostileSite, EndlessBodiesStopAtThePageCapAndMemoryStaysBounded) {
  constexpr int kPages = 20;
  TestServer server;
  const RawReply endless{{{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", 0ms},
                          {std::string(256 << 10, 'x'), 0ms}},
                         RawReply::End::Endless};
  std::vector<std::string> details;
  for (int id = 1; id <= kPages; ++id) {
    server.Answer(demo::DetailPath(id), endless);
    details.push_back(server.Url(demo::DetailPath(id)));
  }
  server.Answer("/cse/search", Reply{200, {}, testing::SearchPageListing(details), 0ms});

  CliProcess cli({"--site", server.Url(""), "--keyword", "a", "--threads", std::to_string(kPages),
                  "--tsv", "--verbose"});
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const auto rows = TsvRows(cli.Out());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPages)) << cli.Out();
  for (int id = 1; id <= kPages; ++id) {
    EXPECT_EQ(rows[id - 1][kStatusColumn], "采集完成") << id;
    EXPECT_NE(cli.Err().find("failed row " + std::to_string(id) + ": " + details[id - 1] +
                             ": response body exceeds 8 MiB\n"),
              std::string::npos)
        << cli.Err();
  }
#if !defined(__SANITIZE_ADDRESS__)
  // A sanitizer's shadow memory and its quarantine of freed blocks would
  // count here too; the bound is the plain program's.
  EXPECT_LT(cli.PeakRssKib(), 256 << 10);
#endif
}

}  // namespace
}  // namespace zv::app
