// Whole-document text search.

#include "pdf_main_window.h"

#include <poppler-qt5.h>

#include <memory>

QList<QPair<int, QRectF> > PdfMainWindow::findText(QString text, SearchFlag flag)
{
    QList<QPair<int, QRectF> > results;
    if (!document)
        return results;
    const Poppler::Page::SearchFlags flags(static_cast<Poppler::Page::SearchFlag>(flag));
    const int pages = document->numPages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<Poppler::Page> page(document->page(i));
        if (!page)
            continue;
        const QList<QRectF> hits = page->search(text, flags, Poppler::Page::Rotate0);
        for (const QRectF &hit : hits)
            results.append(qMakePair(i + 1, hit));
    }
    return results;
}
