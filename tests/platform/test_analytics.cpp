// Usage hits: one JSON line per hit in the hits file, whatever the target.

#include "analyticslibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Splits the file into lines without their line feeds. "a\nb\n" gives two lines; "a\nb" gives
// three, the last being the marker, so a missing line feed upsets the callers' counts. A file that
// cannot be opened and an empty one both give an empty list.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // Every hit ends with a line feed: the last piece must be empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    else
        lines.append(QByteArrayLiteral("<missing line feed>"));
    return lines;
}

} // namespace

// The tests steer the library through KV_ANALYTICS_FILE, send hits and read the file back.
// sendAnalyticHit reports nothing that is checked here, so the file is the evidence for success
// and for failure.
class TestAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hitIsOneJsonLine_data();
    void hitIsOneJsonLine();
    void hitsAreAppendedInOrder();
    void unwritableTargetLosesHit_data();
    void unwritableTargetLosesHit();
    void defaultLocationIsUnderGenericData();

private:
    // Shared by the tests that write to a good target; they keep apart by using different
    // subfolders.
    QTemporaryDir tmp;
};

void TestAnalytics::initTestCase()
{
    QVERIFY(tmp.isValid());
}

// Runs after every test function and every data row, failed ones included, so a target set by one
// cannot leak into the next.
void TestAnalytics::cleanup()
{
    qunsetenv("KV_ANALYTICS_FILE");
}

void TestAnalytics::hitIsOneJsonLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QJsonObject>("payload");

    const QJsonObject session{{"applicationName", "Quirepane"},
                              {"sessionId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                              {"softwareVersion", "3.0.5.5"}};
    QTest::newRow("start") << int(AnalyticsLibrary::ApplicationStartHit) << session;
    QTest::newRow("end") << int(AnalyticsLibrary::ApplicationEndHit) << session;
    QTest::newRow("save") << int(AnalyticsLibrary::DocumentSaveHit) << session;
    // The quotation marks and the accented letter show that the name survives JSON escaping and
    // encoding unchanged.
    QTest::newRow("open") << int(AnalyticsLibrary::DocumentOpenHit)
                          << QJsonObject{{"eventType", "Open"}, {"contentName", "guide \"1\" é.pdf"}};
    // An empty payload must still be written as a member, as the check of the keys demands.
    QTest::newRow("empty payload") << int(AnalyticsLibrary::DocumentOpenHit) << QJsonObject();
}

void TestAnalytics::hitIsOneJsonLine()
{
    QFETCH(int, type);
    QFETCH(QJsonObject, payload);

    // The folders of the target do not exist yet.
    const QString path = tmp.filePath(QStringLiteral("one/%1/hits.jsonl").arg(QTest::currentDataTag()));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    qputenv("KV_ANALYTICS_FILE", path.toLocal8Bit());
    // The path differs from row to row, so a location remembered from the first call would fail
    // here in the second row.
    QCOMPARE(AnalyticsLibrary::hitsFilePath(), path);

    // The two readings enclose the call, and the hit's time must lie between them, give or take a
    // millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::AnalyticHitType(type), payload);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QList<QByteArray> lines = fileLines(path);
    // Compact JSON is needed for this: an indented document would spread over several lines.
    QCOMPARE(lines.size(), 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(lines.first(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isObject());
    const QJsonObject hit = document.object();
    // Keys come back sorted, whatever their order in the file.
    QCOMPARE(hit.keys(), (QStringList{"payload", "time", "type"}));
    QVERIFY(hit.value("type").isDouble());
    QCOMPARE(hit.value("type").toInt(-1), type);
    QCOMPARE(hit.value("payload").toObject(), payload);

    const QString timeText = hit.value("time").toString();
    QVERIFY2(timeText.endsWith(QLatin1Char('Z')), qPrintable(timeText));
    const QDateTime time = QDateTime::fromString(timeText, Qt::ISODateWithMs);
    QVERIFY2(time.isValid(), qPrintable(timeText));
    // The closing Z makes Qt read the text as UTC; without it the time would be taken as local.
    QCOMPARE(time.timeSpec(), Qt::UTC);
    QVERIFY(time >= before.addMSecs(-1));
    QVERIFY(time <= after.addMSecs(1));
}

void TestAnalytics::hitsAreAppendedInOrder()
{
    const QString path = tmp.filePath(QStringLiteral("append/hits.jsonl"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // The inner block closes the file, so the earlier line is on disk before the library adds
        // to it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"type\":0,\"time\":\"earlier\",\"payload\":{}}\n");
    }
    qputenv("KV_ANALYTICS_FILE", path.toLocal8Bit());

    // The order 0, 3, 1 is neither rising nor falling, so sorted or reversed hits would show. The
    // payload repeats the type, which ties each payload to its own hit.
    for (int type : {0, 3, 1})
        AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::AnalyticHitType(type),
                                          QJsonObject{{"n", type}});

    const QList<QByteArray> lines = fileLines(path);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QByteArray("{\"type\":0,\"time\":\"earlier\",\"payload\":{}}"));
    QList<int> types;
    for (int i = 1; i < lines.size(); ++i) {
        const QJsonObject hit = QJsonDocument::fromJson(lines.at(i)).object();
        types.append(hit.value("type").toInt(-1));
        QCOMPARE(hit.value("payload").toObject().value("n").toInt(-1), types.last());
    }
    QCOMPARE(types, (QList<int>{0, 3, 1}));
}

void TestAnalytics::unwritableTargetLosesHit_data()
{
    QTest::addColumn<QString>("target");

    // The path exists but cannot be opened for writing as a file.
    QTest::newRow("target is a folder") << QStringLiteral("folder");
    // The parent folder cannot be created because a file already has its name.
    QTest::newRow("parent is a plain file") << QStringLiteral("plain.txt/hits.jsonl");
}

void TestAnalytics::unwritableTargetLosesHit()
{
    QFETCH(QString, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    {
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("keep");
    }

    qputenv("KV_ANALYTICS_FILE", dir.filePath(target).toLocal8Bit());
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationStartHit,
                                      QJsonObject{{"applicationName", "Quirepane"}});

    // Nothing was written anywhere and nothing was damaged.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), QByteArray("keep"));
    // The complete listing also reveals stray files left beside the target, such as a temporary
    // one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"folder", "plain.txt"}));

    // The next hit to a good target is written as usual.
    const QString good = dir.filePath(QStringLiteral("good/hits.jsonl"));
    // The target changes within the same process, so this shows that a lost hit does not switch
    // later ones off.
    qputenv("KV_ANALYTICS_FILE", good.toLocal8Bit());
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationEndHit, QJsonObject());
    QCOMPARE(fileLines(good).size(), 1);
}

void TestAnalytics::defaultLocationIsUnderGenericData()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    // Kept so that the variable can be put back at the end.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qunsetenv("KV_ANALYTICS_FILE");

    const QString expected = dataHome.path() + QStringLiteral("/Korvatek/analytics/hits.jsonl");
    // Confirms that Qt follows the changed variable; the library's default path is expected under
    // this folder.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), dataHome.path());
    QCOMPARE(AnalyticsLibrary::hitsFilePath(), expected);
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationStartHit, QJsonObject());
    QCOMPARE(fileLines(expected).size(), 1);

    // A null array means that the variable was not set, which is different from being set to an
    // empty value.
    if (oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldDataHome);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAnalytics)
#include "test_analytics.moc"
