/*
 * Turns run counts and failure lists into the GBK texts and bar values a window shows.
 */
#include "app/progress_display.h"

#include "text/codepage.h"

namespace zv::app {

ProgressDisplay ProgressDisplayOf(const harvest::RunProgress::Counts& counts) {
  static const text::Text failedRows = text::Gbk("失败：");
  static const text::Text failedPages = text::Gbk("，搜索页失败：");
  ProgressDisplay display;
  // Before the detail dispatch the bar stays hidden unless a search page failed: dispatching false
  // with one failed page still shows it.
  display.visible = counts.dispatching || counts.searchPagesFailed > 0;
  display.done = counts.rowsDone;
  display.total = counts.rows;
  display.failedText = failedRows + std::to_string(counts.rowsFailed);
  if (counts.searchPagesFailed > 0)
    display.failedText += failedPages + std::to_string(counts.searchPagesFailed);
  return display;
}

text::Text SearchFailuresText(const std::vector<harvest::SearchPageFailure>& failures) {
  text::Text lines;
  for (const harvest::SearchPageFailure& failure : failures) {
    // The newline goes only between lines, so the text has no trailing one.
    if (!lines.empty()) lines += "\n";
    lines += failure.url + ": " + failure.reason;
  }
  return lines;
}

text::Text RowFailureText(const std::string& reason) {
  static const text::Text prefix = text::Gbk("获取失败：");
  return reason.empty() ? text::Text() : prefix + reason;
}

}  // namespace zv::app
