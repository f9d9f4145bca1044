// DetailWorker: completes one result row from the entry's detail page.
//
// Thread rule: runs on a worker thread of its own, with a RegexMatcher of its
// own; it writes only cells 4 to 11 of its own row (through a RowRef, so a row
// removed by a clearing is never written) and reads only that row's Url.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "harvest/result_table.h"
#include "harvest/site_profile.h"
#include "text/regex_matcher.h"
#include "web/fetch_result.h"

namespace zv::harvest {

using text::Bytes;

// The fixed texts of the detail phase (GBK).
const Text& StatusRunningText();  // "正在采集中"
const Text& StatusDoneText();     // "采集完成"
const Text& RemovedEntryText();   // "文章已经删除"
const Text& NoWechatIdText();     // "无"

// Whether a decoded detail page holds the profile's removed-entry marker.
bool IsRemovedEntryPage(const Text& page, const SiteProfile& profile);
// Group 1 of the first match of a field pattern in `page`; nothing when the
// pattern does not match.
std::optional<Text> FieldCapture(const Text& pattern,
                                 const std::shared_ptr<const text::SearchSubject>& page,
                                 text::RegexMatcher& matcher);
// What the system writes into a detail cell for a field's capture (the empty
// text when the pattern did not match): the description cleaned (TrimBlanks,
// then the profile's description removals), "无" for an empty WechatId, any
// other value unchanged.
Text FieldCellText(ResultColumn column, const Text& captured, const SiteProfile& profile);

// Cells Description to QrImage, in column order, from a decoded detail page
// (taken by value: a caller done with the page moves it in).
using DetailCells = std::array<Text, kDetailFieldCount>;
DetailCells ExtractDetailCells(Text page, text::RegexMatcher& matcher,
                               const SiteProfile& profile = DefaultSiteProfile());
// The same for a page made ready for searching (as it arrived, in UTF-8).
DetailCells ExtractDetailCells(const std::shared_ptr<const text::SearchSubject>& page,
                               text::RegexMatcher& matcher,
                               const SiteProfile& profile = DefaultSiteProfile());

// Fetches a detail page: its body (empty when nothing came) and why it failed.
using DetailFetch = std::function<web::FetchResult(const Text& url)>;

// Marks the row running, fetches its Url, fills cells 4 to 10 (cell by cell,
// in column order) from whatever page came, keeps why the page failed beside
// the row, and marks it done. Returns false when the page failed.
bool DetailWorker(ResultTable& table, RowRef row, const DetailFetch& fetch,
                  const SiteProfile& profile = DefaultSiteProfile());

}  // namespace zv::harvest
