// The forms image's mask from two renderings, on hand-made images of a few
// pixels: black where they agree, white where a value changes the page.

#include "print/forms_mask.h"

#include <QTest>

namespace {

// A white image of size with the given pixels painted in colour.
QImage page(const QSize &size, const QList<QPoint> &painted = {}, QRgb colour = qRgb(0, 0, 0))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (const QPoint &point : painted)
        image.setPixel(point, colour);
    return image;
}

// The pixels of the mask that are white (colour 0), read bit by bit.
QList<QPoint> marks(const QImage &mask)
{
    QList<QPoint> points;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.pixelIndex(x, y) == 0)
                points << QPoint(x, y);
        }
    }
    return points;
}

} // namespace

class TestFormsMask : public QObject
{
    Q_OBJECT

private slots:
    void mask_data();
    void mask();
    void ownSize();
    void noMaskOfNoSize();
};

void TestFormsMask::mask_data()
{
    QTest::addColumn<QImage>("withValues");
    QTest::addColumn<QImage>("withoutValues");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QList<QPoint>>("expected");

    const QSize small(12, 3);
    QTest::newRow("identical") << page(small, {QPoint(1, 1)}) << page(small, {QPoint(1, 1)}) << small << QPoint()
                               << QList<QPoint>();
    QTest::newRow("one changed pixel") << page(small, {QPoint(2, 1)}) << page(small) << small << QPoint()
                                       << QList<QPoint>{QPoint(2, 1)};
    // Bits in the second byte of a line, and a value taken away counts too.
    QTest::newRow("second byte") << page(small) << page(small, {QPoint(9, 0), QPoint(11, 2)}) << small << QPoint()
                                 << QList<QPoint>{QPoint(9, 0), QPoint(11, 2)};
    // The difference's grey decides: 127 of 255 is no mark, 128 is.
    QTest::newRow("below half") << page(small, {QPoint(3, 0)}, qRgb(128, 128, 128)) << page(small) << small
                                << QPoint() << QList<QPoint>();
    QTest::newRow("half") << page(small, {QPoint(3, 0)}, qRgb(127, 127, 127)) << page(small) << small << QPoint()
                          << QList<QPoint>{QPoint(3, 0)};
    // The renderings of a part of the region, put in at the part's place.
    QTest::newRow("at offset") << page(QSize(3, 2), {QPoint(2, 1)}) << page(QSize(3, 2)) << QSize(16, 5)
                               << QPoint(7, 3) << QList<QPoint>{QPoint(9, 4)};
    // What reaches past the region is left out.
    QTest::newRow("past the edge") << page(QSize(4, 4), {QPoint(0, 0), QPoint(3, 3)}) << page(QSize(4, 4))
                                   << QSize(10, 3) << QPoint(8, 1) << QList<QPoint>{QPoint(8, 1)};
    QTest::newRow("before the edge") << page(QSize(4, 4), {QPoint(0, 0), QPoint(3, 3)}) << page(QSize(4, 4))
                                     << QSize(3, 3) << QPoint(-1, -1) << QList<QPoint>{QPoint(2, 2)};
    QTest::newRow("no rendering without values") << page(small, {QPoint(2, 1)}) << QImage() << small << QPoint()
                                                 << QList<QPoint>();
    QTest::newRow("no rendering with values") << QImage() << page(small, {QPoint(2, 1)}) << small << QPoint()
                                              << QList<QPoint>();
}

void TestFormsMask::mask()
{
    QFETCH(QImage, withValues);
    QFETCH(QImage, withoutValues);
    QFETCH(QSize, size);
    QFETCH(QPoint, offset);
    QFETCH(QList<QPoint>, expected);

    const QImage mask = formsMask(withValues, withoutValues, size, offset);
    QCOMPARE(mask.format(), QImage::Format_Mono);
    QCOMPARE(mask.size(), size);
    QCOMPARE(mask.colorTable(), (QVector<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
    QCOMPARE(marks(mask), expected);
}

void TestFormsMask::ownSize()
{
    const QImage mask = formsMask(page(QSize(5, 4), {QPoint(4, 3)}), page(QSize(5, 4)));
    QCOMPARE(mask.format(), QImage::Format_Mono);
    QCOMPARE(mask.size(), QSize(5, 4));
    QCOMPARE(marks(mask), QList<QPoint>{QPoint(4, 3)});
}

void TestFormsMask::noMaskOfNoSize()
{
    QVERIFY(formsMask(page(QSize(2, 2)), page(QSize(2, 2)), QSize(0, 0), QPoint()).isNull());
}

QTEST_MAIN(TestFormsMask)
#include "test_forms_mask.moc"
