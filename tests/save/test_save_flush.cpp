// A copy whose data does not reach the disk is a failed save: the error box,
// the log record and the existing target as it was. The disk's failures
// come from a preloaded library (failing_sync.cpp), switched on per row.

#include "save_test_util.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

const QByteArray existingBytes("an earlier copy, kept byte for byte");

// Sets the failing calls of the preloaded library for the object's life.
class FailingIo
{
public:
    // The folder must exist, as canonicalFilePath returns an empty string otherwise. Links in the
    // path are resolved. The folder is set before the calls and removed after them, so failing
    // calls are never switched on without a folder.
    FailingIo(const QByteArray &calls, const QString &folder)
    {
        qputenv("QUIREPANE_FAIL_DIR", QFile::encodeName(QFileInfo(folder).canonicalFilePath()));
        qputenv("QUIREPANE_FAIL_IO", calls);
    }
    ~FailingIo()
    {
        qunsetenv("QUIREPANE_FAIL_IO");
        qunsetenv("QUIREPANE_FAIL_DIR");
    }
    FailingIo(const FailingIo &) = delete;
    FailingIo &operator=(const FailingIo &) = delete;
};

} // namespace

// There is no init or cleanup here: each row makes its own folders and window inside failedFlush.
// Every row saves over an existing target, and only the calls named in the row decide whether the
// save must fail.
class TestSaveFlush : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedFlush_data();
    void failedFlush();
};

void TestSaveFlush::initTestCase()
{
    // The loader reads LD_PRELOAD when the process starts, so it cannot be set from here. A
    // failure in initTestCase keeps the rows from running without the library.
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("failing_sync")),
             "the failing disk library is not preloaded");
    qApp->setProperty("uid", QStringLiteral("flush-session"));
}

void TestSaveFlush::failedFlush_data()
{
    QTest::addColumn<QByteArray>("failingCalls");
    QTest::newRow("the disk does not take the data") << QByteArray("fdatasync");
    QTest::newRow("the close reports a lost write") << QByteArray("close");
    // The control row: the same steps with no failing call must succeed, which ties the other
    // rows' errors to the failing calls and not to the setup.
    QTest::newRow("nothing fails") << QByteArray();
}

void TestSaveFlush::failedFlush()
{
    QFETCH(QByteArray, failingCalls);
    const bool fails = !failingCalls.isEmpty();

    // The open document and the target lie in separate folders, and only the target's is handed to
    // FailingIo.
    QTemporaryDir documents;
    QTemporaryDir targets;
    QVERIFY(documents.isValid() && targets.isValid());
    const QString open = documents.filePath(QStringLiteral("forms.pdf"));
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("forms.pdf")), open));
    const QString target = targets.filePath(QStringLiteral("copy.pdf"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existingBytes);
    }

    QVERIFY(showWindow());
    window->openFileByPath(open);
    QVERIFY(access->document());
    QVERIFY(SaveTest::typeIntoItem(*access, 0, QStringLiteral(" Lovelace")));

    TestSupport::BoxSeen error;
    TestSupport::LogCapture log;
    {
        // A failing row takes three steps, the last being the error box; the control row takes
        // two, so an unexpected error box there is a problem too.
        QList<TestSupport::ModalScript::Step> steps{SaveTest::saveDialog(target),
                                                    TestSupport::ModalScript::box(QStringLiteral("Replace"))};
        if (fails)
            steps << TestSupport::ModalScript::box(QStringLiteral("OK"), &error);
        TestSupport::ModalScript script(steps);
        // Created only now, after the fixture and the old copy are written, so the test's own
        // files are not hit. It ends with the block, before the target is read back.
        FailingIo failing(failingCalls, targets.path());
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), steps.size());
    }

    if (fails) {
        QCOMPARE(error.title, QStringLiteral("ERROR"));
        QCOMPARE(error.text, QStringLiteral("Unable to save the document."));
        QCOMPARE(log.count(QStringLiteral("void PdfMainWindow::onSaveClicked()"),
                           QStringLiteral("PDFConverter failed to save.")),
                 1);
        // Together with the count above, this makes the expected record the only one.
        QCOMPARE(log.records.size(), 1);
        QCOMPARE(SaveTest::fileBytes(target), existingBytes);
    } else {
        QVERIFY(log.records.isEmpty());
        QCOMPARE(SaveTest::savedFieldText(target, QStringLiteral("name")), QStringLiteral("Ada Lovelace"));
    }
    // No half-written copy is left beside the target.
    QCOMPARE(SaveTest::folderEntries(targets.path()), QStringList{QStringLiteral("copy.pdf")});
    // Closed before the temporary folders go out of scope, as the window still has the document in
    // one of them open.
    closeWindow();
}

QTEST_MAIN(TestSaveFlush)
#include "test_save_flush.moc"
