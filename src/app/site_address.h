// The form of a directory site's address, "http(s)://host[:port]", as --site
// and ZORVANE_SITE give it (see harvest_site.h).
#pragma once

#include <string>

namespace zv::app {

// True for "http://host" or "https://host" with an optional ":port"
// (1-65535) and nothing after it: no path, query, user or blanks.
bool IsSiteUrl(const std::string& url);

}  // namespace zv::app
