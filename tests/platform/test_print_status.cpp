// The print errors' texts and numbers, and the boxes that show them to the
// operator.

#include "kvmessagebox.h"
#include "kvprintingerrors.h"
#include "printmessagehelper.h"

#include <QApplication>
#include <QMainWindow>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// Filters on visibility as well as type and object name, so a box that was closed but not yet
// deleted no longer counts. topLevelWidgets() promises no order, so a caller that expects several
// boxes has to sort what it reads from them.
QList<KVMessageBox *> errorBoxes()
{
    QList<KVMessageBox *> boxes;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *box = qobject_cast<KVMessageBox *>(window);
        if (box && box->isVisible()
            && box->objectName() == QLatin1String(PrintMessageHelper::boxObjectName))
            boxes << box;
    }
    return boxes;
}

// A deleteLater() normally waits for control to return to the event loop, which does not happen in
// the middle of a test function. Sending the DeferredDelete events by hand, with a null receiver
// for all objects, carries out the pending deletions here.
void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The tests share the application's top-level windows. A test that opens a box therefore closes it
// and runs deleteLaterNow() before it ends, because the next one counts the boxes it finds.
class TestPrintStatus : public QObject
{
    Q_OBJECT

private slots:
    void errorTexts();
    void errorBox_data();
    void errorBox();
    void oneBoxPerError();
    void germanTexts();
};

void TestPrintStatus::errorTexts()
{
    // Walking the enum's meta data covers a newly added value without a change here. Each one
    // needs its own sentence ending in a full stop.
    const QMetaEnum values = QMetaEnum::fromType<KVPrintingErrors::ZanthPrintError>();
    QVERIFY(values.keyCount() >= 10);
    QSet<QString> texts;
    for (int i = 0; i < values.keyCount(); ++i) {
        const auto error = static_cast<KVPrintingErrors::ZanthPrintError>(values.value(i));
        const QString text = KVPrintingErrors::getPrintErrorText(error);
        QVERIFY2(text.endsWith(QLatin1Char('.')), values.key(i));
        texts.insert(text);
        // Joined to the text as it is, so the number brings its own separator.
        QCOMPARE(KVPrintingErrors::getPrintErrorNumber(error),
                 QStringLiteral(" (E%1)").arg(values.value(i), 3, 10, QLatin1Char('0')));
    }
    // Equal texts collapse into one entry of the set, so two errors that share a sentence leave it
    // smaller than the key count.
    QCOMPARE(texts.size(), values.keyCount());

    // Uses the bare number 4, so that renumbering the enum fails here even if names and texts
    // still match each other.
    QCOMPARE(KVPrintingErrors::getPrintErrorText(KVPrintingErrors::ZanthPrintError(4)),
             QStringLiteral("No printing palette is loaded. Load a ribbon to print."));
    QCOMPARE(KVPrintingErrors::getPrintErrorNumber(KVPrintingErrors::ZanthPrintError(4)),
             QStringLiteral(" (E004)"));

    // A value from a newer print layer is still reported.
    const auto unknown = static_cast<KVPrintingErrors::ZanthPrintError>(15);
    // 15 must stay without a name in the enum: once named, its text would be in the set and this
    // check would fail.
    QVERIFY(!texts.contains(KVPrintingErrors::getPrintErrorText(unknown)));
    QCOMPARE(KVPrintingErrors::getPrintErrorNumber(unknown), QStringLiteral(" (E015)"));
}

void TestPrintStatus::errorBox_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("withCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("error")
        << int(KVPrintingErrors::LidOpen) << false << QString()
        << QStringLiteral("The printer's lid is open. Close the lid to print. (E003)");
    QTest::newRow("error with code")
        << int(KVPrintingErrors::CommunicationFailure) << true
        << QStringLiteral("client-error-document-format-not-supported")
        << QStringLiteral("The print job could not be sent to the printer. (E007)\n"
                          "Details: client-error-document-format-not-supported");
    // A code of nothing but spaces counts as none: the box ends after the number, with no
    // "Details:" line.
    QTest::newRow("empty code") << int(KVPrintingErrors::JobRefused) << true << QStringLiteral("  ")
                                << QStringLiteral("The printer refused the print job. (E006)");
}

