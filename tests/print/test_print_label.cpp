// Printing to a label printer as the device does: an LPrint printer
// application (an IPP Everywhere label printer) at 203 and 300 dpi, used
// directly by its ipp:// address, whose device is a loopback listener of
// the test. The ZPL graphic that reaches the device is the loaded label's
// size in dots, and the barcodes of the label fixtures decode from it with
// zbarimg, printed at 1:1 and with fit to page. Skips (77) without lprint,
// zbarimg or the label fixtures (made with reportlab).

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "printmanager.h"

#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A TCP listener on the loopback that keeps what each connection sends,
// and answers status queries as a ready ZPL printer whose label is
// labelDots long.
class DeviceListener
{
public:
    explicit DeviceListener(int labelDots = 0)
        : hostStatus(QStringLiteral("\x02" "030,0,0,%1,000,0,0,0,000,0,0,0\x03\r\n"
                                    "\x02" "000,0,0,0,0,2,4,0,00000000,1,000\x03\r\n"
                                    "\x02" "%1,0\x03\r\n")
                         .arg(labelDots, 4, 10, QLatin1Char('0'))
                         .toLatin1())
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        port = ntohs(address.sin_port);
        thread = std::thread([this] { run(); });
    }
    ~DeviceListener()
    {
        stopping = true;
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (thread.joinable())
            thread.join();
        // The printer application is gone by now: its connections are closed.
        for (std::thread &one : served)
            one.join();
        if (fd >= 0)
            ::close(fd);
    }

    int port = 0;

    // What the connections sent so far, each whole once it was closed.
    QList<QByteArray> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }

private:
    void run()
    {
        while (!stopping) {
            const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                break;
            std::lock_guard<std::mutex> lock(mutex);
            served.emplace_back([this, connection] { serve(connection); });
        }
    }

    // One connection, on a thread of its own: the printer application may
    // hold one open while it opens the next.
    void serve(int connection)
    {
        QByteArray data;
        char buffer[65536];
        bool answeredStatus = false;
        bool answeredHost = false;
        for (;;) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, int(n));
            // The status queries get the answers of a printer that is
            // ready (LPrint waits for them before it answers itself).
            if (!answeredStatus && data.contains("~HQES")) {
                answeredStatus = true;
                static const char status[] = "\x02\r\n\r\n  PRINTER STATUS\r\n"
                                             "    ERRORS:         0 00000000 00000000\r\n"
                                             "    WARNINGS:       0 00000000 00000000\r\n\x03\r\n";
                [[maybe_unused]] const ssize_t written = ::write(connection, status, sizeof status - 1);
            }
            if (!answeredHost && data.contains("~HS")) {
                answeredHost = true;
                [[maybe_unused]] const ssize_t written =
                    ::write(connection, hostStatus.constData(), size_t(hostStatus.size()));
            }
        }
        ::close(connection);
        std::lock_guard<std::mutex> lock(mutex);
        done << data;
    }

    const QByteArray hostStatus;
    int fd = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::mutex mutex;
    std::vector<std::thread> served;
    QList<QByteArray> done;
};

// The first ~DG graphic of a ZPL stream as an image (black marks on
// white); null when there is none or it does not decode. The graphic's
// data is hexadecimal with ZPL's compression: G to Y repeat the next digit
// 1 to 19 times, g to z 20 to 400 times (added up), ',' fills the rest of
// the row with 0, '!' with F, ':' repeats the row before.
QImage zplGraphic(const QByteArray &zpl)
{
    const int start = zpl.indexOf("~DG");
    if (start < 0)
        return QImage();
    const int comma1 = zpl.indexOf(',', start);
    const int comma2 = zpl.indexOf(',', comma1 + 1);
    const int comma3 = zpl.indexOf(',', comma2 + 1);
    if (comma1 < 0 || comma2 < 0 || comma3 < 0)
        return QImage();
    const int total = zpl.mid(comma1 + 1, comma2 - comma1 - 1).trimmed().toInt();
    const int rowBytes = zpl.mid(comma2 + 1, comma3 - comma2 - 1).trimmed().toInt();
    if (total <= 0 || rowBytes <= 0 || total % rowBytes)
        return QImage();
    const int rows = total / rowBytes;
    const int digitsPerRow = rowBytes * 2;

    QByteArray hex;
    hex.reserve(total * 2);
    QByteArray row;
    QByteArray previous(digitsPerRow, '0');
    int repeat = 0;
    const auto endRow = [&](char fill) {
        if (fill)
            row.append(QByteArray(qMax(0, digitsPerRow - row.size()), fill));
        hex.append(row.left(digitsPerRow));
        previous = row.left(digitsPerRow);
        row.clear();
    };
    for (int i = comma3 + 1; i < zpl.size() && hex.size() < total * 2; ++i) {
        const char c = zpl.at(i);
        if (c >= 'G' && c <= 'Y') {
            repeat += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            repeat += (c - 'g' + 1) * 20;
        } else if (c == ',') {
            endRow('0');
            repeat = 0;
        } else if (c == '!') {
            endRow('F');
            repeat = 0;
        } else if (c == ':') {
            row = previous;
            endRow(0);
            repeat = 0;
        } else if (isxdigit(uchar(c))) {
            row.append(QByteArray(qMax(1, repeat), char(toupper(c))));
            repeat = 0;
            if (row.size() >= digitsPerRow)
                endRow(0);
        } else if (c == '^' || c == '~') {
            break;
        }
    }
    if (!row.isEmpty())
        endRow('0');
    if (hex.size() < total * 2)
        return QImage();
    const QByteArray bits = QByteArray::fromHex(hex);
    QImage image(rowBytes * 8, rows, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < rows; ++y)
        memcpy(image.scanLine(y), bits.constData() + y * rowBytes, size_t(rowBytes));
    return image;
}

