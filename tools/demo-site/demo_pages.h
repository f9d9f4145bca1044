// The HTML pages of the demo directory, laid out line for line as a harvest
// reads them: the search page with CR LF line ends (link tag, name line and
// closing tag each on a line of its own, one "<span>来自：...</span>" per
// entry), the detail page with LF line ends and each field's label, value and
// closing tag on lines of their own, indented by fixed counts of spaces.
// Pages are UTF-8.
//
// The restyled layout is the same directory after a redesign, for trying site
// profiles: result pages keep their title lines but name the source as
// "<p class=\"item-from\">来源：...</p>" and link detail pages under /v2/;
// detail pages hold a tab-indented definition list, name their QR picture on
// another host, and a removed entry's page says "该二维码已失效" instead.
//
// Pure functions: safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demo-site/demo_content.h"

namespace zv::demo {

enum class DemoLayout { Classic, Restyled };

// "/detail/<id>.html" (restyled: "/v2/detail/<id>.html"), and "/qr/<id>.png",
// "/qr/<id>.jpg" or "/qr/<id>.gif" for ids of remainder 0, 1 or the others
// modulo 4.
std::string DetailPath(std::uint64_t id, DemoLayout layout = DemoLayout::Classic);
std::string QrImagePath(std::uint64_t id);

// A result page listing `entries` of `query`. Detail links are absolute:
// "http://" + `siteAuthority` (host and port, as the client reached the site)
// + DetailPath. Names carry EM markers around the keyword, in lower or upper
// case, some after ideographic spaces or before an emoji.
std::string SearchResultPage(const SearchQuery& query, const std::vector<ListedEntry>& entries,
                             int totalEntries, std::string_view siteAuthority,
                             DemoLayout layout = DemoLayout::Classic);

// The detail page of a listed entry with its QR picture at `qrImageUrl`.
// A classic page padded to about `paddedBytes` (when that is more than the
// page alone) holds site furniture before and after the entry as real
// directory pages do: navigation, related entries and scripts, lines full of
// "/" and "&amp;" with short Chinese words (a quarter of the bytes), none of
// which matches a field pattern of the built-in profile.
std::string DetailPage(std::uint64_t id, const EntryDetail& detail, std::string_view qrImageUrl,
                       DemoLayout layout = DemoLayout::Classic, std::size_t paddedBytes = 0);
// The page of a removed entry: it holds the marker "获得更多金币秘籍"
// (restyled: "该二维码已失效").
std::string RemovedEntryPage(std::uint64_t id, DemoLayout layout = DemoLayout::Classic);
// A small page for an HTTP error status.
std::string ErrorPage(int status);

}  // namespace zv::demo
