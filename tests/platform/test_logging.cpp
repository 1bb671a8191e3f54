// The device log: records streamed through CuteMessageLogger, their text
// form, the log file that setupLogger() appends to, and records that stay
// one line each whatever text they quote.

#include "kvipc.h"
#include "kvlogger.h"
#include "shown_window.h"
#include "supplyproperties.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Exercises the device log from a streamed statement to the bytes in the log file. LogCapture
// collects the records the logger hands out, and the tests compare them with expected text or,
// through checkLinesAreRecords(), with the lines of the file. Qt Test runs the slots in the order
// they are declared, and that order matters: setupLoggerAppendsToLogFile() must see a process
// without a log file, and the two tests after it fail if no file has been set up. New tests that
// need the file belong after it, and those that need none before it.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordIsWrittenAtEndOfExpression();
    void eachStatementWritesOneRecord();
    void formattedLine_data();
    void formattedLine();
    void controlCharactersEscaped_data();
    void controlCharactersEscaped();
    void longMessageCut_data();
    void longMessageCut();
    void setupLoggerAppendsToLogFile();
    // These two read the log file that the test above set up.
    void supplyStringForgesNoRecord();
    void documentNameForgesNoRecord();

private:
    // The log file's lines from offset on; checks that they are exactly the
    // records, one line each.
    void checkLinesAreRecords(qint64 offset, const QList<LogRecord> &records);

    // A member, not a local of one test, because the log file inside it is still written and read
    // by later tests; the folder is removed when the test object is destroyed.
    QTemporaryDir logDir;
};

namespace {

// A line feed followed by what a whole record of the log looks like.
const QString forgedRecord = QStringLiteral("2027-01-01T00:00:00.000Z Error kvipc:1 F() - forged");

// A fresh QFileInfo on each call avoids a size cached by an earlier one. The result serves as the
// offset from which checkLinesAreRecords() reads.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

void TestLogging::initTestCase()
{
    QVERIFY(logDir.isValid());
}

void TestLogging::recordIsWrittenAtEndOfExpression()
{
    TestSupport::LogCapture capture;
    // Starts at -1 so that the later comparison with 0 also proves the assignment inside the
    // expression ran.
    int recordsWhileStreaming = -1;

    // Taken in UTC on both sides of the statement; the record's time must fall between the two,
    // with a millisecond of slack each way. The statement between them relies on the comma
    // operator: the temporary logger lives to the end of the full expression, so the count on the
    // right is read while the record is still unwritten.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    (CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 12, "void F()").write()
         << "a" << 3,
     recordsWhileStreaming = capture.records.size());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QCOMPARE(recordsWhileStreaming, 0);
    QCOMPARE(capture.records.size(), 1);
    const LogRecord &record = capture.records.first();
    QCOMPARE(record.level, int(Logger::Debug));
    QCOMPARE(record.file, QStringLiteral("pdf_main_window"));
    QCOMPARE(record.line, 12);
    QCOMPARE(record.function, QStringLiteral("void F()"));
    // Streamed values are joined by one space, with no quotes and no space left at the end.
    QCOMPARE(record.message, QStringLiteral("a 3"));
    QCOMPARE(record.time.timeSpec(), Qt::UTC);
    QVERIFY(record.time >= before.addMSecs(-1));
    QVERIFY(record.time <= after.addMSecs(1));

    const QString line = Logger::formatRecord(record);
    // The pattern is anchored at both ends, so extra text before or after the record fails too.
    // The time itself varies from run to run and is checked for its shape alone: three digits of
    // milliseconds and a closing Z.
    const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z Debug pdf_main_window:12 void F\\(\\) - a 3$"));
    QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
}

void TestLogging::eachStatementWritesOneRecord()
{
    TestSupport::LogCapture capture;
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 40,
                      "void PdfMainWindow::openFileByPath(const QString&)")
            .write()
        << "Failed to create document or document is locked";
    // Streams nothing after write(); the statement must still yield a record, with an empty
    // message.
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 41, "void G()").write();

    QCOMPARE(capture.records.size(), 2);
    QCOMPARE(capture.records.at(0).message,
             QStringLiteral("Failed to create document or document is locked"));
    QCOMPARE(capture.records.at(0).function,
             QStringLiteral("void PdfMainWindow::openFileByPath(const QString&)"));
    QCOMPARE(capture.records.at(1).line, 41);
    QCOMPARE(capture.records.at(1).message, QString());
}

