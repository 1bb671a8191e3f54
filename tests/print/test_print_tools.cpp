// The print tools of the window: made on the first print request, kept for
// the window's life, the two print options read from and written to the
// settings store, and the 180-degree check following the supply.

#include "print_test_util.h"

#include "printcontroller.h"
#include "printmanager.h"
#include "supplyproperties.h"

#include <QJsonObject>
#include <QTest>

// Drives a real window through the print dialog and compares what its check boxes show with what
// the window's accessors report and what the settings store holds. One printer state serves the
// whole run, while each test starts with cleared options, a newly loaded supply and a new window.
// Tests vary the supply by loading another one, either before the tools are made or while they are
// alive, and read the outcome from the window. Closing the window is a step of some tests, because
// the options reach the store only then.
class TestPrintTools : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestWithoutDocumentMakesNothing();
    void absentSettingsGiveOptionsOff();
    void optionsWrittenAtDestruction();
    void orientationSetsTurnedCheck_data();
    void orientationSetsTurnedCheck();
    void secondRequestMakesNothingNew();
    void formFillOfferedForDocumentsWithFields_data();
    void formFillOfferedForDocumentsWithFields();
    void fileMenuStaysClosedOverDialog();

private:
    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintTools::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    printer.reset(new PrintTest::Printer);
    QVERIFY(printer->isValid());
}

void TestPrintTools::init()
{
    // Must come before the window: absentSettingsGiveOptionsOff needs the keys absent and
    // requestWithoutDocumentMakesNothing an empty store, whatever an earlier window wrote on
    // closing.
    PrintTest::Printer::clearOptions();
    QVERIFY(printer->load(PrintTest::supply()));
    QVERIFY(showWindow());
}

void TestPrintTools::cleanup()
{
    // Also runs after a test that closed its window itself, so closing twice has to be harmless.
    closeWindow();
    PrintTest::closeErrorBoxes();
}

