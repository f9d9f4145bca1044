// WorkbookExport: writes the result table as data.xls on a thread of its own,
// so the window stays responsive however large the table is.
//
// Thread rule: a window-thread object. The writing thread (an OffThreadWork)
// only reads the (thread-safe) table; its outcome comes back as the finished() signal on the
// window thread. The destructor waits for a write in progress, which the
// table's owner must outlive.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "app/off_thread_work.h"
#include "harvest/result_table.h"

namespace zv::app {

class WorkbookExport final : public QObject {
  Q_OBJECT

 public:
  WorkbookExport(const harvest::ResultTable& table, QObject* parent);
  ~WorkbookExport() override;

  bool Running() const { return writer_.Running(); }
  // Starts writing data.xls into `folder`, a file-system path as the file
  // system names it. REQUIRES: !Running().
  void Start(const std::string& folder);

 signals:
  // The export has ended; `error` is empty after a success.
  void finished(const QString& error);

 private:
  const harvest::ResultTable& table_;
  OffThreadWork writer_;
};

}  // namespace zv::app
