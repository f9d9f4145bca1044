// EscapeTsvField: one field of a tab-separated line. Backslash, tab, CR and
// LF become "\\", "\t", "\r" and "\n", so every line stays one record and
// every field comes back unchanged.
//
// Pure function: safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zv::app {

std::string EscapeTsvField(std::string_view text);
// The same, appended to `line`.
void AppendTsvField(std::string_view text, std::string& line);

}  // namespace zv::app
