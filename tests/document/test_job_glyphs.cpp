// A print job's pages drawn on one device for the whole job, glyphs from
// the job's own cache, give poppler-qt5's pixels page for page: with and
// without antialiased text, with room for every glyph and with room for a
// few only (fonts and their files then dropped and made again mid-page).

#include "document/job_document.h"
#include "popplersupport.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>

#include <poppler-qt5.h>

#include <memory>

class TestJobGlyphs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesAsPoppler_data();
    void pagesAsPoppler();
};

void TestJobGlyphs::initTestCase()
{
    TestSupport::quietPoppler();
}

void TestJobGlyphs::pagesAsPoppler_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("glyphBytes");

    const int roomForAll = int(JobDocument::defaultGlyphBytes);
    // A few dozen glyphs: the cache keeps dropping fonts while their text
    // is still being drawn.
    const int roomForFew = 48 * 1024;
    QTest::newRow("one-bit glyphs") << false << roomForAll;
    QTest::newRow("antialiased glyphs") << true << roomForAll;
    QTest::newRow("one-bit glyphs, little room") << false << roomForFew;
    QTest::newRow("antialiased glyphs, little room") << true << roomForFew;
}

void TestJobGlyphs::pagesAsPoppler()
{
    QFETCH(bool, smooth);
    QFETCH(int, glyphBytes);

    const QString path = TestSupport::fixture(QStringLiteral("glyphs-4p.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    DocumentCopy::Source source;
    source.bytes = file.readAll();
    const std::unique_ptr<Poppler::Document> poppler(Poppler::Document::loadFromData(source.bytes));
    QVERIFY(poppler);
    poppler->setRenderHint(Poppler::Document::TextAntialiasing, smooth);
    poppler->setRenderHint(Poppler::Document::Antialiasing, smooth);
    const DocumentCopy::RenderLook look = DocumentCopy::RenderLook::of(*poppler);

    const std::unique_ptr<JobDocument> job = JobDocument::load(source, poppler->numPages(), size_t(glyphBytes));
    QVERIFY(job);
    QCOMPARE(poppler->numPages(), 4);
    for (int i = 0; i < poppler->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page(poppler->page(i));
        QVERIFY(page);
        const QImage expected = page->renderToImage(300.0, 300.0).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = job->render(i, 300.0, 300.0, QRect(-1, -1, -1, -1), look, PageRender::RenderChecks())
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(drawn.size(), expected.size());
        QVERIFY2(drawn == expected, qPrintable(QStringLiteral("pixels of page %1").arg(i + 1)));
    }
}

// A GUI application, as the program is: fontconfig is then set up by Qt's
// font database (when poppler's lookup of a font sets it up, some of its
// configuration is left unreachable at exit).
QTEST_MAIN(TestJobGlyphs)
#include "test_job_glyphs.moc"
