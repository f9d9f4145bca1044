// ResultTableModel: the list view's read-only model over a ResultTable.
//
// The table's writers (any thread) only record what changed in a
// TableNoticeBatch and post at most one pending flush to the window thread;
// the flush tells the view about every row appended, every range of rows
// changed and any clearing since the previous flush. Cells are read from the
// table when the view asks.
//
// Thread rule: construct, use and destroy on the window thread, before the
// table's writers start and after they have ended; the table must outlive
// the model.
//
// Roles: the cell's text for display; for every cell of a row whose page
// failed, the reason as its tooltip.
#pragma once

#include <QAbstractTableModel>

#include "app/table_notice_batch.h"
#include "harvest/result_table.h"

namespace zv::app {

class ResultTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ResultTableModel(harvest::ResultTable& table, QObject* parent = nullptr);
  ~ResultTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void Record(const harvest::TableChange& change);
  void Flush();

  harvest::ResultTable& table_;
  int shownRows_ = 0;  // window thread only
  TableNoticeBatch batch_;
};

}  // namespace zv::app
