#include "app/shown_rows.h"

#include <algorithm>
#include <utility>

namespace zv::app {

using harvest::RowSnapshot;

std::optional<ShownRows::Update> ShownRows::Fetch(const harvest::ResultTable& table,
                                                  TableNoticeBatch& batch) const {
  Update update;
  // Under the table's lock: the notice and the rows agree, as every change
  // is recorded under that lock too. Copies of snapshots only, nothing freed.
  const auto take = [&](const std::vector<RowSnapshot>& rows) {
    update.notice = batch.Take(Count());
    const TableNoticeBatch::Notice& notice = update.notice;
    if (notice.cleared) {
      update.changed = rows;
      return;
    }
    const int shown = std::min(Count(), static_cast<int>(rows.size()));
    if (notice.HasChangedRows() && notice.firstChanged < shown) {
      const int pastLast = std::min(notice.lastChanged + 1, shown);
      update.changed.assign(rows.begin() + notice.firstChanged, rows.begin() + pastLast);
    }
    update.appended.assign(rows.begin() + shown, rows.end());
  };
  if (!table.TryRead(take)) return std::nullopt;
  return update;
}

void ShownRows::Replace(Update& update) {
  if (update.notice.cleared) {
    rows_.swap(update.changed);  // the rows shown before go with the update
    return;
  }
  if (update.changed.empty()) return;
  std::move(update.changed.begin(), update.changed.end(),
            rows_.begin() + update.notice.firstChanged);
}

void ShownRows::Append(Update& update) {
  rows_.insert(rows_.end(), std::make_move_iterator(update.appended.begin()),
               std::make_move_iterator(update.appended.end()));
}

const harvest::RowState* ShownRows::Row(int row) const {
  return row >= 0 && row < Count() ? rows_[row].get() : nullptr;
}

}  // namespace zv::app
