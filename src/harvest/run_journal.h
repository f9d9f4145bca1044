// What a harvest run reports as it unfolds, so a record of it can be kept
// beside the table (a harvest database), and a run partly done before that
// the engine continues instead of starting afresh.
//
// Thread rule: the collection thread and the detail workers call a
// RunJournal, several at once; an implementation returns at once (it queues
// the work), never waiting on a disk. A RunSoFar is read-only once handed
// to the engine, shared by every thread of the run.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "harvest/result_table.h"

namespace zv::harvest {

// One search page the search phase is done with: fetched, or failed, and the
// rows it appended (their cells as appended; or, in a RunSoFar, as they are
// now, detail cells included for the rows done).
struct SearchPageRecord {
  int keywordNumber = 0;  // from 1, in the order of the keywords text
  int pageNumber = 0;     // from 1
  Text url;
  std::string failure;  // empty when the page arrived
  int firstRow = 0;     // the index of its first appended row
  std::vector<Row> rows;
  int dropped = 0;  // entries left out as repeats of an earlier row's Url
  int skipped = 0;  // entries left out as seen in an earlier run
};

class RunJournal {
 public:
  virtual ~RunJournal() = default;
  // A search page whose rows are all appended; pages come in search order.
  // Taken by value, so a reporter that is done with it hands it over.
  virtual void SearchPageDone(SearchPageRecord page) = 0;
  // The detail page of row `index` is done (its worker finished): the row
  // now, its failure empty when it did not fail.
  virtual void RowDone(int index, RowSnapshot row) = 0;
};

// A run to continue: the search pages it is done with, in search order,
// and which of their rows need no detail page any more.
struct RunSoFar {
  std::vector<SearchPageRecord> pages;
  std::vector<bool> rowDone;             // by row index
  std::vector<std::string> rowFailures;  // by row index, for the rows done
};
using RunSoFarPtr = std::shared_ptr<const RunSoFar>;

// The Urls an entry is left out for (kept by earlier runs).
using SeenUrls = std::shared_ptr<const std::unordered_set<Text>>;

}  // namespace zv::harvest
