// zorvane-harvest: the headless front end. Runs one harvest through the same
// engine as the window and prints its status texts, a summary and, on
// request, its table; an interrupt stops the run and still gives the output.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/cli/check_report.h"
#include "app/cli/cli_database.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_ports.h"
#include "app/cli/console.h"
#include "app/cli/run_report.h"
#include "app/excel_export.h"
#include "app/file_system.h"
#include "app/harvest_database.h"
#include "app/harvest_site.h"
#include "app/qr_download.h"
#include "app/site_profile_file.h"
#include "app/table_text.h"
#include "harvest/harvest_engine.h"
#include "harvest/polite_transport.h"
#include "harvest/result_table.h"
#include "harvest/site_check.h"
#include "zorvane_version.h"

namespace {

using zv::app::cli::CliOptions;
using zv::app::cli::Interrupt;
using zv::app::cli::InterruptWatch;
using zv::app::cli::StderrView;

// How often the main thread looks at the run while it waits for it.
constexpr std::chrono::milliseconds kTick(100);

constexpr int kExitFine = 0;
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSiteUnreachable = 3;
constexpr int kExitCheckFailed = 4;

struct RunEnd {
  Interrupt interrupt = Interrupt::None;  // the first interrupt, if one came
  zv::harvest::RunProgress::Counts counts;
};

// Waits for the run to end. The first interrupt stops it (the rows in
// progress still finish, retrying no more), a second one cancels the
// transfers in flight.
RunEnd RunToEnd(zv::harvest::HarvestEngine& engine, zv::harvest::PoliteTransport& manners,
                InterruptWatch& interrupts, StderrView& view, bool showProgress) {
  RunEnd end;
  zv::app::cli::ProgressMeter meter;
  for (;;) {
    const Interrupt interrupt = interrupts.Next(kTick);
    if (interrupt != Interrupt::None && end.interrupt == Interrupt::None) {
      end.interrupt = interrupt;
      view.Note(
          "zorvane-harvest: interrupted, finishing the rows in progress "
          "(interrupt again to cancel them)");
      engine.Stop();
      manners.Stop();
    } else if (interrupt != Interrupt::None) {
      view.Note("zorvane-harvest: interrupted again, cancelling the transfers in flight");
      engine.CancelTransfers();
    }
    if (engine.WaitIdleFor(std::chrono::milliseconds(0))) break;
    if (showProgress && end.interrupt == Interrupt::None) {
      const std::string line =
          meter.Line(engine.Progress(), zv::app::cli::ProgressMeter::Clock::now());
      if (!line.empty()) view.ShowProgress(line);
    }
  }
  view.EndProgress();
  end.counts = engine.Progress();
  return end;
}

// Creates `folder` with its parents when missing; false, with the reason on
// stderr, when it cannot be.
bool EnsureFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(zv::app::NativePath(folder), error);
  if (!error) return true;
  std::cerr << "zorvane-harvest: cannot create folder " << folder << ": " << error.message()
            << '\n';
  return false;
}

bool Export(const zv::harvest::ResultTable& table, const std::string& folder,
            zv::app::WorkbookFormat format) {
  if (!EnsureFolder(folder)) return false;
  std::string error;
  const std::string path = zv::app::ExportTargetPath(folder, format);
  if (zv::app::ExportToExcel(path, zv::app::ExportTitles(), table, &error, format)) return true;
  std::cerr << "zorvane-harvest: export to " << folder << " failed: " << error << '\n';
  return false;
}

// Waits until `finished`; each interrupt meanwhile calls `cancel`, and the
// first is kept in `interrupted` unless that holds one already.
void WaitCancellable(const std::atomic<bool>& finished, InterruptWatch& interrupts,
                     Interrupt& interrupted, const std::function<void()>& cancel) {
  while (!finished) {
    const Interrupt interrupt = interrupts.Next(kTick);
    if (interrupt == Interrupt::None) continue;
    if (interrupted == Interrupt::None) interrupted = interrupt;
    cancel();
  }
}

// Downloads the QR images, with a line per image not saved when `verbose`; an
// interrupt cancels the downloads still to come, and counts as the run's when
// the run had none.
bool DownloadQrImages(const zv::harvest::ResultTable& table, const std::string& folder,
                      bool verbose, InterruptWatch& interrupts, Interrupt& interrupted) {
  if (!EnsureFolder(folder)) return false;
  zv::app::QrProgress last;
  std::atomic<bool> finished = false;
  const std::vector<zv::app::QrJob> jobs = zv::app::SelectQrJobs(table, zv::app::QrSelection::All);
  zv::app::QrDownloader downloader(jobs, folder, [&](const zv::app::QrProgress& progress) {
    last = progress;
    finished = progress.finished;
  });
  downloader.Start();
  WaitCancellable(finished, interrupts, interrupted, [&downloader] { downloader.Cancel(); });
  downloader.Wait();
  if (verbose) zv::app::cli::PrintQrFailures(jobs, downloader.Outcomes(), std::cerr);
  std::cerr << "QR images: " << last.succeeded << " saved, " << last.failed << " failed, "
            << last.decoded << " decoded; ";
  if (last.indexError.empty())
    std::cerr << "index " << folder << '/' << zv::app::kQrIndexFileName << '\n';
  else
    std::cerr << "index not written: " << last.indexError << '\n';
  return last.indexError.empty();
}