void TestLogging::formattedLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");

    const QString rest = QStringLiteral(" pdf_main_window:12 void F() - a 3");
    // The milliseconds are padded to three digits: the record's 10 ms is written as .010.
    const QString time = QStringLiteral("2024-05-06T07:08:09.010Z ");
    QTest::newRow("trace") << int(Logger::Trace) << time + QStringLiteral("Trace") + rest;
    QTest::newRow("debug") << int(Logger::Debug) << time + QStringLiteral("Debug") + rest;
    QTest::newRow("info") << int(Logger::Info) << time + QStringLiteral("Info") + rest;
    QTest::newRow("warning") << int(Logger::Warning) << time + QStringLiteral("Warning") + rest;
    QTest::newRow("error") << int(Logger::Error) << time + QStringLiteral("Error") + rest;
    QTest::newRow("fatal") << int(Logger::Fatal) << time + QStringLiteral("Fatal") + rest;
}

void TestLogging::formattedLine()
{
    QFETCH(int, level);
    QFETCH(QString, expected);

    LogRecord record;
    // A fixed time lets the whole line be compared exactly, where a record from the live logger
    // could only be matched by pattern.
    record.time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
    record.level = level;
    record.file = QStringLiteral("pdf_main_window");
    record.line = 12;
    record.function = QStringLiteral("void F()");
    record.message = QStringLiteral("a 3");
    QCOMPARE(Logger::formatRecord(record), expected);
}

void TestLogging::controlCharactersEscaped_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");

    QTest::newRow("plain text kept") << QStringLiteral("Supply file \"/a b/supply.json\" ok")
                                     << QStringLiteral("Supply file \"/a b/supply.json\" ok");
    QTest::newRow("letters beyond ASCII kept") << QStringLiteral("caf\u00e9 \u6f22 \U0001F600")
                                               << QStringLiteral("caf\u00e9 \u6f22 \U0001F600");
    QTest::newRow("line feed") << QStringLiteral("a\n") + forgedRecord
                               << QStringLiteral("a\\n") + forgedRecord;
    QTest::newRow("carriage return and line feed") << QStringLiteral("a\r\nb\rc")
                                                   << QStringLiteral("a\\r\\nb\\rc");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
    // The NUL must not end the message early, and after the escape character is spelled out the
    // rest of its sequence, [2K, stays as ordinary text.
    QTest::newRow("NUL, escape, unit separator")
        << QStringLiteral("a") + QChar(0) + QStringLiteral("b\u001b[2Kc\u001f") << QStringLiteral("a\\x00b\\x1b[2Kc\\x1f");
    QTest::newRow("DEL and C1 next line") << QString::fromUtf16(u"a\u007fb\u0085c\u009f")
                                          << QStringLiteral("a\\x7fb\\x85c\\x9f");
    QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c")
                                                   << QStringLiteral("a\\u2028b\\u2029c");
}

// Whatever the message holds, the record reaches every receiver as one line.
void TestLogging::controlCharactersEscaped()
{
    QFETCH(QString, message);
    QFETCH(QString, logged);

    TestSupport::LogCapture capture;
    // File and function names carry control characters as well, since they are part of the same
    // line. noquote() keeps the stream from adding quotes and escapes of its own, so the result
    // shows the logger's escaping alone.
    CuteMessageLogger(loggerInstance(), Logger::Info, "kvipc\nforged", 7, "void F(\r)").write().noquote()
        << message;
    QCOMPARE(capture.records.size(), 1);
    const LogRecord &record = capture.records.first();
    QCOMPARE(record.message, logged);
    QCOMPARE(record.file, QStringLiteral("kvipc\\nforged"));
    QCOMPARE(record.function, QStringLiteral("void F(\\r)"));

    // Written straight to the logger, too.
    LogRecord direct;
    direct.message = message;
    // Bypasses CuteMessageLogger, so escaping done just in that class would not pass here.
    loggerInstance()->write(direct);
    QCOMPARE(capture.records.size(), 2);
    QCOMPARE(capture.records.at(1).message, logged);
    const QString line = Logger::formatRecord(capture.records.at(1));
    for (const QChar c : line)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.unicode() != 0x2028, qPrintable(line));
}

