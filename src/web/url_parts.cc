#include "web/url_parts.h"

#include <string_view>

#include "text/codepage.h"

namespace zv::web {
namespace {

bool StartsWithHttps(const Text& url) { return text::ToLowerAscii(text::Left(url, 5)) == "https"; }

// The text between the scheme and the next "/", with any ":port" kept.
Text HostWithPort(const Text& url) {
  Text work = text::ToLowerAscii(url);
  if (work.empty() || work.back() != '/') work += '/';
  if (work.starts_with("https://")) return text::TextBetween(work, "https://", "/");
  if (!text::Contains(work, "http://")) work = "http://" + work;
  return text::TextBetween(work, "http://", "/");
}

// Spaces and bytes outside ASCII go out as "%XX"; every other byte, a "%"
// included, as it is.
bool StaysOnTheWire(unsigned char byte) { return byte != ' ' && byte < 0x80; }

// Where the host of a URL ends: the first "/", "?" or "#" after "://" (or
// from the start when there is none); the URL's end when there is no such byte.
std::size_t HostEnd(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t end = url.find_first_of("/?#", hostStart);
  return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::string UrlForWire(const Text& url) {
  const std::string utf8 = text::GbkToUtf8(url);
  const std::size_t hostEnd = HostEnd(utf8);
  return utf8.substr(0, hostEnd) +
         text::PercentEncode(std::string_view(utf8).substr(hostEnd), &StaysOnTheWire);
}

std::string PathForWire(const Text& path) {
  return text::PercentEncode(text::GbkToUtf8(path), &StaysOnTheWire);
}

std::string HostForWire(const Text& host) { return text::GbkToUtf8(host); }

Text UrlHost(const Text& url, bool keepPort) {
  const Text host = HostWithPort(url);
  if (keepPort) return host;
  const int colon = text::Find(host, ":");
  return colon < 0 ? host : text::Left(host, colon - 1);
}

int UrlPort(const Text& url) {
  const Text host = UrlHost(url, true);
  const std::size_t colon = host.rfind(':');
  if (colon != Text::npos) return text::IntegerValue(std::string_view(host).substr(colon + 1));
  return StartsWithHttps(url) ? 443 : 80;
}

Text UrlPath(const Text& url) {
  const int hostAt = text::Find(url, UrlHost(url, false), 1, true);
  const int slash = text::Find(url, "/", hostAt);
  return slash < 0 ? Text("/") : url.substr(slash - 1);
}

}  // namespace zv::web