// The mean difference of grey (0 to 255) between two images of the same
// size, seen at a quarter of it.
double meanGreyDifference(const QImage &a, const QImage &b)
{
    const QSize small(qMax(1, a.width() / 4), qMax(1, a.height() / 4));
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(small, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(small, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < small.height(); ++row) {
        for (int column = 0; column < small.width(); ++column)
            sum += qAbs(qGray(x.pixel(column, row)) - qGray(y.pixel(column, row)));
    }
    return sum / (double(small.width()) * small.height());
}

bool portOpen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool open = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return open;
}

// The first connection after the first skip ones that carries a graphic.
QByteArray jobData(const QList<QByteArray> &received, int skip)
{
    for (int i = skip; i < received.size(); ++i) {
        if (received.at(i).contains("~DG"))
            return received.at(i);
    }
    return QByteArray();
}

} // namespace

class TestPrintLabel : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void barcodesScan_data();
    void barcodesScan();

private:
    // The printers, in the server's state file, before it starts.
    bool writeState();
    bool printerAnswers(const QString &name);

    std::unique_ptr<PrintTest::Printer> printer;
    QTemporaryDir folder;
    // The device of each printer, by name.
    std::map<QString, std::unique_ptr<DeviceListener>> devices;
    QProcess server;
    int serverPort = 0;
    QProcessEnvironment environment;
};

bool TestPrintLabel::writeState()
{
    QFile state(folder.filePath("home/.lprint.conf"));
    if (!state.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "DNSSDName LPrint\nDefaultPrinterID 1\nNextPrinterID 3\n";
    int id = 1;
    for (const auto &printer : {std::make_pair(QStringLiteral("lab203"), 203), std::make_pair(QStringLiteral("lab300"), 300)}) {
        // A 4 by 6 inch roll of labels.
        text += QStringLiteral("<Printer did=\"MFG:Zebra;MDL:ZPL 4-inch/%1dpi/Thermal-Transfer;CMD:ZPL;\""
                               " driver=\"zpl_4inch-%1dpi-tt\" id=\"%2\" name=\"%3\" uri=\"socket://127.0.0.1:%4\">\n"
                               "media-col-ready0 bottom=\"1\" left=\"1\" length=\"15240\" name=\"na_index-4x6_4x6in\""
                               " right=\"1\" source=\"main-roll\" top=\"1\" tracking=\"mark\" type=\"labels\""
                               " width=\"10160\"\n"
                               "printer-resolution-default %1x%1dpi\n</Printer>\n")
                    .arg(printer.second).arg(id++).arg(printer.first).arg(devices.at(printer.first)->port)
                    .toUtf8();
    }
    return state.write(text) == text.size() && state.flush();
}

bool TestPrintLabel::printerAnswers(const QString &name)
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        QProcess probe;
        probe.start(QStringLiteral("ipptool"), {"-t", "-T", "10",
                                                QStringLiteral("ipp://localhost:%1/ipp/print/%2").arg(serverPort).arg(name),
                                                "get-printer-attributes.test"});
        const bool finished = probe.waitForFinished(20000);
        const QByteArray said = probe.readAll();
        if (finished && said.contains("[PASS]"))
            return true;
        QTest::qWait(500);
    }
    return false;
}

void TestPrintLabel::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lprint")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        QSKIP("lprint or zbarimg is missing");
    }
    if (!QFile::exists(TestSupport::fixture(QStringLiteral("label-barcodes.pdf"))))
        QSKIP("The label fixtures were not made (no reportlab)");
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    TestSupport::quietPoppler();
    QVERIFY(folder.isValid());
    // 6-inch labels.
    devices["lab203"].reset(new DeviceListener(1218));
    devices["lab300"].reset(new DeviceListener(1800));
    QVERIFY(devices["lab203"]->port > 0 && devices["lab300"]->port > 0);

    // A port of our own: the listener's, given back, is free for a moment.
    {
        DeviceListener probe;
        serverPort = probe.port;
    }
    QVERIFY(QDir().mkpath(folder.filePath("home")) && QDir().mkpath(folder.filePath("tmp")));
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath("home"));
    environment.insert(QStringLiteral("TMPDIR"), folder.filePath("tmp"));
    // The printers are in the server's state file: its command line would
    // reach whichever server holds the system's socket.
    QVERIFY(writeState());
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(folder.filePath("lprint.log"));
    server.start(QStringLiteral("lprint"), {"server", "-o", "private-server=true", "-o", QStringLiteral("server-port=%1").arg(serverPort), "-o",
                                            "listen-hostname=localhost"});
    QVERIFY(server.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(portOpen(serverPort), 20000);
    // Both printers answer (each asks its device for its state first).
    QVERIFY(printerAnswers(QStringLiteral("lab203")));
    QVERIFY(printerAnswers(QStringLiteral("lab300")));
    // No spool folder: jobs go to the printer named by KV_PRINTER.
    printer.reset(new PrintTest::Printer(false));
    QVERIFY(printer->isValid());
    QVERIFY(printer->load(PrintTest::supply()));
}