void TestPrintStatus::errorBox()
{
    QFETCH(int, error);
    QFETCH(bool, withCode);
    QFETCH(QString, code);
    QFETCH(QString, expected);

    // The window has to be on screen before the error is reported, since the box is expected to
    // take it as its parent.
    auto window = std::make_unique<QMainWindow>();
    window->resize(1024, 540);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Returns at once: the slot that reports an error is never held up.
    const auto value = static_cast<KVPrintingErrors::ZanthPrintError>(error);
    if (withCode)
        PrintMessageHelper::printErrorCode(value, code);
    else
        PrintMessageHelper::printError(value);

    // No events are processed between the call and this lookup, so the box must already be visible
    // when the helper returns.
    const QList<KVMessageBox *> boxes = errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QPointer<KVMessageBox> box = boxes.first();
    QCOMPARE(box->text(), expected);
    QCOMPARE(box->title(), QStringLiteral("Print error"));
    QVERIFY(box->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), box.data());
    QCOMPARE(box->parentWidget(), window.get());

    QCOMPARE(box->buttons().size(), 1);
    QPushButton *ok = box->buttons().first();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!box->isVisible());
    // The click only hides the box. The object lives on until its deferred deletion runs, and the
    // QPointer then turns null.
    deleteLaterNow();
    QVERIFY(box.isNull());
    QVERIFY(errorBoxes().isEmpty());
}

void TestPrintStatus::oneBoxPerError()
{
    // Without any window the boxes stand alone; they go when closed.
    PrintMessageHelper::printError(KVPrintingErrors::NoSupplyLoaded);
    PrintMessageHelper::printErrorCode(KVPrintingErrors::PrintServiceUnavailable,
                                       QStringLiteral("Connection refused"));
    const QList<KVMessageBox *> boxes = errorBoxes();
    QCOMPARE(boxes.size(), 2);
    QStringList texts;
    // Guarded pointers are taken before closing, because the plain ones in boxes dangle once the
    // boxes are deleted.
    QList<QPointer<KVMessageBox>> open;
    for (KVMessageBox *box : boxes) {
        texts << box->text();
        open << box;
    }
    // Sorting makes the indexes below independent of the order in which the windows were listed.
    texts.sort();
    QVERIFY(texts.at(0).startsWith(QStringLiteral("No label supply is loaded.")));
    QVERIFY(texts.at(1).endsWith(QStringLiteral("Details: Connection refused")));

    for (const QPointer<KVMessageBox> &box : qAsConst(open))
        box->close();
    deleteLaterNow();
    for (const QPointer<KVMessageBox> &box : qAsConst(open))
        QVERIFY(box.isNull());
}

void TestPrintStatus::germanTexts()
{
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(QUIREPANE_BINARY_DIR "/translations/vantorel_de_DE.qm")));
    QCoreApplication::installTranslator(&german);

    const QString text = KVPrintingErrors::getPrintErrorText(KVPrintingErrors::NoPrintingPalette);
    PrintMessageHelper::printError(KVPrintingErrors::NoPrintingPalette);
    const QList<KVMessageBox *> boxes = errorBoxes();
    // Text and box were both made while the translator was installed. Strings already set stay
    // German after its removal, so the checks can follow it.
    QCoreApplication::removeTranslator(&german);

    QCOMPARE(text, QStringLiteral("Keine Druckpalette geladen. Legen Sie ein Farbband ein, um zu drucken."));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first()->title(), QStringLiteral("Druckfehler"));
    QCOMPARE(boxes.first()->text(), text + QStringLiteral(" (E004)"));
    QPointer<KVMessageBox> box = boxes.first();
    box->close();
    deleteLaterNow();
    QVERIFY(box.isNull());
}

QTEST_MAIN(TestPrintStatus)
#include "test_print_status.moc"
