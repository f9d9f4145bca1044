#include "web/url_parts.h"

#include <string_view>

#include "text/codepage.h"

namespace zv::web {
namespace {

// The text between the scheme and the next "/", with any ":port" kept.
Text HostWithPort(const Text& url) {
  Text work = text::ToLowerAscii(url);
  if (work.empty() || work.back() != '/') work += '/';
  if (work.starts_with("https://")) return text::TextBetween(work, "https://", "/");
  if (!text::Contains(work, "http://")) work = "http://" + work;
  return text::TextBetween(work, "http://", "/");
}

Text WithoutPort(const Text& hostWithPort) {
  const int colon = text::Find(hostWithPort, ":");
  return colon < 0 ? hostWithPort : text::Left(hostWithPort, colon - 1);
}

int PortOf(const Text& url, const Text& hostWithPort) {
  const std::size_t colon = hostWithPort.rfind(':');
  if (colon != Text::npos)
    return text::IntegerValue(std::string_view(hostWithPort).substr(colon + 1));
  return IsHttpsUrl(url) ? 443 : 80;
}

Text PathOf(const Text& url, const Text& host) {
  const int hostAt = text::Find(url, host, 1, true);
  const int slash = text::Find(url, "/", hostAt);
  return slash < 0 ? Text("/") : url.substr(slash - 1);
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

bool IsHttpsUrl(const Text& url) { return text::SameLowered(text::Left(url, 5), "https"); }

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
  return keepPort ? host : WithoutPort(host);
}

int UrlPort(const Text& url) { return PortOf(url, HostWithPort(url)); }

Text UrlPath(const Text& url) { return PathOf(url, UrlHost(url, false)); }

UrlPieces SplitUrl(const Text& url) {
  const Text hostWithPort = HostWithPort(url);
  UrlPieces pieces{WithoutPort(hostWithPort), PortOf(url, hostWithPort), {}};
  pieces.path = PathOf(url, pieces.host);
  return pieces;
}

}  // namespace zv::web
