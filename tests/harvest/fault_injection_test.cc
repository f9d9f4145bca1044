// Faults of the network and of the pages, in the search phase and in the
// detail phase: whatever the server does, a run completes, every dispatched
// row ends "采集完成", no fetch waits beyond its time-outs, and the table
// keeps why each failed page failed.
#include <gtest/gtest.h>

#include "harvest/detail_worker.h"
#include "harvest/harvest_engine.h"
#include "support/fixtures.h"
#include "support/test_server.h"
#include "text/codepage.h"
#include "web/curl_transfer.h"

namespace zv::harvest {
namespace {

using namespace std::chrono_literals;
using testing::RawReply;
using testing::Reply;
using testing::TestServer;
using text::Gbk;
using text::GbkToUtf8;

// The same run for every test: keyword "fault", one search page, no time filter, and a worker cap
// given as text, "20" by default.
class FixedSettings : public RunSettings {
 public:
  explicit FixedSettings(std::string cap = "20") : cap_(std::move(cap)) {}
  Text KeywordsText() const override { return "fault"; }
  Text PagesText() const override { return "1"; }
  TimeFilter Filter() const override { return TimeFilter::AllTime; }
  Text WorkerCapText() const override { return cap_; }

 private:
  std::string cap_;
};

// Keeps only the latest status text, converted to UTF-8. The mutex lets ShowStatus and Last run on
// different threads.
class LastStatusView : public RunView {
 public:
  void ShowStatus(const RunTokenPtr&, const Text& text) override {
    std::lock_guard lock(mutex_);
    last_ = GbkToUtf8(text);
  }
  void SetCollectEnabled(const RunTokenPtr&, bool) override {}
  void ShowNotice(const Text&, const Text&) override {}
  std::string Last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  // It is mutable so that Last, a const method, can lock it.
  mutable std::mutex mutex_;
  std::string last_;
};

// A detail page whose QR field alone fills, from `marker`.
std::string DetailWithQr(const std::string& marker) {
  // The img tag is the only field on the page. The QR cell therefore shows whether the body was
  // searched at all.
  return "<html>\n<img src=\"http://img2.test/" + marker + ".gif\">\n</html>\n";
}

std::string HeaderValueOfSize(size_t bytes) { return std::string(bytes, 'h'); }

struct Fault {
  const char* name;
  std::function<void(TestServer&, const std::string& path)> install;
  // What the page's QR field reads when the fault still lets a page through
  // (empty: the fetch yields nothing).
  std::string qrWhenHarvested;
  // Why the page failed, as a detail page and as a search page (their
  // time-outs differ); empty when it did not fail.
  std::string detailFailure;
  std::string searchFailure;
};

std::vector<Fault> Faults() {
  // A chunk of 1 MiB (1 << 20 bytes), appended until the body is larger than web::kMaxPageBytes.
  const std::string bigChunk(1 << 20, 'x');
  return {
      {"connection refused", nullptr, "", "connection refused", "connection refused"},
      {"reset mid-body",
       [](TestServer& s, const std::string& p) {
         // The pause lets the client read the six bytes before the reset.
         s.Answer(p, RawReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<html>", 0ms},
                               {"", 200ms}},
                              RawReply::End::Reset});
       },
       "", "cut short after 6 of 5000 bytes (connection reset)",
       "cut short after 6 of 5000 bytes (connection reset)"},
      {"404 with a body",
       [](TestServer& s, const std::string& p) {
         // The 404 body is still searched, so its QR field fills while the row keeps "HTTP 404" as
         // its failure.
         s.Answer(p, Reply{404, {}, DetailWithQr("notfound"), 0ms});
       },
       "http://img2.test/notfound.gif", "HTTP 404", "HTTP 404"},
      {"500 with a body",
       [](TestServer& s, const std::string& p) {
         s.Answer(p, Reply{500, {}, DetailWithQr("error"), 0ms});
       },
       "http://img2.test/error.gif", "HTTP 500", "HTTP 500"},
      {"redirect loop",
       [](TestServer& s, const std::string& p) { s.Answer(p, testing::RedirectTo(p)); }, "",
       "too many redirects", "too many redirects"},
      {"redirect to file:",
       [](TestServer& s, const std::string& p) {
         s.Answer(p, testing::RedirectTo("file:///etc/passwd"));
       },
       "", "redirect to file: refused", "redirect to file: refused"},
      {"redirect to gopher:",
       [](TestServer& s, const std::string& p) {
         s.Answer(p, testing::RedirectTo("gopher://127.0.0.1:1/"));
       },
       "", "redirect to gopher: refused", "redirect to gopher: refused"},
      {"invalid UTF-8",
       [](TestServer& s, const std::string& p) {
         // The invalid bytes in front cause no failure. The lone 0xE9 byte inside the marker comes
         // out as "?" in the QR cell.
         s.Answer(p, Reply{200, {}, "\xFF\xFE\xC0" + DetailWithQr("bad\xE9utf"), 0ms});
       },
       "http://img2.test/bad?utf.gif", "", ""},
      {"zero byte before the field",
       [](TestServer& s, const std::string& p) {
         // The length of 7 keeps the zero byte in the string. The empty QR cell shows that nothing
         // after it is searched, yet the page does not count as a failure.
         s.Answer(p, Reply{200, {}, std::string("<html>\0", 7) + DetailWithQr("hidden"), 0ms});
       },
       "", "", ""},
      {"raw headers over 5000 bytes",
       [](TestServer& s, const std::string& p) {
         // A header value of 6000 bytes pushes the raw headers past 5000 bytes. The page still
         // arrives whole and records no failure.
         s.Answer(p,
                  Reply{200, {{"X-Big", HeaderValueOfSize(6000)}}, DetailWithQr("bighead"), 0ms});
       },
       "http://img2.test/bighead.gif", "", ""},
      {"body over the page cap",
       [bigChunk](TestServer& s, const std::string& p) {
         // The loop stops at the first size above kMaxPageBytes, so the body always goes past the
         // cap. The fetch then fails and keeps nothing of the page.
         std::string body = DetailWithQr("huge");
         while (body.size() <= web::kMaxPageBytes) body += bigChunk;
         s.Answer(p, Reply{200, {}, std::move(body), 0ms});
       },
       "", "response body exceeds 8 MiB", "response body exceeds 8 MiB"},
      {"slow drip, a byte a second",
       [](TestServer& s, const std::string& p) {
         const std::string page = DetailWithQr("drip");
         RawReply reply;
         // Content-Length counts the page plus three spaces, sent one second apart. The transfer
         // keeps moving, so it ends after about three seconds without any time-out.
         reply.pieces.push_back({"HTTP/1.1 200 OK\r\nContent-Length: " +
                                     std::to_string(page.size() + 3) + "\r\n\r\n" + page,
                                 0ms});
         for (int i = 0; i < 3; ++i) reply.pieces.push_back({" ", 1000ms});
         s.Answer(p, std::move(reply));
       },
       "http://img2.test/drip.gif", "", ""},
      {"body that stalls",
       [](TestServer& s, const std::string& p) {
         // The header promises 100000 bytes, but only "<html>" follows before a stall of 60 s.
         // That is longer than both time-outs, so a detail fetch fails after 30 s and a search
         // fetch after 15 s.
         RawReply reply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<html>", 0ms}},
                        RawReply::End::Stall};
         reply.stallFor = 60s;
         s.Answer(p, std::move(reply));
       },
       "", "timed out after 30 s", "timed out after 15 s"},
  };
}

