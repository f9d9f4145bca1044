// SiteProfile: everything that belongs to the directory site rather than to
// this system: the search path and its filter tails, the patterns that read
// the search and detail pages, the clean-up lists and the removed-entry
// marker. The texts the system writes and the steps it takes are not here.
//
// A plain value of GBK texts; DefaultSiteProfile() is the built-in site.
// Thread rule: a const profile may be read by any number of threads.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "harvest/result_table.h"
#include "harvest/time_filter.h"
#include "text/text.h"

namespace zv::harvest {

inline constexpr int kDetailFieldCount = 7;

struct SiteProfile {
  // Path and query after the site address, with the placeholders {keyword}
  // (URL-encoded), {page} (from 1), {page_index} (from 0) and {filter}.
  Text searchPath;
  std::array<Text, kTimeFilterCount> filterTails;  // by TimeFilter
  Text titlePattern;   // group 1 the detail-page URL, group 2 the name line
  Text sourcePattern;  // group 1 the source
  std::vector<Text> nameRemovals;
  // Group 1 of each fills one cell: Description, Industry, Time, Region,
  // Tags, WechatId, QrImage, in this order (the order they are applied in).
  std::array<Text, kDetailFieldCount> fieldPatterns;
  std::vector<Text> descriptionRemovals;
  Text removedMarker;  // a page holding it is a removed entry's; empty: never

  const Text& FilterTail(TimeFilter filter) const { return filterTails[static_cast<int>(filter)]; }

  bool operator==(const SiteProfile&) const = default;
};

// The built-in profile: the directory site this system was written for.
const SiteProfile& DefaultSiteProfile();

// The detail cell that field pattern `field` (0 to 6) fills, and back.
ResultColumn DetailColumn(int field);
int DetailFieldIndex(ResultColumn column);

// `text` with every occurrence of each removal taken out, in list order,
// letters without regard to case (ReplacePairs with empty replacements).
Text ApplyRemovals(std::string_view text, const std::vector<Text>& removals);

}  // namespace zv::harvest
