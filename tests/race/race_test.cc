// Seeded random sequences of the window's commands (Collect, Stop, Clear,
// export, cap changes, closing) against a live run in both phases. Checks the
// Stop promise (no write of a stopped run shows after Stop returned) and that
// no worker writes into a row of a later clearing epoch. Then the QR download
// window closed at random moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "app/excel_export.h"
#include "app/qr_download.h"
#include "demo-site/demo_pages.h"
#include "demo-site/demo_site.h"
#include "harvest/harvest_engine.h"
#include "support/fixtures.h"
#include "text/codepage.h"

namespace zv::app {
namespace {

using harvest::ResultColumn;
using text::Gbk;
using text::GbkToUtf8;

// The settings of the window; the next read of the worker cap can be made to
// wait until released, as a read held up by a busy lock would.
class RaceSettings : public harvest::RunSettings {
 public:
  Text KeywordsText() const override { return Gbk("美食\r\n旅游"); }
  Text PagesText() const override { return "2"; }
  harvest::TimeFilter Filter() const override { return harvest::TimeFilter::WithinWeek; }
  Text WorkerCapText() const override {
    std::unique_lock lock(mutex_);
    if (holdNextRead_) {
      holdNextRead_ = false;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
    }
    return cap_;
  }
  void SetCap(Text cap) {
    std::lock_guard lock(mutex_);
    cap_ = std::move(cap);
  }
  // Makes the next cap read wait; true when one does within `patience`.
  bool HoldNextRead(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    holdNextRead_ = true;
    if (changed_.wait_for(lock, patience, [this] { return held_; })) return true;
    holdNextRead_ = false;
    return false;
  }
  void ReleaseRead() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Text cap_ = "5";
  mutable bool holdNextRead_ = false;
  mutable bool held_ = false;
};

class ObservingView : public harvest::RunView {
 public:
  void ShowStatus(const harvest::RunTokenPtr& token, const Text&) override { Check(token); }
  void SetCollectEnabled(const harvest::RunTokenPtr& token, bool) override { Check(token); }
  void ShowNotice(const Text&, const Text&) override {}
  int LateWrites() const { return lateWrites_; }

 private:
  void Check(const harvest::RunTokenPtr& token) {
    if (!token->IsLive()) ++lateWrites_;
  }
  std::atomic<int> lateWrites_{0};
};

// The id in ".../<id>.html" or ".../<id>.gif".
std::string IdOf(const std::string& url) {
  const size_t end = url.rfind('.');
  const size_t start = url.rfind('/', end) + 1;
  return url.substr(start, end - start);
}

// Every row holds only what its own worker wrote.
void ExpectRowsConsistent(const harvest::ResultTable& table, unsigned seed) {
  for (int r = 0; r < table.RowCount(); ++r) {
    const std::string status = GbkToUtf8(table.GetCell(r, ResultColumn::Status));
    const std::string qr = GbkToUtf8(table.GetCell(r, ResultColumn::QrImage));
    EXPECT_TRUE(status.empty() || status == "采集完成" || status == "正在采集中") << seed;
    if (status.empty()) {
      EXPECT_TRUE(qr.empty()) << seed << " row " << r;
    }
    if (!qr.empty() && qr != "文章已经删除") {
      EXPECT_EQ(IdOf(GbkToUtf8(table.GetCell(r, ResultColumn::Url))), IdOf(qr))
          << seed << " row " << r;
    }
  }
}

// Stop while a cap read is held up: after Stop no worker starts, so the count
// of running workers only falls until the next Collect.
void StopDuringCapRead(harvest::HarvestEngine& engine, RaceSettings& settings, unsigned seed) {
  const bool held = settings.HoldNextRead(std::chrono::milliseconds(30));
  engine.Stop();
  const int workersAtStop = engine.ActiveWorkerCount();
  if (held) settings.ReleaseRead();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LE(engine.ActiveWorkerCount(), workersAtStop) << seed;
}

void RunSequence(unsigned seed, demo::DemoSite& site, const std::string& folder) {
  std::mt19937 random(seed);
  harvest::ResultTable table;
  RaceSettings settings;
  ObservingView view;
  auto engine = std::make_unique<harvest::HarvestEngine>(
      table, settings, view,
      harvest::EngineConfig{site.BaseUrl(), harvest::DefaultTransport(), false});
  const Text caps[] = {"5", "10", "20", "0", ""};
  for (int step = 0; step < 40; ++step) {
    switch (random() % 8) {
      case 0:
      case 1:
        engine->Collect();
        break;
      case 2:
        engine->Stop();
        break;
      case 3:
        table.ClearRows();
        break;
      case 4:
        ExportToExcel(ExportTargetPath(folder), ExportTitles(), table, nullptr);
        break;
      case 5:
        settings.SetCap(caps[random() % std::size(caps)]);
        break;
      case 6:  // the window closes: everything ends, and a new process starts
        engine.reset();
        engine = std::make_unique<harvest::HarvestEngine>(
            table, settings, view,
            harvest::EngineConfig{site.BaseUrl(), harvest::DefaultTransport(), false});
        break;
      case 7:  // Stop lands while the dispatcher reads the cap
        StopDuringCapRead(*engine, settings, seed);
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
  }
  engine->WaitIdle();
  engine.reset();
  EXPECT_EQ(view.LateWrites(), 0) << seed;
  ExpectRowsConsistent(table, seed);
}

TEST(CommandRaces, SeededSequencesKeepTheirPromises) {
  demo::DemoSiteOptions options;
  options.latencyMs = 5;
  options.entriesPerPage = 10;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const std::string folder = testing::MakeTempFolder();
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) RunSequence(seed, site, folder);
}

// The download window closes at any moment of a QR download: one final
// report, after every other, and an index only when the download ran to its
// end.
TEST(QrDownloadRaces, CancelAtAnyMomentEndsWithOneFinalReport) {
  demo::DemoSiteOptions options;
  options.latencyMs = 2;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  std::vector<QrJob> jobs;
  for (std::uint64_t id = 100000000; id < 100000040; ++id) {
    jobs.push_back({std::to_string(id), "n",
                    "http://127.0.0.1:" + std::to_string(site.Port()) + demo::QrImagePath(id),
                    "s"});
  }
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 random(seed);
    const std::string folder = testing::MakeTempFolder();
    std::mutex mutex;
    std::vector<QrProgress> reports;
    {
      QrDownloader downloader(jobs, folder, [&](const QrProgress& progress) {
        std::lock_guard lock(mutex);
        reports.push_back(progress);
      });
      downloader.Start();
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
      if (random() % 2) downloader.Cancel();
    }  // the destructor cancels and waits
    ASSERT_FALSE(reports.empty()) << seed;
    const QrProgress& last = reports.back();
    EXPECT_TRUE(last.finished) << seed;
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const QrProgress& p) { return p.finished; }),
              1)
        << seed;
    EXPECT_LE(last.succeeded + last.failed, last.total) << seed;
    EXPECT_LE(last.decoded, last.succeeded) << seed;
    const bool indexed = std::filesystem::exists(folder + "/" + kQrIndexFileName);
    EXPECT_EQ(indexed, last.indexError.empty()) << seed << " " << last.indexError;
  }
}

}  // namespace
}  // namespace zv::app
