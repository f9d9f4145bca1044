#include "app/gui/result_table_model.h"

#include "app/gui/gbk_edge.h"
#include "app/progress_display.h"

namespace zv::app {

using harvest::ResultColumn;
using harvest::TableChange;

ResultTableModel::ResultTableModel(harvest::ResultTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), shownRows_(table.RowCount()), batch_(shownRows_) {
  table_.SetListener([this](const TableChange& change) { Record(change); });
}

ResultTableModel::~ResultTableModel() { table_.SetListener({}); }

int ResultTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shownRows_;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : harvest::kColumnCount;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole)
    return FromGbk(table_.GetCell(index.row(), static_cast<ResultColumn>(index.column())));
  if (role == Qt::ToolTipRole) {
    const text::Text failure = RowFailureText(table_, index.row());
    if (!failure.empty()) return FromGbk(failure);
  }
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
  const TableNoticeBatch::Notice notice = batch_.Take(shownRows_);
  if (notice.cleared) {
    beginResetModel();
    shownRows_ = notice.rows;
    endResetModel();
    return;
  }
  if (notice.HasChangedRows()) {
    emit dataChanged(index(notice.firstChanged, 0),
                     index(notice.lastChanged, harvest::kColumnCount - 1), {Qt::DisplayRole});
  }
  if (notice.rows > shownRows_) {
    beginInsertRows({}, shownRows_, notice.rows - 1);
    shownRows_ = notice.rows;
    endInsertRows();
  }
}

}  // namespace zv::app
