// What zorvane-harvest --check prints: one line per rule of the site profile
// (its key, what it found, an example cut to 60 characters, or why a page
// failed), then a line starting with MISSING for each rule that found
// nothing. UTF-8. Pure; any thread may call it.
#pragma once

#include <ostream>

#include "harvest/site_check.h"

namespace zv::app::cli {

// Prints the report; true when no rule is missing: the title pattern found
// an entry, the source pattern a source, and each field pattern matched on
// at least one detail page read (removed-entry pages count for none).
bool PrintCheckReport(const harvest::SiteCheckReport& report, std::ostream& out);

// An example value as one line of at most 60 characters: control characters
// written as \n, \r, \t (other ones as \xHH), a longer text cut and ended
// with "…".
std::string ExampleText(const text::Text& gbk);

}  // namespace zv::app::cli
