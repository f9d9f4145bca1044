// The window as it opens: every control's place, text and state, the result
// list's columns and the input rules of the small boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "gui_test_support.h"

namespace zv::app::testing {

namespace {

// The text a control shows, whatever its kind.
QString ShownText(QWidget* control) {
  // Tries the kinds in turn and takes the first match. Radio and push buttons land on the
  // QAbstractButton branch. QTableView and QStatusBar match none and give an empty string, which
  // is what their rows in control_data expect.
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* line = qobject_cast<QLineEdit*>(control)) return line->text();
  if (auto* box = qobject_cast<QPlainTextEdit*>(control)) return box->toPlainText();
  if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentText();
  return {};
}

// False for anything that is not a button, so every non-button row in control_data carries false.
bool IsChecked(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  return button != nullptr && button->isChecked();
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // A new window for each test slot, so clicks and radio picks in one test do not carry into the
  // next.
  void init() { window_ = MakeWindow(dialogs_); }
  void cleanup() { window_.reset(); }

  // Equal minimum and maximum sizes mean the 968 by 588 window cannot be resized, which matches
  // the absent maximize hint.
  void window() {
    QCOMPARE(window_->windowTitle(), U("Zorvane"));
    QCOMPARE(window_->size(), QSize(968, 588));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window_->acceptDrops());
  }

