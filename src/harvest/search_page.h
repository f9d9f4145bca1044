// The search-page harvest: the search URL of a keyword and page, the page's
// decoding, and the rows its listed entries become.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "harvest/result_table.h"
#include "harvest/site_profile.h"
#include "harvest/time_filter.h"
#include "text/regex_matcher.h"
#include "text/text.h"

namespace zv::harvest {

using text::Bytes;

// `site` (scheme, host and optional port, e.g. "http://127.0.0.1:8080")
// followed by the profile's search path with its placeholders filled: the
// keyword through UrlEncode with both options on, the page number, the page
// index (page number minus 1) and the profile's tail for `filter`. With the
// built-in profile: "site/cse/search?q=...&p=...&s=...[&sti=...]&nsid=0&entry=1".
Text BuildSearchUrl(std::string_view site, const Text& keyword, int pageNumber, TimeFilter filter,
                    const SiteProfile& profile = DefaultSiteProfile());

// The first placeholder of a search path that BuildSearchUrl does not know
// ("{name}", or a "{" without its "}"), or the empty text when all are known.
Text UnknownPlaceholder(std::string_view searchPath);
// "{keyword}": a search path without it searches the same page for every keyword.
inline constexpr std::string_view kKeywordPlaceholder = "{keyword}";

// Percent-encodes every byte ("%XX", upper-case hex), except "-", ".", digits
// and ASCII letters when keepUnreserved is on; with toUtf8 on the GBK text is
// first converted to UTF-8.
Text UrlEncode(const Text& text, bool keepUnreserved = false, bool toUtf8 = false);

// UTF-8 response bytes to GBK text: invalid sequences and characters without a
// GBK form become "?", and the text ends at the first zero byte.
Text Utf8BytesToText(const Bytes& bytes);
// The same text made ready for searching, to be shared by matchers and threads.
std::shared_ptr<const text::SearchSubject> PageSubject(const Bytes& bytes);

// Appends one row per entry of the search page `pageText` (found by the
// profile's title pattern), numbering the Id from the row count, with Url,
// Name (cleaned of the profile's name removals, then TrimSpaces) and Source
// (the profile's source pattern, paired with the entries by page order).
// `appendRow` performs the append (so the caller can guard it); it returns
// false when the append was refused, which ends the page.
using RowAppender = std::function<bool(const std::function<void(int, Row&)>& fill)>;
void HarvestSearchPage(const Text& pageText, text::RegexMatcher& titleMatcher,
                       text::RegexMatcher& sourceMatcher, const RowAppender& appendRow,
                       const SiteProfile& profile = DefaultSiteProfile());
void HarvestSearchPage(const std::shared_ptr<const text::SearchSubject>& page,
                       text::RegexMatcher& titleMatcher, text::RegexMatcher& sourceMatcher,
                       const RowAppender& appendRow,
                       const SiteProfile& profile = DefaultSiteProfile());
// The same, appending straight to `table`.
void HarvestSearchPage(const Text& pageText, text::RegexMatcher& titleMatcher,
                       text::RegexMatcher& sourceMatcher, ResultTable& table,
                       const SiteProfile& profile = DefaultSiteProfile());

}  // namespace zv::harvest
