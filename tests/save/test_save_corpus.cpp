// Real forms from the corpus beside the project: one text field of each is
// filled in through its item, the copy saved, and the value found again by
// poppler in the copy. The program reports itself skipped when the corpus is
// not there.

#include "popplersupport.h"
#include "save_test_util.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString value = QStringLiteral("Quirepane 42");

// Full names of the text fields that get an item on a page, in poppler's order.
QStringList textFieldNames(const QString &path, int pageNumber)
{
    QStringList names;
    const TestSupport::LoadedPage loaded = TestSupport::loadPage(path, pageNumber);
    if (!loaded.page)
        return names;
    const std::vector<std::unique_ptr<Poppler::FormField>> fields = TestSupport::formFields(*loaded.page);
    for (const auto &field : fields) {
        if (TestSupport::getsTextItem(*field))
            names << field->fullyQualifiedName();
    }
    return names;
}

} // namespace

class TestSaveCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fillSaveReopen_data();
    void fillSaveReopen();

private:
    QTemporaryDir hitsDir;
};

void TestSaveCorpus::initTestCase()
{
    // Real files come with many complaints from poppler's parser; they are
    // not what is tested here.
    TestSupport::quietPoppler();
    QVERIFY(hitsDir.isValid());
    TestSupport::sendHitsTo(hitsDir.filePath(QStringLiteral("hits.jsonl")));
}

void TestSaveCorpus::fillSaveReopen_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("page");

    QFile table(TestSupport::corpusFile(QStringLiteral("fields.tsv")));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));

    // The first editable single-line or multi-line text field of each form.
    QSet<QString> taken;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines.mid(1)) {
        const QStringList columns = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (columns.size() < 6)
            continue;
        const QString &file = columns.at(0);
        const QString &kind = columns.at(2);
        bool single = false;
        const int page = columns.at(3).toInt(&single);
        if (!file.startsWith(QLatin1String("forms/")) || taken.contains(file) || !single
            || columns.at(5) != QLatin1String("no")
            || (kind != QLatin1String("text") && kind != QLatin1String("text-multiline")))
            continue;
        taken.insert(file);
        QTest::addRow("form %d", int(taken.size())) << file << columns.at(1) << page;
    }
    QVERIFY(!taken.isEmpty());
}

void TestSaveCorpus::fillSaveReopen()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(int, page);

    const QString path = TestSupport::corpusFile(file);
    const QStringList names = textFieldNames(path, page);
    const int index = names.indexOf(field);
    QVERIFY2(index >= 0, qPrintable(file + QLatin1String(": ") + names.join(QLatin1String(", "))));

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString copy = out.filePath(QStringLiteral("filled.pdf"));

    TestSupport::ShownWindow shown;
    QVERIFY(shown.showWindow());
    PdfMainWindow &window = *shown.window;
    PdfMainWindowTestAccess &access = *shown.access;
    access.setCurrentPage(page);
    window.openFileByPath(path);
    QVERIFY(access.document());
    QCOMPARE(access.currentPage(), page);
    QCOMPARE(access.formItems().size(), names.size());

    // Replace whatever the field holds with the value.
    QGraphicsItem *item = access.formItems().at(index);
    QVERIFY(SaveTest::typeIntoItem(access, index, value, Qt::Key_A));
    QCOMPARE(static_cast<QGraphicsTextItem *>(item)->toPlainText(), value);

    {
        TestSupport::ModalScript script({SaveTest::saveDialog(copy)});
        QMetaObject::invokeMethod(&window, "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), 1);
    }
    QVERIFY(QFileInfo(copy).isFile());
    QVERIFY2(SaveTest::savedFieldText(copy, field) == value,
             qPrintable(file + QLatin1String(": ") + SaveTest::savedFieldText(copy, field)));
}

QUIREPANE_CORPUS_TEST_MAIN(TestSaveCorpus)
#include "test_save_corpus.moc"
