// What a window shows of a run beside the status texts, whatever its toolkit:
// a bar of the rows done of the rows dispatched, the count of failed pages,
// and why search pages failed. Texts are GBK. Pure functions, any thread.
#pragma once

#include <vector>

#include "harvest/result_table.h"
#include "harvest/run_progress.h"

namespace zv::app {

struct ProgressDisplay {
  bool visible = false;   // from the detail dispatch on, or once a search page failed
  int done = 0;           // rows done
  int total = 0;          // rows the dispatch walks
  text::Text failedText;  // "失败：3", then "，搜索页失败：1" when search pages failed
  bool operator==(const ProgressDisplay&) const = default;
};

ProgressDisplay ProgressDisplayOf(const harvest::RunProgress::Counts& counts);

// One line per failed search page, "URL: reason"; empty when none failed.
text::Text SearchFailuresText(const std::vector<harvest::SearchPageFailure>& failures);

// The line a failed row's cells add to their tooltip, "获取失败：reason";
// empty when the row has not failed (no reason).
text::Text RowFailureText(const std::string& reason);

}  // namespace zv::app
