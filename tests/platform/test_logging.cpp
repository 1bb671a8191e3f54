// The device log: records streamed through CuteMessageLogger, their text
// form, and the log file that setupLogger() appends to.

#include "kvlogger.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Streams records through temporary CuteMessageLogger objects and checks what a LogCapture
// collects: first the record's fields, then its text, then the log file. Qt Test runs the slots in
// the order declared here, so the file test comes after those that need no log file.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void recordIsWrittenAtEndOfExpression();
    void eachStatementWritesOneRecord();
    void formattedLine_data();
    void formattedLine();
    void setupLoggerAppendsToLogFile();
};

void TestLogging::recordIsWrittenAtEndOfExpression()
{
    TestSupport::LogCapture capture;
    // size() cannot return -1, so the later comparison with 0 also shows that the assignment ran.
    int recordsWhileStreaming = -1;

    const QDateTime before = QDateTime::currentDateTimeUtc();
    (CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 12, "void F()").write()
         << "a" << 3,
     recordsWhileStreaming = capture.records.size());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    // The comma's right operand runs after both values are streamed but before the temporary
    // logger is destroyed at the end of the full expression. The count read there is therefore 0,
    // and the next check finds the one record that the finished statement left.
    QCOMPARE(recordsWhileStreaming, 0);
    QCOMPARE(capture.records.size(), 1);
    const LogRecord &record = capture.records.first();
    QCOMPARE(record.level, int(Logger::Debug));
    QCOMPARE(record.file, QStringLiteral("pdf_main_window"));
    QCOMPARE(record.line, 12);
    QCOMPARE(record.function, QStringLiteral("void F()"));
    // The stream puts one space between values and none after the last: "a" and 3 become "a 3".
    QCOMPARE(record.message, QStringLiteral("a 3"));
    QCOMPARE(record.time.timeSpec(), Qt::UTC);
    // A millisecond of slack on either side allows for rounding between the record's time and the
    // two clock readings.
    QVERIFY(record.time >= before.addMSecs(-1));
    QVERIFY(record.time <= after.addMSecs(1));

    const QString line = Logger::formatRecord(record);
    // The time is matched by its shape only, as it differs on each run; the anchors at both ends
    // rule out extra text.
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
    // Nothing is streamed here, yet the statement still leaves a record, with an empty message.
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
    // Single digits in the fields and 10 milliseconds bring out the zero padding: the 10 must
    // appear as "010".
    record.time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
    record.level = level;
    record.file = QStringLiteral("pdf_main_window");
    record.line = 12;
    record.function = QStringLiteral("void F()");
    record.message = QStringLiteral("a 3");
    QCOMPARE(Logger::formatRecord(record), expected);
}

void TestLogging::setupLoggerAppendsToLogFile()
{
    // setupLogger() chooses its file once per process: this is the only
    // test that calls it.
    QCOMPARE(logFilePath(), QString());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("not/yet/there/quirepane.log"));
    // The variable has to be set before the first setupLogger() call. The three missing folders in
    // the path show that the call creates them.
    qputenv("KV_LOG_FILE", path.toLocal8Bit());

    setupLogger();
    setupLogger(); // a second call must not add a second file receiver
    QCOMPARE(logFilePath(), path);
    QVERIFY(QFileInfo(path).dir().exists());

    TestSupport::LogCapture capture;
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 12, "void F()").write()
        << "a" << 3;
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 13, "void G()").write()
        << "second";
    QCOMPARE(capture.records.size(), 2);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The captured records give the expected text, times included. A second file receiver would
    // double each line and fail this exact match, and so would a record that had not reached the
    // file when its statement ended.
    const QByteArray expected = Logger::formatRecord(capture.records.at(0)).toUtf8() + '\n'
                                + Logger::formatRecord(capture.records.at(1)).toUtf8() + '\n';
    QCOMPARE(file.readAll(), expected);
    file.close();

    // Later records are appended to what is there.
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", 14, "void H()").write()
        << "third";
    // Reopening starts at the beginning again, so all three lines are read, not just the new one.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // three records and the empty rest after the last line feed
    QVERIFY(lines.at(2).endsWith(" Debug pdf_main_window:14 void H() - third"));
    QVERIFY(lines.at(3).isEmpty());

    qunsetenv("KV_LOG_FILE");
}

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
