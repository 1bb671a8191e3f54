/*
 * Turns the bytes sent to a label printer into greyscale images that tests can measure. graphics()
 * finds each ~DG header, checks its sizes, expands the compressed digits into packed bits row by
 * row, then spreads the bits to one byte a dot. The first fault ends the scan. printWidth()
 * searches the same bytes on its own and needs no decoding first.
 */
#include "zpl_decode.h"

#include <QRegularExpression>

#include <cstring>

namespace {

// Gives 0 to 15, or -1 for a character that is no digit, which graphics() uses to tell data from
// stray characters.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A repeat count letter's count, 0 for any other character.
int repeatOf(char c)
{
    // 'Z' is left out and ends up as an unexpected character.
    if (c >= 'G' && c <= 'Y')
        return c - 'G' + 1;
    // Steps of twenty: 'g' is 20, 'h' is 40, 'z' is 400.
    if (c >= 'g' && c <= 'z')
        return (c - 'g' + 1) * 20;
    return 0;
}

} // namespace

double ZplGraphic::blackShare() const
{
    // A null image has no dots, and the division below would be by zero.
    if (image.isNull())
        return 0;
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            black += line[x] == 0;
    }
    return double(black) / (double(image.width()) * image.height());
}

namespace ZplDecode {

QList<ZplGraphic> graphics(const QByteArray &data, QString *error)
{
    if (error)
        error->clear();
    QList<ZplGraphic> found;
    int at = 0;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return found;
    };
    while ((at = data.indexOf("~DG", at)) >= 0) {
        // ~DGname,total,bytesPerRow, then the data.
        const int firstComma = data.indexOf(',', at);
        // A missing comma passes on as -1, so testing the third one covers all three.
        const int secondComma = firstComma < 0 ? -1 : data.indexOf(',', firstComma + 1);
        const int thirdComma = secondComma < 0 ? -1 : data.indexOf(',', secondComma + 1);
        if (thirdComma < 0)
            return fail(QStringLiteral("a ~DG header is cut short"));
        ZplGraphic graphic;
        graphic.name = QString::fromLatin1(data.mid(at + 3, firstComma - at - 3));
        bool totalOk = false;
        bool rowOk = false;
        const int total = data.mid(firstComma + 1, secondComma - firstComma - 1).trimmed().toInt(&totalOk);
        graphic.bytesPerRow = data.mid(secondComma + 1, thirdComma - secondComma - 1).trimmed().toInt(&rowOk);
        // The check for a positive bytesPerRow comes before the modulo, which would otherwise
        // divide by zero. A total of 8 with 2 bytes a row gives 4 rows of 4 digits, 16 dots wide.
        if (!totalOk || !rowOk || graphic.bytesPerRow <= 0 || total <= 0 || total % graphic.bytesPerRow)
            return fail(QStringLiteral("a ~DG header is malformed"));
        graphic.rows = total / graphic.bytesPerRow;
        const int digitsPerRow = 2 * graphic.bytesPerRow;
        QByteArray bits(total, '\0');
        QByteArray row(digitsPerRow, '0');
        // Starts as zeros, so a ':' in the first row gives a white row.
        QByteArray previous(digitsPerRow, '0');
        int rowsDone = 0;
        int digits = 0;
        int repeat = 0;
        int p = thirdComma + 1;
        // Packs two digits into each byte ('A' and '5' give 0xA5), then resets for the next row.
        // The row must be saved in previous before it is cleared, or ':' would copy zeros.
        auto endRow = [&]() {
            for (int i = 0; i < graphic.bytesPerRow; ++i) {
                bits[rowsDone * graphic.bytesPerRow + i] =
                    char(hexValue(row[2 * i]) << 4 | hexValue(row[2 * i + 1]));
            }
            previous = row;
            row.fill('0');
            digits = 0;
            ++rowsDone;
        };
        for (; p < data.size() && rowsDone < graphic.rows; ++p) {
            const char c = data.at(p);
            // Skipped without touching repeat, so a count still applies to a digit on the next
            // line.
            if (c == '\n' || c == '\r' || c == ' ')
                continue;
            if (const int count = repeatOf(c)) {
                // Counts add up: "hIF" is 40 + 3, so 43 times F. The continue keeps the sum from
                // being reset at the end of the loop.
                repeat += count;
                continue;
            }
            if (c == ':') {
                if (digits != 0)
                    return fail(QStringLiteral("a row copy inside a row"));
                row = previous;
                endRow();
            } else if (c == ',' || c == '!') {
                // At the start of a row this fills the whole row; after a full row, which has
                // already ended itself, it therefore makes another one.
                for (; digits < digitsPerRow; ++digits)
                    row[digits] = c == ',' ? '0' : 'F';
                endRow();
            } else if (hexValue(c) >= 0) {
                const int times = repeat > 0 ? repeat : 1;
                for (int i = 0; i < times; ++i) {
                    // A run may not spill into the next row: with 4 digits a row, "KF" (five times
                    // F) fails here.
                    if (digits >= digitsPerRow)
                        return fail(QStringLiteral("row %1 is too long").arg(rowsDone));
                    row[digits++] = c;
                }
                if (digits == digitsPerRow)
                    endRow();
            } else {
                return fail(QStringLiteral("unexpected '%1' in graphic data").arg(QLatin1Char(c)));
            }
            repeat = 0;
        }
        if (rowsDone < graphic.rows)
            return fail(QStringLiteral("graphic ends at row %1 of %2").arg(rowsDone).arg(graphic.rows));
        graphic.image = QImage(graphic.widthDots(), graphic.rows, QImage::Format_Grayscale8);
        for (int y = 0; y < graphic.rows; ++y) {
            uchar *out = graphic.image.scanLine(y);
            // The packed rows have no padding, but QImage may pad its lines, so each side finds
            // its row start separately.
            const auto *in = reinterpret_cast<const uchar *>(bits.constData()) + y * graphic.bytesPerRow;
            // The highest bit is the leftmost dot: x = 10 reads byte 1 with mask 0x20.
            for (int x = 0; x < graphic.widthDots(); ++x)
                out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
        found.append(graphic);
        // Goes on behind the decoded data, so it is not searched again.
        at = p;
    }
    return found;
}

int printWidth(const QByteArray &data)
{
    const QRegularExpression pw(QStringLiteral("\\^PW(\\d+)"));
    int width = -1;
    auto it = pw.globalMatch(QString::fromLatin1(data));
    // Each match overwrites the one before, so the last width stays.
    while (it.hasNext())
        width = it.next().captured(1).toInt();
    return width;
}

} // namespace ZplDecode
