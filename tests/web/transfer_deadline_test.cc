// Every transfer ends by its deadline, whatever the server does: a body or
// header block that drips a few bytes a second never holds the caller longer.
// The fetches use kTransferDeadline (60 s); these cases use short deadlines of
// their own to show the rule without waiting a minute.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/test_server.h"
#include "web/curl_transfer.h"

namespace zv::web {
namespace {

using std::chrono::milliseconds;
using testing::RawReply;
using testing::TestServer;

// `bytes` a few at a time, each piece after `pause`, then a stall.
RawReply Drip(const std::string& bytes, std::size_t piece, milliseconds pause) {
  RawReply reply{{}, RawReply::End::Stall, milliseconds(20000)};
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    reply.pieces.push_back({bytes.substr(at, piece), pause});
  return reply;
}

TEST(TransferDeadline, EndsEveryTransferByItsDeadline) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  struct Case {
    const char* path;
    RawReply reply;
    milliseconds deadline;
    std::string body;
    std::string failure;
  };
  const Case cases[] = {
      {"/body-drips", Drip(head + std::string(1000, 'b'), 8, milliseconds(125)), milliseconds(1000),
       "", "timed out after 1 s"},
      {"/head-drips", Drip(head, 2, milliseconds(100)), milliseconds(1500), "",
       "timed out after 1500 ms"},
      {"/in-time", Drip(head + std::string(1000, 'b'), 500, milliseconds(100)), milliseconds(5000),
       std::string(1000, 'b'), ""},
  };
  TestServer server;
  for (const Case& c : cases) server.Answer(c.path, c.reply);
  for (const Case& c : cases) {
    TransferRequest request;
    request.url = server.Url(c.path);
    request.deadline = c.deadline;
    const auto started = std::chrono::steady_clock::now();
    const TransferResult result = PerformTransfer(request);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(std::string(result.body.begin(), result.body.end()), c.body) << c.path;
    EXPECT_EQ(result.failure, c.failure) << c.path;
    EXPECT_EQ(result.completed, c.failure.empty()) << c.path;
    // It ends at its deadline, not when the server gives up (20 s on).
    EXPECT_LT(took, c.deadline + milliseconds(3000)) << c.path;
  }
}

}  // namespace
}  // namespace zv::web
