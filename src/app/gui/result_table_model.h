// ResultTableModel: the list view's read-only model over a ResultTable.
//
// The table's writers (any thread) only record what changed in a
// TableNoticeBatch and post at most one pending flush to the window thread;
// the flush fetches the snapshots of the rows appended and changed (or of
// all rows, after a clearing) and tells the view. The view's cells are read
// from those snapshots, never from the table: painting takes no lock. When a
// writer holds the table's lock at a flush, the flush waits for nothing and
// runs again a moment later.
//
// Thread rule: construct, use and destroy on the window thread, before the
// table's writers start and after they have ended; the table must outlive
// the model.
//
// Roles: the cell's text for display; for every cell of a row whose page
// failed, the reason as its tooltip.
#pragma once

#include <QAbstractTableModel>

#include "app/shown_rows.h"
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
  ShownRows shown_;  // window thread only
  TableNoticeBatch batch_;
};

}  // namespace zv::app
