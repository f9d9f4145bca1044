/*
 * Turns the argument list into CliOptions in one pass. Switches set their fields directly, while
 * options that take a value consume the next argument through TakeValue, which checks numbers
 * against a range table and words against fixed choice lists. Along the way, the Parser records
 * the output options given, used to refuse them with --check, and the row-deciding options given,
 * which --resume compares with the stored run. After the loop, CheckModes refuses conflicting
 * combinations and AssembleKeywords merges the keyword file and each --keyword into one
 * CRLF-separated GBK text. --help and --version end parsing at once, with neither step run.
 */
#include "app/cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "app/keyword_file.h"
#include "text/codepage.h"

namespace zv::app::cli {

namespace {

// A numeric option, the whole numbers it takes and its field: a text (for
// settings the engine reads as typed) or a number.
struct NumberOption {
  std::string_view name;
  int min;
  int max;
  // Each table entry sets exactly one of the two member pointers, and TakeValue writes only to the
  // one that is set.
  text::Text CliOptions::*textField = nullptr;
  int CliOptions::*numberField = nullptr;
};

// Pages and threads are kept as text and delay and retries as numbers; each parsed value is
// range-checked before either is written.
constexpr NumberOption kNumberOptions[] = {
    {"--pages", 1, INT_MAX, &CliOptions::pagesText},
    {"--threads", 1, kMaxThreads, &CliOptions::threadsText},
    {"--delay", 0, kMaxDelayMs, nullptr, &CliOptions::delayMs},
    {"--retries", 0, kMaxRetries, nullptr, &CliOptions::retries},
};

// Returns nullptr for any option outside the table, which IsValued and TakeValue both rely on.
const NumberOption* NumberOptionNamed(std::string_view name) {
  for (const NumberOption& option : kNumberOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// ASCII digits only: no sign, no blanks, nothing after them.
std::optional<int> WholeNumber(std::string_view digits) {
  int value = 0;
  // from_chars stops at the first non-digit, so "12x" fails the end check. A value too large for
  // int gives result_out_of_range. A leading minus does parse, but every minimum in the table is 0
  // or 1, so the range check refuses it.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

std::string RangeText(const NumberOption& option) {
  // Pages has no upper bound, so its message reads "a whole number of at least 1".
  if (option.max == INT_MAX) return "a whole number of at least " + std::to_string(option.min);
  return "a whole number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
}

// The values a word option takes, in the order its error message lists them.
template <class Value>
using Choices = std::vector<std::pair<std::string_view, Value>>;

// FilterWord returns the first name listed for a value, so each filter needs exactly one entry
// here.
const Choices<harvest::TimeFilter> kFilters = {
    {"month", harvest::TimeFilter::WithinMonth},
    {"week", harvest::TimeFilter::WithinWeek},
    {"day", harvest::TimeFilter::WithinDay},
    {"all", harvest::TimeFilter::AllTime},
};
const Choices<TableTextFormat> kTableFormats = {
    {"tsv", TableTextFormat::Tsv},
    {"csv", TableTextFormat::Csv},
    {"jsonl", TableTextFormat::Jsonl},
};
const Choices<WorkbookFormat> kWorkbookFormats = {
    {"xls", WorkbookFormat::Xls},
    {"xlsx", WorkbookFormat::Xlsx},
};

template <class Value>
std::optional<Value> Choose(const Choices<Value>& choices, std::string_view word) {
  // Matches the whole word exactly and case-sensitively, so "Day" is refused.
  for (const auto& [name, value] : choices)
    if (name == word) return value;
  return std::nullopt;
}

// "a, b or c"
template <class Value>
std::string ChoiceList(const Choices<Value>& choices) {
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Joins with commas and puts "or" before the last choice: "month, week, day or all", or "xls
    // or xlsx" for two.
    if (i) list += i + 1 == choices.size() ? " or " : ", ";
    list += choices[i].first;
  }
  return list;
}

// Always returns false, so callers can write return Fail(...) from a bool function.
bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

bool IsValued(std::string_view arg) {
  // Word-valued options are listed here, while numeric ones come from kNumberOptions, so adding a
  // numeric option to the table is enough.
  static const std::vector<std::string_view> kValued = {
      "--site", "--keyword", "--keywords-file", "--filter",  "--format",
      "--out",  "--qr",      "--out-format",    "--profile", "--db"};
  for (const std::string_view valued : kValued)
    if (arg == valued) return true;
  return NumberOptionNamed(arg) != nullptr;
}

class Parser {
 public:
  // Skips argv[0], the program's own name.
  Parser(int argc, char** argv) : args_(argv + 1, argv + argc) {}

  std::optional<CliOptions> Parse(std::string* error) {
    for (size_t i = 0; i < args_.size(); ++i) {
      const std::string& arg = args_[i];
      // Returns at once with the options read so far: later arguments, CheckModes and the keyword
      // check are all skipped, so "--help --bogus" succeeds.
      if (arg == "--help" || arg == "-h" || arg == "--version") {
        (arg == "--version" ? options_.version : options_.help) = true;
        return options_;
      }
      if (arg == "--tsv") {
        // Sets the same field as --format tsv, so whichever of the two comes last decides the
        // format.
        options_.print = TableTextFormat::Tsv;
        outputOptions_.push_back(arg);
      } else if (arg == "--dedup") {
        options_.dedup = true;
        NoteRowSetting(arg);
      } else if (arg == "--resume") {
        // --resume, --verbose, --print-profile and --check decide no rows, so they are not noted
        // for the resume comparison.
        options_.resume = true;
      } else if (arg == "--skip-seen") {
        options_.skipSeen = true;
        NoteRowSetting(arg);
      } else if (arg == "--verbose") {
        options_.verbose = true;
      } else if (arg == "--print-profile") {
        options_.printProfile = true;
      } else if (arg == "--check") {
        options_.check = true;
      } else if (IsValued(arg)) {
        if (i + 1 >= args_.size()) {
          *error = arg + " needs a value";
          return std::nullopt;
        }
        // The next argument is taken as the value even when it looks like an option, so "--site
        // --tsv" sets the site to "--tsv".
        if (!TakeValue(arg, args_[++i], error)) return std::nullopt;
      } else {
        *error = "unknown option " + arg + " (--help lists the options)";
        return std::nullopt;
      }
    }
    // Modes are checked first, so a conflicting combination is reported before any keyword file is
    // opened.
    if (!CheckModes(error) || !AssembleKeywords(error)) return std::nullopt;
    return options_;
  }

 private:
  // --check and --print-profile each do one thing; --out-format goes with --out,
  // --resume and --skip-seen with --db.
  bool CheckModes(std::string* error) const {
    if (outFormatGiven_ && options_.outFolder.empty())
      return Fail(error, "--out-format needs --out");
    // Both switches need a database to read a stored run from, and the message names whichever is
    // set, --resume first.
    for (const auto& [given, name] :
         {std::pair{options_.resume, "--resume"}, std::pair{options_.skipSeen, "--skip-seen"}})
      if (given && options_.dbPath.empty()) return Fail(error, std::string(name) + " needs --db");
    if (options_.check && options_.printProfile)
      return Fail(error, "--check and --print-profile exclude each other");
    // Only the first output option given is named in the message.
    if (options_.check && !outputOptions_.empty())
      return Fail(
          error, "--check prints no table and writes no file: leave out " + outputOptions_.front());
    return true;
  }

  // Notes an option that decides the rows, once; both keyword options count
  // as --keyword.
  void NoteRowSetting(const std::string& arg) {
    // Notes each name once, however often the option repeats, so FirstDifference compares each
    // setting a single time.
    const std::string name = arg == "--keywords-file" ? "--keyword" : arg;
    std::vector<std::string>& given = options_.rowSettingsGiven;
    if (std::find(given.begin(), given.end(), name) == given.end()) given.push_back(name);
  }

  bool TakeValue(const std::string& arg, const std::string& value, std::string* error) {
    // --db counts as output here, so --check refuses it along with the table and file options.
    if (arg == "--format" || arg == "--out" || arg == "--qr" || arg == "--db")
      outputOptions_.push_back(arg);
    // The option is noted before its value is checked, which has no effect when parsing fails,
    // because parsing then stops.
    if (arg == "--site" || arg == "--profile" || arg == "--keyword" || arg == "--keywords-file" ||
        arg == "--pages" || arg == "--filter" || arg == "--threads")
      NoteRowSetting(arg);
    if (const NumberOption* number = NumberOptionNamed(arg)) {
      const std::optional<int> parsed = WholeNumber(value);
      if (!parsed || *parsed < number->min || *parsed > number->max)
        return Fail(error, arg + " takes " + RangeText(*number) + ", not \"" + value + "\"");
      // Writes the number back as decimal text, so "007" is stored as "7".
      if (number->textField) options_.*(number->textField) = std::to_string(*parsed);
      if (number->numberField) options_.*(number->numberField) = *parsed;
    } else if (arg == "--site") {
      options_.site = value;  // checked with ZORVANE_SITE (harvest_site.h)
    } else if (arg == "--keyword") {
      keywords_.push_back(value);
    } else if (arg == "--keywords-file") {
      keywordsFile_ = value;
    } else if (arg == "--out") {
      options_.outFolder = value;
    } else if (arg == "--qr") {
      options_.qrFolder = value;
    } else if (arg == "--profile") {
      options_.profilePath = value;  // read with ZORVANE_PROFILE (site_profile_file.h)
    } else if (arg == "--db") {
      options_.dbPath = value;
    } else if (arg == "--filter") {
      // A refused filter word leaves options_.filter unchanged and fails the parse.
      return TakeChoice(arg, value, kFilters, options_.filter, error);
    } else if (arg == "--format") {
      TableTextFormat format{};
      if (!TakeChoice(arg, value, kTableFormats, format, error)) return false;
      options_.print = format;
    } else if (arg == "--out-format") {
      outFormatGiven_ = true;
      return TakeChoice(arg, value, kWorkbookFormats, options_.outFormat, error);
    }
    return true;
  }

  // On a bad word, the message names the option, every choice and the word given, for example
  // "--filter must be month, week, day or all: year".
  template <class Value>
  static bool TakeChoice(const std::string& arg, const std::string& value,
                         const Choices<Value>& choices, Value& field, std::string* error) {
    const std::optional<Value> chosen = Choose(choices, value);
    if (!chosen) return Fail(error, arg + " must be " + ChoiceList(choices) + ": " + value);
    field = *chosen;
    return true;
  }

  bool AssembleKeywords(std::string* error) {
    // The file's text comes first. Each --keyword is then appended, with CRLF added only when the
    // text does not already end with one; for example, a file "a\r\nb" and --keyword c give
    // "a\r\nb\r\nc".
    if (keywordsFile_) {
      const KeywordFileRead read = ReadKeywordFile(*keywordsFile_);
      if (!read.text) return Fail(error, "--keywords-file " + *keywordsFile_ + ": " + read.problem);
      options_.keywordsText = *read.text;
    }
    for (const std::string& keyword : keywords_) {
      if (!options_.keywordsText.empty() && !options_.keywordsText.ends_with("\r\n"))
        options_.keywordsText += "\r\n";
      options_.keywordsText += text::Gbk(keyword);
    }
    // --check with no keywords falls back to kCheckKeyword, so it passes the empty-keyword check
    // below.
    if (options_.keywordsText.empty() && options_.check)
      options_.keywordsText = text::Gbk(kCheckKeyword);
    // Only --print-profile and --resume may go without keywords, because --resume takes them from
    // the stored run.
    if (options_.keywordsText.empty() && !options_.printProfile && !options_.resume)
      return Fail(error, "no keywords: give --keyword or --keywords-file");
    return true;
  }

  std::vector<std::string> args_;
  // The --keyword values in command-line order, converted only in AssembleKeywords.
  std::vector<std::string> keywords_;
  // Only the last --keywords-file given is read.
  std::optional<std::string> keywordsFile_;
  std::vector<std::string> outputOptions_;  // --tsv, --format, --out, --qr as given
  bool outFormatGiven_ = false;
  CliOptions options_;
};

}  // namespace

const std::string& CliUsage() {
  // Built once and returned by reference. The ranges and defaults it states are plain text, so a
  // change to kNumberOptions or its limits needs a matching edit here.
  static const std::string usage =
      "Usage: zorvane-harvest [OPTION]...\n"
      "Harvests a directory site's listings by keyword, as the Zorvane window does:\n"
      "status texts on stderr, the result table (--format) on stdout.\n"
      "\n"
      "  --site URL            the directory site, http(s)://host[:port]\n"
      "  --keyword K           a keyword to search (may be repeated)\n"
      "  --keywords-file FILE  keywords, one a line: GBK, UTF-8 or UTF-16 (with its mark)\n"
      "  --pages N             result pages per keyword, a whole number of at least 1 (1)\n"
      "  --filter F            publication time: month, week, day or all (day)\n"
      "  --threads N           detail pages fetched at once, 1 to 64 (5)\n"
      "  --format F            print the result table on stdout, UTF-8:\n"
      "                          tsv    tab-separated; \\ TAB CR LF in a cell as \\\\ \\t \\r \\n\n"
      "                          csv    RFC 4180 with a byte-order mark, as spreadsheets read it\n"
      "                          jsonl  one JSON object a row, keys Id, Name, Url, ... Status\n"
      "  --tsv                 the same as --format tsv\n"
      "  --out DIR             write the table as a workbook into DIR (the folder is made\n"
      "                        when missing); an earlier one survives a failed write\n"
      "  --out-format F        xls: DIR/data.xls, 65535 rows a sheet (the default);\n"
      "                        xlsx: DIR/data.xlsx, one sheet of up to 1048575 rows\n"
      "  --qr DIR              save the QR images into DIR, and the link read from\n"
      "                        each into DIR/index.tsv\n"
      "  --dedup               leave out an entry whose URL an earlier row has (the summary\n"
      "                        counts them): each detail page fetched once, Ids without gaps\n"
      "  --delay MS            start no two requests to the site less than MS ms apart,\n"
      "                        0 to 600000 (0)\n"
      "  --retries N           fetch a page again, up to N times, after a refused or reset\n"
      "                        connection, a time-out or HTTP 408, 429, 500, 502, 503, 504:\n"
      "                        after 0.5 s, 1 s, 2 s ... or the server's Retry-After (at most\n"
      "                        60 s; on 429 and 503 it holds back every request), 0 to 10 (0)\n"
      "  --db FILE             record the run in the harvest database FILE (made when\n"
      "                        missing) as it happens: its settings, search pages and\n"
      "                        rows; read it with sqlite3 FILE 'select Name, Url from rows'\n"
      "  --resume              with --db: continue the latest run of FILE where it stopped\n"
      "                        (a crash or an interrupt), with its own settings, fetching\n"
      "                        only what it lacks; a completed run is given again\n"
      "  --skip-seen           with --db: leave out an entry whose URL an earlier run of\n"
      "                        FILE kept (the summary counts them)\n"
      "  --verbose             say on stderr why a page or an image failed\n"
      "  --profile FILE        the site profile: JSON saying where the site searches and\n"
      "                        how its pages read; keys left out keep the built-in ones\n"
      "  --print-profile       print the site profile in use (the built-in one unless\n"
      "                        --profile or ZORVANE_PROFILE names a file) and exit\n"
      "  --check               try the site profile on the site: page 1 of the first\n"
      "                        keyword's search (美食 without one) and the detail pages\n"
      "                        of its first 5 entries; one line per rule, MISSING for\n"
      "                        each that found nothing; exit 0, or 4 when one is\n"
      "                        MISSING or the search page failed. Writes no table or file\n"
      "  --help                print this and exit\n"
      "  --version             print the version and exit\n"
      "\n"
      "The site: --site URL, else the environment variable ZORVANE_SITE; with neither,\n"
      "the built-in demo directory, served by this process on a free loopback port.\n"
      "Point it at a real site with, for example,\n"
      "  zorvane-harvest --site https://directory.example --keyword K --tsv\n"
      "or with export ZORVANE_SITE=https://directory.example in the shell profile.\n"
      "\n"
      "The site profile: --profile FILE, else the file the environment variable\n"
      "ZORVANE_PROFILE names, else the built-in one. When the site changes its pages,\n"
      "  zorvane-harvest --check\n"
      "names the rules that stopped matching, and\n"
      "  zorvane-harvest --print-profile > site.json\n"
      "gives a file to fix them in; a profile that cannot work is refused (exit 2)\n"
      "before any request.\n";
  return usage;
}

// Gives an empty string for a value that no entry in kFilters has.
std::string FilterWord(harvest::TimeFilter filter) {
  for (const auto& [name, value] : kFilters)
    if (value == filter) return std::string(name);
  return {};
}

std::optional<harvest::TimeFilter> FilterNamed(std::string_view word) {
  return Choose(kFilters, word);
}

std::optional<CliOptions> ParseCliOptions(int argc, char** argv, std::string* error) {
  // Each call uses a fresh Parser, so no state carries over between calls.
  return Parser(argc, argv).Parse(error);
}

}  // namespace zv::app::cli
