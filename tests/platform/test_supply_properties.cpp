// The printer's supply file as the supply properties, the channel behind
// them and the print controller see it: what each file gives, which
// signals each change sends, and how the file is followed when it is
// replaced, deleted and created again.

#include "kvipc.h"
#include "printcontrollerlinux.h"
#include "supplyproperties.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <memory>

// Runs table-driven Qt tests on real files in a temporary folder made anew for each row. A typical
// test writes JSON, lets the event loop run until the KVIPC channel has read it, then compares the
// channel's state, the getters of SupplyProperties and the signal counts with hand-built values.
// SupplyProperties is the parent of its channel, and the controller is handed that same channel.
// The program has two roles: with the child option main() runs one FIFO scenario and exits,
// otherwise it runs the tests, and fifoNeverFreezes() starts it again in the first role. The
// metatype declaration lets a whole KVSupplyState be a column of a data table.
Q_DECLARE_METATYPE(KVSupplyState)

namespace {

// Compared exactly with the function name in a log record, so it must follow any change to the
// signature of KVIPC::reload(). It also pins that the read made during construction logs from
// reload().
const char readFunction[] = "void KVIPC::reload()";

// The baseline that most tests start from. validState() must be kept in step with it: that
// function leaves custom, stripeWidth, lidOpen and orientation at their defaults, so the values
// written here for those four have to equal the defaults of KVSupplyState.
const QByteArray validSupply = R"({"sku": "LBL-102x152", "custom": false, "width": 288,
    "height": 432, "materialType": 1, "ribbonSkus": ["RBN-K"], "ribbons": ["Black"],
    "ribbonMask": 1, "palette": ["#000000"], "stripeWidth": 0, "stripeColor": "#000000",
    "maxPrintSpeed": 6, "colorHeats": [50], "lidOpen": false, "orientation": 1})";

KVSupplyState validState()
{
    KVSupplyState state;
    state.fileRead = true;
    state.sku = QStringLiteral("LBL-102x152");
    state.size = QSizeF(288, 432);
    state.materialType = 1;
    state.ribbonSkus = QStringList{QStringLiteral("RBN-K")};
    state.ribbons = QStringList{QStringLiteral("Black")};
    state.ribbonMask = 1;
    state.palette = QList<QColor>{QColor(Qt::black)};
    state.stripeColor = QColor(Qt::black);
    state.maxPrintSpeed = 6;
    state.colorHeats = QList<int>{50};
    return state;
}

// The state expected when the sku is the one member accepted: absent, null and refused members all
// leave their fields at the defaults, while fileRead is still true.
KVSupplyState readState(const QString &sku)
{
    KVSupplyState state;
    state.fileRead = true;
    state.sku = sku;
    return state;
}

