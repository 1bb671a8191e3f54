// Collecting the words inside a rubber band, marking them and copying them.

#include "window/pdf_main_window.h"

#include "window/viewer_log.h"

#include <QClipboard>
#include <QGraphicsPixmapItem>
#include <QGuiApplication>
#include <QPainter>

#include <poppler-qt5.h>

#include <memory>

namespace {
const QColor selectionColor(0, 0, 100, 100);
}

void PdfMainWindow::onSelectedRect(const QRect &selectedRectangle)
{
    if (!document || currentPage < 1 || currentPage > document->numPages())
        return;
    // currentPage counts from 1, poppler's pages from 0.
    std::unique_ptr<Poppler::Page> page(document->page(currentPage - 1));
    if (!page) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::onSelectedRect(const QRect&)")
            << "Failed to create page: " << currentPage - 1;
        return;
    }

    // Built from width and height, since QRect's right() and bottom() lie one pixel short of the
    // true edge.
    const QRectF selection = toPopplerRectangle(QRectF(selectedRectangle.left(), selectedRectangle.top(),
                                                       selectedRectangle.width(),
                                                       selectedRectangle.height()));
    QString text;
    QRectF covered;
    {
        QList<Poppler::TextBox *> boxes = page->textList(Poppler::Page::Rotate0);
        // The caller owns the boxes textList() returns; taking them over here frees the skipped
        // ones too.
        std::vector<std::unique_ptr<Poppler::TextBox>> owned(boxes.begin(), boxes.end());
        for (const auto &box : owned) {
            // Only words wholly inside the band count; one cut by its edge is left out.
            if (!selection.contains(box->boundingBox()))
                continue;
            text += box->text();
            if (box->hasSpaceAfter())
                text += QLatin1Char(' ');
            // Uniting with the initial null rectangle gives the first box itself, so the origin is
            // not drawn in.
            covered = covered.united(box->boundingBox());
        }
    }
    // A band without text leaves the earlier selection and its mark as they were.
    if (text.isEmpty())
        return;

    // Takes the earlier marks off first, or the translucent colours would add up.
    refreshPage();
    if (pageItem && !pageItem->pixmap().isNull()) {
        QImage image = takePageImage();
        QPainter painter(&image);
        // One rectangle spans all the words, gaps included.
        painter.fillRect(toSceneRectangle(covered), selectionColor);
        painter.end();
        pageItem->setPixmap(QPixmap::fromImage(std::move(image)));
    }
    selectedText = text;
}

void PdfMainWindow::copyBufferToClipboard()
{
    QGuiApplication::clipboard()->setText(selectedText, QClipboard::Clipboard);
}
