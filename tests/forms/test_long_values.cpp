// Field values of a megabyte: one endless word breaks inside itself at the
// field's width, words break between them; the window stays usable.

#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"
#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include "dragscrollbutton.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsTextItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <memory>

namespace {

const int megabyte = 1 << 20;

// Writes forms.pdf with the value of its single-line field "name" replaced
// by value to path; false when poppler cannot.
bool writeWithNameValue(const QString &value, const QString &path)
{
    const std::unique_ptr<Poppler::Document> document =
        TestSupport::loadDocument(TestSupport::fixture(QStringLiteral("forms.pdf")));
    if (!document)
        return false;
    std::unique_ptr<Poppler::Page> page(document->page(0));
    if (!page)
        return false;
    bool found = false;
    for (const auto &field : TestSupport::formFields(*page)) {
        if (field->fullyQualifiedName() == QLatin1String("name") && field->type() == Poppler::FormField::FormText) {
            static_cast<Poppler::FormFieldText *>(field.get())->setText(value);
            found = true;
        }
    }
    std::unique_ptr<Poppler::PDFConverter> converter(document->pdfConverter());
    if (!found || !converter)
        return false;
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    converter->setOutputFileName(path);
    return converter->convert();
}

} // namespace

class TestLongValues : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void megabyteValue_data();
    void megabyteValue();
};

void TestLongValues::initTestCase()
{
    TestSupport::quietPoppler();
}

void TestLongValues::megabyteValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("wordsKept"); // no line ends inside a word

    QTest::newRow("one endless word") << QString(megabyte, QLatin1Char('x')) << false;
    const QString words = QStringLiteral("label printer ribbon ");
    QTest::newRow("words") << words.repeated(megabyte / words.size()) << true;
    QTest::newRow("words with a word wider than the field")
        << words.repeated(20) + QString(300, QLatin1Char('x')) + QLatin1Char(' ') + words.repeated(20) << false;
}

void TestLongValues::megabyteValue()
{
    QFETCH(QString, value);
    QFETCH(bool, wordsKept);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    QVERIFY(writeWithNameValue(value, path));

    QVERIFY(showWindow(UntilExposed));
    window->openFileByPath(path);
    QVERIFY(access->document());
    auto *item = dynamic_cast<QGraphicsTextItem *>(access->formItems().value(0));
    QVERIFY(item);
    QCOMPARE(item->toPlainText(), value);

    // Laid out in lines of the field's width, each ending between words
    // where the words fit.
    QTextDocument *document = item->document();
    document->documentLayout()->documentSize();
    const QTextLayout *layout = document->firstBlock().layout();
    QVERIFY(layout->lineCount() > 5);
    bool kept = true;
    for (int i = 0; i + 1 < layout->lineCount() && i < 1000; ++i) {
        const QTextLine line = layout->lineAt(i);
        QVERIFY(line.naturalTextWidth() <= item->textWidth() + 0.5);
        kept = kept && value.at(line.textStart() + line.textLength() - 1) == QLatin1Char(' ');
    }
    QCOMPARE(kept, wordsKept);

    // The window answers as ever: the next page shows.
    QTest::mouseClick(access->nextPageButton(), Qt::LeftButton);
    QCOMPARE(access->currentPage(), 2);
    QVERIFY(!TestSupport::shownImage(*access).isNull());
    closeWindow();
}

QTEST_MAIN(TestLongValues)
#include "test_long_values.moc"
