/*
 * Builds the report of a site-profile check. PrintCheckReport writes the search-page line, then
 * the title and source rules, one line per detail page, one line per field pattern and the
 * removed-entry marker, all through a CheckPrinter. CheckPrinter writes each line at once but
 * keeps the MISSING lines until Finish prints them at the end. Example values arrive as GBK and
 * are converted to UTF-8, escaped and cut to 60 characters. Column padding counts UTF-8 characters
 * rather than bytes, so rows holding Chinese text still line up.
 */
#include "app/cli/check_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/site_profile_file.h"
#include "text/codepage.h"

namespace zv::app::cli {

namespace {

constexpr size_t kExampleCharacters = 60;
// Findings start at character 28 and examples at character 48, kKeyWidth plus kCountWidth.
constexpr size_t kKeyWidth = 28;
constexpr size_t kCountWidth = 20;

// A UTF-8 continuation byte has the form 10xxxxxx, so it starts no character of its own.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts every byte that is not a continuation byte, so "美食" (6 bytes) counts as 2.
size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8) count += IsContinuationByte(c) ? 0 : 1;
  return count;
}

// Only ASCII control bytes are replaced, so multi-byte UTF-8 sequences pass through whole; for
// example, byte 0x01 becomes the four characters \x01.
std::string Escaped(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Padded(std::string text, size_t width) {
  const size_t count = CharacterCount(text);
  // Always adds at least one space, so a key of 28 characters or more still stands apart from its
  // finding.
  text.append(count < width ? width - count : 1, ' ');
  return text;
}

// Collects the report's lines and the rules that found nothing.
class CheckPrinter {
 public:
  explicit CheckPrinter(std::ostream& out) : out_(out) {}

  void Line(std::string_view key, const std::string& finding, const text::Text& example = {}) {
    std::string line = Padded(std::string(key), kKeyWidth) + finding;
    if (!example.empty())
      line = Padded(line, kKeyWidth + kCountWidth) + "e.g. " + ExampleText(example);
    out_ << line << '\n';
  }
  // A rule that found nothing: its line now, its MISSING line at the end.
  void Missing(std::string_view key, const std::string& finding, const std::string& why) {
    Line(key, finding);
    missing_.push_back("MISSING " + std::string(key) + ": " + why);
  }
  // Must be called once, after every other line, so the MISSING lines close the report; it returns
  // true only when Missing was never called.
  bool Finish() {
    for (const std::string& line : missing_) out_ << line << '\n';
    return missing_.empty();
  }

 private:
  std::ostream& out_;
  std::vector<std::string> missing_;
};

std::string OfPages(int found, int pages) {
  // The plural follows the page total: "1 of 1 page", "0 of 5 pages".
  return std::to_string(found) + " of " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

// Why the field patterns had nothing to match.
std::string NoPagesReason(const harvest::SiteCheckReport& report) {
  // The search failure is checked first, because without a search page there are no entries
  // either.
  if (!report.searchFailure.empty()) return "the search page failed";
  if (report.entries == 0) return "no entry to read a detail page of";
  return "no detail page could be read";
}

void PrintEntries(const harvest::SiteCheckReport& report, CheckPrinter& printer) {
  const std::string entries =
      std::to_string(report.entries) + (report.entries == 1 ? " entry" : " entries");
  // A failed search marks both rules MISSING, and no example is shown.
  if (!report.searchFailure.empty()) {
    printer.Missing(kTitlePatternKey, "-", "the search page failed");
    printer.Missing(kSourcePatternKey, "-", "the search page failed");
    return;
  }
  if (report.entries == 0) {
    printer.Missing(kTitlePatternKey, entries, "no entry found on the search page");
    printer.Missing(kSourcePatternKey, "-", "no entry to give a source to");
    return;
  }
  printer.Line(kTitlePatternKey, entries, report.exampleName);
  const std::string sources = std::to_string(report.sources) + " of " + entries;
  if (report.sources == 0) {
    // The count line keeps both numbers, for example "0 of 3 entries", before its MISSING line.
    printer.Missing(kSourcePatternKey, sources, "no entry got a source");
  } else {
    printer.Line(kSourcePatternKey, sources, report.exampleSource);
  }
}

void PrintDetailPages(const harvest::SiteCheckReport& report, CheckPrinter& printer) {
  for (size_t i = 0; i < report.detailPages.size(); ++i) {
    const harvest::SiteCheckReport::DetailPage& page = report.detailPages[i];
    // Detail pages are numbered from 1 in report order. A failure and a removed mark can both
    // appear on the same line.
    std::string line = text::GbkToUtf8(page.url);
    if (!page.failure.empty()) line += "  failed: " + page.failure;
    if (page.removed) line += "  removed entry";
    printer.Line("detail page " + std::to_string(i + 1), line);
  }
}

void PrintFields(const harvest::SiteCheckReport& report, CheckPrinter& printer) {
  for (int field = 0; field < harvest::kDetailFieldCount; ++field) {
    const harvest::SiteCheckReport::FieldFinding& finding = report.fields[field];
    const std::string key = FieldPatternKey(field);
    const std::string found = OfPages(finding.pages, report.searchedPages);
    // With no detail page read, every field rule is MISSING for the same reason, even one whose
    // finding count is zero for another reason.
    if (report.searchedPages == 0) {
      printer.Missing(key, found, NoPagesReason(report));
    } else if (finding.pages == 0) {
      printer.Missing(key, found, "matched on none of the detail pages read");
    } else {
      printer.Line(key, found, finding.example);
    }
  }
  // The removed-entry marker only ever reports a count and is never MISSING; its total is every
  // detail page, including failed ones.
  printer.Line(kRemovedMarkerKey,
               OfPages(report.removedPages, static_cast<int>(report.detailPages.size())));
}

}  // namespace

std::string ExampleText(const text::Text& gbk) {
  const std::string escaped = Escaped(text::GbkToUtf8(gbk));
  // Characters are counted after escaping, so a newline counts as two.
  if (CharacterCount(escaped) <= kExampleCharacters) return escaped;
  size_t end = 0;
  // Keeps 59 characters so that, with the ellipsis, the line is exactly 60. Each pass steps over
  // one lead byte and then its continuation bytes; for example, 70 escaped characters leave the
  // first 59 plus "…".
  for (size_t kept = 0; kept < kExampleCharacters - 1; ++kept) {
    ++end;
    while (end < escaped.size() && IsContinuationByte(escaped[end])) ++end;
  }
  return escaped.substr(0, end) + "…";
}

bool PrintCheckReport(const harvest::SiteCheckReport& report, std::ostream& out) {
  CheckPrinter printer(out);
  std::string search = text::GbkToUtf8(report.searchUrl);
  if (!report.searchFailure.empty()) search += "  failed: " + report.searchFailure;
  printer.Line("search page", search);
  PrintEntries(report, printer);
  PrintDetailPages(report, printer);
  PrintFields(report, printer);
  // Finish runs after every section, so each MISSING line follows all the normal lines.
  return printer.Finish();
}

}  // namespace zv::app::cli
