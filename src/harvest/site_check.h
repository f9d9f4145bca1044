// CheckSite: tries a site profile against the live site, the way a harvest
// would read it: page 1 of one keyword's search, then the detail pages of its
// first entries, counting what each rule of the profile finds there. It
// writes no table and no file.
//
// Thread rule: runs on the calling thread, one fetch at a time; blocks for
// as long as the fetches take, unless `cancel` (from another thread) ends
// them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "harvest/harvest_engine.h"
#include "harvest/site_profile.h"
#include "harvest/time_filter.h"
#include "web/cancel_token.h"

namespace zv::harvest {

// How many of the first entries' detail pages a check reads.
inline constexpr int kCheckedDetailPages = 5;

struct SiteCheckReport {
  Text searchUrl;
  std::string searchFailure;  // why the search page failed; empty when it came

  // The entries the title pattern found, and the first entry's cleaned name.
  int entries = 0;
  Text exampleName;
  // The entries that got a source from the source pattern, and the first one.
  int sources = 0;
  Text exampleSource;

  struct DetailPage {
    Text url;
    std::string failure;   // why the page failed; empty when it came
    bool removed = false;  // it holds the removed-entry marker
  };
  std::vector<DetailPage> detailPages;  // in entry order
  // Detail pages that came and are no removed entry's: the pages the field
  // patterns are tried on.
  int searchedPages = 0;

  struct FieldFinding {
    int pages = 0;  // searched pages on which the pattern matched
    Text example;   // the first non-empty cell text it gave, as a harvest writes it
  };
  std::array<FieldFinding, kDetailFieldCount> fields;
  int removedPages = 0;
};

SiteCheckReport CheckSite(const std::string& site, const Text& keyword, TimeFilter filter,
                          const SiteProfile& profile, const Transport& transport,
                          const web::CancelToken* cancel = nullptr);

}  // namespace zv::harvest
