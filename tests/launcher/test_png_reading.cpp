// The program's PNG reading (launcher/png_reading.h): pictures named *.png
// read by Qt's built-in reader, pixel for pixel, with no image format
// plug-in loaded on the way; other formats still found by their plug-ins.

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtTest>

Q_IMPORT_PLUGIN(PngReadingPlugin)

namespace {

// Whether an image format plug-in of Qt's is loaded into this process.
bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    appendBigEndian(png, crc32(typed));
}

// A PNG file of image written here, byte by byte: Qt's own writer would
// load every image plug-in to ask whether it writes PNG. Grey (colour type
// 0), RGB (2) or RGBA (6) at 8 bits, no filtering.
QByteArray pngOf(const QImage &image, int colourType)
{
    QByteArray header;
    appendBigEndian(header, quint32(image.width()));
    appendBigEndian(header, quint32(image.height()));
    header.append(char(8)).append(char(colourType)).append(char(0)).append(char(0)).append(char(0));
    QByteArray rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.append(char(0));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (colourType == 0) {
                rows.append(char(qRed(pixel)));
                continue;
            }
            rows.append(char(qRed(pixel))).append(char(qGreen(pixel))).append(char(qBlue(pixel)));
            if (colourType == 6)
                rows.append(char(qAlpha(pixel)));
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    // qCompress puts the length before the zlib stream.
    appendChunk(png, "IDAT", qCompress(rows).mid(4));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// Every pixel different, with every alpha from clear to opaque.
QImage picture(const QSize &size, QImage::Format format)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int grey = (x * 31 + y * 17) % 256;
            if (format == QImage::Format_Grayscale8)
                image.setPixel(x, y, qRgb(grey, grey, grey));
            else
                image.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, grey, (x * 5 + y * 3) % 256));
        }
    }
    return image;
}

QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class TestPngReading : public QObject
{
    Q_OBJECT

private slots:
    void readsAsBuiltIn_data();
    void readsAsBuiltIn();
    void badFiles_data();
    void badFiles();
    void otherFormatsStillFound();
};

void TestPngReading::readsAsBuiltIn_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colourType");
    QTest::addColumn<int>("format"); // as Qt's PNG reader gives it

    QTest::newRow("with alpha, as the icons") << QSize(57, 57) << 6 << int(QImage::Format_ARGB32);
    QTest::newRow("opaque") << QSize(40, 30) << 2 << int(QImage::Format_RGB32);
    QTest::newRow("grey") << QSize(9, 5) << 0 << int(QImage::Format_Grayscale8);
    QTest::newRow("one pixel") << QSize(1, 1) << 6 << int(QImage::Format_ARGB32);
}

// Read the ways the window reads its
// pictures (a reader by file name, a pixmap as a style sheet takes it, an
// icon): the same pixels, the reader telling "png" and the size before it
// reads, and no image plug-in loaded.
void TestPngReading::readsAsBuiltIn()
{
    QFETCH(QSize, size);
    QFETCH(int, colourType);
    QFETCH(int, format);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QImage written = picture(size, QImage::Format(format));
    const QString path = writeFile(folder, QStringLiteral("picture.png"), pngOf(written, colourType));
    QVERIFY(!path.isEmpty());

    QImageReader reader(path);
    QVERIFY(reader.canRead());
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), size);
    QCOMPARE(reader.imageFormat(), QImage::Format(format));
    const QImage read = reader.read();
    QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(read.format(), QImage::Format(format));
    QCOMPARE(read, written);

    // A pixmap holds premultiplied pixels.
    const QImage shown = written.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);
    const QIcon icon(path);
    QCOMPARE(icon.availableSizes(), QList<QSize>{size});
    QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);

    // Asked for a smaller picture, the built-in reader's scaling.
    QImageReader scaled(path);
    scaled.setScaledSize(QSize(1, 1));
    QCOMPARE(scaled.read().size(), QSize(1, 1));

    QVERIFY2(!imagePluginLoaded(), "an image format plug-in was loaded to read a PNG picture");
}

void TestPngReading::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray png = pngOf(picture(QSize(20, 20), QImage::Format_ARGB32), 6);
    // Those that start as PNG first: the others may load plug-ins.
    QTest::newRow("signature alone") << png.left(8);
    QTest::newRow("cut in its header") << png.left(20);
    QTest::newRow("cut in its pixels") << png.left(png.size() / 2);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("%PDF-1.4 not a picture at all");
}

// A file named *.png that is no whole PNG picture reads as nothing (or the
// part there is), without a crash. One that starts as a PNG picture loads
// no plug-in; one that does not is tried by its contents, as Qt does.
void TestPngReading::badFiles()
{
    QFETCH(QByteArray, bytes);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = writeFile(folder, QStringLiteral("bad.png"), bytes);
    QVERIFY(!path.isEmpty());

    QImageReader reader(path);
    const QImage read = reader.read();
    if (!bytes.startsWith("\x89PNG"))
        QVERIFY(read.isNull());
    QVERIFY(read.isNull() || read.size() == QSize(20, 20));
    QPixmap pixmap(path);
    QIcon icon(path);
    icon.pixmap(QSize(16, 16));
    if (bytes.startsWith("\x89PNG"))
        QVERIFY(!imagePluginLoaded());
}

// A drawing (the file menu's print icon) is still read by its plug-in.
void TestPngReading::otherFormatsStillFound()
{
    if (!QImageReader::supportedImageFormats().contains("svg"))
        QSKIP("Qt's SVG image plug-in is not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = writeFile(folder, QStringLiteral("drawing.svg"),
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"28\" height=\"28\">"
                                   "<rect width=\"28\" height=\"28\" fill=\"#fd7800\"/></svg>");
    QVERIFY(!path.isEmpty());
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("svg"));
    const QImage read = reader.read();
    QCOMPARE(read.size(), QSize(28, 28));
    QCOMPARE(read.pixel(14, 14), qRgb(0xfd, 0x78, 0x00));
}

QTEST_MAIN(TestPngReading)
#include "test_png_reading.moc"
