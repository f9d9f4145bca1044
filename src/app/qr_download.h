// Downloading the QR images of the result table into a folder, and reading
// the link in each.
//
// Which rows: every row whose QrImage is an http(s) URL, narrowed by the
// export option. Each file is named from the row's Id and Name, made safe for
// the file system, with an extension from the content type or the URL. Each
// saved image is decoded (DecodeQrImage) on the thread that saved it. After
// the last image the folder gets an index, kQrIndexFileName, written whole or
// not at all. Only a whole picture is saved (FetchQrImage), written whole
// over any earlier file of its name; an error page, a half picture or a
// failed transfer saves nothing, leaves an earlier file as it was, and counts
// as failed with its reason. Failures are counted, never fatal.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harvest/result_table.h"
#include "web/cancel_token.h"

namespace zv::app {

enum class QrSelection {
  All,       // "全部二维码"
  Groups,    // "微信群二维码": Source contains "群"
  Personal,  // "个人二维码": Source contains "个人"
};

struct QrJob {
  text::Text id;    // GBK, as in the table
  text::Text name;  // GBK
  std::string url;
  text::Text source;  // GBK
};

// The rows to download, in table order. Reads each cell once.
std::vector<QrJob> SelectQrJobs(const harvest::ResultTable& table, QrSelection selection);

// A UTF-8 file name "<id>_<name>.<ext>" with no path separators, no "..", no
// control characters, at most kMaxFileNameBytes bytes.
inline constexpr std::size_t kMaxFileNameBytes = 120;
std::string QrFileName(const QrJob& job, const std::string& contentType);

// What became of one job: the file saved and the text of its QR code.
struct QrOutcome {
  std::string fileName;  // UTF-8; empty when nothing was saved
  std::string text;      // UTF-8; empty when no code was read
  std::string failure;   // why nothing was saved; empty when saved or never tried
};

// The index: a header line, then one line per job in job order: Id, Name,
// Source, file name, the text of the code, and, when an earlier job's code
// holds the same text, the Id of the first such job. UTF-8, fields separated
// by tabs and escaped with EscapeTsvField, lines ended by LF.
inline constexpr const char* kQrIndexFileName = "index.tsv";
std::string QrIndexText(const std::vector<QrJob>& jobs, const std::vector<QrOutcome>& outcomes);

struct QrProgress {
  int total = 0;
  int succeeded = 0;  // images saved
  int failed = 0;
  int decoded = 0;       // saved images whose code was read
  std::string lastFile;  // UTF-8 name of the file finished last
  std::string lastLink;  // UTF-8 text of the code read last
  bool finished = false;
  // Once finished: why the index could not be written, or that it was not
  // written because the download was cancelled; empty when it was written.
  std::string indexError;
};

// Runs the downloads on a few threads of its own. The progress callback is
// called from those threads, one call at a time, after each job and once with
// finished set. Cancel() (any thread) stops further jobs and aborts the ones
// in flight; the destructor cancels and waits.
class QrDownloader {
 public:
  using ProgressCallback = std::function<void(const QrProgress&)>;
  static constexpr int kParallelDownloads = 4;

  QrDownloader(std::vector<QrJob> jobs, std::string folder, ProgressCallback onProgress);
  ~QrDownloader();
  QrDownloader(const QrDownloader&) = delete;
  QrDownloader& operator=(const QrDownloader&) = delete;

  void Start();
  void Cancel();
  // Blocks until every download thread has ended. Not for a GUI thread.
  void Wait();
  // What became of each job, in job order. REQUIRES: Wait() has returned.
  std::vector<QrOutcome> Outcomes() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zv::app
