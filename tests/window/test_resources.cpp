// The images libQuirepane carries: present from load time, under both path
// spellings, of the kinds and sizes the window relies on, and the two
// exported functions that register and release them.

#include "moduleresourceicons.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QTest>
#include <QtEndian>

// Exported by libQuirepane.
int qInitResources_resources();
int qCleanupResources_resources();

namespace {

// Width, height and colour type (2 RGB, 6 RGBA) from a PNG's header.
struct PngHeader
{
    int width = 0;
    int height = 0;
    int colourType = -1;
};

PngHeader pngHeader(const QByteArray &data)
{
    PngHeader header;
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (data.size() < 26 || !data.startsWith(QByteArray(signature, 8)) || data.mid(12, 4) != "IHDR")
        return header;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    header.width = int(qFromBigEndian<quint32>(bytes + 16));
    header.height = int(qFromBigEndian<quint32>(bytes + 20));
    header.colourType = bytes[25];
    return header;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void presentWithoutAnyCall();
    void images_data();
    void images();
    void deviceImages_data();
    void deviceImages();
    void registerAndRelease();
};

void TestResources::initTestCase()
{
    // The launcher registers the device's shared set; the window expects
    // some of its images.
    QCOMPARE(qInitResources_module_resource_icons(), 1);
}

void TestResources::presentWithoutAnyCall()
{
    // Nothing here has called into the library yet: loading it registered
    // the set.
    QVERIFY(QFile::exists(QStringLiteral(":/icons/load.png")));
    QVERIFY(QFile::exists(QStringLiteral("://icons/load.png")));
}

void TestResources::images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("print") << "print.svg" << "svg" << QSize(28, 28) << true;
    QTest::newRow("load") << "load.png" << "png" << QSize(40, 40) << true;
    QTest::newRow("file menu") << "file_menu1.png" << "png" << QSize(63, 57) << false;
    QTest::newRow("save") << "save.png" << "png" << QSize(40, 40) << true;
    QTest::newRow("close program") << "close-program.png" << "png" << QSize(256, 256) << true;
    QTest::newRow("file menu pressed") << "file_menu_pressed1.png" << "png" << QSize(63, 57) << false;
}

void TestResources::images()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    const QString path = QStringLiteral(":/icons/") + name;
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(QStringLiteral("://icons/") + name));

    // Stored as they are, not compressed by the resource compiler.
    const QResource resource(path);
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    if (kind == QLatin1String("png")) {
        const PngHeader header = pngHeader(data);
        QCOMPARE(QSize(header.width, header.height), size);
        QCOMPARE(header.colourType, alpha ? 6 : 2);
    } else {
        QVERIFY(data.contains("<svg"));
        QVERIFY2(QImageReader::supportedImageFormats().contains("svg"), "Qt's SVG image plug-in is missing");
    }

    QImageReader reader(path);
    QCOMPARE(QString::fromLatin1(reader.format()), kind);
    QCOMPARE(reader.size(), size);

    // The window's spelling with two slashes finds the same image.
    const QPixmap pixmap(QStringLiteral("://icons/") + name);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), size);
    if (kind == QLatin1String("png"))
        QCOMPARE(pixmap.hasAlphaChannel(), alpha);
}

void TestResources::deviceImages_data()
{
    QTest::addColumn<QString>("path");
    for (const char *arrow : {"up", "down", "left", "right"}) {
        const QString path = QStringLiteral(":/module_icons/ModuleIcons/edit-arrow-%1.png").arg(QLatin1String(arrow));
        QTest::newRow(qPrintable(path)) << path;
    }
    for (const char *name : {"left-nav-arrow.png", "right-nav-arrow.png", "search-icon.png"}) {
        const QString path = QStringLiteral(":/Navigation/NavigationIcons/") + QLatin1String(name);
        QTest::newRow(qPrintable(path)) << path;
    }
}

void TestResources::deviceImages()
{
    QFETCH(QString, path);
    QVERIFY(!QPixmap(path).isNull());
}

void TestResources::registerAndRelease()
{
    const QString path = QStringLiteral(":/icons/close-program.png");
    QVERIFY(QFile::exists(path));

    QCOMPARE(qCleanupResources_resources(), 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(QStringLiteral(":/icons/print.svg")));

    QCOMPARE(qInitResources_resources(), 1);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QPixmap(path).size(), QSize(256, 256));
}

QTEST_MAIN(TestResources)
#include "test_resources.moc"
