// The export button's three paths: data.xls written beside the window, a
// failed export told in the status bar, and the download window that saves
// the QR images of the selected rows.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/gui/download_window.h"
#include "demo-site/demo_content.h"
#include "demo-site/demo_site.h"
#include "gui_test_support.h"
#include "text/codepage.h"

namespace zv::app::testing {
namespace {

using harvest::ResultColumn;

// Appends one row through AppendRow's callback, which receives the new row's index, so Id reads
// index + 1 and the first row of an empty table gets "1". Name and Source pass through text::Gbk,
// while the QR cell is stored exactly as given, so callers pass either a URL or text already
// converted.
void AddRow(harvest::ResultTable& table, const std::string& name, const std::string& source,
            const std::string& qr) {
  table.AppendRow([&](int index, harvest::Row& cells) {
    cells[static_cast<int>(ResultColumn::Id)] = std::to_string(index + 1);
    cells[static_cast<int>(ResultColumn::Name)] = text::Gbk(name);
    cells[static_cast<int>(ResultColumn::Source)] = text::Gbk(source);
    cells[static_cast<int>(ResultColumn::QrImage)] = qr;
  });
}

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test slot, so every test gets a new window and an empty temporary folder, and
  // the path box points there with a trailing slash.
  void init() {
    window_ = MakeWindow(dialogs_);
    folderDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folderDir_->isValid());
    Find<QLineEdit>(*window_, "编辑框_路径")->setText(Folder() + "/");
  }
  // Only the window is dropped here; the next init replaces the temporary folder, which removes
  // the old one.
  void cleanup() { window_.reset(); }
  QString Folder() const { return folderDir_->path(); }

  void workbookLandsInTheFolder() {
    AddRow(window_->Table(), "美食群", "微信群", "");
    Find<QPushButton>(*window_, "按钮_导出")->click();
    // The export disables the button while it works, so polling until it is enabled again is how
    // these tests wait for the export to end before they look at the folder.
    QTRY_VERIFY(Find<QPushButton>(*window_, "按钮_导出")->isEnabled());
    QVERIFY(QFileInfo(Folder() + "/data.xls").size() >= 4096);
    QVERIFY(!Find<QStatusBar>(*window_, "状态条1")->currentMessage().startsWith(U("导出失败")));
  }

  // The folder box takes any character the file system has: the workbook
  // lands in the folder as typed, not in a look-alike named as GBK would
  // bring the name back.
  void workbookLandsInAFolderNamedOutsideGbk() {
    const QString folder = Folder() + U("/out_søren_✓ 한글");
    // The same name with each non-ASCII character turned into '?'. It is created empty so that a
    // workbook written there would fail the isEmpty check below.
    const QString lookAlike = Folder() + U("/out_s?ren_? ??");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(lookAlike));
    Find<QLineEdit>(*window_, "编辑框_路径")->setText(folder);
    AddRow(window_->Table(), "美食群", "微信群", "");
    Find<QPushButton>(*window_, "按钮_导出")->click();
    QTRY_VERIFY(Find<QPushButton>(*window_, "按钮_导出")->isEnabled());
    QVERIFY(QFileInfo(folder + "/data.xls").size() >= 4096);
    QVERIFY(QDir(lookAlike).isEmpty());
  }

  void failedExportSaysSoInTheStatusBar() {
    Find<QLineEdit>(*window_, "编辑框_路径")->setText(Folder() + "/missing/folder");
    Find<QPushButton>(*window_, "按钮_导出")->click();
    QTRY_VERIFY(
        Find<QStatusBar>(*window_, "状态条1")->currentMessage().startsWith(U("导出失败：")));
    QVERIFY(Find<QPushButton>(*window_, "按钮_导出")->isEnabled());
  }

  // click() returns only after the download window closes, so the zero-delay timer fires inside
  // that window's event loop, reads its start button and closes it. A failed QVERIFY there leaves
  // only the lambda, so opened stays empty and the QCOMPARE below fails.
  void qrOptionsOpenTheDownloadWindowAndWriteNoWorkbook() {
    Find<QRadioButton>(*window_, "单选框_个人微信")->setChecked(true);
    QString opened;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal != nullptr);
      opened = modal->findChild<QPushButton*>(U("按钮_开始下载"))->text();
      modal->close();
    });
    Find<QPushButton>(*window_, "按钮_导出")->click();
    QCOMPARE(opened, U("开始下载"));
    QVERIFY(!QFileInfo::exists(Folder() + "/data.xls"));
  }

  // Only the first and third rows are group rows with a URL, which matches the notice's total of
  // 2. The first is served by the demo site and saved. The third points at port 1 and fails. The
  // "a/../b" name ends up as a flat file directly in the qr folder, and the progress bar ends at
  // the same total of 2.
  void downloadWindowSavesTheSelectedImages() {
    demo::DemoSite site;
    QVERIFY(site.Start());
    const std::string qr = "http://img2.localhost:" + std::to_string(site.Port()) + "/qr/";
    harvest::ResultTable table;
    AddRow(table, "a/../b", "微信群", qr + "11.gif");
    AddRow(table, "个人", "个人微信号", qr + "12.gif");
    AddRow(table, "群二", "微信群", "http://127.0.0.1:1/13.gif");  // refused
    AddRow(table, "删", "微信群", text::Gbk("文章已经删除"));
    DownloadWindow window(table, QrSelection::Groups, Folder().toStdString());
    window.show();
    QCOMPARE(window.findChild<QProgressBar*>(U("进度条1"))->value(), 0);
    window.findChild<QPushButton*>(U("按钮_开始下载"))->click();
    auto* notice = window.findChild<QLabel*>(U("标签1"));
    QTRY_COMPARE(notice->text(), U("共 2 张二维码：成功 1，失败 1，识别 1"));
    QTRY_VERIFY(window.findChild<QPushButton*>(U("按钮_开始下载"))->isEnabled());
    QCOMPARE(window.findChild<QProgressBar*>(U("进度条1"))->value(), 2);
    QCOMPARE(window.findChild<QLabel*>(U("透明标签1"))->text(),
             U("最近识别：") + QString::fromStdString(demo::QrLinkOf(11)));
    const QStringList saved = QDir(Folder() + "/qr").entryList(QDir::Files);
    QCOMPARE(saved, (QStringList{U("1_a_.__b.gif"), U("index.tsv")}));
  }

 private:
  std::unique_ptr<QTemporaryDir> folderDir_;  // a fresh one for every test
  // Set by MakeWindow to the fake dialogs the window owns, so it must not outlive window_.
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<MainWindow> window_;
};

ZV_GUI_TEST(ExportTest);

}  // namespace
}  // namespace zv::app::testing

#include "export_test.moc"