// The valid supply with the members of changes put over it.
QByteArray validSupplyWith(const QByteArray &changes)
{
    // Changes that do not parse give an empty object, and the result is then the unchanged supply,
    // so a typing slip in a row shows up as a missing change and not as a parse error.
    QJsonObject object = QJsonDocument::fromJson(validSupply).object();
    const QJsonObject over = QJsonDocument::fromJson(changes).object();
    // A null in the changes replaces the old value with null and does not remove the member. That
    // is how {"height": null} yields a supply with a width but no usable height.
    for (auto it = over.begin(); it != over.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each arg() call fills the lowest-numbered marker left, so the calls must stay in the order of
// the numbers. The call with two arguments fills %7 and %8 together, and the booleans print as 0
// or 1.
QString describe(const KVSupplyState &s)
{
    QStringList palette;
    for (const QColor &c : s.palette)
        palette.append(c.isValid() ? c.name() : QStringLiteral("invalid"));
    QStringList heats;
    for (int h : s.colorHeats)
        heats.append(QString::number(h));
    return QStringLiteral("read %1 sku '%2' custom %3 size %4x%5 material %6 ribbonSkus [%7] "
                          "ribbons [%8] mask %9 palette [%10] stripe %11 %12 speed %13 heats [%14] "
                          "lid %15 orientation %16")
        .arg(s.fileRead)
        .arg(s.sku)
        .arg(s.custom)
        .arg(s.size.width())
        .arg(s.size.height())
        .arg(s.materialType)
        .arg(s.ribbonSkus.join(QLatin1Char(',')), s.ribbons.join(QLatin1Char(',')))
        .arg(s.ribbonMask)
        .arg(palette.join(QLatin1Char(',')))
        .arg(s.stripeWidth)
        .arg(s.stripeColor.isValid() ? s.stripeColor.name() : QStringLiteral("none"))
        .arg(s.maxPrintSpeed)
        .arg(heats.join(QLatin1Char(',')))
        .arg(s.lidOpen)
        .arg(s.orientation);
}

// What the supply properties' getters report, in the shape of a state.
KVSupplyState reported(const SupplyProperties &properties)
{
    // fileRead and orientation are copied from the channel because no getter of the properties is
    // used for them here. A comparison with this state therefore tests the properties for the
    // remaining fields, and merely repeats the channel's own answer for these two.
    KVSupplyState state;
    state.fileRead = properties.runningKvipc()->supplyState().fileRead;
    state.orientation = properties.runningKvipc()->supplyState().orientation;
    state.sku = properties.getLoadedSupplySku();
    state.custom = properties.getLoadedSupplyCustom();
    state.size = properties.getLoadedSupplySize();
    state.materialType = properties.getLoadedMaterialType();
    state.ribbonSkus = properties.getLoadedRibbonSkus();
    state.ribbons = properties.getLoadedRibbons();
    state.ribbonMask = properties.getLoadedRibbonMask();
    state.palette = properties.getPrintingPalette();
    state.stripeWidth = properties.getLoadedStripedSupplyWidth();
    state.stripeColor = properties.getLoadedStripedSupplyColor();
    state.maxPrintSpeed = properties.getMaxPrintSpeed();
    state.colorHeats = properties.getColorHeats();
    state.lidOpen = properties.getLidOpen();
    return state;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // Truncating keeps the same file under the name, so this is a write in place, unlike
    // replaceFile(). The file is closed when the function returns, before the event loop runs
    // again, so a channel on this thread does not read it half written.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

// As the printer publishes: a new file beside the old one renamed over it.
bool replaceFile(const QString &path, const QByteArray &content)
{
    // The temporary file sits in the same folder because a rename swaps files in one step only
    // within one file system. Afterwards the name belongs to a different file, so a watch on the
    // old one does not cover later writes.
    const QString temporary = path + QStringLiteral(".new");
    return writeFile(temporary, content) && std::rename(qPrintable(temporary), qPrintable(path)) == 0;
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot with the
// same name plus _data. init() and cleanup() run around each row, so rows share neither a folder
// nor a supply file.
class TestSupplyProperties : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void supplyFileLocation_data();
    void supplyFileLocation();
    void readsSupplyFile_data();
    void readsSupplyFile();
    void signalsPerChangedGroup_data();
    void signalsPerChangedGroup();
    void followsFileThroughItsLife();
    void inPlaceWriteAfterRenameOverHeldFile();
    void unwatchedKeepsFirstRead();
    void currentPrinterIsASlot();
    void controllerFollowsOrientation();
    void deletionInEitherOrder_data();
    void deletionInEitherOrder();
    void fifoNeverFreezes_data();
    void fifoNeverFreezes();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    QString supplyPath;
};

void TestSupplyProperties::init()
{
    tmp.reset(new QTemporaryDir);
    QVERIFY(tmp->isValid());
    // Only the name is set. The file does not exist until a test writes it, which the "missing"
    // row and currentPrinterIsASlot() make use of.
    supplyPath = tmp->filePath(QStringLiteral("supply.json"));
}

void TestSupplyProperties::cleanup()
{
    // Cleanup also runs after a failed row, so a path set by one row of supplyFileLocation()
    // cannot decide the location in the next.
    qunsetenv("KV_SUPPLY_FILE");
    tmp.reset();
}

void TestSupplyProperties::supplyFileLocation_data()
{
    QTest::addColumn<QString>("fromEnvironment");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    // The rows fix the order of precedence: a path given to the constructor, then KV_SUPPLY_FILE,
    // then this place below the user's generic data folder. The last row sets both of the first
    // two to show which one wins.
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/Korvatek/printer/supply.json");
    QTest::newRow("default") << QString() << QString() << generic;
    QTest::newRow("environment") << QStringLiteral("/run/printer/state.json") << QString()
                                 << QStringLiteral("/run/printer/state.json");
    QTest::newRow("given path wins") << QStringLiteral("/run/printer/state.json")
                                     << QStringLiteral("/srv/other.json")
                                     << QStringLiteral("/srv/other.json");
}

void TestSupplyProperties::supplyFileLocation()
{
    QFETCH(QString, fromEnvironment);
    QFETCH(QString, given);
    QFETCH(QString, expected);

    if (!fromEnvironment.isEmpty())
        qputenv("KV_SUPPLY_FILE", fromEnvironment.toLocal8Bit());
    SupplyProperties properties(given, true);
    QCOMPARE(properties.runningKvipc()->supplyFilePath(), expected);
    // Being a child object, the channel is deleted together with the properties.
    // deletionInEitherOrder() relies on this when it deletes the properties first.
    QCOMPARE(properties.runningKvipc()->parent(), &properties);
}

void TestSupplyProperties::readsSupplyFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<KVSupplyState>("expected");
    QTest::addColumn<int>("level");          // of the one record, -1: none
    QTest::addColumn<QStringList>("named");  // in the record

    KVSupplyState nothing;
    KVSupplyState readOnly;
    readOnly.fileRead = true;

    QTest::newRow("valid") << validSupply << validState() << -1 << QStringList();
    QTest::newRow("members absent or null")
        << QByteArray(R"({"sku": "LBL-1", "palette": null, "width": null, "height": null})")
        << readState(QStringLiteral("LBL-1")) << -1 << QStringList();
    QTest::newRow("missing") << QByteArray() << nothing << int(Logger::Info)
                             << QStringList{QStringLiteral("missing")};
    QTest::newRow("empty") << QByteArray("") << nothing << int(Logger::Warning)
                           << QStringList{QStringLiteral("not JSON")};
    QTest::newRow("not JSON") << QByteArray(R"({"sku": "LBL)") << nothing << int(Logger::Warning)
                              << QStringList{QStringLiteral("not JSON")};
    // The explicit length is needed because the bytes contain a zero, at which a plain C string
    // would end: 8 bytes come before it, and with the zero and the last byte there are 10.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10) << nothing
                            << int(Logger::Warning) << QStringList{QStringLiteral("not JSON")};
    QTest::newRow("not an object") << QByteArray("[1, 2]") << nothing << int(Logger::Warning)
                                   << QStringList{QStringLiteral("JSON object")};

    // Members are judged one by one, with no conversion between types. ribbons and ribbonMask have
    // the right types and survive among the faulty ones. The height of 432 is good too, but with
    // the width refused the whole size stays at its default. One bad element drops its whole list:
    // [50, "x"] gives no heats, and the record names colorHeats[1], counting from zero.
    KVSupplyState ribbonsOnly = readOnly;
    ribbonsOnly.ribbons = QStringList{QStringLiteral("Black")};
    ribbonsOnly.ribbonMask = 3;
    QTest::newRow("wrong types")
        << QByteArray(R"({"sku": 5, "custom": "yes", "width": "288", "height": 432,
            "materialType": true, "ribbonSkus": "RBN-K", "ribbons": ["Black"], "ribbonMask": 3,
            "palette": "#000000", "stripeWidth": [], "stripeColor": 0, "maxPrintSpeed": {},
            "colorHeats": [50, "x"], "lidOpen": 1, "orientation": "1"})")
        << ribbonsOnly << int(Logger::Warning)
        << QStringList{QStringLiteral("sku"),           QStringLiteral("custom"),
                       QStringLiteral("width"),         QStringLiteral("materialType"),
                       QStringLiteral("ribbonSkus"),    QStringLiteral("palette"),
                       QStringLiteral("stripeWidth"),   QStringLiteral("stripeColor"),
                       QStringLiteral("maxPrintSpeed"), QStringLiteral("colorHeats[1]"),
                       QStringLiteral("lidOpen"),       QStringLiteral("orientation")};

    // Here the types are right but the values are not. 4294967296 is 2 to the power of 32, which
    // would become 0 if it were cut down to 32 bits instead of being refused. A speed of 2.5 is
    // refused and not rounded, and an orientation of 9 falls back to the default.
    KVSupplyState skuOnly = readState(QStringLiteral("LBL-1"));
    QTest::newRow("out of range")
        << QByteArray(R"({"sku": "LBL-1", "width": -288, "height": 432,
            "materialType": 4294967296, "ribbonMask": -1, "palette": ["#000000", "#zz0000"],
            "stripeWidth": -2, "stripeColor": "nocolour", "maxPrintSpeed": 2.5,
            "colorHeats": [-1], "orientation": 9})")
        << skuOnly << int(Logger::Warning)
        << QStringList{QStringLiteral("width"),         QStringLiteral("materialType"),
                       QStringLiteral("ribbonMask"),    QStringLiteral("palette[1]"),
                       QStringLiteral("stripeWidth"),   QStringLiteral("stripeColor"),
                       QStringLiteral("maxPrintSpeed"), QStringLiteral("colorHeats[0]"),
                       QStringLiteral("orientation")};

    // A size needs both halves. With the height null and the width still 288 the size becomes 0x0
    // and the missing half is named in a warning, whereas both being null, as in an earlier row,
    // counts as no size given and logs nothing.
    KVSupplyState noSize = validState();
    noSize.size = QSizeF(0, 0);
    QTest::newRow("half a size")
        << validSupplyWith(R"({"height": null})") << noSize << int(Logger::Warning)
        << QStringList{QStringLiteral("height")};
}