std::string FaultUrl(TestServer& server, const Fault& fault, const std::string& path) {
  if (!fault.install) return "http://127.0.0.1:1" + path;
  fault.install(server, path);
  return server.Url(path);
}

EngineConfig ConfigFor(const std::string& site) {
  EngineConfig config{site};
  config.restrictToFirstProcessor = false;
  return config;
}

// Each fault gets its own detail path, and all the paths are listed on one search page, so one run
// dispatches one row per fault. The checks read row i as fault i, so the rows must follow the
// order of the listing.
TEST(FaultInjection, DetailPhaseCompletesEveryRow) {
  TestServer server;
  const std::vector<Fault> faults = Faults();
  std::vector<std::string> urls;
  for (size_t i = 0; i < faults.size(); ++i)
    urls.push_back(FaultUrl(server, faults[i], "/fault/" + std::to_string(i)));
  server.Answer("/cse/search", Reply{200, {}, testing::SearchPageListing(urls), 0ms});

  ResultTable table;
  FixedSettings settings;
  LastStatusView view;
  {
    // The engine lives in its own scope, so it is destroyed after WaitIdle and before the table
    // and the view are checked.
    HarvestEngine engine(table, settings, view, ConfigFor(server.Url("")));
    engine.Collect();
    engine.WaitIdle();
  }
  ASSERT_EQ(table.RowCount(), static_cast<int>(faults.size()));
  EXPECT_EQ(view.Last(), "采集完成！共计采集结果：" + std::to_string(faults.size()) + "条");
  for (size_t i = 0; i < faults.size(); ++i) {
    const int row = static_cast<int>(i);
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::Status)), "采集完成") << faults[i].name;
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::QrImage)), faults[i].qrWhenHarvested)
        << faults[i].name;
    EXPECT_EQ(GbkToUtf8(table.GetCell(row, ResultColumn::WechatId)), "无") << faults[i].name;
    EXPECT_EQ(table.Failure(row), faults[i].detailFailure) << faults[i].name;
  }
  // Only detail pages failed in this run, so no search page failure is recorded.
  EXPECT_TRUE(table.SearchFailures().empty());
}

// Each fault gets a new server, table and view. The fault sits on the search path itself, so no
// row can be listed.
TEST(FaultInjection, SearchPhaseFaultsAddNoRowAndTheRunCompletes) {
  for (const Fault& fault : Faults()) {
    TestServer server;
    FaultUrl(server, fault, "/cse/search");
    // For the refused case no server is used: the base URL is the closed port.
    const std::string base = fault.install ? server.Url("") : "http://127.0.0.1:1";
    ResultTable table;
    FixedSettings settings;
    LastStatusView view;
    {
      HarvestEngine engine(table, settings, view, ConfigFor(base));
      engine.Collect();
      engine.WaitIdle();
    }
    EXPECT_EQ(table.RowCount(), 0) << fault.name;
    EXPECT_EQ(view.Last(), "采集完成！共计采集结果：0条") << fault.name;
    const std::vector<SearchPageFailure> failures = table.SearchFailures();
    // Faults that still let a page through, such as invalid UTF-8 or the slow drip, record no
    // search failure.
    if (fault.searchFailure.empty()) {
      EXPECT_TRUE(failures.empty()) << fault.name;
      continue;
    }
    ASSERT_EQ(failures.size(), 1u) << fault.name;
    EXPECT_EQ(failures[0].reason, fault.searchFailure) << fault.name;
    // The URL that failed is the search path with its query for the keyword "fault".
    EXPECT_TRUE(failures[0].url.starts_with(base + "/cse/search?q=fault")) << failures[0].url;
  }
}

}  // namespace
}  // namespace zv::harvest
