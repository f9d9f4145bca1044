/*
 * Keeps the result rows as shared immutable RowState snapshots and does every mutation under one
 * mutex. A write copies the row's current state, changes the copy, puts it in place in rows_, then
 * tells the listener; a reader holding an older snapshot keeps seeing it unchanged. Reads and
 * writes through a RowRef go through Exists, which compares the ref's epoch with epoch_, so refs
 * from before a ClearRows miss. Each RowState builds its UTF-8 form lazily, published once with a
 * compare-exchange.
 */
#include "harvest/result_table.h"

#include <string_view>
#include <utility>

#include "harvest/utf8_row.h"
#include "text/codepage.h"

namespace zv::harvest {

namespace {

struct ColumnSpec {
  std::string_view titleUtf8;
  int width;
};

// Ordered by ResultColumn value: entry i holds the title and width of the column whose enumerator
// is i.
constexpr std::array<ColumnSpec, kColumnCount> kColumns = {{
    {"ID", 50},
    {"群/公众号名称", 100},
    {"URL", 0},
    {"来自", 100},
    {"简介", 100},
    {"行业", 80},
    {"时间", 80},
    {"地区", 80},
    {"标签", 80},
    {"微信号", 100},
    {"二维码图片", 100},
    {"工作状态", 70},
}};

}  // namespace

const Text& ColumnTitle(ResultColumn column) {
  // Built on the first call, thread-safely under C++ static initialisation, by converting each
  // UTF-8 title once; later calls return a reference into this array.
  static const std::array<Text, kColumnCount> titles = [] {
    std::array<Text, kColumnCount> gbk;
    for (int i = 0; i < kColumnCount; ++i) gbk[i] = text::Gbk(kColumns[i].titleUtf8);
    return gbk;
  }();
  // The column's enumerator indexes the array directly, so it must be one of the twelve.
  return titles[static_cast<int>(column)];
}

int ColumnWidth(ResultColumn column) { return kColumns[static_cast<int>(column)].width; }

// Each state frees only its own cached row, because the copy constructor leaves utf8_ null in the
// copy.
RowState::~RowState() { delete utf8_.load(std::memory_order_acquire); }

const Utf8Row& RowState::Utf8() const {
  if (const Utf8Row* made = Utf8IfMade()) return *made;
  // Built before the race is settled; a thread that loses frees its copy when fresh leaves scope.
  auto fresh = std::make_unique<const Utf8Row>(cells);
  // Of two threads that made it at once, the first to store it wins.
  const Utf8Row* expected = nullptr;
  if (utf8_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                    std::memory_order_acquire))
    return *fresh.release();
  // A failed exchange writes the winner's pointer into expected, so the losing thread returns the
  // stored row.
  return *expected;
}

const Utf8Row* RowState::Utf8IfMade() const { return utf8_.load(std::memory_order_acquire); }

int ResultTable::AppendRow() {
  // The empty fill leaves the cells default-constructed; only the index is returned and the epoch
  // is dropped.
  return AppendRow([](int, Row&) {}).index;
}

RowRef ResultTable::AppendRow(const std::function<void(int index, Row& cells)>& fill) {
  MutexLock lock(mutex_);
  const int index = static_cast<int>(rows_.size());
  auto row = std::make_shared<RowState>();
  // fill runs while the lock is held and before push_back, so neither readers nor the listener
  // ever see a half-filled row.
  fill(index, row->cells);
  rows_.push_back(std::move(row));
  Notify({TableChange::Kind::Appended, epoch_, index, ResultColumn::Id});
  return {epoch_, index};
}

int ResultTable::RowCount() const {
  MutexLock lock(mutex_);
  return static_cast<int>(rows_.size());
}

void ResultTable::SetCell(int row, ResultColumn column, const Text& value) {
  MutexLock lock(mutex_);
  // The int overload uses the current epoch, so it targets whichever row has that index in this
  // generation.
  Write({epoch_, row}, column, {&value, 1});
}

void ResultTable::SetCell(RowRef row, ResultColumn column, const Text& value) {
  MutexLock lock(mutex_);
  Write(row, column, {&value, 1});
}

void ResultTable::SetCells(RowRef row, ResultColumn first, std::span<const Text> values) {
  MutexLock lock(mutex_);
  Write(row, first, values);
}

Text ResultTable::GetCell(int row, ResultColumn column) const {
  MutexLock lock(mutex_);
  if (!Exists({epoch_, row})) return {};
  return rows_[row]->cells[static_cast<int>(column)];
}

Text ResultTable::GetCell(RowRef row, ResultColumn column) const {
  MutexLock lock(mutex_);
  if (!Exists(row)) return {};
  return rows_[row.index]->cells[static_cast<int>(column)];
}

