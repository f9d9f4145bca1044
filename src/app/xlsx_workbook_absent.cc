// XlsxWorkbook in a build without libxlsxwriter: nothing is written, and
// Close() says why.
#include "app/xlsx_workbook.h"

namespace zv::app {

bool XlsxInThisBuild() { return false; }

XlsxWorkbook::XlsxWorkbook(const std::string& path) : path_(path) {}

XlsxWorkbook::~XlsxWorkbook() = default;

void XlsxWorkbook::AddSheet(const std::string&) {}

bool XlsxWorkbook::SetCell(int, int, std::string_view) { return false; }

bool XlsxWorkbook::Close(std::string* error) {
  if (error) *error = "data.xlsx is not in this build (it has no xlsx writer)";
  return false;
}

}  // namespace zv::app
