/*
 * Tests how a fetched picture is judged. ImageKindOf names the picture format from the leading
 * bytes alone. FetchQrImage accepts a response only when its status is 2xx, its body arrived whole
 * and it starts like a picture, whatever its Content-Type says. A failure leaves the image empty
 * and names the cause.
 */
#include "app/qr_image_fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_server.h"

namespace zv::app {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::RawReply;
using testing::Reply;
using testing::TestServer;

text::Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ImageKindOf, KnowsPicturesByTheirFirstBytes) {
  // Each format needs enough bytes to check: four GIF bytes or a bare BM are too short, and a RIFF
  // file counts only with WEBP at offset 8.
  const std::pair<std::string, std::string> cases[] = {
      {"GIF89a\x01\x00"s, "gif"},
      {"GIF87a", "gif"},
      {"\x89PNG\r\n\x1A\n....", "png"},
      {"\xFF\xD8\xFF\xE0", "jpg"},
      {"BM" + std::string(24, '\0'), "bmp"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "webp"},
      {"GIF8", ""},  // too short to tell
      {"BM", ""},
      {"RIFF\x10\x00\x00\x00WAVE"s, ""},
      {"<!DOCTYPE html>", ""},
      {"", ""},
  };
  for (const auto& [bytes, kind] : cases) EXPECT_EQ(ImageKindOf(BytesOf(bytes)), kind) << bytes;
}

// Only a whole 2xx response that starts like a picture is one.
TEST(FetchQrImage, TakesOnlyWholePictures) {
  const std::string gif = "GIF89a" + std::string(40, 'g');
  const std::string errorPage = "<html><body><h1>Not Found</h1></body></html>";
  struct Case {
    const char* path;
    std::string image;
    std::string failure;
  };
  TestServer server;
  server.Answer("/good.gif", Reply{200, {{"Content-Type", "image/gif"}}, gif, 0ms});
  // Served as text/plain but starting with the PNG signature, so it is accepted; /html.gif below
  // is the reverse case and is refused.
  server.Answer("/png-as-text",
                Reply{200, {{"Content-Type", "text/plain"}}, "\x89PNG\r\n\x1A\nx", 0ms});
  server.Answer("/404.gif", Reply{404, {{"Content-Type", "text/html"}}, errorPage, 0ms});
  server.Answer("/500.gif", Reply{500, {{"Content-Type", "image/gif"}}, gif, 0ms});
  server.Answer("/html.gif", Reply{200, {{"Content-Type", "image/gif"}}, errorPage, 0ms});
  server.Answer("/empty.gif", Reply{200, {{"Content-Type", "image/gif"}}, "", 0ms});
  // With no Location header there is nowhere to go, so the 302 status itself is the failure.
  server.Answer("/redirect.gif", Reply{302, {}, gif, 0ms});  // no Location: nowhere to go
  // The header promises 46 bytes; 20 arrive and then the connection closes, and the failure names
  // both counts.
  server.Answer(
      "/cut.gif",
      RawReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 46\r\n\r\n" + gif.substr(0, 20), 0ms}},
               RawReply::End::Close});
  const Case cases[] = {
      {"/good.gif", gif, ""},
      {"/png-as-text", "\x89PNG\r\n\x1A\nx", ""},
      {"/404.gif", "", "HTTP 404"},
      {"/500.gif", "", "HTTP 500"},
      {"/html.gif", "", "not an image"},
      {"/empty.gif", "", "not an image"},
      {"/redirect.gif", "", "HTTP 302"},
      {"/cut.gif", "", "cut short after 20 of 46 bytes"},
  };
  for (const Case& c : cases) {
    const QrImageFetch fetched = FetchQrImage(server.Url(c.path), nullptr);
    EXPECT_EQ(fetched.image, BytesOf(c.image)) << c.path;
    EXPECT_EQ(fetched.failure, c.failure) << c.path;
  }
  // The response's Content-Type is reported along with the image.
  EXPECT_EQ(FetchQrImage(server.Url("/good.gif"), nullptr).contentType, "image/gif");
}

}  // namespace
}  // namespace zv::app
