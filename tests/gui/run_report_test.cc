// What the window tells beside the status texts: the tooltip of a failed
// row's cells names why its page failed, a cut cell shows its whole text as
// a tooltip, and the status bar's permanent extra shows the rows done of the
// rows and the failed pages, during and after the dispatch.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "app/gui/gbk_edge.h"
#include "demo-site/demo_site.h"
#include "gui_test_support.h"

namespace zv::app::testing {

namespace {

constexpr int kNameColumn = 1;
constexpr int kUrlColumn = 2;
constexpr int kStatusColumn = 11;
constexpr int kRunTimeoutMs = 60000;

}  // namespace

class RunReportTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    QToolTip::hideText();
    window_.reset();
    site_.reset();
  }

  // Half the site's detail pages fail with 500: their rows' cells say so,
  // the others have no tooltip, and the extra counts them.
  void failedRowsTellWhyAndAreCounted() {
    constexpr double kFailRate = 0.5;
    site_ = std::make_unique<demo::DemoSite>(
        demo::DemoSiteOptions{.entriesPerPage = 8, .failRate = kFailRate});
    QVERIFY(site_->Start());
    window_ = MakeWindow(dialogs_, site_->BaseUrl());
    QVERIFY(!progress()->isVisible());
    Collect(U("美食"));
    QTRY_VERIFY_WITH_TIMEOUT(AllRowsDone(*list()->model(), 8), kRunTimeoutMs);

    int failing = 0;
    for (int row = 0; row < 8; ++row) {
      const QString url = list()->model()->index(row, kUrlColumn).data().toString();
      const QString id = url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
      const bool fails = demo::IsFailingEntry(id.toULongLong(), kFailRate);
      failing += fails;
      const QString tip = HoverTip(row, 0);  // the Id: short, never cut
      QCOMPARE(tip, fails ? U("获取失败：HTTP 500") : QString());
    }
    QVERIFY(failing > 0);
    QTRY_COMPARE_WITH_TIMEOUT(progressBar()->value(), 8, kRunTimeoutMs);
    QVERIFY(progress()->isVisible());
    QCOMPARE(progressBar()->maximum(), 8);
    QCOMPARE(progressBar()->text(), U("8/8"));
    QCOMPARE(failedCount()->text(), U("失败：") + QString::number(failing));
  }

  // A cell too narrow for its text shows the whole text as its tooltip; a
  // cell that shows all of it has none.
  void cutCellsShowTheirWholeText() {
    window_ = MakeWindow(dialogs_);
    const QString longName = U("一个名字很长很长的微信群，一行放不下它的全部文字");
    window_->Table().AppendRow([&](int, harvest::Row& cells) {
      cells[0] = ToGbk(U("1"));
      cells[kNameColumn] = ToGbk(longName);
      cells[kStatusColumn] = ToGbk(U("采集完成"));
    });
    QTRY_COMPARE(list()->model()->rowCount(), 1);
    QCOMPARE(HoverTip(0, kNameColumn), longName);
    QCOMPARE(HoverTip(0, 0), QString());
    QCOMPARE(HoverTip(0, kStatusColumn), QString());
  }

  // A site that cannot be reached: no row, but the extra shows the failed
  // search page and, as its tooltip, why.
  void failedSearchPagesAreShown() {
    window_ = MakeWindow(dialogs_);  // a closed port
    Collect(U("美食"));
    QTRY_VERIFY_WITH_TIMEOUT(progress()->isVisible(), kRunTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(failedCount()->text(), U("失败：0，搜索页失败：1"), kRunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(progress()->toolTip().endsWith(U(": connection refused")),
                             kRunTimeoutMs);
    QVERIFY(progress()->toolTip().startsWith(U("http://127.0.0.1:1/cse/search?q=")));
  }

 private:
  void Collect(const QString& keywords) {
    Find<QPlainTextEdit>(*window_, "编辑框_关键词")->setPlainText(keywords);
    QTest::mouseClick(Find<QPushButton>(*window_, "按钮_采集"), Qt::LeftButton);
  }

  // The tooltip the list shows when the pointer rests on a cell.
  QString HoverTip(int row, int column) {
    QToolTip::hideText();  // the tip goes a moment later
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return U("(the last tip stays)");
    QWidget* viewport = list()->viewport();
    const QPoint at = list()->visualRect(list()->model()->index(row, column)).center();
    QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  QTableView* list() { return Find<QTableView>(*window_, "超级列表框1"); }
  QWidget* progress() { return Find<QWidget>(*window_, "runProgress"); }
  QProgressBar* progressBar() { return Find<QProgressBar>(*window_, "runProgressBar"); }
  QLabel* failedCount() { return Find<QLabel>(*window_, "runFailedCount"); }

  std::unique_ptr<demo::DemoSite> site_;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<MainWindow> window_;
};

ZV_GUI_TEST(RunReportTest);

}  // namespace zv::app::testing

#include "run_report_test.moc"
