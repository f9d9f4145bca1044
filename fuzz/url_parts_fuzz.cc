// Fuzzes UrlHost, UrlPort, UrlPath and UrlForWire with arbitrary URLs: no
// crash, the parts keep the shape the Internet-API fetch connects with, and an
// ASCII URL goes out unchanged but for its spaces.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "text/text.h"
#include "web/url_parts.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckHost(const zv::text::Text& url) {
  const zv::text::Text host = zv::web::UrlHost(url, false);
  const zv::text::Text hostWithPort = zv::web::UrlHost(url, true);
  ZV_FUZZ_CHECK(host.find(':') == std::string::npos && host.find('/') == std::string::npos);
  ZV_FUZZ_CHECK(hostWithPort.find('/') == std::string::npos);
  ZV_FUZZ_CHECK(zv::text::ToLowerAscii(hostWithPort) == hostWithPort);
  ZV_FUZZ_CHECK(hostWithPort.starts_with(host));
}

void CheckPort(const zv::text::Text& url) {
  const zv::text::Text hostWithPort = zv::web::UrlHost(url, true);
  const int port = zv::web::UrlPort(url);
  const std::size_t colon = hostWithPort.rfind(':');
  if (colon == std::string::npos) {
    ZV_FUZZ_CHECK(port == 80 || port == 443);
    return;
  }
  const std::string digits = hostWithPort.substr(colon + 1);
  if (!digits.empty() && digits.size() <= 9 && std::all_of(digits.begin(), digits.end(), IsDigit))
    ZV_FUZZ_CHECK(port == std::stoi(digits));
}

void CheckPath(const zv::text::Text& url) {
  const zv::text::Text path = zv::web::UrlPath(url);
  ZV_FUZZ_CHECK(path.starts_with('/'));
  ZV_FUZZ_CHECK(path == "/" || url.ends_with(path));
}

// An ASCII URL goes out as it is, but for the spaces after its host.
void CheckWire(const zv::text::Text& url) {
  const bool ascii = std::all_of(url.begin(), url.end(), [](char c) {
    return c != '\0' && static_cast<unsigned char>(c) < 0x80;
  });
  if (!ascii) return;
  const std::size_t scheme = url.find("://");
  const std::size_t hostEnd =
      std::min(url.size(), url.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3));
  std::string expected = url.substr(0, hostEnd);
  for (std::size_t i = hostEnd; i < url.size(); ++i)
    expected += url[i] == ' ' ? "%20" : url.substr(i, 1);
  ZV_FUZZ_CHECK(zv::web::UrlForWire(url) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zv::text::Text url(reinterpret_cast<const char*>(data), size);
  CheckHost(url);
  CheckPort(url);
  CheckPath(url);
  CheckWire(url);
  return 0;
}
