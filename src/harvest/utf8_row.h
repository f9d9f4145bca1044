// Utf8Row: the twelve cells of a row in UTF-8, laid end to end in one
// string, for what writes a table out in UTF-8 (the text formats, the
// harvest database): one allocation a row instead of one a cell, and room
// that a writer reuses from row to row.
//
// Thread rule: a plain value; one that is shared is read only.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "harvest/result_table.h"

namespace zv::harvest {

class Utf8Row {
 public:
  Utf8Row() = default;
  explicit Utf8Row(const Row& cells) { Assign(cells); }

  // Becomes the UTF-8 form of `cells` (each as text::GbkToUtf8 makes it),
  // keeping its room.
  void Assign(const Row& cells);

  // Cell `column`.
  std::string_view Cell(ResultColumn column) const;

 private:
  std::string text_;
  std::array<std::size_t, kColumnCount> ends_{};
};

}  // namespace zv::harvest