void TestSupplyProperties::readsSupplyFile()
{
    QFETCH(QByteArray, content);
    QFETCH(KVSupplyState, expected);
    QFETCH(int, level);
    QFETCH(QStringList, named);

    // A null array means no file at all, while QByteArray("") is empty but not null and creates a
    // file of zero bytes. Testing isEmpty() here would turn the "empty" row into a second
    // "missing" row.
    if (!content.isNull())
        QVERIFY(writeFile(supplyPath, content));

    // The capture has to exist before the channel, since the constructor already does the first
    // read and that read's record is the one examined.
    TestSupport::LogCapture capture;
    KVIPC ipc(supplyPath);
    QVERIFY2(ipc.supplyState() == expected, qPrintable(describe(ipc.supplyState())));

    // All faults of one read share a single record. The "wrong types" row therefore looks for
    // twelve names in one message, not for twelve records.
    QCOMPARE(capture.records.size(), level < 0 ? 0 : 1);
    if (level >= 0) {
        const LogRecord &record = capture.records.first();
        QCOMPARE(record.level, level);
        QCOMPARE(record.function, QString::fromLatin1(readFunction));
        QVERIFY2(record.message.contains(supplyPath), qPrintable(record.message));
        for (const QString &name : qAsConst(named))
            QVERIFY2(record.message.contains(name), qPrintable(record.message));
    }
    // Reading the same content again says nothing new.
    ipc.reload();
    QCOMPARE(capture.records.size(), level < 0 ? 0 : 1);

    // Built after the record counts are checked, because it makes a channel of its own that reads
    // the same file while the capture is still active.
    SupplyProperties properties(supplyPath, true);
    QVERIFY2(reported(properties) == expected, qPrintable(describe(reported(properties))));
}

