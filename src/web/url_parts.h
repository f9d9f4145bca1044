// Host, port and path of a URL, as the Internet-API fetch connects with them,
// and the bytes a URL goes out as. Pure text work; any thread may call these.
#pragma once

#include <string>

#include "text/text.h"

namespace zv::web {

using text::Text;

// The host in lower case, with ":port" when keepPort is true and the URL names one.
Text UrlHost(const Text& url, bool keepPort);
// The port the URL names, else 443 for https and 80 otherwise.
int UrlPort(const Text& url);
// Path and query from the first "/" after the host; "/" when there is none.
Text UrlPath(const Text& url);

// Whether the URL's scheme is https, in any letter case.
bool IsHttpsUrl(const Text& url);

// UrlHost (without the port), UrlPort and UrlPath of one URL, read at once.
struct UrlPieces {
  Text host;
  int port = 0;
  Text path;
};
UrlPieces SplitUrl(const Text& url);

// A URL (GBK text) as it goes out on the wire, the way browsers send one: the
// text after the host taken as UTF-8, its bytes outside ASCII and its spaces
// written "%XX"; the scheme and host only taken as UTF-8. An ASCII URL stays
// as it is but for its spaces, which become "%20" in path and query alike.
std::string UrlForWire(const Text& url);
// The same for a path with its query (from "/" on), and for a host name.
std::string PathForWire(const Text& path);
std::string HostForWire(const Text& host);

}  // namespace zv::web
