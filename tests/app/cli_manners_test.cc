// zorvane-harvest's manners toward a site, seen from a local server: --delay
// spaces every request start, --retries fetches transiently failed pages
// again (and never a 404), and an interrupt ends a retry wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_process.h"
#include "support/fixtures.h"
#include "support/test_server.h"

namespace zv::app {
namespace {

using namespace std::chrono_literals;
using testing::CliProcess;
using testing::RawReply;
using testing::RecordedRequest;
using testing::Reply;
using testing::TestServer;

// A site of one search page listing `details` (paths on the same server).
std::vector<std::string> ListDetails(TestServer& server, const std::vector<std::string>& details) {
  std::vector<std::string> urls;
  for (const std::string& path : details) urls.push_back(server.Url(path));
  server.Answer("/cse/search", Reply{200, {}, testing::SearchPageListing(urls), {}});
  return urls;
}

std::map<std::string, int> RequestsByTarget(const TestServer& server) {
  std::map<std::string, int> counts;
  for (const RecordedRequest& request : server.Requests()) ++counts[request.target];
  return counts;
}

// The search page and eight detail pages fetched by five workers: no two
// requests arrive less than about the delay apart.
TEST(HarvestCliManners, DelaySpacesEveryRequestStart) {
  constexpr auto kDelay = 200ms;
  TestServer server;
  std::vector<std::string> details;
  for (int i = 1; i <= 8; ++i) {
    details.push_back("/d/" + std::to_string(i));
    server.Answer(details.back(), Reply{200, {}, "<html></html>", {}});
  }
  ListDetails(server, details);
  CliProcess cli({"--site", server.Url(""), "--keyword", "a", "--threads", "5", "--delay", "200"});
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();

  ASSERT_EQ(server.Requests().size(), 9u);
  const TestServer::ArrivalSpread spread = server.Spread();
  EXPECT_GE(spread.shortestGap, kDelay / 2);
  EXPECT_GE(spread.span, 8 * kDelay - kDelay / 2);
}

// Four detail pages fail their first attempt with a 503 and one is missing: with --retries the
// others arrive on the second attempt, the missing one is asked for once; without, every page is
// asked for once.
TEST(HarvestCliManners, RetriesFetchTransientFailuresAgain) {
  struct Case {
    std::vector<std::string> options;
    int attemptsPerFlakyPage;
    const char* summary;
  };
  const Case cases[] = {
      {{"--retries", "2"}, 2, "summary: 5 rows, 4 detail pages fetched, 1 failed\n"},
      {{}, 1, "summary: 5 rows, 0 detail pages fetched, 5 failed\n"},
  };
  for (const Case& c : cases) {
    TestServer server;
    auto mutex = std::make_shared<std::mutex>();
    auto seen = std::make_shared<std::map<std::string, int>>();
    const std::vector<std::string> flaky = {"/d/1", "/d/2", "/d/3", "/d/4"};
    for (const std::string& path : flaky) {
      server.Handle(path, [=](const RecordedRequest& request) {
        std::lock_guard lock(*mutex);
        if ((*seen)[request.target]++ == 0) return Reply{503, {}, "busy", {}};
        return Reply{200, {}, "<html></html>", {}};
      });
    }
    std::vector<std::string> listed = flaky;
    listed.push_back("/missing");
    ListDetails(server, listed);
    std::vector<std::string> args = {"--site", server.Url(""), "--keyword", "a", "--verbose"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliProcess cli(args);
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_TRUE(cli.Err().ends_with(c.summary)) << cli.Err();
    const std::map<std::string, int> requests = RequestsByTarget(server);
    for (const std::string& path : flaky) EXPECT_EQ(requests.at(path), c.attemptsPerFlakyPage);
    EXPECT_EQ(requests.at("/missing"), 1);
    EXPECT_NE(cli.Err().find(server.Url("/missing") + ": HTTP 404\n"), std::string::npos);
  }
}

// Three detail pages fail their first attempt, each its own way: a 503, a 503
// that asks for a second's patience, a connection reset in the middle of the
// body. With --retries 1 each arrives on its second attempt (the patient one
// not before its second is up); without, each is asked for once and fails
// with its reason.
TEST(HarvestCliManners, RetriesEveryKindOfPassingFailure) {
  struct Failure {
    std::string path;
    TestServer::AnyReply first;
    std::string reason;
  };
  const Failure failures[] = {
      {"/d/busy", Reply{503, {}, "busy", {}}, "HTTP 503"},
      {"/d/patient", Reply{503, {{"Retry-After", "1"}}, "busy", {}}, "HTTP 503"},
      {"/d/reset",
       RawReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", {}}},
                RawReply::End::Reset,
                {}},
       "cut short after 10 of 100 bytes (connection reset)"},
  };
  struct Case {
    std::vector<std::string> options;
    std::size_t attempts;
    const char* summary;
  };
  const Case cases[] = {
      {{"--retries", "1"}, 2, "summary: 3 rows, 3 detail pages fetched, 0 failed\n"},
      {{}, 1, "summary: 3 rows, 0 detail pages fetched, 3 failed\n"},
  };
  for (const Case& c : cases) {
    TestServer server;
    std::vector<std::string> paths;
    for (const Failure& failure : failures) {
      server.AnswerInTurn(failure.path, {failure.first, Reply{200, {}, "<html></html>", {}}});
      paths.push_back(failure.path);
    }
    ListDetails(server, paths);
    std::vector<std::string> args = {"--site", server.Url(""), "--keyword", "a", "--verbose"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliProcess cli(args);
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_TRUE(cli.Err().ends_with(c.summary)) << cli.Err();
    for (const Failure& failure : failures) {
      EXPECT_EQ(server.RequestsTo(failure.path).size(), c.attempts) << failure.path;
      const std::string failedLine = server.Url(failure.path) + ": " + failure.reason + "\n";
      EXPECT_EQ(cli.Err().find(failedLine) != std::string::npos, c.attempts == 1)
          << failure.path << "\n"
          << cli.Err();
    }
    const std::vector<RecordedRequest> patient = server.RequestsTo("/d/patient");
    if (patient.size() == 2) {
      EXPECT_GE(patient[1].arrived - patient[0].arrived, 1s);
    }
  }
}

// Both detail pages answer 503, slowly, and ask for 30 seconds' patience:
// an interrupt once both were asked for ends the rows at once with their
// 503, unretried.
TEST(HarvestCliManners, AnInterruptEndsARetryWait) {
  TestServer server;
  const Reply busy{503, {{"Retry-After", "30"}}, "busy", 300ms};
  server.Answer("/d/1", busy);
  server.Answer("/d/2", busy);
  const std::vector<std::string> urls = ListDetails(server, {"/d/1", "/d/2"});
  CliProcess cli({"--site", server.Url(""), "--keyword", "a", "--retries", "3", "--verbose"});
  while (server.Requests().size() < 3) std::this_thread::sleep_for(10ms);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 130) << cli.Err();
  for (const std::string& url : urls)
    EXPECT_NE(cli.Err().find(url + ": HTTP 503\n"), std::string::npos) << cli.Err();
  EXPECT_NE(cli.Err().find("summary: 2 rows, 0 detail pages fetched, 2 failed\n"),
            std::string::npos)
      << cli.Err();
  for (const auto& [target, count] : RequestsByTarget(server)) EXPECT_EQ(count, 1) << target;
}

}  // namespace
}  // namespace zv::app
