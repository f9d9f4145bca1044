/*
 * Keeps its own copy of the rows, shown_, which the view reads, fed by a table listener that runs
 * on the writing thread. The listener only records each change in batch_ and posts a queued Flush
 * when the batch's Record returns true. Flush fetches the pending snapshots, retrying every 2 ms
 * while a writer holds the lock. It then resets the model after a clearing, or replaces the
 * changed rows, reports them as one dataChanged range and appends the new rows inside an insert.
 */
#include "app/gui/result_table_model.h"

#include <QTimer>

#include "app/gui/gbk_edge.h"
#include "app/progress_display.h"

namespace zv::app {

using harvest::ResultColumn;
using harvest::TableChange;

namespace {

// How long a flush that found a writer holding the table's lock waits
// before it tries again: long enough for the writer to go on.
constexpr int kFlushRetryMs = 2;

}  // namespace

ResultTableModel::ResultTableModel(harvest::ResultTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), shown_(table.Rows()), batch_(shown_.Count()) {
  table_.SetListener([this](const TableChange& change) { Record(change); });
}

// Clearing the listener means the table no longer calls into this model once it is gone.
ResultTableModel::~ResultTableModel() { table_.SetListener({}); }

int ResultTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_.Count();
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : harvest::kColumnCount;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  // Only the display and tooltip roles carry data.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const harvest::RowState* row = shown_.Row(index.row());
  if (row == nullptr) return {};
  if (role == Qt::DisplayRole) return FromGbk(row->cells[index.column()]);
  // A failed row gives the same tooltip in every column.
  const text::Text failure = RowFailureText(row->failure);
  if (!failure.empty()) return FromGbk(failure);
  return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= harvest::kColumnCount) return {};
  if (role == Qt::DisplayRole)
    return FromGbk(harvest::ColumnTitle(static_cast<ResultColumn>(section)));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Runs on the writing thread, under the table's lock: record and post only.
void ResultTableModel::Record(const TableChange& change) {
  if (batch_.Record(change)) {
    QMetaObject::invokeMethod(this, &ResultTableModel::Flush, Qt::QueuedConnection);
  }
}

void ResultTableModel::Flush() {
  std::optional<ShownRows::Update> update = shown_.Fetch(table_, batch_);
  if (!update) {
    // Nothing is shown until the fetch succeeds, and the pending changes stay in the batch for the
    // retry.
    QTimer::singleShot(kFlushRetryMs, this, &ResultTableModel::Flush);
    return;
  }
  const TableNoticeBatch::Notice& notice = update->notice;
  if (notice.cleared) {
    // After a clearing, the whole model is reset instead of reporting single rows.
    beginResetModel();
    shown_.Replace(*update);
    endResetModel();
    return;
  }
  // Rows are replaced before dataChanged so the view reads the new values.
  shown_.Replace(*update);
  if (notice.HasChangedRows()) {
    emit dataChanged(index(notice.firstChanged, 0),
                     index(notice.lastChanged, harvest::kColumnCount - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole});
  }
  if (!update->appended.empty()) {
    const int shownRows = shown_.Count();
    // New rows start at the old count. For example, with 10 rows shown and 3 appended, rows 10 to
    // 12 are inserted.
    beginInsertRows({}, shownRows, shownRows + static_cast<int>(update->appended.size()) - 1);
    shown_.Append(*update);
    endInsertRows();
  }
}

}  // namespace zv::app
