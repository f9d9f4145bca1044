// RunProgress: how far one harvest run has come, for a front end's progress
// display and its closing summary.
//
// Thread-safe: the run's collection thread and its detail workers count, any
// thread reads. Counters only grow; Snapshot() takes no lock, so a window
// thread may poll it as often as it likes.
#pragma once

#include <atomic>
#include <memory>

namespace zv::harvest {

class RunProgress {
 public:
  struct Counts {
    int searchPages = 0;        // search pages answered (or failed) so far
    int searchPagesFailed = 0;  // of them, those that failed
    bool dispatching = false;   // the detail dispatch has begun
    int rows = 0;               // the rows the dispatch walks
    int rowsDone = 0;           // workers finished
    int rowsFailed = 0;         // of them, those whose page failed
    int rowsDropped = 0;        // entries not appended: their Url was already listed
    int rowsSkipped = 0;        // entries not appended: an earlier run listed their Url
  };

  // Each counter is read on its own, but no figure ever exceeds its total
  // (failed <= answered, failed <= done <= rows).
  Counts Snapshot() const;

  void SearchPageAnswered(bool failed);
  void DispatchBegins(int rows);
  void RowDone(bool failed);
  void RowDropped(int count = 1);
  void RowSkipped(int count = 1);

 private:
  std::atomic<int> searchPages_{0};
  std::atomic<int> searchPagesFailed_{0};
  std::atomic<bool> dispatching_{false};
  std::atomic<int> rows_{0};
  std::atomic<int> rowsDone_{0};
  std::atomic<int> rowsFailed_{0};
  std::atomic<int> rowsDropped_{0};
  std::atomic<int> rowsSkipped_{0};
};

using RunProgressPtr = std::shared_ptr<RunProgress>;

}  // namespace zv::harvest