void TestSupplyProperties::signalsPerChangedGroup_data()
{
    // The three numbers are the expected counts of supplyTypeLoadedChanged, ribbonsLoadedChanged
    // and supplyTypeCustomChanged. Lid and orientation belong to the supply type group; stripe,
    // heats and speed belong to the ribbons group.
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<int>("supplyType");
    QTest::addColumn<int>("ribbons");
    QTest::addColumn<int>("custom");

    QTest::newRow("identical rewrite") << QByteArray("{}") << 0 << 0 << 0;
    QTest::newRow("sku") << QByteArray(R"({"sku": "LBL-51x25"})") << 1 << 0 << 0;
    QTest::newRow("width") << QByteArray(R"({"width": 144})") << 1 << 0 << 0;
    QTest::newRow("height") << QByteArray(R"({"height": 72.5})") << 1 << 0 << 0;
    QTest::newRow("material") << QByteArray(R"({"materialType": 2})") << 1 << 0 << 0;
    QTest::newRow("lid") << QByteArray(R"({"lidOpen": true})") << 1 << 0 << 0;
    QTest::newRow("orientation") << QByteArray(R"({"orientation": 6})") << 1 << 0 << 0;
    QTest::newRow("ribbons") << QByteArray(R"({"ribbons": ["Red"]})") << 0 << 1 << 0;
    QTest::newRow("ribbon skus") << QByteArray(R"({"ribbonSkus": ["RBN-R"]})") << 0 << 1 << 0;
    QTest::newRow("mask") << QByteArray(R"({"ribbonMask": 0})") << 0 << 1 << 0;
    QTest::newRow("palette") << QByteArray(R"({"palette": ["#ff0000"]})") << 0 << 1 << 0;
    QTest::newRow("stripe width") << QByteArray(R"({"stripeWidth": 12})") << 0 << 1 << 0;
    QTest::newRow("stripe colour") << QByteArray(R"({"stripeColor": "red"})") << 0 << 1 << 0;
    QTest::newRow("heats") << QByteArray(R"({"colorHeats": [50, 60]})") << 0 << 1 << 0;
    QTest::newRow("speed") << QByteArray(R"({"maxPrintSpeed": 4})") << 0 << 1 << 0;
    QTest::newRow("custom") << QByteArray(R"({"custom": true})") << 0 << 0 << 1;
    QTest::newRow("sku and palette")
        << QByteArray(R"({"sku": "LBL-51x25", "palette": ["#0000ff"]})") << 1 << 1 << 0;
    // The refused palette falls back to the default, which differs from the black loaded before,
    // so a faulty member counts as a change of its group.
    QTest::newRow("faulty member") << QByteArray(R"({"palette": ["#zz0000"]})") << 0 << 1 << 0;
}

void TestSupplyProperties::signalsPerChangedGroup()
{
    QFETCH(QByteArray, changes);
    QFETCH(int, supplyType);
    QFETCH(int, ribbons);
    QFETCH(int, custom);

    QVERIFY(writeFile(supplyPath, validSupply));
    SupplyProperties properties(supplyPath, true);
    KVIPC *ipc = properties.runningKvipc();
    QSignalSpy supplyTypeSpy(&properties, SIGNAL(supplyTypeLoadedChanged()));
    QSignalSpy ribbonsSpy(&properties, SIGNAL(ribbonsLoadedChanged()));
    QSignalSpy customSpy(&properties, SIGNAL(supplyTypeCustomChanged()));
    QSignalSpy stateSpy(ipc, SIGNAL(supplyStateChanged()));
    // Taken before the write so that the wait below can tell a new read from the first one.
    // Waiting for a signal would not do, because the identical rewrite is read but must send none.
    const int reads = ipc->readCount();

    // validSupplyWith() would write the JSON out again in compact form. Using validSupply itself
    // keeps the "identical rewrite" row identical to the byte.
    QVERIFY(writeFile(supplyPath, changes == "{}" ? validSupply : validSupplyWith(changes)));
    QTRY_VERIFY(ipc->readCount() > reads);

    // The channel sends one state signal however many groups changed. For "sku and palette" the
    // sum is 1 + 1 + 0 = 2, yet one supplyStateChanged is expected, along with one signal from
    // each of the two groups.
    const bool anyChange = supplyType + ribbons + custom > 0;
    QCOMPARE(stateSpy.count(), anyChange ? 1 : 0);
    QCOMPARE(supplyTypeSpy.count(), supplyType);
    QCOMPARE(ribbonsSpy.count(), ribbons);
    QCOMPARE(customSpy.count(), custom);
    QVERIFY2(reported(properties) == ipc->supplyState(), qPrintable(describe(reported(properties))));
}

void TestSupplyProperties::followsFileThroughItsLife()
{
    // The printer's folder does not exist yet when the viewer starts.
    const QString folder = tmp->filePath(QStringLiteral("printer"));
    const QString path = folder + QStringLiteral("/supply.json");

    // WriteInPlace serves two purposes: after a rename it shows that the watch has moved to the
    // new file, and after a deletion it creates the file again in a folder that still exists.
    enum Action { CreateFolderAndFile, RenameOver, WriteInPlace, Delete, DeleteFolder };
    struct Step
    {
        const char *what;
        Action action;
        const char *sku;        // written; the state read has it (none: nothing loaded)
        int supplyTypeSignals;  // sent by this step
        int ribbonsSignals;
    };
    // The order matters, since each step's signals come from the difference to the state before
    // it. From "A" to "B" just the sku differs, giving 1 and 0. When the file appears or goes
    // away, the ribbon fields move between their values and the defaults as well, giving 1 and 1.
    const Step steps[] = {
        {"created with its folder", CreateFolderAndFile, "A", 1, 1},
        {"replaced by a rename", RenameOver, "B", 1, 0},
        {"replaced by a rename again", RenameOver, "C", 1, 0},
        {"written in place after a rename", WriteInPlace, "D", 1, 0},
        {"deleted", Delete, nullptr, 1, 1},
        {"created again", WriteInPlace, "E", 1, 1},
        {"deleted with its folder", DeleteFolder, nullptr, 1, 1},
        {"created with its folder again", CreateFolderAndFile, "F", 1, 1},
    };

    SupplyProperties properties(path, true);
    KVIPC *ipc = properties.runningKvipc();
    QVERIFY(!ipc->supplyState().fileRead);
    QVERIFY(!QFileInfo::exists(folder)); // watching creates nothing
    QSignalSpy supplyTypeSpy(&properties, SIGNAL(supplyTypeLoadedChanged()));
    QSignalSpy ribbonsSpy(&properties, SIGNAL(ribbonsLoadedChanged()));

    for (const Step &step : steps) {
        const QByteArray content =
            step.sku ? validSupplyWith(QByteArray(R"({"sku": ")") + step.sku + "\"}") : QByteArray();
        const int supplyTypeBefore = supplyTypeSpy.count();
        const int ribbonsBefore = ribbonsSpy.count();
        switch (step.action) {
        case CreateFolderAndFile:
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeFile(path, content));
            break;
        case RenameOver:
            QVERIFY(replaceFile(path, content));
            break;
        case WriteInPlace:
            QVERIFY(writeFile(path, content));
            break;
        case Delete:
            QVERIFY(QFile::remove(path));
            break;
        case DeleteFolder:
            QVERIFY(QDir(folder).removeRecursively());
            break;
        }

        // Without a sku the defaults are expected, fileRead included, so a deleted file must look
        // just like one that has not existed yet. Nothing of the last supply may linger.
        KVSupplyState expected;
        if (step.sku) {
            expected = validState();
            expected.sku = QString::fromLatin1(step.sku);
        }
        QTRY_VERIFY2(ipc->supplyState() == expected,
                     qPrintable(QStringLiteral("%1: %2").arg(step.what, describe(ipc->supplyState()))));
        // Only the channel's state is waited for. The properties and their signals are checked
        // straight afterwards, so they must have followed by the time the channel's new state is
        // seen here.
        QVERIFY2(reported(properties) == expected, step.what);
        // Creating a folder, then a file, then its content can notify a watcher several times. The
        // exact count makes sure that one step still gives no more than one signal per group.
        QVERIFY2(supplyTypeSpy.count() - supplyTypeBefore == step.supplyTypeSignals, step.what);
        QVERIFY2(ribbonsSpy.count() - ribbonsBefore == step.ribbonsSignals, step.what);
    }
}

// The file replaced by a rename while a reader still holds the old one
// open: the old file lives on under no name, so nothing tells the watcher
// that it is gone. Writes in place into the new file must still be seen.
void TestSupplyProperties::inPlaceWriteAfterRenameOverHeldFile()
{
    QVERIFY(writeFile(supplyPath, validSupplyWith(R"({"sku": "A"})")));
    SupplyProperties properties(supplyPath, true);
    KVIPC *ipc = properties.runningKvipc();
    QCOMPARE(ipc->supplyState().sku, QStringLiteral("A"));

    // This handle keeps the file holding sku "A" alive through both renames below.
    QFile held(supplyPath);
    QVERIFY(held.open(QIODevice::ReadOnly));
    for (const char *sku : {"B", "C"}) {
        QVERIFY(replaceFile(supplyPath, validSupplyWith(QByteArray(R"({"sku": ")") + sku + "\"}")));
        QTRY_COMPARE(ipc->supplyState().sku, QString::fromLatin1(sku));
    }
    // These writes leave the folder's entries as they are, so they can be noticed only by watching
    // the file that now has the name. The second write shows that the watch outlasts the first.
    for (const char *sku : {"D", "E"}) {
        QVERIFY(writeFile(supplyPath, validSupplyWith(QByteArray(R"({"sku": ")") + sku + "\"}")));
        QTRY_COMPARE(ipc->supplyState().sku, QString::fromLatin1(sku));
        QCOMPARE(properties.getLoadedSupplySku(), QString::fromLatin1(sku));
    }
}

void TestSupplyProperties::unwatchedKeepsFirstRead()
{
    QVERIFY(writeFile(supplyPath, validSupply));
    SupplyProperties properties(supplyPath, false);
    QSignalSpy supplyTypeSpy(&properties, SIGNAL(supplyTypeLoadedChanged()));
    QSignalSpy stateSpy(properties.runningKvipc(), SIGNAL(supplyStateChanged()));

    QVERIFY(writeFile(supplyPath, validSupplyWith(R"({"sku": "LBL-51x25"})")));
    // With false the properties stay at their first read, though the channel goes on reading and
    // signalling. Waiting for the channel's signal first gives the zero count below its meaning:
    // the change did arrive and was not passed on.
    QTRY_COMPARE(stateSpy.count(), 1);
    QCOMPARE(properties.getLoadedSupplySku(), QStringLiteral("LBL-102x152"));
    QCOMPARE(supplyTypeSpy.count(), 0);
}

void TestSupplyProperties::currentPrinterIsASlot()
{
    // The print manager's printer signal reaches it by signature.
    SupplyProperties properties(supplyPath, true);
    // The call is looked up by name and argument types at run time, so a changed signature
    // compiles but fails here. The three flags are, in order, remote or non-admin, offline, and
    // KV.
    QVERIFY(QMetaObject::invokeMethod(&properties, "setCurrentPrinter",
                                      Q_ARG(QString, QStringLiteral("LabelWriter")),
                                      Q_ARG(bool, true), Q_ARG(bool, false), Q_ARG(bool, true)));
    QCOMPARE(properties.getCurrentPrinterName(), QStringLiteral("LabelWriter"));
    QCOMPARE(properties.getCurrentPrinterIsRemoteOrNonAdmin(), true);
    QCOMPARE(properties.getCurrentPrinterIsOffline(), false);
    QCOMPARE(properties.getCurrentPrinterIsKV(), true);
}

void TestSupplyProperties::controllerFollowsOrientation()
{
    QVERIFY(writeFile(supplyPath, validSupply));
    SupplyProperties properties(supplyPath, true);
    KVIPC *ipc = properties.runningKvipc();
    PrintControllerLinux controller(true, nullptr, nullptr);
    QCOMPARE(controller.getOrientationOption(), 1); // no channel yet

    QSignalSpy turnedSpy(&controller, SIGNAL(orientation180ChangedSignal(bool)));
    // The file says orientation 1, the same as the controller reports without a channel, so
    // attaching the channel must not send a signal.
    controller.setRunningKvipc(ipc);
    // The size is what it was given, not what the file says.
    controller.setLoadedPaperSize(QSizeF(144, 72), KVPrinting::KVLabelPrinter);
    QCOMPARE(controller.getOrientationOption(), 1);
    QCOMPARE(turnedSpy.count(), 0);

    struct Step
    {
        int orientation;
        QList<QVariant> signal; // empty: none
    };
    // The signal tells only whether the print is turned by 180 degrees, and is sent when that
    // answer flips. From 1, not turned, 3 sends true; 4 is turned too and sends nothing; 2 sends
    // false; 6 is not turned and sends nothing. The orientation option itself follows the file at
    // each step.
    const Step steps[] = {{3, {true}}, {4, {}}, {2, {false}}, {6, {}}};
    QSignalSpy stateSpy(ipc, SIGNAL(supplyStateChanged()));
    for (const Step &step : steps) {
        const QByteArray orientation = QByteArray::number(step.orientation);
        // The turned spy starts each step empty, whereas the state spy keeps counting, which is
        // why its count is remembered and compared with one more.
        turnedSpy.clear();
        const int changes = stateSpy.count();
        QVERIFY(writeFile(supplyPath, validSupplyWith("{\"orientation\": " + orientation + "}")));
        QTRY_COMPARE(stateSpy.count(), changes + 1);

        QCOMPARE(controller.getOrientationOption(), step.orientation);
        QVERIFY2(turnedSpy.count() == (step.signal.isEmpty() ? 0 : 1), orientation.constData());
        if (!step.signal.isEmpty())
            QCOMPARE(turnedSpy.first(), step.signal);
    }
    // After four reads of a file that says 288x432, the controller must still hold the 144x72 it
    // was given.
    QCOMPARE(controller.getLoadedSupplySize(), QSizeF(144, 72));
    QCOMPARE(controller.getLoadedPrinterType(), KVPrinting::KVLabelPrinter);
}

void TestSupplyProperties::deletionInEitherOrder_data()
{
    QTest::addColumn<bool>("controllerFirst");
    QTest::newRow("controller first, as the viewer does") << true;
    QTest::newRow("supply properties first") << false;
}

void TestSupplyProperties::deletionInEitherOrder()
{
    QFETCH(bool, controllerFirst);

    // Orientation 3 makes the controller start out turned. Starting at 1, its fallback to 1 after
    // losing the channel could not be told from doing nothing.
    QVERIFY(writeFile(supplyPath, validSupplyWith(R"({"orientation": 3})")));
    auto *properties = new SupplyProperties(supplyPath, true);
    KVIPC *ipc = properties->runningKvipc();
    auto *controller = new PrintControllerLinux(true, nullptr, nullptr);
    controller->setRunningKvipc(ipc);
    QCOMPARE(controller->getOrientationOption(), 3);
    QSignalSpy turnedSpy(controller, SIGNAL(orientation180ChangedSignal(bool)));

    if (controllerFirst) {
        delete controller;
        // Changes after the controller is gone reach only the supply properties.
        QSignalSpy stateSpy(ipc, SIGNAL(supplyStateChanged()));
        QVERIFY(writeFile(supplyPath, validSupplyWith(R"({"orientation": 1})")));
        QTRY_COMPARE(stateSpy.count(), 1);
        delete properties;
    } else {
        // This deletes the channel as well, while the controller still refers to it. The
        // controller must let go of it by itself, and as the orientation goes from 3 back to 1 it
        // reports once that the print is no longer turned.
        delete properties;
        // Without its channel the controller knows no orientation.
        QCOMPARE(controller->getOrientationOption(), 1);
        QCOMPARE(turnedSpy.count(), 1);
        QCOMPARE(turnedSpy.first(), QList<QVariant>{false});
        delete controller;
    }
}

namespace {

// A supply file that is a FIFO (renamed over the file while it is watched,
// there from the start, or reached through a link) opens without a writer
// only to block for ever. The channel runs on the GUI thread, so the reading
// is done in a child process of this test, which ends it if it has not
// finished in time.
const char fifoChildOption[] = "--supply-fifo-child";

// Waits for the channel's next read after before, running events.
bool nextRead(const KVIPC &ipc, int before)
{
    return QTest::qWaitFor([&] { return ipc.readCount() > before; }, 5000);
}

bool renameOver(const QString &from, const QString &to)
{
    // The system call replaces an existing target, which QFile::rename() refuses to do.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool makeFifo(const QString &path)
{
    // mkfifo() fails when the name is already taken, so a scenario has to free the name before it
    // uses it again.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// The child: 0 when every read of the case ended and gave what it should.
int fifoChild(const QString &scenario, const QString &folder)
{
    const QString path = folder + QStringLiteral("/supply.json");
    const QString valid = folder + QStringLiteral("/valid.json");
    // Returns the exit code 1 so that a caller can report and leave in one statement. The parent
    // forwards the child's error output, so the message appears in the test's own output.
    auto fail = [](const char *what) {
        std::fprintf(stderr, "fifo child: %s\n", what);
        return 1;
    };
    {
        // The inner block closes the file, and so flushes it, before the scenarios copy it.
        QFile file(valid);
        if (!file.open(QIODevice::WriteOnly) || file.write(validSupply) != validSupply.size())
            return fail("cannot write the valid supply");
    }
    // This sets up the path before a channel exists. In the second and third cases the channel's
    // constructor itself is therefore the first to meet the FIFO. "swapped while read" matches
    // none of these branches and prepares its file in its own block.
    if (scenario == QLatin1String("renamed over")) {
        if (!QFile::copy(valid, path))
            return fail("cannot place the supply file");
    } else if (scenario == QLatin1String("there from the start")) {
        if (!makeFifo(path))
            return fail("cannot make the FIFO");
    } else if (scenario == QLatin1String("through a link")) {
        const QString fifo = folder + QStringLiteral("/pipe");
        if (!makeFifo(fifo) || !QFile::link(fifo, path))
            return fail("cannot make the FIFO and its link");
    }

    if (scenario == QLatin1String("swapped while read")) {
        if (!QFile::copy(valid, path))
            return fail("cannot place the supply file");
        // Between a look at the path and its opening, the FIFO may have
        // taken the regular file's place: another thread swaps the two over
        // and over while the file is read again and again.
        KVIPC ipc(path);
        std::atomic<bool> swapping{true};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            const QString fifo = folder + QStringLiteral("/pipe");
            const QString regular = folder + QStringLiteral("/regular.json");
            // Each rename moves its source away, which frees the names for the next round:
            // makeFifo() needs "pipe" to be gone, and QFile::copy() does not overwrite an existing
            // "regular.json".
            while (swapping) {
                makeFifo(fifo);
                renameOver(fifo, path);
                QFile::copy(valid, regular);
                renameOver(regular, path);
                ++swaps;
            }
        });
        QElapsedTimer clock;
        clock.start();
        int reads = 0;
        // Runs until both counts reach 200, but for no longer than two seconds. With 200 reads and
        // 150 swaps it goes on, so that slow swapping does not leave the reads without a rival. No
        // event loop runs here, so reload() is called directly.
        while (clock.elapsed() < 2000 && (reads < 200 || swaps < 200)) {
            ipc.reload();
            ++reads;
        }
        // The thread must be joined before returning, since it uses local variables by reference
        // and destroying a running std::thread ends the program. The loaded state is not checked,
        // as either file may have been in place at the last read; that each reload() returned is
        // the result.
        swapping = false;
        swapper.join();
        std::printf("fifo child: %d reads during %d swaps\n", reads, swaps.load());
        return 0;
    }

    KVIPC ipc(path);
    if (scenario == QLatin1String("renamed over")) {
        if (!ipc.supplyState().supplyLoaded())
            return fail("the regular supply file was not loaded");
        const int before = ipc.readCount();
        const QString fifo = folder + QStringLiteral("/pipe");
        if (!makeFifo(fifo) || !renameOver(fifo, path))
            return fail("cannot rename the FIFO over the supply file");
        if (!nextRead(ipc, before))
            return fail("the FIFO was not read");
    }
    // A refused FIFO still raises the read count, as the wait above needs, but it leaves fileRead
    // false.
    if (ipc.supplyState().fileRead)
        return fail("the FIFO was taken for a supply file");

    // A regular file put back is read again.
    const int before = ipc.readCount();
    // In the link scenario this removes the link and leaves the pipe it points to. The copy is
    // made under another name and renamed, so the supply file appears complete in one step.
    QFile::remove(path);
    if (!QFile::copy(valid, folder + QStringLiteral("/next.json"))
        || !renameOver(folder + QStringLiteral("/next.json"), path))
        return fail("cannot put a regular file back");
    // The count alone is not enough, because a read of the missing file after the removal could
    // raise it too. The loaded supply shows that the regular file was the one read.
    if (!QTest::qWaitFor([&] { return ipc.readCount() > before && ipc.supplyState().supplyLoaded(); }, 5000))
        return fail("the regular file put back was not loaded");
    std::printf("fifo child: every read ended\n");
    return 0;
}

} // namespace

void TestSupplyProperties::fifoNeverFreezes_data()
{
    // These values are passed to the child and compared there with the literals in fifoChild(), so
    // both places must be changed together.
    QTest::addColumn<QString>("scenario");
    QTest::newRow("renamed over") << "renamed over";
    QTest::newRow("there from the start") << "there from the start";
    QTest::newRow("through a link") << "through a link";
    QTest::newRow("swapped while read") << "swapped while read";
}

void TestSupplyProperties::fifoNeverFreezes()
{
    QFETCH(QString, scenario);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same program. It works in this test's temporary folder, which cleanup()
    // removes afterwards.
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(fifoChildOption), scenario, tmp->path()});
    QVERIFY(child.waitForStarted());
    // The limit has to exceed the child's own waits. "renamed over" can use two waits of 5
    // seconds, 10 in all, and still report its own failure before the 15 seconds are up; running
    // past them is taken as a blocked read.
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("reading the supply file froze the thread that reads it");
    }
    // Checked before the exit code, which means nothing if the child crashed.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
}

int main(int argc, char *argv[])
{
    // Handled before Qt Test sees the arguments, which it would try to parse as its own. The four
    // are the program, the option, the scenario, whose spaces stay within one argument, and the
    // folder. The application object comes first because the child's waits run events.
    if (argc == 4 && qstrcmp(argv[1], fifoChildOption) == 0) {
        QCoreApplication application(argc, argv);
        return fifoChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication application(argc, argv);
    TestSupplyProperties test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_supply_properties.moc"
