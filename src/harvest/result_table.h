// ResultTable: the twelve-column result store that every phase writes and the
// window shows. Rows are only appended, and removed all at once. Beside the
// cells it keeps why a page failed: per row, and per search page.
//
// Thread-safe: every operation is atomic under one mutex. Each clearing starts
// a new epoch; a RowRef names a row of one epoch, and a write through a RowRef
// of an earlier epoch changes nothing, even after new rows were appended.
//
// Each row is kept as an immutable snapshot that a write replaces: a reader
// on another thread (a window) copies the snapshots it shows once, and then
// reads them as often as it likes without the table's lock. A clearing frees
// the rows after releasing the lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "text/mutex.h"
#include "text/text.h"

namespace zv::harvest {

using text::Text;

enum class ResultColumn : int {
  Id = 0,
  Name,
  Url,
  Source,
  Description,
  Industry,
  Time,
  Region,
  Tags,
  WechatId,
  QrImage,
  Status,
};
inline constexpr int kColumnCount = 12;

// The header title (GBK) and initial width in pixels of a column.
const Text& ColumnTitle(ResultColumn column);
int ColumnWidth(ResultColumn column);

using Row = std::array<Text, kColumnCount>;

class Utf8Row;

// A row as it stood after one change: its cells and why its page failed.
// Shared (as a RowSnapshot), it is never changed again.
struct RowState {
  RowState() = default;
  // A copy of the cells and failure, to be changed before it is shared.
  RowState(const RowState& other) : cells(other.cells), failure(other.failure) {}
  RowState& operator=(const RowState&) = delete;
  ~RowState();

  Row cells;
  std::string failure;

  // The cells in UTF-8, made by the first thread that asks and kept, so the
  // outputs that need them (a harvest database, then the printed table)
  // convert a row once. Asked only of a state that is shared.
  const Utf8Row& Utf8() const;
  // The same when a thread has asked for it already; else null.
  const Utf8Row* Utf8IfMade() const;

 private:
  mutable std::atomic<const Utf8Row*> utf8_{nullptr};  // owned
};
using RowSnapshot = std::shared_ptr<const RowState>;

struct RowRef {
  std::uint64_t epoch = 0;
  int index = -1;
};

// A search page that failed: its URL (GBK) and why.
struct SearchPageFailure {
  Text url;
  std::string reason;
};

// What changed, handed to the listener under the table's lock, in order.
// FailureNoted: a row's failure note was set.
struct TableChange {
  enum class Kind { Appended, CellChanged, FailureNoted, Cleared } kind;
  std::uint64_t epoch;
  int row;              // the appended or changed row; -1 for Cleared
  ResultColumn column;  // CellChanged only
};

class ResultTable {
 public:
  using Listener = std::function<void(const TableChange&)>;

  // Adds a row of empty cells at the end and returns its index.
  int AppendRow();
  // Adds a row whose cells `fill` sets (given the new index) before any other
  // thread can see the row, so it appears whole.
  RowRef AppendRow(const std::function<void(int index, Row& cells)>& fill);
  int RowCount() const;
  // Writes of a row that does not exist (in the row's epoch) change nothing.
  void SetCell(int row, ResultColumn column, const Text& value);
  void SetCell(RowRef row, ResultColumn column, const Text& value);
  // Writes `values` to the columns from `first` on as one change of the row,
  // told as one CellChanged per column, in column order.
  void SetCells(RowRef row, ResultColumn first, std::span<const Text> values);
  // Reads of a row that does not exist yield the empty text.
  Text GetCell(int row, ResultColumn column) const;
  Text GetCell(RowRef row, ResultColumn column) const;
  // The cells and failure note of a row as they stand, without a copy; null
  // when the row does not exist (in the row's epoch).
  RowSnapshot Snapshot(RowRef row) const;
  // Removes every row, its failure note included, and the search-page
  // failures.
  void ClearRows();

  // Why the page of a row failed, kept beside its cells; empty when it did
  // not fail or has not been fetched. A note for a row that does not exist
  // (in the row's epoch) is dropped, as a cell write is.
  void SetFailure(RowRef row, const std::string& reason);
  std::string Failure(int row) const;
  // The search pages that failed since the last clearing, in order.
  void AddSearchFailure(const SearchPageFailure& failure);
  std::vector<SearchPageFailure> SearchFailures() const;

  // The current epoch, and a reference to row `index` in it.
  std::uint64_t Epoch() const;
  RowRef Ref(int index) const;

  // Every row as it stands.
  std::vector<RowSnapshot> Rows() const EXCLUDES(mutex_);
  // For a reader that must never wait for a writer: runs `read` with the
  // rows under the table's lock if no writer holds the lock at this moment,
  // and tells whether it ran. `read` must be quick and must not call back.
  bool TryRead(const std::function<void(const std::vector<RowSnapshot>& rows)>& read) const
      EXCLUDES(mutex_);

  // Installs the one change listener (empty to remove). It runs on the writing
  // thread under the table's lock: it must be quick and must not call back.
  void SetListener(Listener listener) EXCLUDES(mutex_);

 private:
  bool Exists(RowRef row) const REQUIRES(mutex_);
  void Write(RowRef row, ResultColumn first, std::span<const Text> values) REQUIRES(mutex_);
  // Puts `state` in place of row `index` and tells the listener.
  void Replace(TableChange::Kind kind, int index, ResultColumn column,
               std::shared_ptr<RowState> state) REQUIRES(mutex_);
  void Notify(const TableChange& change) const REQUIRES(mutex_);

  mutable Mutex mutex_;
  std::vector<RowSnapshot> rows_ GUARDED_BY(mutex_);
  std::uint64_t epoch_ GUARDED_BY(mutex_) = 1;
  Listener listener_ GUARDED_BY(mutex_);
  std::vector<SearchPageFailure> searchFailures_ GUARDED_BY(mutex_);
};

}  // namespace zv::harvest