// The limit applies to the text as written, while the marker counts the characters left out of the
// message as given. For 4096 line feeds, each written as two characters, 2048 fit and the marker
// says 2048 more. The marker comes on top of the limit, so a cut message is longer than 4096.
void TestLogging::longMessageCut_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");

    const int max = Logger::maxMessageLength;
    // Pins the limit itself; the rows below are built from the constant and would follow a changed
    // value unnoticed.
    QCOMPARE(max, 4096);
    const QString full(max, QLatin1Char('a'));
    QTest::newRow("at the limit") << full << full;
    // Spells the marker out in full, which fixes its wording; the other cut rows build theirs with
    // truncationMarker().
    QTest::newRow("one over") << full + QLatin1Char('b') << full + QStringLiteral(" [... 1 more characters]");
    QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('a'))
                                << full + Logger::truncationMarker((1 << 20) - max);
    // Escapes count as what they are written as.
    QTest::newRow("line feeds") << QString(max, QLatin1Char('\n'))
                                << QStringLiteral("\\n").repeated(max / 2) + Logger::truncationMarker(max / 2);
    // After 4095 letters one place is left, but the escape needs two. It is dropped whole rather
    // than leaving a lone backslash, and the marker counts one character.
    QTest::newRow("escape across the limit")
        << QString(max - 1, QLatin1Char('a')) + QLatin1Char('\n')
        << QString(max - 1, QLatin1Char('a')) + Logger::truncationMarker(1);
    // A character outside the first plane is never cut in two.
    QTest::newRow("surrogate pair across the limit")
        << QString(max - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600")
        << QString(max - 1, QLatin1Char('a')) + Logger::truncationMarker(2);
}

void TestLogging::longMessageCut()
{
    QFETCH(QString, message);
    QFETCH(QString, logged);

    TestSupport::LogCapture capture;
    CuteMessageLogger(loggerInstance(), Logger::Info, "kvipc", 7, "void F()").write().noquote() << message;
    QCOMPARE(capture.records.size(), 1);
    // Comparing lengths first makes a failure report two numbers instead of texts thousands of
    // characters long.
    QCOMPARE(capture.records.first().message.size(), logged.size());
    QCOMPARE(capture.records.first().message, logged);
}

void TestLogging::setupLoggerAppendsToLogFile()
{
    // setupLogger() chooses its file once per process: this is the only
    // test that calls it.
    QCOMPARE(logFilePath(), QString());

    // None of these folders exists yet, so setupLogger() has to create the whole path before it
    // can open the file.
    const QString path = logDir.filePath(QStringLiteral("not/yet/there/quirepane.log"));
    // Must be set before setupLogger() runs, as the choice of file is made there.
    qputenv("KV_LOG_FILE", path.toLocal8Bit());

    setupLogger();
    setupLogger(); // a second call must not add a second file receiver
    QCOMPARE(logFilePath(), path);
    QVERIFY(QFileInfo(path).dir().exists());

    // Created after the setup, so the capture and the file receive the same two records; the
    // expected bytes can then be formatted from the captured ones, times included.
    TestSupport::LogCapture capture;
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 12, "void F()").write()
        << "a" << 3;
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 13, "void G()").write()
        << "second";
    QCOMPARE(capture.records.size(), 2);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = Logger::formatRecord(capture.records.at(0)).toUtf8() + '\n'
                                + Logger::formatRecord(capture.records.at(1)).toUtf8() + '\n';
    // Compares the whole file while the logger is still in use: each record must have reached the
    // file by the end of its statement, and a second file receiver would show up as doubled lines.
    QCOMPARE(file.readAll(), expected);
    file.close();

    // Later records are appended to what is there.
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 14, "void H()").write()
        << "third";
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // three records and the empty rest after the last line feed
    QVERIFY(lines.at(2).endsWith(" Debug pdf_main_window:14 void H() - third"));
    QVERIFY(lines.at(3).isEmpty());

    // The path already chosen stays in force without the variable, which the tests below depend
    // on.
    qunsetenv("KV_LOG_FILE");
}

