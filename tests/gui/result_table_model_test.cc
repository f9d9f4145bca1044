// The list view's model over the result table: changes from any thread reach
// the view in batches, and what the view is told always matches what it can
// read.
#include "app/gui/result_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "gui_test_support.h"
#include "text/codepage.h"

namespace zv::app::testing {

using harvest::ResultColumn;

class ResultTableModelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    table_ = std::make_unique<harvest::ResultTable>();
    model_ = std::make_unique<ResultTableModel>(*table_);
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  void cleanup() {
    tester_.reset();
    model_.reset();
    table_.reset();
  }

  // Thousands of appends between two turns of the event loop arrive as one
  // insertion.
  void appendsFromManyThreadsArriveTogether() {
    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([this] {
        for (int i = 0; i < 500; ++i) {
          const int row = table_->AppendRow();
          table_->SetCell(row, ResultColumn::Name, text::Gbk("群"));
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    QCOMPARE(model_->rowCount(), 0);  // nothing is shown before the flush

    QCoreApplication::processEvents();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 1999);
    QCOMPARE(model_->rowCount(), 2000);
    QCOMPARE(model_->index(1999, static_cast<int>(ResultColumn::Name)).data().toString(), U("群"));
  }

  void cellChangesOfShownRowsAreOneRange() {
    for (int i = 0; i < 10; ++i) table_->AppendRow();
    QCoreApplication::processEvents();
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    table_->SetCell(7, ResultColumn::Status, text::Gbk("采集完成"));
    table_->SetCell(2, ResultColumn::Status, text::Gbk("正在采集中"));
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 2);
    QCOMPARE(changed[0][1].toModelIndex().row(), 7);
    QCOMPARE(changed[0][1].toModelIndex().column(), harvest::kColumnCount - 1);
    QCOMPARE(model_->index(7, static_cast<int>(ResultColumn::Status)).data().toString(),
             U("采集完成"));
  }

  // A clearing followed by new rows before the flush: one reset, new rows only.
  void clearingResetsTheView() {
    for (int i = 0; i < 5; ++i) table_->AppendRow();
    QCoreApplication::processEvents();
    QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    table_->ClearRows();
    table_->AppendRow([](int index, harvest::Row& cells) {
      cells[static_cast<int>(ResultColumn::Id)] = std::to_string(index + 1);
    });
    QCoreApplication::processEvents();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model_->rowCount(), 1);
    QCOMPARE(model_->index(0, 0).data().toString(), U("1"));
  }

