/*
 * Connects command-line options with a run kept in the harvest database. For --resume,
 * TakeStoredRun asks FirstDifference to compare each row-deciding option the command line gave
 * against the stored run. It refuses the first mismatch, then writes the stored settings over the
 * options and rebuilds the site and profile choice. RecordOf goes the other way, turning the
 * options of a new run into the record to store. Settings are compared as text: keyword lists as
 * comma-joined UTF-8, numbers as decimal strings and switches as on or off.
 */
#include "app/cli/cli_database.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "text/codepage.h"
#include "web/url_parts.h"

namespace zv::app::cli {

namespace {

// One setting that decides the rows: as the command line gave it and as the
// stored run has it, for the message that refuses a difference.
struct SettingPair {
  std::string option;
  std::string given;
  std::string stored;
};

// Splits at CRLF and converts each keyword from GBK; for example, "a\r\nb" becomes "a, b", so both
// sides print and compare alike.
std::string KeywordList(const text::Text& keywordsText) {
  std::string list;
  for (const text::Text& keyword : text::Split(keywordsText, "\r\n")) {
    if (!list.empty()) list += ", ";
    list += text::GbkToUtf8(keyword);
  }
  return list;
}

std::string YesNo(bool on) { return on ? "on" : "off"; }

// The site profile's JSON, the built-in one's for a stored run without one.
std::string ProfileJsonOf(const std::string& stored) {
  // An empty stored profile stands for the built-in one, so comparing against the default's JSON
  // lets an explicit copy of the built-in profile match.
  return stored.empty() ? SiteProfileJson(harvest::DefaultSiteProfile()) : stored;
}

// The setting of each row option the command line gave, beside the stored one.
std::optional<SettingPair> FirstDifference(const RunRecord& stored, const CliOptions& options,
                                           std::string* error) {
  // Options are checked in the order the parser first noted them, and the first mismatch ends the
  // search.
  for (const std::string& option : options.rowSettingsGiven) {
    SettingPair pair{option, {}, {}};
    if (option == "--site") {
      const auto choice = ChooseSite(options.site, nullptr, error);
      // If the given site cannot be chosen, the "?" pair still refuses the run; TakeStoredRun
      // keeps whatever message is already in error.
      if (!choice) return SettingPair{option, options.site, "?"};
      pair = {option, choice->url, stored.demo ? "the built-in demo" : stored.site};
    } else if (option == "--profile") {
      const ChosenSiteProfile chosen = ChooseSiteProfile(options.profilePath, nullptr);
      // A profile problem is reported through error, and the returned pair with both texts empty
      // still counts as a difference to the caller.
      if (!chosen.problems.empty()) {
        *error = chosen.problems.front();
        return pair;
      }
      // Profiles are compared by their serialized JSON. When they match, the pair keeps both texts
      // empty, and the check below lets the option pass.
      if (SiteProfileJson(chosen.profile) != ProfileJsonOf(stored.profileJson))
        pair = {option, options.profilePath, "another profile"};
    } else if (option == "--keyword") {
      pair = {option, KeywordList(options.keywordsText), KeywordList(stored.keywordsText)};
    } else if (option == "--pages") {
      // The parser stores pagesText as the decimal form of the parsed number, so a given "007"
      // compares equal to a stored 7.
      pair = {option, options.pagesText, std::to_string(stored.pages)};
    } else if (option == "--filter") {
      pair = {option, FilterWord(options.filter), stored.filter};
    } else if (option == "--threads") {
      pair = {option, options.threadsText, std::to_string(stored.threads)};
    } else if (option == "--dedup") {
      pair = {option, YesNo(options.dedup), YesNo(stored.dedup)};
    } else if (option == "--skip-seen") {
      pair = {option, YesNo(options.skipSeen), YesNo(stored.skipSeen)};
    }
    if (pair.given != pair.stored) return pair;
  }
  return std::nullopt;
}

}  // namespace

std::optional<RunSource> TakeStoredRun(const RunRecord& stored, CliOptions& options,
                                       std::string* error) {
  if (const auto difference = FirstDifference(stored, options, error)) {
    // A message already set, from the site or profile choice, is kept in place of the generic one.
    if (error->empty())
      *error = "--resume continues the stored run with its own settings: " + difference->option +
               " " + difference->given + " would change its rows (the run has " +
               difference->stored + ")";
    return std::nullopt;
  }
  const std::optional<harvest::TimeFilter> filter = FilterNamed(stored.filter);
  if (!filter) {
    *error = "the stored run has an unknown --filter: " + stored.filter;
    return std::nullopt;
  }
  // The stored settings are copied only after the comparison, so a row option given again with the
  // same value changes nothing.
  options.keywordsText = stored.keywordsText;
  options.pagesText = std::to_string(stored.pages);
  options.filter = *filter;
  options.threadsText = std::to_string(stored.threads);
  options.dedup = stored.dedup;
  options.skipSeen = stored.skipSeen;

  RunSource source;
  if (stored.demo)
    source.site = {SiteSource::EmbeddedDemo, {}, web::UrlPort(stored.site)};
  else
    source.site = {SiteSource::CommandLine, stored.site, 0};
  // Without stored JSON, the profile stays default-constructed, with an empty path.
  if (!stored.profileJson.empty()) {
    SiteProfileRead read = ParseSiteProfile(stored.profileJson);
    if (!read.profile) {
      *error = "the stored run's site profile is refused: " + read.problems.front();
      return std::nullopt;
    }
    source.profile.profile = std::move(*read.profile);
    // The path is set so that it is not empty, which makes RecordOf store this profile's JSON
    // again.
    source.profile.path = "the stored run's";
  }
  return source;
}

RunRecord RecordOf(const CliOptions& options, const std::string& siteUrl, bool demo,
                   const ChosenSiteProfile& profile) {
  RunRecord record;
  record.site = siteUrl;
  record.demo = demo;
  // Profile JSON is stored only when a profile came from a path; the built-in profile leaves it
  // empty, and ProfileJsonOf restores it later.
  if (!profile.path.empty()) record.profileJson = SiteProfileJson(profile.profile);
  record.keywordsText = options.keywordsText;
  // The texts were checked as whole numbers in range while parsing, so IntegerValue reads them
  // back as those numbers.
  record.pages = text::IntegerValue(options.pagesText);
  record.filter = FilterWord(options.filter);
  record.threads = text::IntegerValue(options.threadsText);
  record.dedup = options.dedup;
  record.skipSeen = options.skipSeen;
  return record;
}

}  // namespace zv::app::cli
