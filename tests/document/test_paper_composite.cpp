// Laying a drawn row over the paper: the vector path against the plain one
// on rows of every width around its steps, with runs of bare paper, solid
// ink and every alpha between, in place and into another row; and the
// plain one against values worked by hand.

#include "document/paper_composite.h"

#include <QTest>

#include <cstdint>
#include <random>
#include <vector>

class TestPaperComposite : public QObject
{
    Q_OBJECT

private slots:
    void plainValues_data();
    void plainValues();
    void sameAsPlain_data();
    void sameAsPlain();
};

void TestPaperComposite::plainValues_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("ink");   // each of the pixel's three colour bytes
    QTest::addColumn<int>("paper"); // each of the paper's
    QTest::addColumn<int>("expected");

    QTest::newRow("bare paper") << 0 << 17 << 250 << 250;
    QTest::newRow("solid ink") << 255 << 17 << 250 << 17;
    // (128 * 0 + 127 * 255 + 127 + 128) / 256, Splash's rounding of / 255
    QTest::newRow("half black on white") << 128 << 0 << 255 << 127;
    QTest::newRow("a little white on black") << 1 << 255 << 0 << 1;
    QTest::newRow("almost solid") << 254 << 100 << 200 << 100;
}

void TestPaperComposite::plainValues()
{
    QFETCH(int, alpha);
    QFETCH(int, ink);
    QFETCH(int, paper);
    QFETCH(int, expected);

    const uint8_t paperColour[3] = {uint8_t(paper), uint8_t(paper), uint8_t(paper)};
    const uint8_t pixel[4] = {uint8_t(ink), uint8_t(ink), uint8_t(ink), 0};
    const uint8_t alphas[1] = {uint8_t(alpha)};
    uint8_t out[4] = {};
    PaperComposite::overPaperPlain(pixel, alphas, out, 1, paperColour);
    QCOMPARE(int(out[0]), expected);
    QCOMPARE(int(out[1]), expected);
    QCOMPARE(int(out[2]), expected);
    QCOMPARE(int(out[3]), 255);
    PaperComposite::overPaper(pixel, alphas, out, 1, paperColour);
    QCOMPARE(int(out[0]), expected);
}

void TestPaperComposite::sameAsPlain_data()
{
    QTest::addColumn<QString>("alphas"); // how the row's alphas run
    QTest::addColumn<bool>("inPlace");

    for (const char *kind : {"random", "paper then ink", "runs"}) {
        QTest::addRow("%s, into another row", kind) << QString::fromLatin1(kind) << false;
        QTest::addRow("%s, in place", kind) << QString::fromLatin1(kind) << true;
    }
}

void TestPaperComposite::sameAsPlain()
{
    QFETCH(QString, alphas);
    QFETCH(bool, inPlace);

    std::mt19937 random(20270102);
    const uint8_t paper[3] = {255, 240, 200};
    for (int width = 0; width <= 70; ++width) {
        std::vector<uint8_t> pixels(4 * size_t(width));
        std::vector<uint8_t> alpha(static_cast<size_t>(width));
        for (uint8_t &byte : pixels)
            byte = uint8_t(random());
        for (int x = 0; x < width; ++x) {
            if (alphas == QLatin1String("random"))
                alpha[size_t(x)] = uint8_t(random());
            else if (alphas == QLatin1String("paper then ink"))
                alpha[size_t(x)] = x < width / 2 ? 0 : 255;
            else // runs of sixteen alike, then one of each kind
                alpha[size_t(x)] = (x / 16) % 3 == 0 ? 0 : (x / 16) % 3 == 1 ? 255 : uint8_t(x * 37);
        }
        std::vector<uint8_t> expected(pixels.size());
        PaperComposite::overPaperPlain(pixels.data(), alpha.data(), expected.data(), width, paper);
        std::vector<uint8_t> got = inPlace ? pixels : std::vector<uint8_t>(pixels.size(), 0x5a);
        PaperComposite::overPaper(inPlace ? got.data() : pixels.data(), alpha.data(), got.data(), width, paper);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const size_t at = 4 * size_t(x) + size_t(c);
                if (got[at] != expected[at])
                    QFAIL(qPrintable(QStringLiteral("width %1, pixel %2 (alpha %3), byte %4: %5 instead of %6")
                                         .arg(width).arg(x).arg(alpha[size_t(x)]).arg(c).arg(got[at])
                                         .arg(expected[at])));
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestPaperComposite)
#include "test_paper_composite.moc"
