/*
 * Tries a site profile against a live site. It builds and fetches the first search page for one
 * keyword and reads its entries as a harvest would into a scratch ResultTable. It then fetches up
 * to kCheckedDetailPages of those entries' detail pages and records, for each field pattern, how
 * many pages matched and one example. A failed search fetch ends the check early, and the cancel
 * token can end the detail loop between pages. Everything found goes into one SiteCheckReport,
 * returned by value.
 */
#include "harvest/site_check.h"

#include <algorithm>
#include <memory>

#include "harvest/detail_worker.h"
#include "harvest/search_page.h"
#include "text/regex_matcher.h"

namespace zv::harvest {

namespace {

// The search page's entries, read as a harvest reads them, into `report`;
// the scratch table keeps the rows for the detail pages.
void ReadEntries(const Text& page, const SiteProfile& profile, ResultTable& rows,
                 SiteCheckReport& report) {
  text::RegexMatcher titleMatcher, sourceMatcher;
  // This appender never refuses, so every entry the title pattern finds becomes a row.
  HarvestSearchPage(page, titleMatcher, sourceMatcher, rows, profile);
  report.entries = rows.RowCount();
  if (report.entries > 0) report.exampleName = rows.GetCell(0, ResultColumn::Name);
  for (int r = 0; r < report.entries; ++r) {
    const Text source = rows.GetCell(r, ResultColumn::Source);
    if (source.empty()) continue;
    // The post-increment lets only the first non-empty source set the example; for example,
    // sources on rows 1 and 3 give sources 2 and the example from row 1.
    if (report.sources++ == 0) report.exampleSource = source;
  }
}

void ReadFields(const std::shared_ptr<const text::SearchSubject>& page, const SiteProfile& profile,
                text::RegexMatcher& matcher, SiteCheckReport& report) {
  // Counts only the detail pages whose fields were searched: fetched, and not taken for removed
  // entries.
  ++report.searchedPages;
  for (int field = 0; field < kDetailFieldCount; ++field) {
    const std::optional<Text> captured = FieldCapture(profile.fieldPatterns[field], page, matcher);
    if (!captured) continue;
    SiteCheckReport::FieldFinding& finding = report.fields[field];
    ++finding.pages;
    // The first matching page supplies the example, converted by FieldCellText for the field's
    // column; later matches only raise the count.
    if (finding.example.empty())
      finding.example = FieldCellText(DetailColumn(field), *captured, profile);
  }
}

void ReadDetailPages(const ResultTable& rows, const SiteProfile& profile,
                     const Transport& transport, const web::CancelToken* cancel,
                     SiteCheckReport& report) {
  text::RegexMatcher matcher;
  // At most kCheckedDetailPages rows, or fewer when the search page listed fewer entries.
  const int pages = std::min(rows.RowCount(), kCheckedDetailPages);
  // Cancellation is checked before each fetch; pages already read stay in the report.
  for (int r = 0; r < pages && !(cancel && cancel->IsCancelled()); ++r) {
    // The entry is added before the fetch, so a failed page still appears with its URL and
    // failure.
    SiteCheckReport::DetailPage& detail = report.detailPages.emplace_back();
    detail.url = rows.GetCell(r, ResultColumn::Url);
    const web::FetchResult fetched = transport.fetchDetailPage(detail.url, cancel);
    detail.failure = fetched.failure;
    if (fetched.Failed()) continue;
    // Converted once, for the marker and every field.
    const auto page = PageSubject(fetched.body);
    // A page taken for a removed entry is counted separately, and its fields are not searched.
    detail.removed = IsRemovedEntryPage(page->Gbk(), profile);
    if (detail.removed) {
      ++report.removedPages;
    } else {
      ReadFields(page, profile, matcher, report);
    }
  }
}

}  // namespace

SiteCheckReport CheckSite(const std::string& site, const Text& keyword, TimeFilter filter,
                          const SiteProfile& profile, const Transport& transport,
                          const web::CancelToken* cancel) {
  SiteCheckReport report;
  // Page number 1: only the first search page of the keyword is checked.
  report.searchUrl = BuildSearchUrl(site, keyword, 1, filter, profile);
  const web::FetchResult fetched = transport.fetchSearchPage(report.searchUrl, cancel);
  report.searchFailure = fetched.failure;
  // Returns before any entry is read, with the fetch's failure in searchFailure.
  if (fetched.Failed()) return report;
  ResultTable rows;
  // The body is converted once into text; by the declared rule of Utf8BytesToText, it ends at the
  // first zero byte.
  ReadEntries(Utf8BytesToText(fetched.body), profile, rows, report);
  ReadDetailPages(rows, profile, transport, cancel, report);
  return report;
}

}  // namespace zv::harvest