  // Each row's name becomes its data tag, which control() uses to find the widget. An empty parent
  // means a direct child of the window. Geometry is relative to the parent, so 编辑框_关键词 at (7, 13)
  // sits inside 分组框1 at (4, 5).
  void control_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");
    struct Row {
      const char* name;
      const char* kind;
      const char* parent;
      QRect geometry;
      const char* text;
      bool checked;
    };
    const Row rows[] = {
        {"分组框1", "QGroupBox", "", {4, 5, 196, 121}, "关键词(将TXT文档拖拽进来)", false},
        {"编辑框_关键词", "QPlainTextEdit", "分组框1", {7, 13, 182, 101}, "", false},
        {"分组框2", "QGroupBox", "", {208, 5, 225, 121}, "采集配置", false},
        {"透明标签1", "QLabel", "分组框2", {10, 14, 64, 32}, "采集页数：", false},
        {"编辑框_采集页数", "QLineEdit", "分组框2", {80, 20, 30, 19}, "1", false},
        {"透明标签2", "QLabel", "分组框2", {116, 14, 56, 32}, "线程总数：", false},
        {"组合框1", "QComboBox", "分组框2", {179, 21, 40, 20}, "5", false},
        {"按钮_采集", "QPushButton", "分组框2", {23, 50, 72, 24}, "采集", false},
        {"按钮_停止", "QPushButton", "分组框2", {121, 50, 72, 24}, "停止", false},
        {"按钮_导入", "QPushButton", "分组框2", {23, 86, 72, 24}, "导入关键词", false},
        {"按钮_清空", "QPushButton", "分组框2", {121, 86, 72, 24}, "清空", false},
        {"分组框4", "QGroupBox", "", {441, 5, 216, 121}, "二维码发布时间", false},
        {"单选框_一个月内", "QRadioButton", "分组框4", {29, 27, 80, 24}, "1个月内", false},
        {"单选框_一周内", "QRadioButton", "分组框4", {117, 27, 80, 24}, "1周内", false},
        {"单选框_一天内", "QRadioButton", "分组框4", {29, 66, 80, 24}, "1天内", true},
        {"单选框_全部时间", "QRadioButton", "分组框4", {117, 66, 80, 24}, "全部时间", false},
        {"分组框3", "QGroupBox", "", {666, 5, 294, 121}, "导出选项(XLS/GIF)", false},
        {"单选框1", "QRadioButton", "分组框3", {15, 14, 56, 20}, "全部", true},
        {"单选框2", "QRadioButton", "分组框3", {85, 14, 84, 20}, "全部二维码", false},
        {"单选框_微信群", "QRadioButton", "分组框3", {183, 14, 94, 20}, "微信群二维码", false},
        {"单选框_个人微信", "QRadioButton", "分组框3", {15, 37, 94, 20}, "个人二维码", false},
        {"按钮_保存路径", "QPushButton", "分组框3", {16, 62, 72, 21}, "路径...", false},
        {"按钮_导出", "QPushButton", "分组框3", {206, 91, 72, 21}, "导出", false},
        {"超级列表框1", "QTableView", "", {0, 130, 968, 441}, "", false},
        {"状态条1", "QStatusBar", "", {0, 568, 968, 20}, "", false},
    };
    for (const Row& row : rows) {
      QTest::newRow(row.name) << U(row.kind) << U(row.parent) << row.geometry << U(row.text)
                              << row.checked;
    }
  }

  void control() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, checked);
    auto* control = Find<QWidget>(*window_, QTest::currentDataTag());
    // Compares the exact class name from the meta-object, so a subclass of the expected kind fails
    // this row.
    QCOMPARE(QString::fromUtf8(control->metaObject()->className()), kind);
    QWidget* expectedParent =
        parent.isEmpty() ? window_.get() : Find<QWidget>(*window_, parent.toUtf8().constData());
    QCOMPARE(control->parentWidget(), expectedParent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(ShownText(control), text);
    QCOMPARE(IsChecked(control), checked);
    // Every listed control starts enabled, 按钮_停止 included.
    QVERIFY(control->isEnabled());
  }

  void startUpTexts() {
    QCOMPARE(Find<QStatusBar>(*window_, "状态条1")->currentMessage(), U("准备就绪"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The path box opens on the desktop folder with a trailing '/', the same form export_test's
    // init writes.
    QCOMPARE(Find<QLineEdit>(*window_, "编辑框_路径")->text(), desktop + QLatin1Char('/'));
  }

  // SiteSource travels through the data columns as int and is cast back in siteLabel. The tool tip
  // must name where the site came from: --site for the command-line row, ZORVANE_SITE for both the
  // embedded demo and the environment rows.
  void siteLabel_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTipPart");
    QTest::newRow("built-in demo") << int(SiteSource::EmbeddedDemo)
                                   << U("内置演示站点 http://127.0.0.1:40000") << U("ZORVANE_SITE");
    QTest::newRow("--site") << int(SiteSource::CommandLine) << U("站点 http://127.0.0.1:40000")
                            << U("--site");
    QTest::newRow("ZORVANE_SITE") << int(SiteSource::Environment)
                                  << U("站点 http://127.0.0.1:40000") << U("ZORVANE_SITE");
  }

  // The site is named at the right of the status bar; the status texts stay.
  void siteLabel() {
    QFETCH(int, source);
    QFETCH(QString, text);
    QFETCH(QString, toolTipPart);
    window_->ShowSite(static_cast<SiteSource>(source), "http://127.0.0.1:40000");
    auto* bar = Find<QStatusBar>(*window_, "状态条1");
    auto* label = Find<QLabel>(*window_, "标签_站点");
    QCOMPARE(label->text(), text);
    QVERIFY2(label->toolTip().contains(toolTipPart), qPrintable(label->toolTip()));
    // Polled rather than checked once, which gives the event loop time to show the label.
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->parentWidget(), bar);
    // A right edge within 20 pixels of the bar's right end places the label at the right of the
    // status bar.
    QVERIFY(label->geometry().right() > bar->width() - 20);
    // Showing the site leaves the start-up status message in place.
    QCOMPARE(bar->currentMessage(), U("准备就绪"));
  }

  // A profile file is named beside the site; the built-in profile is not.
  void siteLabelNamesAProfileFile() {
    // The label shows only the profile's file name, while the tool tip holds the full path. The
    // second call has no profile and returns the label to the site alone, so no stale profile name
    // lingers.
    window_->ShowSite(SiteSource::CommandLine, "http://127.0.0.1:40000", "/etc/zv/新版.json");
    auto* label = Find<QLabel>(*window_, "标签_站点");
    QCOMPARE(label->text(), U("站点 http://127.0.0.1:40000  配置 新版.json"));
    QVERIFY2(label->toolTip().contains(U("/etc/zv/新版.json")), qPrintable(label->toolTip()));
    window_->ShowSite(SiteSource::CommandLine, "http://127.0.0.1:40000");
    QCOMPARE(label->text(), U("站点 http://127.0.0.1:40000"));
  }

  void profileRefusalNamesEveryProblem() {
    // Two problems given in one call produce one notice, not one per problem. Its text is a
    // header, a blank line, then the problems joined by newlines in the order given.
    ShowProfileRefusal(*dialogs_, {"profile p.json: unknown key \"a\"", "profile p.json: x"});
    QCOMPARE(dialogs_->notices.size(), 1);
    QCOMPARE(dialogs_->notices[0].title, U("站点配置文件"));
    QCOMPARE(dialogs_->notices[0].text, U("站点配置文件无法使用，程序将退出：\n\n"
                                          "profile p.json: unknown key \"a\"\nprofile p.json: x"));
    QCOMPARE(dialogs_->notices[0].icon, QMessageBox::Critical);
  }

  // Each row clicks a button in one group and names the button of that group that started checked,
  // which must then be cleared.
  void radioGroupsAreExclusive_data() {
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("unchecked");
    QTest::newRow("time filter") << U("单选框_全部时间") << U("单选框_一天内");
    QTest::newRow("export option") << U("单选框_微信群") << U("单选框1");
  }

  void radioGroupsAreExclusive() {
    QFETCH(QString, pick);
    QFETCH(QString, unchecked);
    auto* picked = Find<QAbstractButton>(*window_, pick.toUtf8().constData());
    QTest::mouseClick(picked, Qt::LeftButton);
    QVERIFY(picked->isChecked());
    QVERIFY(!Find<QAbstractButton>(*window_, unchecked.toUtf8().constData())->isChecked());
  }

  // Not editable and starting on index 0, so the user can pick only one of these three values and
  // begins at 5, the text control_data expects for 组合框1.
  void workerCapList() {
    auto* list = Find<QComboBox>(*window_, "组合框1");
    QVERIFY(!list->isEditable());
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(0), U("5"));
    QCOMPARE(list->itemText(1), U("10"));
    QCOMPARE(list->itemText(2), U("20"));
    QCOMPARE(list->currentIndex(), 0);
  }

  // Titles and widths are parallel arrays of twelve, matching the columnCount checked in
  // resultColumns, and each row is tagged by its title. Column 2 has width 0, so it takes no space
  // in the list although the model still has it.
  void resultColumns_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    const char* titles[] = {"ID",   "群/公众号名称", "URL",  "来自",   "简介",       "行业",
                            "时间", "地区",          "标签", "微信号", "二维码图片", "工作状态"};
    const int widths[] = {50, 100, 0, 100, 100, 80, 80, 80, 80, 100, 100, 70};
    for (int column = 0; column < 12; ++column) {
      QTest::newRow(titles[column]) << column << U(titles[column]) << widths[column];
    }
  }

  void resultColumns() {
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(int, width);
    auto* list = Find<QTableView>(*window_, "超级列表框1");
    QCOMPARE(list->model()->columnCount(), 12);
    QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(), title);
    QCOMPARE(list->columnWidth(column), width);
  }

  // The list opens empty. A row can be selected only whole and alone, and it can never be edited
  // or sorted.
  void resultListBehaviour() {
    auto* list = Find<QTableView>(*window_, "超级列表框1");
    QVERIFY(list->showGrid());
    QVERIFY(list->horizontalHeader()->isVisibleTo(list));
    QVERIFY(!list->verticalHeader()->isVisibleTo(list));
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->isSortingEnabled());
    QCOMPARE(list->model()->rowCount(), 0);
  }

  // Typed keys are filtered one by one. ASCII digits and a minus pass, any other character is
  // dropped, and input stops at three characters. So "1a2" shows "12", and "1234" shows "123".
  void pagesBoxTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << U("12") << U("12");
    QTest::newRow("minus") << U("-5") << U("-5");
    QTest::newRow("letters refused") << U("1a2") << U("12");
    QTest::newRow("space refused") << U(" 7") << U("7");
    QTest::newRow("full-width digit refused") << U("７") << U("");
    QTest::newRow("at most three") << U("1234") << U("123");
  }

  void pagesBoxTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto* box = Find<QLineEdit>(*window_, "编辑框_采集页数");
    // Only the horizontal bits of the alignment are compared, and they must say centred.
    QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    box->clear();
    for (const QChar c : typed) {  // keyClicks takes Latin-1 only
      // Each character goes as the text of a key with no key code, so the box takes it as typed
      // input and its filter applies.
      QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(box->text(), shown);
  }

  // Only typing is filtered; pasted text keeps its letters, but not its length.
  void pagesBoxPasteIsNotFiltered() {
    auto* box = Find<QLineEdit>(*window_, "编辑框_采集页数");
    box->clear();
    QApplication::clipboard()->setText(U("x9yz"));
    box->paste();
    // Of the four pasted characters, the first three remain.
    QCOMPARE(box->text(), U("x9y"));
  }

 private:
  // Filled by MakeWindow in init. profileRefusalNamesEveryProblem reads it for the notices
  // ShowProfileRefusal left.
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<MainWindow> window_;
};

// Adds this class to the registry during static initialization, so the shared binary runs it with
// the other window tests.
ZV_GUI_TEST(LayoutTest);

}  // namespace zv::app::testing

#include "layout_test.moc"