// --check: tries the profile on the site on a thread of its own, so an
// interrupt cancels its fetches; prints the report.
int CheckSite(const std::string& site, const CliOptions& options,
              const zv::harvest::SiteProfile& profile, InterruptWatch& interrupts) {
  const zv::text::Text keyword = zv::text::Split(options.keywordsText, "\r\n").front();
  zv::web::CancelToken cancel;
  std::atomic<bool> finished = false;
  zv::harvest::SiteCheckReport report;
  std::thread checking([&] {
    report = zv::harvest::CheckSite(site, keyword, options.filter, profile,
                                    zv::harvest::DefaultTransport(), &cancel);
    finished = true;
  });
  Interrupt interrupted = Interrupt::None;
  WaitCancellable(finished, interrupts, interrupted, [&cancel] { cancel.Cancel(); });
  checking.join();
  if (interrupted != Interrupt::None) return zv::app::cli::ExitStatusAfter(interrupted);
  return zv::app::cli::PrintCheckReport(report, std::cout) ? kExitFine : kExitCheckFailed;
}

// --resume: the database's latest run, its settings taken into `options`
// and its site and profile into `source`; nothing, with the reason on
// stderr, when there is none or the command line asks for other rows.
std::optional<zv::app::StoredRun> ResumedRun(zv::app::HarvestDatabase& database,
                                             CliOptions& options,
                                             std::optional<zv::app::cli::RunSource>* source) {
  std::string error;
  std::optional<zv::app::StoredRun> stored = database.LatestRun(&error);
  if (!stored && error.empty())
    error = "harvest database " + options.dbPath + ": holds no run to resume";
  if (stored) *source = zv::app::cli::TakeStoredRun(stored->settings, options, &error);
  if (stored && *source) return stored;
  std::cerr << "zorvane-harvest: " << error << '\n';
  return std::nullopt;
}

// A new run's site and profile, from the command line and the environment;
// nothing, with the reason on stderr, when either is refused.
std::optional<zv::app::cli::RunSource> ChooseSource(const CliOptions& options) {
  std::string error;
  const auto choice =
      zv::app::ChooseSite(options.site, std::getenv(zv::app::kSiteVariable), &error);
  if (!choice) {
    std::cerr << "zorvane-harvest: " << error << '\n';
    return std::nullopt;
  }
  zv::app::ChosenSiteProfile profile =
      zv::app::ChooseSiteProfile(options.profilePath, std::getenv(zv::app::kProfileVariable));
  for (const std::string& problem : profile.problems)
    std::cerr << "zorvane-harvest: " << problem << '\n';
  if (!profile.problems.empty()) return std::nullopt;
  return zv::app::cli::RunSource{*choice, std::move(profile)};
}

// Makes the database record the run `config` starts: a new one, or the
// stored one continued (a completed run given again records nothing), with
// the Urls of earlier runs left out for --skip-seen. False, with the reason
// on stderr, when the file cannot be written.
bool Record(zv::app::HarvestDatabase& database, const std::optional<zv::app::StoredRun>& stored,
            const CliOptions& options, const zv::app::HarvestSite* site,
            const zv::app::ChosenSiteProfile& profile, zv::harvest::EngineConfig& config) {
  std::string error;
  if (stored) config.resume = std::make_shared<zv::harvest::RunSoFar>(stored->soFar);
  if (options.skipSeen &&
      !(config.seenUrls = database.UrlsBefore(stored ? stored->number : 0, &error))) {
    std::cerr << "zorvane-harvest: " << error << '\n';
    return false;
  }
  if (stored && stored->state == zv::app::RunState::Completed) return true;
  config.journal =
      stored ? database.ContinueRun(stored->number, &error)
             : database.BeginRun(zv::app::cli::RecordOf(
                                     options, site->Url(),
                                     site->Source() == zv::app::SiteSource::EmbeddedDemo, profile),
                                 &error);
  if (config.journal) return true;
  std::cerr << "zorvane-harvest: " << error << '\n';
  return false;
}