void TestPrintTools::requestWithoutDocumentMakesNothing()
{
    // init() opens no document, so the request has nothing to print and must be turned down before
    // any tool is made.
    QVERIFY(!PrintTest::openPrintDialog(*access));
    QVERIFY(access->fileMenu()->isHidden());
    QVERIFY(!access->supplyProperties());
    QVERIFY(!access->printManager());
    QCOMPARE(PrintTest::dialogCount(), 0);

    // A window that never printed leaves the settings untouched.
    closeWindow();
    // Checked after closing because that is when options are written; any key found here would
    // come from a window without print tools.
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestPrintTools::absentSettingsGiveOptionsOff()
{
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(access->printToolsReady());
    QVERIFY(!access->fitToPage());
    QVERIFY(!access->formFillPrint());
    QCheckBox *fit = PrintTest::control<QCheckBox>("fitToPageCheck");
    QVERIFY(fit);
    QVERIFY(!fit->isChecked());
    // A document without fields offers no form-fill printing.
    QVERIFY(!PrintTest::control<QCheckBox>("formFillCheck")->isVisible());
}

void TestPrintTools::optionsWrittenAtDestruction()
{
    QVERIFY(openFixture(QStringLiteral("forms.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", true));
    // On, off and on again: the store must end up with the last state, not the first change.
    QVERIFY(PrintTest::setCheck("formFillCheck", true));
    QVERIFY(PrintTest::setCheck("formFillCheck", false));
    QVERIFY(PrintTest::setCheck("formFillCheck", true));
    // An invalid value means the key is absent: the ticked option is still held in memory only.
    QVERIFY(!PrintTest::Printer::storedOption(QStringLiteral("fitToPage")).isValid());

    closeWindow();
    // init() cleared the store, so a true here can only have been written by the window just
    // closed.
    QCOMPARE(PrintTest::Printer::storedOption(QStringLiteral("fitToPage")).toBool(), true);
    QCOMPARE(PrintTest::Printer::storedOption(QStringLiteral("formFillPrint")).toBool(), true);

    // The next window starts with them.
    QVERIFY(showWindow());
    QVERIFY(openFixture(QStringLiteral("forms.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::control<QCheckBox>("fitToPageCheck")->isChecked());
    QVERIFY(PrintTest::control<QCheckBox>("formFillCheck")->isChecked());
    QVERIFY(access->fitToPage());
    QVERIFY(access->formFillPrint());
}

void TestPrintTools::orientationSetsTurnedCheck_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("turned");
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("3") << 3 << true;
    QTest::newRow("4") << 4 << true;
    // Guards against a plain "3 or more" comparison: 6 would pass that, yet must leave the box
    // unchecked like 1 and 2.
    QTest::newRow("6") << 6 << false;
}

void TestPrintTools::orientationSetsTurnedCheck()
{
    QFETCH(int, orientation);
    QFETCH(bool, turned);
    // Replaces the supply from init() before the first request, so the tools are made with this
    // orientation already in place.
    QVERIFY(printer->load(PrintTest::supply({{"orientation", orientation}})));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QCheckBox *check = PrintTest::control<QCheckBox>("orientation180Check");
    QVERIFY(check);
    QVERIFY(check->isVisible());
    QCOMPARE(check->isChecked(), turned);
    // The manager is asked as well, since a correct check box alone does not show that the manager
    // has the turn.
    QCOMPARE(access->printManager()->isPrintOrientation180(), turned);
}

void TestPrintTools::formFillOfferedForDocumentsWithFields_data()
{
    QTest::addColumn<QStringList>("files");   // opened in turn, the dialog opened and closed for each
    QTest::addColumn<int>("page");            // the page shown
    QTest::addColumn<bool>("offered");        // for the last file

    QTest::newRow("fields on another page than the shown one") << QStringList{"forms.pdf"} << 3 << true;
    QTest::newRow("no form") << QStringList{"text-5p.pdf"} << 1 << false;
    // The document's pages are looked through once per document: a former
    // document's outcome does not stay.
    QTest::newRow("a form after a document without one") << QStringList{"text-5p.pdf", "forms.pdf"} << 3 << true;
    QTest::newRow("no form after a form") << QStringList{"forms.pdf", "text-5p.pdf"} << 3 << false;
    QTest::newRow("a form after a form") << QStringList{"forms.pdf", "marked-6p.pdf"} << 3 << true;
}

void TestPrintTools::formFillOfferedForDocumentsWithFields()
{
    QFETCH(QStringList, files);
    QFETCH(int, page);
    QFETCH(bool, offered);

    for (int i = 0; i < files.size(); ++i) {
        // Set before opening, and confirmed afterwards: if the file came up on another page, the
        // row about fields on a page not shown would prove nothing.
        access->setCurrentPage(page);
        QVERIFY(openFixture(files.at(i)));
        QCOMPARE(access->currentPage(), page);
        QVERIFY(PrintTest::openPrintDialog(*access));
        // Read while the dialog is open, as a child of a hidden dialog is never visible and the
        // answer would always be false.
        const bool shown = PrintTest::control<QCheckBox>("formFillCheck")->isVisible();
        PrintTest::tap("closeButton");
        QVERIFY(!PrintTest::shownDialog());
        // Earlier files only leave an outcome behind: with two files, just i = 1 is compared.
        if (i + 1 == files.size())
            QCOMPARE(shown, offered);
    }
}

void TestPrintTools::secondRequestMakesNothingNew()
{
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    SupplyProperties *supply = access->supplyProperties();
    PrintManager *manager = access->printManager();
    PrintController *controller = access->printController();
    MultiPagePrintDialog *dialog = access->printDialog();
    MultiPagePrintWidget *widget = access->printWidget();
    QVERIFY(!access->noPrintingPalette());
    // Closed, so that the second request has to show the dialog again instead of finding it open.
    PrintTest::tap("closeButton");
    QVERIFY(!PrintTest::shownDialog());

    // The palette goes; the second request sees it from the palette alone.
    QVERIFY(printer->load(PrintTest::supply({{"palette", QJsonArray()}})));
    QTRY_VERIFY(access->noPrintingPalette());
    QVERIFY(printer->load(PrintTest::supply({{"ribbonMask", 0}})));
    // The new mask is the sign that the supply was read again; without this wait the request could
    // still meet the empty palette.
    QTRY_COMPARE(access->supplyProperties()->getLoadedRibbonMask(), 0);
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(!access->noPrintingPalette());

    QCOMPARE(access->supplyProperties(), supply);
    QCOMPARE(access->printManager(), manager);
    QCOMPARE(access->printController(), controller);
    QCOMPARE(access->printDialog(), dialog);
    QCOMPARE(access->printWidget(), widget);
    // Equal pointers would not reveal a second dialog made beside the first, but the count does.
    QCOMPARE(PrintTest::dialogCount(), 1);
    QCOMPARE(PrintTest::shownDialog(), dialog);
}

void TestPrintTools::fileMenuStaysClosedOverDialog()
{
    QVERIFY(openFixture(QStringLiteral("label.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    // A one-page document still opens the dialog.
    QVERIFY(!PrintTest::control<QLineEdit>("firstPageEdit")->isEnabled());
    // click() acts on the button directly, without the input block a modal dialog puts on mouse
    // presses, so the menu has to stay shut by other means.
    access->fileMenuButton()->click();
    QVERIFY(access->fileMenu()->isHidden());
    QVERIFY(!access->fileMenuButton()->isChecked());
}

QTEST_MAIN(TestPrintTools)
#include "test_print_tools.moc"