RowSnapshot ResultTable::Snapshot(RowRef row) const {
  MutexLock lock(mutex_);
  // Shares ownership of the snapshot: later writes replace the entry in rows_, but this pointer
  // keeps the state as it was at this moment.
  return Exists(row) ? rows_[row.index] : nullptr;
}

void ResultTable::ClearRows() {
  std::vector<RowSnapshot> rows;
  std::vector<SearchPageFailure> searchFailures;
  {
    MutexLock lock(mutex_);
    rows.swap(rows_);
    searchFailures.swap(searchFailures_);
    // Raising the epoch makes every earlier RowRef fail Exists, even once new rows refill the same
    // indexes; for example, ref {1, 0} misses row 0 of epoch 2.
    ++epoch_;
    // Sent under the lock with the new epoch, so the listener hears Cleared before any Appended of
    // the next generation.
    Notify({TableChange::Kind::Cleared, epoch_, -1, ResultColumn::Id});
  }
  // The rows are freed here, after the lock: a writer waits for no freeing.
}

void ResultTable::SetFailure(RowRef row, const std::string& reason) {
  MutexLock lock(mutex_);
  // The note a row already has (most often none) makes no new snapshot.
  if (!Exists(row) || rows_[row.index]->failure == reason) return;
  // The copy constructor leaves the UTF-8 cache behind, so the new state builds its own on demand.
  auto changed = std::make_shared<RowState>(*rows_[row.index]);
  changed->failure = reason;
  Replace(TableChange::Kind::FailureNoted, row.index, ResultColumn::Id, std::move(changed));
}

std::string ResultTable::Failure(int row) const {
  MutexLock lock(mutex_);
  if (!Exists({epoch_, row})) return {};
  return rows_[row]->failure;
}

void ResultTable::AddSearchFailure(const SearchPageFailure& failure) {
  MutexLock lock(mutex_);
  searchFailures_.push_back(failure);
}

std::vector<SearchPageFailure> ResultTable::SearchFailures() const {
  MutexLock lock(mutex_);
  return searchFailures_;
}

std::uint64_t ResultTable::Epoch() const {
  MutexLock lock(mutex_);
  return epoch_;
}

RowRef ResultTable::Ref(int index) const {
  MutexLock lock(mutex_);
  return {epoch_, index};
}

std::vector<RowSnapshot> ResultTable::Rows() const {
  MutexLock lock(mutex_);
  // Copies the vector of shared pointers, not the rows; each snapshot stays valid after the lock
  // is released.
  return rows_;
}

bool ResultTable::TryRead(
    const std::function<void(const std::vector<RowSnapshot>& rows)>& read) const {
  // Never blocks: when another thread holds the lock it returns false without running read.
  if (!mutex_.TryLock()) return false;
  read(rows_);
  mutex_.Unlock();
  return true;
}

void ResultTable::SetListener(Listener listener) {
  MutexLock lock(mutex_);
  listener_ = std::move(listener);
}

bool ResultTable::Exists(RowRef row) const {
  // For example, after one ClearRows epoch_ is 2, so ref {1, 3} fails even when four rows exist; a
  // negative index fails too.
  return row.epoch == epoch_ && row.index >= 0 && row.index < static_cast<int>(rows_.size());
}

// A new snapshot of the row with the cells from `first` on changed, in place
// of the old; then one CellChanged per cell, in column order.
void ResultTable::Write(RowRef row, ResultColumn first, std::span<const Text> values) {
  if (!Exists(row)) return;
  auto changed = std::make_shared<RowState>(*rows_[row.index]);
  const auto from = static_cast<std::size_t>(first);
  // at() throws std::out_of_range when first plus the count runs past the twelfth column; the
  // throw comes before the replacement, so rows_ keeps the old state.
  for (std::size_t i = 0; i < values.size(); ++i) changed->cells.at(from + i) = values[i];
  rows_[row.index] = std::move(changed);
  // For example, first = Industry with three values tells Industry, Time and Region, in that
  // order.
  for (std::size_t i = 0; i < values.size(); ++i)
    Notify(
        {TableChange::Kind::CellChanged, epoch_, row.index, static_cast<ResultColumn>(from + i)});
}

void ResultTable::Replace(TableChange::Kind kind, int index, ResultColumn column,
                          std::shared_ptr<RowState> state) {
  rows_[index] = std::move(state);
  Notify({kind, epoch_, index, column});
}

void ResultTable::Notify(const TableChange& change) const {
  // With no listener installed, or after an empty one was set, changes go untold.
  if (listener_) listener_(change);
}

}  // namespace zv::harvest
