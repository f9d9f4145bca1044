/*
 * Exports the table to data.xls off the window thread, and reports the error text through
 * finished, empty on success.
 */
#include "app/gui/workbook_export.h"

#include <string>

#include "app/excel_export.h"
#include "app/gui/off_thread_poster.h"

namespace zv::app {

WorkbookExport::WorkbookExport(const harvest::ResultTable& table, QObject* parent)
    : QObject(parent), table_(table), writer_(OffThreadPoster(this)) {}

WorkbookExport::~WorkbookExport() = default;

void WorkbookExport::Start(const std::string& folder) {
  // The folder is copied into the task because Start returns before the write runs.
  writer_.Start([this, folder]() -> OffThreadWork::Closure {
    const std::string error = ExportDataXls(folder, table_);
    return [this, reason = QString::fromStdString(error)] { emit finished(reason); };
  });
}

}  // namespace zv::app
