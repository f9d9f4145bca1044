#include "app/xlsx_workbook.h"

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace zv::app {

namespace {

constexpr int kXlsxSheetMaxColumns = 16384;

bool Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

// The longest beginning of the UTF-8 `text` that holds at most `limit` UTF-16
// units (a character beyond the BMP takes two), never cut inside a character.
std::string_view Utf16UnitsPrefix(std::string_view text, std::size_t limit) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    units += byte >= 0xF0 ? 2 : 1;
    if (units > limit) return text.substr(0, i);
  }
  return text;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A spreadsheet reads "_xHHHH_" in a cell as the character HHHH (the form the
// library writes control characters in); a text that holds such a sequence
// itself keeps it by escaping its underscore as "_x005F_".
std::string ProtectEscapeLookalikes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.size() >= 7 && rest.starts_with("_x") && rest[6] == '_' &&
        std::all_of(rest.begin() + 2, rest.begin() + 6, IsHexDigit))
      out += "_x005F";
    out += text[i];
  }
  return out;
}

// The name of a document's root element, from its first bytes (after the
// XML declaration); empty when they hold none.
std::string RootElementName(std::string_view head) {
  std::size_t open = head.find('<');
  while (open != std::string_view::npos && open + 1 < head.size() && head[open + 1] == '?')
    open = head.find('<', open + 1);
  if (open == std::string_view::npos) return {};
  const std::size_t end = head.find_first_of(" \t\r\n/>", open + 1);
  if (end == std::string_view::npos) return {};
  return std::string(head.substr(open + 1, end - open - 1));
}

// Whether an XML document of this beginning and end is whole: it ends with
// its root element's end tag (the library writes no empty root element).
bool EndsItsRoot(std::string_view head, std::string_view tail) {
  const std::string root = RootElementName(head);
  const std::size_t last = tail.find_last_not_of(" \t\r\n");
  return !root.empty() && last != std::string_view::npos &&
         tail.substr(0, last + 1).ends_with("</" + root + ">");
}

// Reads the package at `path` back whole: every part inflates with the right
// checksum, and every XML part ends as a document must. The library leaves
// its temporary files unchecked, so a part it wrote short (a full disk, a
// file size limit) would otherwise pass for a good workbook.
bool PackageIsWhole(const std::string& path, std::string* error) {
  constexpr std::size_t kKept = 512;  // bytes kept of each part's beginning and end
  const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(path.c_str()), unzClose);
  if (!zip) return Fail(error, "cannot write the workbook: it does not read back");
  for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
    char name[256] = {};
    unzGetCurrentFileInfo64(zip.get(), nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
      return Fail(error, "cannot write the workbook: " + std::string(name) + " does not read back");
    std::string head, tail;
    char buffer[1 << 16];
    int read = 0;
    while ((read = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0) {
      const std::string_view piece(buffer, static_cast<std::size_t>(read));
      if (head.size() < kKept) head += piece.substr(0, kKept - head.size());
      tail += piece;
      if (tail.size() > kKept) tail.erase(0, tail.size() - kKept);
    }
    const bool checksumRight = unzCloseCurrentFile(zip.get()) == UNZ_OK;
    const std::string_view part(name);
    const bool xml = part.ends_with(".xml") || part.ends_with(".rels");
    if (read < 0 || !checksumRight || (xml && !EndsItsRoot(head, tail)))
      return Fail(error, "cannot write the workbook: " + std::string(part) + " came out short");
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const std::string& path) : path_(path), folder_(FolderOf(path)) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = folder_.data();
  workbook_ = workbook_new_opt(path.c_str(), &options);
  if (!workbook_) {
    problem_ = "cannot start the workbook";
    return;
  }
  text_ = workbook_add_format(workbook_);
  format_set_num_format(text_, "@");
}

XlsxWorkbook::~XlsxWorkbook() {
  if (workbook_) lxw_workbook_free(workbook_);
}

void XlsxWorkbook::AddSheet(const std::string& name) {
  if (!workbook_) return;
  sheet_ = workbook_add_worksheet(workbook_, name.c_str());
  if (!sheet_) problem_ = "cannot add the sheet " + name;
}

bool XlsxWorkbook::SetCell(int row, int column, std::string_view text) {
  if (!sheet_ || row < 0 || row >= kXlsxSheetMaxRows || column < 0 ||
      column >= kXlsxSheetMaxColumns)
    return false;
  // Whatever the cut leaves of an escape reads as plain characters: the cell
  // still holds a beginning of `text`.
  const std::string cell(Utf16UnitsPrefix(ProtectEscapeLookalikes(text), kXlsxCellMaxChars));
  return worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                cell.c_str(), text_) == LXW_NO_ERROR;
}

bool XlsxWorkbook::Close(std::string* error) {
  if (!problem_.empty()) return Fail(error, problem_);
  const lxw_error closed = workbook_close(workbook_);  // frees the workbook, whatever happens
  workbook_ = nullptr;
  if (closed != LXW_NO_ERROR)
    return Fail(error, std::string("cannot write the workbook: ") + lxw_strerror(closed));
  return PackageIsWhole(path_, error);
}

}  // namespace zv::app
