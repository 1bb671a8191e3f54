// Printing to a label printer as the device does: LPrint label printers
// (IPP Everywhere) at 203 and 300 dpi, used directly by their ipp://
// addresses, each with a loopback listener of the test as its device
// (tests/support/label_printer_rig.h). The ZPL graphic that reaches the
// device is the loaded label's size in dots, the preview showed it, and
// the barcodes of the label fixtures decode from it with zbarimg, printed
// at 1:1 and with fit to page. Skips (77) without lprint, zbarimg or the
// label fixtures (made with reportlab).

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "label_printer_rig.h"
#include "printmanager.h"
#include "zpl_decode.h"

#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <map>

namespace {

// What the test needs that is not there; empty when all is.
QString missingForTest()
{
    if (LabelPrinterRig::findTool(QStringLiteral("lprint")).isEmpty()
        || LabelPrinterRig::findTool(QStringLiteral("ipptool")).isEmpty()
        || LabelPrinterRig::findTool(QStringLiteral("zbarimg")).isEmpty()) {
        return QStringLiteral("lprint, ipptool or zbarimg is missing");
    }
    if (!QFile::exists(TestSupport::fixture(QStringLiteral("label-barcodes.pdf"))))
        return QStringLiteral("the label fixtures were not made (no reportlab)");
    return QString();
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

// The names of the jobs a printer has (printed or not), by IPP Get-Jobs.
QStringList jobNames(const QString &printerUri)
{
    QTemporaryFile request;
    if (!request.open())
        return {};
    request.write("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                  " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                  " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                  " ATTR keyword requested-attributes job-name\n STATUS successful-ok\n}\n");
    request.flush();
    QProcess ipptool;
    ipptool.start(LabelPrinterRig::findTool(QStringLiteral("ipptool")),
                  {"-tv", "-T", "10", printerUri, request.fileName()});
    if (!ipptool.waitForFinished(20000))
        return {};
    QStringList names;
    const QString said = QString::fromUtf8(ipptool.readAll());
    for (const QString &line : said.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("job-name ")))
            names << trimmed.section(QLatin1String(" = "), 1);
    }
    return names;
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
    QTemporaryDir folder;
    std::unique_ptr<PrintTest::Printer> printer;
    std::map<QString, std::unique_ptr<LabelPrinterRig::DeviceListener>> devices;
    std::unique_ptr<LabelPrinterRig::LPrint> lprint;
};

void TestPrintLabel::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    TestSupport::quietPoppler();
    QVERIFY(folder.isValid());
    lprint.reset(new LabelPrinterRig::LPrint(folder.path()));
    QString error;
    QVERIFY2(lprint->start(&error), qPrintable(error));
    for (const auto &printer : {std::make_pair(QStringLiteral("lab203"), QStringLiteral("zpl_4inch-203dpi-tt")),
                                std::make_pair(QStringLiteral("lab300"), QStringLiteral("zpl_4inch-300dpi-tt"))}) {
        auto &device = devices[printer.first];
        device.reset(new LabelPrinterRig::DeviceListener);
        QVERIFY(device->listen());
        QVERIFY2(lprint->addPrinter(printer.first, printer.second, *device, &error), qPrintable(error));
    }

    // No spool folder: jobs go to the printer named by KV_PRINTER.
    printer.reset(new PrintTest::Printer(false));
    QVERIFY(printer->isValid());
    QVERIFY(printer->load(PrintTest::supply()));
}

void TestPrintLabel::cleanupTestCase()
{
    closeWindow();
    if (lprint)
        lprint->stop();
    lprint.reset();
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

    qputenv("KV_PRINTER", lprint->uri(queue).toUtf8());
    QVERIFY(showWindow(UntilActive, false));
    // The large page is the label's drawing twice as large: fitted, it
    // comes back to the label's size.
    QVERIFY(openFixture(fit ? QStringLiteral("label-barcodes-large.pdf") : QStringLiteral("label-barcodes.pdf")));
    const bool shown = PrintTest::openPrintDialog(*access);
    QVERIFY2(shown, qPrintable(PrintTest::errorBoxes().isEmpty()
                                   ? QStringLiteral("no dialog, no box")
                                   : qobject_cast<KVMessageBox *>(PrintTest::errorBoxes().first())->text()));
    PrintManager *manager = access->printManager();
    // The printer's loaded label: 4 inches wide, about 6 long.
    QTRY_VERIFY(manager->getPrintPageSize().isValid());
    const QSize label = manager->getPrintPageSize();
    QCOMPARE(label.width(), qRound(4.0 * dpi));
    QVERIFY2(qAbs(label.height() - 6.0 * dpi) < 0.02 * 6.0 * dpi, qPrintable(QString::number(label.height())));
    QCOMPARE(manager->getPrintResolution(), QSize(dpi, dpi));
    QVERIFY(manager->isPrintOneBit());
    QVERIFY(PrintTest::setCheck("fitToPageCheck", fit));

    LabelPrinterRig::DeviceListener &device = *devices.at(queue);
    const int before = device.labels().size();
    QVERIFY(PrintTest::tap("printButton"));
    QVERIFY(PrintTest::errorBoxes().isEmpty());
    QVERIFY(device.waitForLabels(before + 1, 60000));
    QString error;
    const QList<ZplGraphic> graphics = ZplDecode::graphics(device.labels().at(before), &error);
    QVERIFY2(graphics.size() == 1, qPrintable(error));
    const ZplGraphic &graphic = graphics.first();

    // The label's size in dots (a row is whole bytes; LPrint rounds the
    // label's length in hundredths of a millimetre down to dots).
    QVERIFY2(qAbs(graphic.rows - label.height()) <= 1,
             qPrintable(QStringLiteral("%1 rows on a label of %2").arg(graphic.rows).arg(label.height())));
    QVERIFY(graphic.widthDots() >= label.width() && graphic.widthDots() < label.width() + 8);

    // The preview showed this label.
    const QImage preview = access->printDialog()->previewImage();
    QVERIFY(!preview.isNull());
    const QImage printed = graphic.image.copy(0, 0, label.width(), graphic.rows)
                               .scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanGreyDifference(preview, printed);
    QVERIFY2(difference < 8.0, qPrintable(QStringLiteral("mean grey difference %1").arg(difference)));

    // The job carries the document's file name.
    const QString fileName = QFileInfo(access->filePath()).fileName();
    QTRY_VERIFY_WITH_TIMEOUT(jobNames(lprint->uri(queue)).contains(fileName), 20000);

    // Every barcode scans.
    const QString png = folder.filePath(QStringLiteral("%1-%2.png").arg(queue).arg(fit));
    QVERIFY(graphic.image.save(png));
    QProcess zbar;
    zbar.start(LabelPrinterRig::findTool(QStringLiteral("zbarimg")), {"-q", png});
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

int main(int argc, char *argv[])
{
    const QString missing = missingForTest();
    if (!missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return TestSupport::corpusMissingExitCode;
    }
    QTEST_MAIN_IMPL(TestPrintLabel)
}

#include "test_print_label.moc"
