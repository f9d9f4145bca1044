// The command line of zorvane-harvest: read and checked as a whole before the
// program does anything else. Pure functions; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_export.h"
#include "app/table_text.h"
#include "harvest/search_page.h"
#include "text/text.h"

namespace zv::app::cli {

struct CliOptions {
  bool help = false;           // --help: print CliUsage() and do nothing else
  bool version = false;        // --version: print the version and do nothing else
  std::string site;            // --site, empty when not given (see harvest_site.h)
  text::Text keywordsText;     // GBK, keywords joined by "\r\n" (the file's first)
  text::Text pagesText = "1";  // GBK: a whole number of at least 1
  harvest::TimeFilter filter = harvest::TimeFilter::WithinDay;
  text::Text threadsText = "5";  // GBK: a whole number from 1 to kMaxThreads
  std::string
      outFolder;  // --out: where the workbook goes, as the file system names it; empty for none
  WorkbookFormat outFormat = WorkbookFormat::Xls;  // --out-format
  std::string
      qrFolder;  // --qr: where the QR images go, as the file system names it; empty for none
  std::optional<TableTextFormat> print;  // --format (--tsv): the table on stdout
  bool dedup = false;  // --dedup: an entry whose Url an earlier row has is left out
  int delayMs = 0;     // --delay: the least time between two request starts
  int retries = 0;     // --retries: further attempts after a transient failure
  bool verbose = false;
  // --profile: the site profile file; empty when not given (site_profile_file.h)
  std::string profilePath;
  bool printProfile = false;  // --print-profile: print the site profile and do nothing else
  // --check: try the site profile on the site with the first keyword
  // (kCheckKeyword when none is given); prints no table, writes no file
  bool check = false;
  // --db: the harvest database that records the run; empty for none
  std::string dbPath;
  bool resume = false;    // --resume: continue (or give again) the database's latest run
  bool skipSeen = false;  // --skip-seen: leave out entries the database's earlier runs kept
  // The options given that decide the rows (--site, --profile, --keyword or
  // --keywords-file as "--keyword", --pages, --filter, --threads, --dedup,
  // --skip-seen), each once, in the order given.
  std::vector<std::string> rowSettingsGiven;
};

// The word --filter takes for `filter`.
std::string FilterWord(harvest::TimeFilter filter);
// The filter a word of --filter names; nothing for another word.
std::optional<harvest::TimeFilter> FilterNamed(std::string_view word);

// The keyword --check searches when none is given (UTF-8).
inline constexpr const char* kCheckKeyword = "美食";

inline constexpr int kMaxThreads = 64;
inline constexpr int kMaxDelayMs = 600000;
inline constexpr int kMaxRetries = 10;

// The usage text --help prints, several lines ending in a line break.
const std::string& CliUsage();

// The options, or nothing with `error` naming the problem (and the option as
// typed) in one line. --help and --version end the reading: what follows them
// is not looked at.
std::optional<CliOptions> ParseCliOptions(int argc, char** argv, std::string* error);

}  // namespace zv::app::cli