void TestPrintLabel::cleanupTestCase()
{
    closeWindow();
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(5000);
    }
    devices.clear();
}

void TestPrintLabel::cleanup()
{
    closeWindow();
    PrintTest::closeErrorBoxes();
}

void TestPrintLabel::barcodesScan_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("fit");

    QTest::newRow("203 dpi, 1:1") << "lab203" << 203 << false;
    QTest::newRow("203 dpi, fit to page") << "lab203" << 203 << true;
    QTest::newRow("300 dpi, 1:1") << "lab300" << 300 << false;
    QTest::newRow("300 dpi, fit to page") << "lab300" << 300 << true;
}

void TestPrintLabel::barcodesScan()
{
    QFETCH(QString, queue);
    QFETCH(int, dpi);
    QFETCH(bool, fit);

    qputenv("KV_PRINTER", QStringLiteral("ipp://localhost:%1/ipp/print/%2").arg(serverPort).arg(queue).toUtf8());
    QVERIFY(showWindow(UntilActive, false));
    QVERIFY(openFixture(fit ? QStringLiteral("label-barcodes-large.pdf") : QStringLiteral("label-barcodes.pdf")));
    const bool shown = PrintTest::openPrintDialog(*access);
    QVERIFY2(shown, qPrintable(PrintTest::errorBoxes().isEmpty()
                                   ? QStringLiteral("no dialog, no box")
                                   : qobject_cast<KVMessageBox *>(PrintTest::errorBoxes().first())->text()));
    PrintManager *manager = access->printManager();
    // The printer's loaded label: 4 inches wide, about 6 long (as the
    // device's status reports its length).
    QTRY_VERIFY(manager->getPrintPageSize().isValid());
    const QSize label = manager->getPrintPageSize();
    QCOMPARE(label.width(), qRound(4.0 * dpi));
    QVERIFY2(qAbs(label.height() - 6.0 * dpi) < 0.02 * 6.0 * dpi, qPrintable(QString::number(label.height())));
    QCOMPARE(manager->getPrintResolution(), QSize(dpi, dpi));
    QVERIFY(manager->isPrintOneBit());
    QVERIFY(PrintTest::setCheck("fitToPageCheck", fit));

    DeviceListener *device = devices.at(queue).get();
    const int before = device->received().size();
    QVERIFY(PrintTest::tap("printButton"));
    QVERIFY(PrintTest::errorBoxes().isEmpty());
    // LPrint asks the device for its state on a connection of its own
    // first; the job comes on another.
    QTRY_VERIFY_WITH_TIMEOUT(!jobData(device->received(), before).isEmpty(), 60000);
    const QByteArray zpl = jobData(device->received(), before);
    QFile dump(folder.filePath(QStringLiteral("%1-%2.zpl").arg(queue).arg(fit)));
    if (dump.open(QIODevice::WriteOnly))
        dump.write(zpl);

    const QImage graphic = zplGraphic(zpl);
    QVERIFY2(!graphic.isNull(), zpl.left(200).constData());
    // The label's size in dots (a row is whole bytes; LPrint rounds the
    // label's length in hundredths of a millimetre down to dots).
    QVERIFY2(qAbs(graphic.height() - label.height()) <= 1,
             qPrintable(QStringLiteral("%1 rows on a label of %2").arg(graphic.height()).arg(label.height())));
    QVERIFY(graphic.width() >= label.width() && graphic.width() < label.width() + 8);

    // The preview showed this label.
    const QImage preview = access->printDialog()->previewImage();
    QVERIFY(!preview.isNull());
    const QImage printed = graphic.copy(0, 0, label.width(), graphic.height())
                               .convertToFormat(QImage::Format_RGB32)
                               .scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanGreyDifference(preview, printed);
    QVERIFY2(difference < 8.0, qPrintable(QStringLiteral("mean grey difference %1").arg(difference)));

    const QString png = folder.filePath(QStringLiteral("%1-%2.png").arg(queue).arg(fit));
    QVERIFY(graphic.save(png));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {"-q", png});
    QVERIFY(zbar.waitForFinished(30000));
    QStringList found = QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    found.sort();
    QFile expected(TestSupport::fixture(QStringLiteral("label-barcodes.json")));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QStringList codes;
    for (const QJsonValue &value : QJsonDocument::fromJson(expected.readAll()).array())
        codes << value.toString();
    QCOMPARE(found, codes);
}

QTEST_MAIN(TestPrintLabel)
#include "test_print_label.moc"
