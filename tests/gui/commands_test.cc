// The window's own commands: import, drop, clear, folder choice and the
// export button's empty-folder notice, each with the dialogs answered by
// the test.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "gui_test_support.h"
#include "text/codepage.h"

namespace zv::app::testing {

// init builds a fresh window for each test together with its fake dialogs in dialogs_, and cleanup
// destroys it, so no window state carries over between tests. The answers queued in dialogs_
// before a click are what the window's dialogs return.
class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    window_ = MakeWindow(dialogs_);
    // folder_ belongs to the test object, so its files persist across every test slot. This only
    // checks that the directory was created.
    QVERIFY(folder_.isValid());
  }
  void cleanup() { window_.reset(); }

  // GBK with CRLF is shown with LF. A zero byte ends the text, keeping only the bytes before it.
  // For the marked UTF-16 row, fffe is the little-endian mark, then 'a', CR and 'b' as two-byte
  // units, shown as "a\nb". Unmarked "a\0b\0" is cut at its first zero, leaving "a".
  void importDecodesTheFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("gbk lines") << QByteArray::fromStdString(text::Gbk("美食\r\n旅游\r\n"))
                               << U("美食\n旅游\n");
    QTest::newRow("empty file") << QByteArray() << U("");
    QTest::newRow("zero first") << QByteArray("\0abc", 4) << U("");
    QTest::newRow("zero in the middle") << QByteArray("ab\0cd", 5) << U("ab");
    QTest::newRow("utf-8 lines") << QByteArray("caf\xC3\xA9\n美食\n") << U("café\n美食\n");
    QTest::newRow("utf-16 with its mark") << QByteArray::fromHex("fffe61000d006200") << U("a\nb");
    QTest::newRow("utf-16 without a mark cut at its first zero")
        << QByteArray("a\0b\0", 4) << U("a");
  }

  void importDecodesTheFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // The box holds "old" first, so an empty result shows the text was replaced rather than left
    // alone.
    keywordsBox()->setPlainText(U("old"));
    dialogs_->fileAnswers = {WriteFile("keywords.txt", bytes)};
    Click("按钮_导入");
    // Waits, because the import can finish after the click returns.
    QTRY_COMPARE(keywordsBox()->toPlainText(), shown);
  }

  void importCancelledChangesNothing() {
    keywordsBox()->setPlainText(U("kept"));
    // A null string is how the fake dialog answers a cancel.
    dialogs_->fileAnswers = {QString()};
    Click("按钮_导入");
    QCOMPARE(keywordsBox()->toPlainText(), U("kept"));
  }

  void importOfAMissingFileEmptiesTheBox() {
    keywordsBox()->setPlainText(U("old"));
    // A path in the folder that is never written.
    dialogs_->fileAnswers = {folder_.filePath(U("missing.txt"))};
    Click("按钮_导入");
    QTRY_COMPARE(keywordsBox()->toPlainText(), U(""));
  }

  // Nothing over the read limit is read: the box keeps its text and a notice
  // says why.
  void importOfAFileOver16MiBSaysSo() {
    keywordsBox()->setPlainText(U("kept"));
    // 16 << 20 is 16,777,216 bytes; one byte more is enough to go over the limit.
    const QString path = WriteFile("huge.txt", QByteArray((16 << 20) + 1, 'k'));
    dialogs_->fileAnswers = {path};
    Click("按钮_导入");
    QTRY_COMPARE(dialogs_->notices.size(), 1);
    QCOMPARE(dialogs_->notices[0].title, U("提示"));
    QCOMPARE(dialogs_->notices[0].text, U("关键词文件超过 16 MiB，未读取：") + path);
    QCOMPARE(keywordsBox()->toPlainText(), U("kept"));
  }

  // The window thread reads none of the file's bytes itself (the kernel counts
  // the bytes each thread reads), so a slow file never holds the window up.
  void keywordFileIsReadOffTheWindowThread() {
    QByteArray lines;
    while (lines.size() < (2 << 20)) lines += QByteArray::fromStdString(text::Gbk("关键词\r\n"));
    const QString path = WriteFile("large.txt", lines);
    const qint64 before = WindowThreadBytesRead();
    dialogs_->fileAnswers = {path};
    Click("按钮_导入");
    QTRY_VERIFY(keywordsBox()->toPlainText().startsWith(U("关键词\n关键词\n")));
    // Allows the window thread up to a quarter of the file's size in reads of its own, under 512
    // KiB for a 2 MiB file.
    QVERIFY2(WindowThreadBytesRead() - before < lines.size() / 4,
             qPrintable(QString::number(WindowThreadBytesRead() - before)));
  }

  void importOffersTheFileChosenLast() {
    const QString first = WriteFile("first.txt", "a");
    // Three answers for three clicks; the second and third cancel.
    dialogs_->fileAnswers = {first, QString(), QString()};
    Click("按钮_导入");
    Click("按钮_导入");  // cancelled: the last choice stays
    Click("按钮_导入");
    // offeredFiles records the file each dialog opened with: none the first time, then the first
    // file both later times.
    QCOMPARE(dialogs_->offeredFiles, QStringList({QString(), first, first}));
  }

  // Only the first dropped file is read, whatever its extension. "." drops the folder itself, and
  // a drag holding text alone is refused at drag-enter.
  void drop_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one file") << QStringList{"a.txt"} << QString() << true << U("甲");
    QTest::newRow("several files: the first")
        << QStringList{"b.txt", "a.txt"} << QString() << true << U("乙");
    QTest::newRow("any extension") << QStringList{"c.csv"} << QString() << true << U("丙");
    QTest::newRow("a folder empties the box") << QStringList{"."} << QString() << true << U("");
    QTest::newRow("text is not taken") << QStringList{} << U("dropped text") << false << U("old");
  }

  void drop() {
    QFETCH(QStringList, files);
    QFETCH(QString, plainText);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    WriteFile("a.txt", QByteArray::fromStdString(text::Gbk("甲")));
    WriteFile("b.txt", QByteArray::fromStdString(text::Gbk("乙")));
    WriteFile("c.csv", QByteArray::fromStdString(text::Gbk("丙")));
    keywordsBox()->setPlainText(U("old"));

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls.append(QUrl::fromLocalFile(folder_.filePath(file)));
    if (!urls.isEmpty()) data.setUrls(urls);
    if (!plainText.isEmpty()) data.setText(plainText);
    // The window decides acceptance on drag-enter, and the drop is sent only when it was accepted.
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted) {
      QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window_.get(), &drop);
    }
    QTRY_COMPARE(keywordsBox()->toPlainText(), shown);
  }

  void clearEmptiesOnlyTheTable() {
    auto& table = window_->Table();
    for (int i = 0; i < 3; ++i) table.AppendRow();
    auto* list = Find<QTableView>(*window_, "超级列表框1");
    QTRY_COMPARE(list->model()->rowCount(), 3);
    keywordsBox()->setPlainText(U("kept"));

    Click("按钮_清空");
    // The table empties at once, while the list's model may follow later, hence the wait.
    QCOMPARE(table.RowCount(), 0);
    QTRY_COMPARE(list->model()->rowCount(), 0);
    Click("按钮_清空");  // on an empty table: nothing changes
    QCOMPARE(table.RowCount(), 0);
    QCOMPARE(keywordsBox()->toPlainText(), U("kept"));
    QCOMPARE(Find<QStatusBar>(*window_, "状态条1")->currentMessage(), U("准备就绪"));
  }

  // ASCII and U+3000 spaces are trimmed at both ends, tabs are kept, and characters outside GBK
  // survive unchanged.
  void folderChoice_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a folder") << U("/srv/out") << U("/srv/out");
    QTest::newRow("spaces trimmed") << U("  /srv/out ") << U("/srv/out");
    QTest::newRow("ideographic spaces trimmed") << U("\u3000/srv/out\u3000") << U("/srv/out");
    QTest::newRow("tabs stay") << U("\t/srv/out") << U("\t/srv/out");
    QTest::newRow("characters outside GBK")
        << U(" /srv/out_søren_✓/Straße ñ 한글\u3000") << U("/srv/out_søren_✓/Straße ñ 한글");
    QTest::newRow("cancel empties the box") << QString() << U("");
  }

  void folderChoice() {
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    dialogs_->folderAnswers = {chosen};
    Click("按钮_保存路径");
    QCOMPARE(dialogs_->folderTitles, QStringList{U("保存路径")});
    QCOMPARE(Find<QLineEdit>(*window_, "编辑框_路径")->text(), shown);
  }

  void exportWithoutFolderShowsTheNotice() {
    // Counts exportRequested emissions; none may fire when the notice is shown.
    QSignalSpy exports(window_.get(), &MainWindow::exportRequested);
    Find<QLineEdit>(*window_, "编辑框_路径")->clear();
    Click("按钮_导出");
    QCOMPARE(dialogs_->notices.size(), 1);
    QCOMPARE(dialogs_->notices[0].title, U("提示"));
    QCOMPARE(dialogs_->notices[0].text, U("请先选择要保存的路径"));
    QCOMPARE(dialogs_->notices[0].icon, QMessageBox::NoIcon);
    QCOMPARE(exports.count(), 0);
  }

  void exportWithFolderGoesOn() {
    QSignalSpy exports(window_.get(), &MainWindow::exportRequested);
    Find<QLineEdit>(*window_, "编辑框_路径")->setText(folder_.path());
    Click("按钮_导出");
    QCOMPARE(dialogs_->notices.size(), 0);
    QCOMPARE(exports.count(), 1);
  }

  // An empty keywords box or an empty page count gives the same notice.
  void collectWithoutSettingsShowsTheNotice_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("pages");
    QTest::newRow("no keywords") << U("") << U("1");
    QTest::newRow("no pages") << U("美食") << U("");
  }

  void collectWithoutSettingsShowsTheNotice() {
    QFETCH(QString, keywords);
    QFETCH(QString, pages);
    keywordsBox()->setPlainText(keywords);
    Find<QLineEdit>(*window_, "编辑框_采集页数")->setText(pages);
    Click("按钮_采集");
    QCOMPARE(dialogs_->notices.size(), 1);
    QCOMPARE(dialogs_->notices[0].title, U("提示"));
    QCOMPARE(dialogs_->notices[0].text, U("请保证参数设置正确"));
    QCOMPARE(dialogs_->notices[0].icon, QMessageBox::Information);
    // The button stays enabled and the status unchanged, so no run was started.
    QVERIFY(Find<QPushButton>(*window_, "按钮_采集")->isEnabled());
    QCOMPARE(Find<QStatusBar>(*window_, "状态条1")->currentMessage(), U("准备就绪"));
  }

 private:
  // Bytes the window thread (this one) has read from files so far.
  static qint64 WindowThreadBytesRead() {
    // The Linux per-thread I/O file; its rchar line counts the bytes this thread has read.
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly)) qFatal("no /proc/thread-self/io");
    for (const QByteArray& line : io.readAll().split('\n'))
      if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    // -1 when no rchar line is present.
    return -1;
  }
  QPlainTextEdit* keywordsBox() { return Find<QPlainTextEdit>(*window_, "编辑框_关键词"); }
  void Click(const char* button) {
    QTest::mouseClick(Find<QPushButton>(*window_, button), Qt::LeftButton);
  }
  QString WriteFile(const char* name, const QByteArray& bytes) {
    const QString path = folder_.filePath(U(name));
    QFile file(path);
    // A short or failed write stops the whole run, so no test continues with a missing file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      qFatal("cannot write %s", qPrintable(path));
    }
    return path;
  }

  QTemporaryDir folder_;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<MainWindow> window_;
};

ZV_GUI_TEST(CommandsTest);

}  // namespace zv::app::testing

#include "commands_test.moc"
