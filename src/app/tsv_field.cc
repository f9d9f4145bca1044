#include "app/tsv_field.h"

namespace zv::app {

namespace {

// What a byte becomes in a field; nothing for a byte that stays as it is.
std::string_view EscapeOf(char c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    default:
      return {};
  }
}

}  // namespace

std::string EscapeTsvField(std::string_view text) {
  std::string out;
  AppendTsvField(text, out);
  return out;
}

void AppendTsvField(std::string_view text, std::string& line) {
  line.reserve(line.size() + text.size());
  // The bytes between two escapes go over in one piece.
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view escape = EscapeOf(text[i]);
    if (escape.empty()) continue;
    line.append(text, copied, i - copied);
    line += escape;
    copied = i + 1;
  }
  line.append(text, copied);
}

}  // namespace zv::app
