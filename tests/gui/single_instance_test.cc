// The single-instance guard between real zorvane processes of one user: a
// second instance ends at once with status 0, and leaves the first alone.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "gui_test_support.h"
#include "zorvane_version.h"

namespace zv::app::testing {

namespace {

constexpr int kProcessTimeoutMs = 20000;

// Whether process `pid` holds a flock() lock, as the kernel lists them.
bool HoldsFileLock(qint64 pid) {
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return false;
  const QByteArray wanted = QByteArray::number(pid);
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 4 && fields[1] == "FLOCK" && fields[4] == wanted) return true;
  }
  return false;
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(runtimeFolder_.isValid()); }

  // The command line is read before the guard: with or without a window
  // open, --help answers on stdout and a bad option on stderr.
  void commandLineIsReadBeforeTheGuard_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = U("Usage: zorvane [--site URL] [--profile FILE]\n");
    const QString hint = U(" (--help lists the options)\n");
    const QString version = U("zorvane ") + U(kVersion) + U("\n");
    const struct {
      const char* name;
      QStringList arguments;
      int exitCode;
      QString out;
      QString err;
    } cases[] = {
        {"--help", {U("--help")}, 0, usage, U("")},
        {"-h", {U("-h")}, 0, usage, U("")},
        {"--help after a site", {U("--site"), U("http://h:1"), U("--help")}, 0, usage, U("")},
        {"--version", {U("--version")}, 0, version, U("")},
        {"a site that is no URL",
         {U("--site"), U("notaurl")},
         2,
         U(""),
         U("zorvane: --site must be http(s)://host[:port]: notaurl\n")},
        {"an unknown option",
         {U("--bogus")},
         2,
         U(""),
         U("zorvane: unknown option --bogus") + hint},
        {"a site without its value",
         {U("--site")},
         2,
         U(""),
         U("zorvane: Missing value after '--site'.") + hint},
        {"a profile without its value",
         {U("--profile")},
         2,
         U(""),
         U("zorvane: Missing value after '--profile'.") + hint},
        {"a stray argument",
         {U("--site"), U("http://h:1"), U("extra")},
         2,
         U(""),
         U("zorvane: unexpected argument 'extra'") + hint},
    };
    for (const bool windowOpen : {false, true}) {
      for (const auto& c : cases) {
        QTest::addRow("%s, %s", c.name, windowOpen ? "a window open" : "no window")
            << c.arguments << c.exitCode << c.out << c.err;
      }
    }
  }

  void commandLineIsReadBeforeTheGuard() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    std::unique_ptr<QProcess> first;
    if (QString::fromUtf8(QTest::currentDataTag()).endsWith(U("a window open"))) {
      first = Start({QStringLiteral("--site"), QStringLiteral("http://127.0.0.1:1")});
      QTRY_VERIFY_WITH_TIMEOUT(HoldsFileLock(first->processId()), kProcessTimeoutMs);
    }
    auto second = Start(arguments);
    QVERIFY(second->waitForFinished(kProcessTimeoutMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(second->readAllStandardOutput()).left(out.size()), out);
    QCOMPARE(QString::fromUtf8(second->readAllStandardError()), err);
    if (first) {
      QCOMPARE(first->state(), QProcess::Running);
      Stop(*first);
    }
  }

  // A profile that cannot work is refused before the guard: its problems on
  // stderr, then a message box (which this test closes by ending the
  // program), and no instance mark is taken.
  void unworkableProfileIsRefusedBeforeTheGuard() {
    QTemporaryDir folder;
    const QString bad = folder.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"title_pattern\": \"(a)\"}");
    file.close();
    auto refused = Start({QStringLiteral("--site"), QStringLiteral("http://127.0.0.1:1"),
                          QStringLiteral("--profile"), bad});
    const QString expected = U("zorvane: profile ") + bad +
                             U(": \"title_pattern\" needs 2 groups (1: the detail-page URL, 2: "
                               "the name), it has 1\n");
    QString err;
    // The platform plugin may add lines of its own after the problems.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(refused->readAllStandardError())).size() >= expected.size(),
        kProcessTimeoutMs);
    QCOMPARE(err.left(expected.size()), expected);
    QCOMPARE(refused->state(), QProcess::Running);  // the message box is open
    QVERIFY(!HoldsFileLock(refused->processId()));
    auto next = Start();  // the refused one holds no mark: this one runs
    QTRY_VERIFY_WITH_TIMEOUT(HoldsFileLock(next->processId()), kProcessTimeoutMs);
    Stop(*next);
    Stop(*refused);
  }

  void secondInstanceEndsAtOnce() {
    auto first = Start();
    QTRY_VERIFY_WITH_TIMEOUT(HoldsFileLock(first->processId()), kProcessTimeoutMs);

    auto second = Start();
    QVERIFY(second->waitForFinished(kProcessTimeoutMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    QCOMPARE(first->state(), QProcess::Running);

    Stop(*first);
    auto third = Start();  // the first has ended: a new instance runs
    QTRY_VERIFY_WITH_TIMEOUT(HoldsFileLock(third->processId()), kProcessTimeoutMs);
    QCOMPARE(third->state(), QProcess::Running);
    Stop(*third);
  }

 private:
  std::unique_ptr<QProcess> Start(const QStringList& arguments = {
                                      QStringLiteral("--site"),
                                      QStringLiteral("http://127.0.0.1:1")}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder_.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("ZORVANE_PROFILE"));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(ZV_ZORVANE_EXE), arguments);
    if (!process->waitForStarted(kProcessTimeoutMs)) qFatal("zorvane did not start");
    return process;
  }
  static void Stop(QProcess& process) {
    process.kill();
    process.waitForFinished(kProcessTimeoutMs);
  }

  QTemporaryDir runtimeFolder_;
};

ZV_GUI_TEST(SingleInstanceTest);

}  // namespace zv::app::testing

#include "single_instance_test.moc"
