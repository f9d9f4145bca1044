/*
 * Picks the rows whose QR image is a web address, downloads those pictures on several threads into
 * a folder, decodes each, and writes a tab-separated index. SelectQrJobs builds the jobs.
 * QrDownloader shares one State with its threads, which take jobs through an atomic counter, write
 * each outcome into its own slot and report progress under a mutex. The thread that finishes last
 * writes the index unless the run was cancelled, then reports finished. The destructor cancels and
 * then waits.
 */
#include "app/qr_download.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <thread>
#include <unordered_map>

#include "app/file_system.h"
#include "app/qr_decode.h"
#include "app/qr_image_fetch.h"
#include "app/replace_file.h"
#include "app/tsv_field.h"
#include "text/codepage.h"
#include "text/mutex.h"

namespace zv::app {

namespace {

using harvest::ResultColumn;

bool IsWebUrl(const std::string& url) {
  const std::string lower = text::ToLowerAscii(text::Left(url, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

bool Selected(const text::Text& source, QrSelection selection) {
  static const text::Text group = text::Gbk("群");
  static const text::Text personal = text::Gbk("个人");
  switch (selection) {
    case QrSelection::Groups:
      return text::Contains(source, group);
    case QrSelection::Personal:
      return text::Contains(source, personal);
    case QrSelection::All:
      break;
  }
  return true;
}

// Replaces separators, control characters and dots that could make ".." with
// "_", and cuts to `limit` bytes without splitting a UTF-8 character.
std::string SafePart(const std::string& utf8, std::size_t limit) {
  std::string safe;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unsafe = byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' ||
                        (c == '.' && !safe.empty() && safe.back() == '.');
    safe += unsafe ? '_' : c;
  }
  while (!safe.empty() && (safe.front() == '.' || safe.front() == ' ')) safe.erase(0, 1);
  if (safe.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  return safe;
}

// The file-name extension, dot included: from the picture's content type, else
// from the URL's last path segment, else ".img".
std::string ExtensionOf(const std::string& contentType, const std::string& url) {
  static const std::map<std::string, std::string> kTypes = {
      {"image/gif", ".gif"},   {"image/png", ".png"}, {"image/jpeg", ".jpg"},
      {"image/webp", ".webp"}, {"image/bmp", ".bmp"},
  };
  // Parameters after ';' are dropped and case is ignored, so "image/PNG; charset=x" gives ".png".
  const std::string type = text::ToLowerAscii(contentType.substr(0, contentType.find(';')));
  if (const auto found = kTypes.find(text::TrimSpaces(type)); found != kTypes.end())
    return found->second;
  std::string path = url.substr(0, url.find_first_of("?#"));
  // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  path = path.substr(path.rfind('/') + 1);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = text::ToLowerAscii(path.substr(dot));
    // Kept only at two to six characters counting the dot, all letters or digits after it: a URL
    // ending "/b.JPEG?x=1" gives ".jpeg".
    if (ext.size() > 1 && ext.size() <= 6 &&
        std::all_of(ext.begin() + 1, ext.end(), [](unsigned char c) { return std::isalnum(c); }))
      return ext;
  }
  return ".img";
}

}  // namespace

std::vector<QrJob> SelectQrJobs(const harvest::ResultTable& table, QrSelection selection) {
  std::vector<QrJob> jobs;
  const int rows = table.RowCount();
  for (int r = 0; r < rows; ++r) {
    std::string url = table.GetCell(r, ResultColumn::QrImage);
    text::Text source = table.GetCell(r, ResultColumn::Source);
    if (!IsWebUrl(url) || !Selected(source, selection)) continue;
    jobs.push_back({table.GetCell(r, ResultColumn::Id), table.GetCell(r, ResultColumn::Name),
                    std::move(url), std::move(source)});
  }
  return jobs;
}

std::string QrFileName(const QrJob& job, const std::string& contentType) {
  const std::string extension = ExtensionOf(contentType, job.url);
  std::string stem = SafePart(text::GbkToUtf8(job.id), 20) + "_" +
                     SafePart(text::GbkToUtf8(job.name), kMaxFileNameBytes);
  stem = SafePart(stem, kMaxFileNameBytes - extension.size());
  return stem + extension;
}

std::string QrIndexText(const std::vector<QrJob>& jobs, const std::vector<QrOutcome>& outcomes) {
  const auto field = [](const text::Text& gbk) { return EscapeTsvField(text::GbkToUtf8(gbk)); };
  std::string index = field(harvest::ColumnTitle(ResultColumn::Id)) + '\t' +
                      field(harvest::ColumnTitle(ResultColumn::Name)) + '\t' +
                      field(harvest::ColumnTitle(ResultColumn::Source)) +
                      "\t文件名\t二维码内容\t重复于\n";
  // Maps each decoded text to the escaped id of its first job, so a later job with the same text
  // names that id in the last column; an empty text is never a repeat.
  std::unordered_map<std::string, std::string> firstIdByText;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // outcomes runs parallel to jobs, one per job.
    const QrOutcome& outcome = outcomes[i];
    const std::string id = field(jobs[i].id);
    std::string repeats;
    if (!outcome.text.empty()) {
      const auto [first, added] = firstIdByText.try_emplace(outcome.text, id);
      if (!added) repeats = first->second;
    }
    index += id + '\t' + field(jobs[i].name) + '\t' + field(jobs[i].source) + '\t' +
             EscapeTsvField(outcome.fileName) + '\t' + EscapeTsvField(outcome.text) + '\t' +
             repeats + '\n';
  }
  return index;
}

struct QrDownloader::State {
  std::vector<QrJob> jobs;
  std::string folder;
  ProgressCallback onProgress;
  web::CancelToken cancel;