// A failed check in here returns from this helper alone and marks the test as failed; the caller
// carries on. Both callers therefore make it their last step.
void TestLogging::checkLinesAreRecords(qint64 offset, const QList<LogRecord> &records)
{
    QFile file(logFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(offset));
    const QByteArray added = file.readAll();
    QVERIFY(added.endsWith('\n'));
    // The last line feed is taken off before splitting, as it would otherwise add an empty line to
    // the count.
    const QList<QByteArray> lines = added.left(added.size() - 1).split('\n');
    // A line feed that got through unescaped gives more lines than records and fails here, which
    // also keeps the loop from indexing past the end of records.
    QCOMPARE(lines.size(), records.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(QString::fromUtf8(lines.at(i)), Logger::formatRecord(records.at(i)));
        QVERIFY2(!lines.at(i).contains('\r'), lines.at(i).constData());
        // The first 24 characters of the forged record are its full timestamp,
        // 2027-01-01T00:00:00.000Z; a line beginning with it would be the quoted text standing as
        // a record of its own.
        QVERIFY2(!lines.at(i).startsWith(forgedRecord.left(24).toUtf8()), lines.at(i).constData());
    }
}

// A supply file whose colour text holds a line feed and a whole record: its
// fault is logged as one record, on one line of the log file.
void TestLogging::supplyStringForgesNoRecord()
{
    QVERIFY(!logFilePath().isEmpty());
    // Measured before anything is logged, so that the lines of earlier tests are left out of the
    // comparison.
    const qint64 before = fileSize(logFilePath());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString supply = dir.filePath(QStringLiteral("supply.json"));
    QFile file(supply);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QJsonObject object{{QStringLiteral("sku"), QStringLiteral("LBL-1")},
                             {QStringLiteral("stripeColor"), QStringLiteral("x\n") + forgedRecord}};
    // toJson() writes the line feed as an escape, so the file is valid JSON and the real line feed
    // appears again when the string is parsed.
    file.write(QJsonDocument(object).toJson());
    file.close();

    TestSupport::LogCapture capture;
    SupplyProperties properties(supply, true);
    // The faulty colour does not spoil the rest of the file: the SKU is still read.
    QCOMPARE(properties.getLoadedSupplySku(), QStringLiteral("LBL-1"));
    QCOMPARE(capture.records.size(), 1);
    QVERIFY2(capture.records.first().message.contains(QStringLiteral("stripeColor \"x\\n2027-01-01")),
             qPrintable(capture.records.first().message));
    checkLinesAreRecords(before, capture.records);
}

// The window given a damaged document whose name holds a line feed and a
// whole record: every line the log file gets is one of the records written.
void TestLogging::documentNameForgesNoRecord()
{
    QVERIFY(!logFilePath().isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The line feed is part of the file name itself, which needs a file system that allows it; the
    // copy below fails otherwise.
    const QString path = dir.filePath(QStringLiteral("report\n") + forgedRecord + QStringLiteral(".pdf"));
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("truncated.pdf")), path));

    const qint64 before = fileSize(logFilePath());
    TestSupport::LogCapture capture(true);
    {
        // The inner block destroys the window before the log is compared, so records written while
        // it closes are in both the capture and the file.
        TestSupport::ShownWindow shown;
        QVERIFY(shown.showWindow());
        shown.window->openFileByPath(path);
        QVERIFY(!shown.access->document());
    }
    // Shows that opening the damaged document logged something at all, so the comparison has
    // records to work on.
    QVERIFY(!capture.records.isEmpty());
    checkLinesAreRecords(before, capture.records);
}

// The class is declared in this source file, so the generated moc code has to be included after it
// for its slots to be found and linked.
QTEST_MAIN(TestLogging)
#include "test_logging.moc"
