#include "harvest/detail_worker.h"

#include <memory>
#include <utility>

#include "harvest/search_page.h"
#include "text/codepage.h"

namespace zv::harvest {

const Text& StatusRunningText() {
  static const Text value = text::Gbk("正在采集中");
  return value;
}
const Text& StatusDoneText() {
  static const Text value = text::Gbk("采集完成");
  return value;
}
const Text& RemovedEntryText() {
  static const Text value = text::Gbk("文章已经删除");
  return value;
}
const Text& NoWechatIdText() {
  static const Text value = text::Gbk("无");
  return value;
}

bool IsRemovedEntryPage(const Text& page, const SiteProfile& profile) {
  return text::Contains(page, profile.removedMarker);
}

std::optional<Text> FieldCapture(const Text& pattern,
                                 const std::shared_ptr<const text::SearchSubject>& page,
                                 text::RegexMatcher& matcher) {
  // Only the first match counts, so the search stops there (Global off): the
  // first match of a search with Global on is the one it finds. A failed
  // search (the work limit hit) counts as no match.
  if (!matcher.Search(pattern, page, {.global = false}) || matcher.MatchCount() == 0) {
    return std::nullopt;
  }
  return matcher.SubmatchText(1, 1);
}

Text FieldCellText(ResultColumn column, const Text& captured, const SiteProfile& profile) {
  switch (column) {
    case ResultColumn::Description:
      return ApplyRemovals(text::TrimBlanks(captured), profile.descriptionRemovals);
    case ResultColumn::WechatId:
      return captured.empty() ? NoWechatIdText() : captured;
    default:
      return captured;
  }
}

namespace {

DetailCells RemovedEntryCells() {
  DetailCells cells;
  cells.fill(RemovedEntryText());
  return cells;
}

// The cells of a page that is no removed entry, from its field patterns.
DetailCells FieldCells(const std::shared_ptr<const text::SearchSubject>& page,
                       text::RegexMatcher& matcher, const SiteProfile& profile) {
  DetailCells cells;
  for (int field = 0; field < kDetailFieldCount; ++field) {
    const Text captured =
        FieldCapture(profile.fieldPatterns[field], page, matcher).value_or(Text());
    cells[field] = FieldCellText(DetailColumn(field), captured, profile);
  }
  return cells;
}

}  // namespace

DetailCells ExtractDetailCells(Text page, text::RegexMatcher& matcher, const SiteProfile& profile) {
  if (IsRemovedEntryPage(page, profile)) return RemovedEntryCells();
  // Shared with the matcher, so the page is held once while it is searched.
  return FieldCells(std::make_shared<const text::SearchSubject>(std::move(page)), matcher, profile);
}

DetailCells ExtractDetailCells(const std::shared_ptr<const text::SearchSubject>& page,
                               text::RegexMatcher& matcher, const SiteProfile& profile) {
  if (IsRemovedEntryPage(page->Gbk(), profile)) return RemovedEntryCells();
  return FieldCells(page, matcher, profile);
}

bool DetailWorker(ResultTable& table, RowRef row, const DetailFetch& fetch,
                  const SiteProfile& profile) {
  text::RegexMatcher matcher;
  table.SetCell(row, ResultColumn::Status, StatusRunningText());
  const Text url = table.GetCell(row, ResultColumn::Url);
  web::FetchResult fetched = fetch(url);
  const auto page = PageSubject(fetched.body);
  fetched.body = {};
  const DetailCells cells = ExtractDetailCells(page, matcher, profile);
  table.SetCells(row, DetailColumn(0), cells);
  // Before the final status, so a row that shows done already tells why it failed.
  table.SetFailure(row, fetched.failure);
  table.SetCell(row, ResultColumn::Status, StatusDoneText());
  return !fetched.Failed();
}

}  // namespace zv::harvest