  // Shared job counter: each next++ hands out one index, so no two threads take the same job.
  std::atomic<std::size_t> next{0};
  // outcomes[i] is written only by the thread that took job i, and read only
  // after every such thread has left RunJobs (ordered by the mutex).
  std::vector<QrOutcome> outcomes;
  Mutex mutex;
  QrProgress progress GUARDED_BY(mutex);
  int runningThreads GUARDED_BY(mutex) = 0;
  std::vector<std::thread> threads;

  // Downloads job i, saves it when it is a whole picture, then decodes it.
  void Download(std::size_t i) {
    QrOutcome& outcome = outcomes[i];
    const QrImageFetch fetched = FetchQrImage(jobs[i].url, &cancel);
    if (!fetched.failure.empty()) {
      outcome.failure = fetched.failure;
      return;
    }
    const std::string name = QrFileName(jobs[i], fetched.contentType);
    const std::string_view bytes(reinterpret_cast<const char*>(fetched.image.data()),
                                 fetched.image.size());
    std::string error;
    if (!ReplaceFile(folder + "/" + name, bytes, &error)) {
      outcome.failure = "cannot save " + name + ": " + error;
      return;
    }
    outcome.fileName = name;
    // The picture is saved before decoding, so one with no readable code is still kept.
    outcome.text = DecodeQrImage(fetched.image).text;
  }

  void Report(const QrOutcome& outcome) {
    MutexLock lock(mutex);
    const bool saved = !outcome.fileName.empty();
    (saved ? progress.succeeded : progress.failed) += 1;
    if (saved) progress.lastFile = outcome.fileName;
    if (!outcome.text.empty()) {
      progress.decoded += 1;
      progress.lastLink = outcome.text;
    }
    // The callback runs on a worker thread with the mutex held.
    if (onProgress) onProgress(progress);
  }

  // Runs on the thread that finished last, once every job is done.
  std::string WriteIndex() {
    // A cancelled run writes no index and reports "cancelled" as its index error.
    if (cancel.IsCancelled()) return "cancelled";
    std::string error;
    ReplaceFile(folder + "/" + kQrIndexFileName, QrIndexText(jobs, outcomes), &error);
    return error;
  }

  void RunJobs() {
    // After a cancel, a thread stops taking jobs but still counts itself out below.
    for (std::size_t i = next++; i < jobs.size() && !cancel.IsCancelled(); i = next++) {
      Download(i);
      Report(outcomes[i]);
    }
    {
      MutexLock lock(mutex);
      // Only the last thread to leave goes on to write the index.
      if (--runningThreads > 0) return;
    }
    std::string indexError = WriteIndex();
    MutexLock lock(mutex);
    progress.indexError = std::move(indexError);
    progress.finished = true;
    if (onProgress) onProgress(progress);
  }
};

QrDownloader::QrDownloader(std::vector<QrJob> jobs, std::string folder, ProgressCallback onProgress)
    : state_(std::make_shared<State>()) {
  state_->jobs = std::move(jobs);
  state_->outcomes.resize(state_->jobs.size());
  state_->folder = std::move(folder);
  state_->onProgress = std::move(onProgress);
  MutexLock lock(state_->mutex);
  state_->progress.total = static_cast<int>(state_->jobs.size());
}

QrDownloader::~QrDownloader() {
  Cancel();
  Wait();
}

void QrDownloader::Start() {
  std::error_code ignored;  // a folder that cannot be made fails each file, and is counted so
  std::filesystem::create_directories(NativePath(state_->folder), ignored);
  // At least one thread runs even for no jobs, so the header-only index is still written and
  // finished is reported.
  const int count =
      std::max(1, std::min<int>(kParallelDownloads, static_cast<int>(state_->jobs.size())));
  {
    MutexLock lock(state_->mutex);
    // Set before any thread starts, so a thread that finishes early cannot bring the count to zero
    // while others are still starting.
    state_->runningThreads = count;
  }
  for (int i = 0; i < count; ++i)
    state_->threads.emplace_back([state = state_] { state->RunJobs(); });
}

void QrDownloader::Cancel() { state_->cancel.Cancel(); }

void QrDownloader::Wait() {
  for (std::thread& thread : state_->threads)
    if (thread.joinable()) thread.join();
  // Cleared so that a second Wait, such as the destructor's, joins nothing.
  state_->threads.clear();
}

// A copy, complete only once every thread has left RunJobs.
std::vector<QrOutcome> QrDownloader::Outcomes() const { return state_->outcomes; }

}  // namespace zv::app
