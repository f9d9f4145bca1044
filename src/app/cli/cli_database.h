// zorvane-harvest's use of the harvest database (--db, --resume,
// --skip-seen): which settings a run takes from the file, and what the file
// keeps of a new run's settings. Pure functions; any thread may call them.
#pragma once

#include <optional>
#include <string>

#include "app/cli/cli_options.h"
#include "app/harvest_database.h"
#include "app/harvest_site.h"
#include "app/site_profile_file.h"

namespace zv::app::cli {

// The site and site profile a run harvests with.
struct RunSource {
  SiteChoice site;
  ChosenSiteProfile profile;
};

// For --resume: `stored`'s settings in place of the command line's in
// `options`, and its site and profile. Refused, with `error` naming the
// first, when the command line gives a setting that decides the rows with
// another value than the stored run has.
std::optional<RunSource> TakeStoredRun(const RunRecord& stored, CliOptions& options,
                                       std::string* error);

// What the database keeps of a new run's settings: `options` harvesting
// the site at `siteUrl` (the built-in demo when `demo`) with `profile`.
RunRecord RecordOf(const CliOptions& options, const std::string& siteUrl, bool demo,
                   const ChosenSiteProfile& profile);

}  // namespace zv::app::cli
