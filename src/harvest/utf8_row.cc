#include "harvest/utf8_row.h"

#include "text/codepage.h"

namespace zv::harvest {

void Utf8Row::Assign(const Row& cells) {
  std::size_t size = 0;
  for (const Text& cell : cells) size += cell.size();
  text_.clear();
  // Most cells are ASCII or Chinese: two GBK bytes become three in UTF-8.
  text_.reserve(size + size / 2);
  for (int column = 0; column < kColumnCount; ++column) {
    text::AppendGbkToUtf8(cells[column], text_);
    ends_[column] = text_.size();
  }
}

std::string_view Utf8Row::Cell(ResultColumn column) const {
  const auto index = static_cast<std::size_t>(column);
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

}  // namespace zv::harvest