  // A writer that records while a flush is still telling the view (here:
  // from inside its signal) is shown by the next flush, and nothing it wrote
  // is lost.
  void changeRecordedDuringAFlushIsShown_data() {
    QTest::addColumn<int>("signal");  // 0 rowsInserted, 1 dataChanged, 2 modelReset
    QTest::addColumn<int>("write");   // 0 status, 1 a new row, 2 a failure
    QTest::newRow("status of an inserted row") << 0 << 0;
    QTest::newRow("status of a changed row") << 1 << 0;
    QTest::newRow("row appended while rows change") << 1 << 1;
    QTest::newRow("row appended while rows are inserted") << 0 << 1;
    QTest::newRow("failure after a clearing") << 2 << 2;
  }
  void changeRecordedDuringAFlushIsShown() {
    QFETCH(int, signal);
    QFETCH(int, write);
    for (int i = 0; i < 3; ++i) table_->AppendRow();
    if (signal != 0) QCoreApplication::processEvents();

    constexpr int kRow = 1;
    bool written = false;
    bool shownAfterWrite = false;
    const auto writeFromAnotherThread = [&] {
      if (written) return;
      written = true;
      std::thread([&] {
        if (write == 0) table_->SetCell(kRow, ResultColumn::Status, text::Gbk("采集完成"));
        if (write == 1) table_->SetCell(table_->AppendRow(), ResultColumn::Name, text::Gbk("群"));
        if (write == 2) table_->SetFailure(table_->Ref(kRow), "time-out");
      }).join();
    };
    QObject scope;  // ends the connections below with this case
    connect(model_.get(), &QAbstractItemModel::rowsInserted, &scope, [&] {
      if (written) shownAfterWrite = true;
      if (signal == 0) writeFromAnotherThread();
    });
    connect(model_.get(), &QAbstractItemModel::dataChanged, &scope,
            [&](const QModelIndex& first, const QModelIndex& last) {
              if (written && first.row() <= kRow && kRow <= last.row()) shownAfterWrite = true;
              if (signal == 1) writeFromAnotherThread();
            });
    connect(model_.get(), &QAbstractItemModel::modelReset, &scope, [&] {
      if (signal == 2) writeFromAnotherThread();
    });
    if (signal == 1) table_->SetCell(kRow, ResultColumn::Status, text::Gbk("正在采集中"));
    if (signal == 2) {
      table_->ClearRows();
      for (int i = 0; i < 3; ++i) table_->AppendRow();
    }
    QCoreApplication::processEvents();
    QVERIFY(written);
    QCoreApplication::processEvents();
    QVERIFY(shownAfterWrite);

    const QModelIndex status = model_->index(kRow, static_cast<int>(ResultColumn::Status));
    if (write == 0) QCOMPARE(status.data().toString(), U("采集完成"));
    if (write == 1) {
      QCOMPARE(model_->rowCount(), 4);
      QCOMPARE(model_->index(3, static_cast<int>(ResultColumn::Name)).data().toString(), U("群"));
    }
    if (write == 2) QVERIFY(!status.data(Qt::ToolTipRole).toString().isEmpty());
  }

  // Writers and flushes at once, at every interleaving the scheduler finds:
  // once the writers end, the model comes to show exactly what the table
  // holds.
  void modelEndsEqualToTheTableUnderConcurrentWrites() {
    constexpr int kWriters = 4;
    constexpr int kRowsEach = 50;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&] {
        for (int i = 0; i < kRowsEach; ++i) {
          const int row = table_->AppendRow();
          for (int step = 0; step < 20; ++step) {
            table_->SetCell(row, ResultColumn::Status, std::to_string(step));
          }
          if (i % 7 == 0) table_->SetFailure(table_->Ref(row), "reason " + std::to_string(i));
        }
        --running;
      });
    }
    while (running > 0) QCoreApplication::processEvents();
    for (std::thread& writer : writers) writer.join();

    // The last flush may have found a writer in the table's lock: it runs
    // again shortly.
    const auto statusShown = [&] {
      if (model_->rowCount() != table_->RowCount()) return false;
      for (int row = 0; row < table_->RowCount(); ++row) {
        const QModelIndex status = model_->index(row, static_cast<int>(ResultColumn::Status));
        if (status.data().toString() != QString("19")) return false;
        if (status.data(Qt::ToolTipRole).toString().isEmpty() != table_->Failure(row).empty())
          return false;
      }
      return true;
    };
    QTRY_VERIFY(statusShown());
  }

  // A flush finding a writer in the table's lock (here: a reader holding it
  // on another thread) waits for nothing, and shows the rows once it is free.
  void flushDoesNotWaitForTheTablesLock() {
    table_->AppendRow([](int, harvest::Row& cells) { cells[0] = "1"; });
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    bool read = false;
    std::thread holder([&] {
      read = table_->TryRead([&](const std::vector<harvest::RowSnapshot>&) {
        held = true;
        while (!release) std::this_thread::yield();
      });
    });
    while (!held) std::this_thread::yield();
    QCoreApplication::processEvents();
    QCOMPARE(model_->rowCount(), 0);
    release = true;
    holder.join();
    QVERIFY(read);
    QTRY_COMPARE(model_->rowCount(), 1);
    QCOMPARE(model_->index(0, 0).data().toString(), U("1"));
  }

 private:
  std::unique_ptr<harvest::ResultTable> table_;
  std::unique_ptr<ResultTableModel> model_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

ZV_GUI_TEST(ResultTableModelTest);

}  // namespace zv::app::testing

#include "result_table_model_test.moc"