int ExitStatus(const RunEnd& end, bool outputWritten) {
  if (end.interrupt != Interrupt::None) return zv::app::cli::ExitStatusAfter(end.interrupt);
  if (!outputWritten) return kExitOutputFailed;
  if (zv::app::cli::NoSearchPageArrived(end.counts)) return kExitSiteUnreachable;
  return kExitFine;
}

}  // namespace

int main(int argc, char** argv) {
  zv::app::cli::PrepareStandardStreams();
  InterruptWatch interrupts;  // before any other thread starts
  std::vector<std::string> arguments = zv::app::cli::Utf8Arguments(argc, argv);
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  std::string error;
  std::optional<CliOptions> options = zv::app::cli::ParseCliOptions(
      static_cast<int>(argumentPointers.size()), argumentPointers.data(), &error);
  if (!options) {
    std::cerr << "zorvane-harvest: " << error << '\n';
    return kExitUsage;
  }
  if (options->help) {
    std::cout << zv::app::cli::CliUsage();
    return kExitFine;
  }
  if (options->version) {
    std::cout << "zorvane-harvest " << zv::kVersion << '\n';
    return kExitFine;
  }
  std::unique_ptr<zv::app::HarvestDatabase> database;
  std::optional<zv::app::StoredRun> stored;
  std::optional<zv::app::cli::RunSource> source;
  if (!options->dbPath.empty()) {
    database = zv::app::HarvestDatabase::Open(options->dbPath, &error);
    if (!database) {
      std::cerr << "zorvane-harvest: " << error << '\n';
      return kExitUsage;
    }
    if (options->resume && !(stored = ResumedRun(*database, *options, &source))) return kExitUsage;
  }
  if (!source && !(source = ChooseSource(*options))) return kExitUsage;
  const zv::app::ChosenSiteProfile& profile = source->profile;
  if (options->printProfile) {
    std::cout << zv::app::SiteProfileJson(profile.profile);
    return kExitFine;
  }
  // A completed run given again fetches nothing: its site is not opened.
  const bool givenAgain = stored && stored->state == zv::app::RunState::Completed;
  std::unique_ptr<zv::app::HarvestSite> site;
  if (!givenAgain && !(site = zv::app::HarvestSite::Open(source->site, &error))) {
    std::cerr << "zorvane-harvest: " << error << '\n';
    return kExitSiteUnreachable;
  }
  const std::string siteUrl = site ? site->Url() : stored->settings.site;
  if (site && site->Source() == zv::app::SiteSource::EmbeddedDemo && !stored)
    std::cerr << "zorvane-harvest: no --site or " << zv::app::kSiteVariable
              << " given: harvesting the built-in demo directory at " << site->Url() << '\n';
  if (options->check) return CheckSite(siteUrl, *options, profile.profile, interrupts);
  zv::harvest::EngineConfig config{siteUrl};
  if (database && !Record(*database, stored, *options, site.get(), profile, config))
    return kExitUsage;

  zv::harvest::ResultTable table;
  zv::app::cli::FixedSettings settings(*options);
  StderrView view;
  RunEnd end;
  {
    config.dropRepeatedUrls = options->dedup;
    config.profile = profile.profile;
    zv::harvest::PoliteTransport manners(
        config.transport, {std::chrono::milliseconds(options->delayMs), options->retries});
    config.transport = manners.Wrapped();
    zv::harvest::HarvestEngine engine(table, settings, view, std::move(config));
    engine.Collect();
    end = RunToEnd(engine, manners, interrupts, view, zv::app::cli::ErrorStreamIsTerminal());
  }
  bool written = true;
  if (database && !database->EndRun(end.interrupt == Interrupt::None ? zv::app::RunState::Completed
                                                                     : zv::app::RunState::Stopped,
                                    &error)) {
    std::cerr << "zorvane-harvest: " << error << '\n';
    written = false;
  }
  if (view.NoticeShown()) return kExitUsage;
  if (options->print) zv::app::WriteTableText(table, *options->print, std::cout);
  std::cout.flush();
  if (!options->outFolder.empty())
    written = Export(table, options->outFolder, options->outFormat) && written;
  if (!options->qrFolder.empty())
    written =
        DownloadQrImages(table, options->qrFolder, options->verbose, interrupts, end.interrupt) &&
        written;
  if (options->verbose) zv::app::cli::PrintFailures(table, std::cerr);
  if (zv::app::cli::NoSearchPageArrived(end.counts))
    std::cerr << "zorvane-harvest: not one search page could be fetched from " << siteUrl << '\n';
  std::cerr << zv::app::cli::SummaryLine(end.counts, table.RowCount()) << '\n';
  return ExitStatus(end, written);
}
