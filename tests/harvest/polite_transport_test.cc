// PoliteTransport against a local server: the spacing of request starts as
// the server sees them, retries of transient failures only, Retry-After for
// the fetch that got it and for the whole site, and waits that Stop and
// cancellation cut short.
#include "harvest/polite_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/test_server.h"

namespace zv::harvest {
namespace {

using namespace std::chrono_literals;
using testing::RawReply;
using testing::RecordedRequest;
using testing::Reply;
using testing::TestServer;

// Answers `failures` times with `status` (and `headers`), then 200.
void FailFirst(TestServer& server, const std::string& path, int failures, int status,
               std::vector<std::pair<std::string, std::string>> headers = {}) {
  auto count = std::make_shared<std::atomic<int>>(0);
  server.Handle(path, [=](const RecordedRequest&) {
    if (count->fetch_add(1) < failures) return Reply{status, headers, "failed", {}};
    return Reply{200, {}, "page", {}};
  });
}

// Search and detail fetches from four threads at once: no two start less
// than the delay apart at the server, and none is lost.
TEST(PoliteTransport, SpacesRequestStartsAcrossThreads) {
  constexpr auto kDelay = 200ms;
  TestServer server;
  server.Answer("/page", Reply{200, {}, "page", {}});
  const Transport polite = PoliteTransport(DefaultTransport(), {kDelay, 0}).Wrapped();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const PageFetch& fetch = t == 0 ? polite.fetchSearchPage : polite.fetchDetailPage;
      for (int i = 0; i < 3; ++i) EXPECT_FALSE(fetch(server.Url("/page"), nullptr).Failed());
    });
  }
  for (std::thread& thread : threads) thread.join();

  ASSERT_EQ(server.Requests().size(), 12u);
  // Arrival lags the start by a varying time (longer on a loaded machine):
  // half the delay is slack enough for it, and no spacing would show none.
  const TestServer::ArrivalSpread spread = server.Spread();
  EXPECT_GE(spread.shortestGap, kDelay / 2);
  EXPECT_GE(spread.span, 11 * kDelay - kDelay / 2);
}

TEST(PoliteTransport, RetriesTransientFailuresOnly) {
  struct Case {
    const char* what;
    int failures;
    int status;
    int retries;
    int attempts;
    bool arrives;
  };
  const Case cases[] = {
      {"503 twice, two retries", 2, 503, 2, 3, true},
      {"503 three times, two retries", 3, 503, 2, 3, false},
      {"503 without retries", 1, 503, 0, 1, false},
      {"a 502 once, one retry", 1, 502, 1, 2, true},
      {"404 is never retried", 1, 404, 3, 1, false},
      {"501 is never retried", 1, 501, 3, 1, false},
  };
  for (const Case& c : cases) {
    TestServer server;
    FailFirst(server, "/flaky", c.failures, c.status);
    const Transport polite = PoliteTransport(DefaultTransport(), {0ms, c.retries}).Wrapped();
    const web::FetchResult result = polite.fetchDetailPage(server.Url("/flaky"), nullptr);
    EXPECT_EQ(!result.Failed(), c.arrives) << c.what;
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(c.attempts)) << c.what;
  }
}

// The first attempt meets a reset connection, the second a 503 that asks for
// a second's patience: the third arrives, and not before that second.
TEST(PoliteTransport, RetriesAResetAndHonoursRetryAfter) {
  TestServer server;
  server.Answer("/flaky", RawReply{{}, RawReply::End::Reset, {}});
  Transport inner = DefaultTransport();
  auto attempts = std::make_shared<std::atomic<int>>(0);
  inner.fetchSearchPage = [&server, attempts, fetch = inner.fetchSearchPage](
                              const Text& url, const web::CancelToken* cancel) {
    const web::FetchResult result = fetch(url, cancel);
    if (attempts->fetch_add(1) == 0) FailFirst(server, "/flaky", 1, 503, {{"Retry-After", "1"}});
    return result;
  };
  const web::FetchResult result =
      PoliteTransport(inner, {0ms, 3}).Wrapped().fetchSearchPage(server.Url("/flaky"), nullptr);
  EXPECT_FALSE(result.Failed()) << result.failure;
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_GE(requests[2].arrived - requests[1].arrived, 1s);
}

// A 429 with Retry-After holds back the next request to the site, whichever
// fetch makes it, though the fetch that got it has given up.
TEST(PoliteTransport, RetryAfterOn429HoldsBackTheWholeSite) {
  TestServer server;
  server.Answer("/limited", Reply{429, {{"Retry-After", "1"}}, "slow down", {}});
  server.Answer("/other", Reply{200, {}, "page", {}});
  PoliteTransport manners(DefaultTransport(), {0ms, 1});
  const Transport polite = manners.Wrapped();
  EXPECT_EQ(polite.fetchDetailPage(server.Url("/limited"), nullptr).failure, "HTTP 429");
  EXPECT_FALSE(polite.fetchSearchPage(server.Url("/other"), nullptr).Failed());
  const std::vector<RecordedRequest> limited = server.RequestsTo("/limited");
  ASSERT_EQ(limited.size(), 2u);
  EXPECT_GE(limited[1].arrived - limited[0].arrived, 1s);
  EXPECT_GE(server.RequestsTo("/other").at(0).arrived - limited[1].arrived, 1s);
}

// Stop, or the fetch's cancellation, ends a 30-second retry wait at once: the
// fetch answers with the failure it waited on and tries no more; after Stop,
// a fetch the site's pause holds back is not sent.
TEST(PoliteTransport, StopAndCancellationCutARetryWaitShort) {
  for (const bool byStop : {true, false}) {
    TestServer server;
    server.Answer("/busy", Reply{503, {{"Retry-After", "30"}}, "busy", {}});
    Transport inner = DefaultTransport();
    std::atomic<bool> answered = false;  // the first attempt is over: the wait begins
    inner.fetchDetailPage = [&answered, fetch = inner.fetchDetailPage](
                                const Text& url, const web::CancelToken* cancel) {
      web::FetchResult result = fetch(url, cancel);
      answered = true;
      return result;
    };
    PoliteTransport manners(inner, {0ms, 3});
    const Transport polite = manners.Wrapped();
    web::CancelToken cancel;
    auto fetched = std::async(std::launch::async,
                              [&] { return polite.fetchDetailPage(server.Url("/busy"), &cancel); });
    while (!answered) std::this_thread::sleep_for(5ms);
    if (byStop) {
      manners.Stop();
    } else {
      cancel.Cancel();
    }
    ASSERT_EQ(fetched.wait_for(10s), std::future_status::ready) << byStop;
    EXPECT_EQ(fetched.get().failure, "HTTP 503") << byStop;
    if (byStop) {  // the site's pause is not waited out either: nothing more is sent
      EXPECT_EQ(polite.fetchSearchPage(server.Url("/busy"), nullptr).failure,
                "not sent: stopped while the site asked to wait");
    }
    EXPECT_EQ(server.Requests().size(), 1u) << byStop;
  }
}

}  // namespace
}  // namespace zv::harvest
