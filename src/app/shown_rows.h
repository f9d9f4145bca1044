// ShownRows: the rows a window shows, kept as the table's immutable row
// snapshots, so that painting reads them without the table's lock. A window
// brings them up to date when its TableNoticeBatch notice arrives: Fetch
// takes the notice and the snapshots of the rows it names in one step, and
// the window applies them while telling its view.
//
// Fetch never waits for a writer: when one holds the table's lock it fetches
// nothing and leaves the notice in the batch, and the window tries again
// shortly (no writer posts meanwhile, as a notice is pending).
//
// Thread rule: a window-thread object; only Fetch touches the table.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/table_notice_batch.h"
#include "harvest/result_table.h"

namespace zv::app {

class ShownRows {
 public:
  // What one notice brings: the notice and the rows it names, as they stood
  // when it was taken.
  struct Update {
    TableNoticeBatch::Notice notice;
    // Cleared: every row of the table. Otherwise: the changed rows, from
    // notice.firstChanged to notice.lastChanged.
    std::vector<harvest::RowSnapshot> changed;
    std::vector<harvest::RowSnapshot> appended;  // the rows past those shown
  };

  ShownRows() = default;
  explicit ShownRows(std::vector<harvest::RowSnapshot> rows) : rows_(std::move(rows)) {}

  // The batch's notice with its rows; none when a writer holds the table's
  // lock at this moment.
  std::optional<Update> Fetch(const harvest::ResultTable& table, TableNoticeBatch& batch) const;
  // Shows the update's rows in place of those shown (all of them after a
  // clearing), then appends its new rows.
  void Replace(Update& update);
  void Append(Update& update);

  int Count() const { return static_cast<int>(rows_.size()); }
  // Row `row` as shown; null past the end.
  const harvest::RowState* Row(int row) const;

 private:
  std::vector<harvest::RowSnapshot> rows_;
};

}  // namespace zv::app
