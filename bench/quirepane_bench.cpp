// quirepane_bench: the page view driven through the real window, measured
// against the bare poppler calls that do the same work, in one run.
//
//   quirepane_bench [--pages N] [--repeat N] [pdf...]
//
// Without files it takes real documents from the corpus beside the project,
// else the generated fixtures. Window and bare runs are interleaved, every
// kind of run is warmed up first, and medians are printed as a table:
//   (1) page change: next-page button until the new image is in the scene,
//       against Document::page + renderToImage of that page at that dpi;
//   (2) zoom step and (3) fit, against the same rendering done bare;
//   (4) peak resident memory of the step to 300 %, against a bare rendering
//       at 216 dpi (at most 1.05 times), and that the scene then holds one
//       page image; (4b) the peak of opening a page of 10,000 points, above
//       the idle window, against the bare rendering within the pixel budget
//       (image and poppler's alpha plane: at most 1.25 budgets);
//   (5) whole-document findText for a frequent and an absent word on the
//       largest document, against a bare Page::search loop; (5b) the same
//       findText on its worker threads against its single loop
//       (QUIREPANE_SEARCH_THREADS=1), with the core and worker counts and
//       the target of 1.3 / min(cores, 8); (5c) the peak resident memory of
//       a search on the workers, against one document's own footprint
//       (loaded from its bytes and searched once), limit footprint times
//       workers plus 50 MiB;
//   (6) a selection over the whole page, against a bare textList (and, as
//       (6b), textList plus the rendering the selection does by design);
//   (7) opening a page whose text field holds one word of 1 MB, against the
//       bare load and rendering (under a second);
//   (8) a turn to the page the render worker rendered ahead, against a
//       bare rendering of it (at most 0.25 times);
//   (9) from the start of a viewer process to its first painted page: the
//       quirepane program (paint_probe preloaded tells of the paint)
//       against minimal_viewer (Qt and poppler alone), in alternating order
//       (at most 1.1 times); (10) the resident size of both once the page is
//       painted (at most 1.15 times); (10b) the bench run again as the
//       window shows a document (--first-page), after a whole-document
//       search (back within 10 % of the size before);
//   (11) the first opening of the print dialog on each document, against
//       50 ms, and the memory it keeps once closed;
//   (10c) the resident size once whole-document searches have ended, against
//       the size before it: at most 1.10 times (and, in the note, after a
//       search through the search field, which also shows a new page);
//   (12) whole-document findText against `pdftotext` run as 8 processes
//       over 8 equal page ranges at once (wall time, target <= 1.0), and
//       whether the two find the same hits per page in page order (the
//       text pdftotext prints, lower-cased, counted without overlaps).
//       Where the window loses, the cost is poppler-qt5's per page: each
//       Page::search (as textList and text) displays the page on a fresh
//       copy of the document's cross-reference table, so every object the
//       page needs that sits in a compressed object stream is inflated
//       and parsed again for every page (perf on the 894-page book: 67 %
//       of the time under XRef::fetch, 11 % in the page's content), where
//       pdftotext keeps one table for the whole run.

#include "allocator_settings.h"
#include "first_page.h"
#include "platform_settings.h"
#include "bench_start.h"
#include "bench_support.h"
#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"

#include "document/page_render.h"
#include "document/render_worker.h"
#include "label_print_bench.h"
#include "print_bench.h"

#include "moduleresourceicons.h"
#include "navigationbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using BenchSupport::elapsedMs;
using BenchSupport::median;
using BenchSupport::procStatusKb;
using BenchSupport::resetPeak;
using BenchSupport::settle;

using SearchResults = QList<QPair<int, QRectF>>;

const double viewWidth = 1024.0;
const double viewHeight = 462.0;

struct Row
{
    QString measure;
    QString document;
    int samples = 0;
    double window = 0.0;
    double bare = 0.0;
    double ratio = 0.0;
    QString unit;
    QString note;
};

struct Paired
{
    std::vector<double> window;
    std::vector<double> bare;
    std::vector<double> ratio;

    void add(double w, double b)
    {
        window.push_back(w);
        bare.push_back(b);
        ratio.push_back(b > 0 ? w / b : 0.0);
    }
    Row row(const QString &measure, const QString &document, const QString &note = QString()) const
    {
        return Row{measure, document, int(ratio.size()), median(window), median(bare), median(ratio),
                   QStringLiteral("ms"), note};
    }
};

// The real window at the device's size, with its toolbar controls found
// where the toolbar layout puts them.
class WindowUnderTest
{
public:
    WindowUnderTest()
        : window(new PdfMainWindow(false, nullptr))
    {
        window->setFixedSize(1024, 540);
        window->show();
        settle(100);
        bar = window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
        QLayoutItem *toolbar = bar && bar->layout() ? bar->layout()->itemAt(0) : nullptr;
        QLayout *toolRow = toolbar && toolbar->layout() && toolbar->layout()->itemAt(1)
            ? toolbar->layout()->itemAt(1)->layout()
            : nullptr;
        if (toolRow && toolRow->itemAt(2))
            next = qobject_cast<QAbstractButton *>(toolRow->itemAt(2)->widget());
        if (bar) {
            zoomIn = bar->findChild<QPushButton *>(QStringLiteral("navigationZoomInButton"));
            zoomOut = bar->findChild<QPushButton *>(QStringLiteral("navigationZoomOutButton"));
            fit = bar->findChild<QPushButton *>(QStringLiteral("navigationZoomFitButton"));
        }
        view = window->findChild<QGraphicsView *>();
    }

    bool usable() const { return bar && next && zoomIn && zoomOut && fit && view && view->scene(); }

    QList<QGraphicsPixmapItem *> pageImages() const
    {
        QList<QGraphicsPixmapItem *> images;
        for (QGraphicsItem *item : view->scene()->items()) {
            if (auto *image = qgraphicsitem_cast<QGraphicsPixmapItem *>(item))
                images << image;
        }
        return images;
    }
    qint64 imageKey() const
    {
        const QList<QGraphicsPixmapItem *> images = pageImages();
        return images.size() == 1 ? images.first()->pixmap().cacheKey() : 0;
    }
    QSize imageSize() const
    {
        const QList<QGraphicsPixmapItem *> images = pageImages();
        return images.size() == 1 ? images.first()->pixmap().size() : QSize();
    }
    int currentPage() const { return window->property("CurrentPageNumber").toInt(); }

    std::unique_ptr<PdfMainWindow> window;
    NavigationBar *bar = nullptr;
    QAbstractButton *next = nullptr;
    QPushButton *zoomIn = nullptr;
    QPushButton *zoomOut = nullptr;
    QPushButton *fit = nullptr;
    QGraphicsView *view = nullptr;
};

class Bench
{
public:
    int pages = 30;
    int repeat = 5;
    std::vector<Row> rows;
    QStringList problems;

    void runDocument(const QString &file);
    void runSearch(const QString &file);
    // Last: it fixes the allocator's large-block threshold for the rest of
    // the run.
    void runMemory(const QString &file);
    void runHugePage(const QString &file);
    void runLongField(const QString &formsFile);
    void runSearchVersusPdftotext(const QString &file);
    void runSearchMemory(const QString &file);
    void runFirstPage(const QStringList &files);
    void runFirstPrintDialog(const QString &file);

private:
    QImage bareRender(Poppler::Document *document, int page, double dpi)
    {
        std::unique_ptr<Poppler::Page> p(document->page(page - 1));
        return p ? p->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0) : QImage();
    }
    static double fitDpi(Poppler::Document *document, int page)
    {
        std::unique_ptr<Poppler::Page> p(document->page(page - 1));
        if (!p)
            return 0.0;
        const QSizeF size = p->pageSizeF();
        return (std::min(viewWidth / size.width(), viewHeight / size.height()) - 0.01) * 72.0;
    }
    void check(bool condition, const QString &what)
    {
        if (!condition && !problems.contains(what))
            problems << what;
    }
};

void Bench::runDocument(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare || bare->isLocked()) {
        problems << QStringLiteral("%1: poppler cannot open it").arg(name);
        return;
    }
    WindowUnderTest w;
    if (!w.usable()) {
        problems << QStringLiteral("the window's toolbar controls were not found");
        return;
    }
    w.window->openFileByPath(file);
    settle();
    if (w.currentPage() != 1 || w.pageImages().size() != 1) {
        problems << QStringLiteral("%1: the window shows no first page").arg(name);
        return;
    }

    // Warm-up: the first renderings of a document build its caches, in
    // both runs alike.
    const int last = std::min(bare->numPages(), pages + 1);
    for (int i = 0; i < 2; ++i) {
        w.zoomIn->click();
        settle();
        w.zoomOut->click();
        settle();
        bareRender(bare.get(), 1, 172.8);
        bareRender(bare.get(), 1, 158.4);
    }

    // Per page: fit, zoom in from fit (240 %), zoom out (220 %), next page.
    // Each window step is paired with the same rendering done bare, at the
    // same resolution; the order alternates from page to page. Like the
    // window, which drops the image shown before it renders the next, the
    // bare run releases its previous image within the measured time.
    Paired pageChange, zoomStep, fitStep;
    QImage previous = bareRender(bare.get(), 1, 158.4);
    for (int page = 1; page < last || (last == 1 && page == 1); ++page) {
        const bool windowFirst = page % 2;
        auto pair = [&](Paired &into, const std::function<void()> &windowStep, int barePage, double dpi) {
            const qint64 before = w.imageKey();
            double windowMs = 0.0;
            double bareMs = 0.0;
            QImage image;
            auto runWindow = [&] {
                windowMs = elapsedMs(windowStep);
                settle();
            };
            auto runBare = [&] {
                bareMs = elapsedMs([&] {
                    previous = QImage();
                    image = bareRender(bare.get(), barePage, dpi);
                });
            };
            if (windowFirst) {
                runWindow();
                runBare();
            } else {
                runBare();
                runWindow();
            }
            check(w.imageKey() != before && w.imageKey() != 0,
                  QStringLiteral("%1: a step left no new page image in the scene").arg(name));
            check(w.imageSize() == image.size(),
                  QStringLiteral("%1: the window's image differs in size from the bare one").arg(name));
            into.add(windowMs, bareMs);
            previous = image;
        };
        pair(fitStep, [&] { w.fit->click(); }, page, fitDpi(bare.get(), page));
        pair(zoomStep, [&] { w.zoomIn->click(); }, page, 2.4 * 72.0);
        pair(zoomStep, [&] { w.zoomOut->click(); }, page, 2.2 * 72.0);
        if (page + 1 <= bare->numPages()) {
            pair(pageChange, [&] { w.next->click(); }, page + 1, 2.2 * 72.0);
            check(w.currentPage() == page + 1, QStringLiteral("%1: next page did not move on").arg(name));
        }
    }
    if (!pageChange.ratio.empty())
        rows.push_back(pageChange.row(QStringLiteral("(1) page change"), name));

    // (8) A turn to the page rendered ahead, once the worker holds it,
    // against the bare rendering of that page at the same resolution.
    {
        PdfMainWindowTestAccess access(w.window.get());
        w.window->setProperty("CurrentPageNumber", 1);
        settle();
        Paired ahead;
        for (int page = 1; page < last; ++page) {
            const auto prefetched = [&] {
                return access.renderWorker() && access.renderWorker()->prefetchedPages().contains(page);
            };
            QElapsedTimer waited;
            waited.start();
            while (!prefetched() && waited.elapsed() < 5000)
                settle(5);
            if (!prefetched()) {
                check(false, QStringLiteral("%1: page %2 was not rendered ahead").arg(name).arg(page + 1));
                continue;
            }
            const double dpi = access.resolution();
            const double windowMs = elapsedMs([&] { w.next->click(); });
            check(w.currentPage() == page + 1, QStringLiteral("%1: next page did not move on").arg(name));
            settle(5);
            const double bareMs = elapsedMs([&] { bareRender(bare.get(), page + 1, dpi); });
            ahead.add(windowMs, bareMs);
        }
        if (!ahead.ratio.empty()) {
            Row row = ahead.row(QStringLiteral("(8) turn to page ahead"), name, QStringLiteral("target <= 0.25"));
            check(row.ratio <= 0.25, QStringLiteral("%1: a turn to a page rendered ahead took %2 of a bare rendering")
                                         .arg(name)
                                         .arg(row.ratio, 0, 'f', 3));
            rows.push_back(row);
        }
    }
    rows.push_back(zoomStep.row(QStringLiteral("(2) zoom step"), name));
    rows.push_back(fitStep.row(QStringLiteral("(3) fit"), name));

    // A selection over the whole of page 1 against the bare word list of that
    // page (and the word list plus the rendering, which the selection does by
    // design before it paints its mark).
    w.window->setProperty("CurrentPageNumber", 1);
    settle();
    const QRect whole = w.view->scene()->sceneRect().toRect().adjusted(0, 0, -1, -1);
    Paired selection, selectionRendered;
    for (int i = 0; i < 2 * repeat + 2; ++i) {
        double windowMs = elapsedMs([&] { QMetaObject::invokeMethod(w.view, "selectedRect", Q_ARG(QRect, whole)); });
        settle();
        double listMs = elapsedMs([&] {
            std::unique_ptr<Poppler::Page> p(bare->page(0));
            const QList<Poppler::TextBox *> boxes = p->textList(Poppler::Page::Rotate0);
            std::vector<std::unique_ptr<Poppler::TextBox>> owned(boxes.begin(), boxes.end());
        });
        double listAndRenderMs = elapsedMs([&] {
            std::unique_ptr<Poppler::Page> p(bare->page(0));
            const QList<Poppler::TextBox *> boxes = p->textList(Poppler::Page::Rotate0);
            std::vector<std::unique_ptr<Poppler::TextBox>> owned(boxes.begin(), boxes.end());
            const QImage image = p->renderToImage(158.4, 158.4, -1, -1, -1, -1, Poppler::Page::Rotate0);
            Q_UNUSED(image);
        });
        if (i >= 2) {
            selection.add(windowMs, listMs);
            selectionRendered.add(windowMs, listAndRenderMs);
        }
    }
    rows.push_back(selection.row(QStringLiteral("(6) selection, whole page"), name,
                                 QStringLiteral("bare: textList")));
    rows.push_back(selectionRendered.row(QStringLiteral("(6b) selection, whole page"), name,
                                         QStringLiteral("bare: textList + renderToImage")));
}

void Bench::runMemory(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare)
        return;
    WindowUnderTest w;
    w.window->openFileByPath(file);
    settle();
    // Up to 280 % first: the step to 300 % is measured.
    for (int i = 0; i < 3; ++i)
        w.zoomIn->click();
    settle();
    const QSize old = w.imageSize();
    const qint64 oldImageKb = qint64(old.width()) * old.height() * 4 / 1024;

    // The window's figures are taken above the state without a page image:
    // the step releases the 280 % image before it renders the new one.
    malloc_trim(0);
    const qint64 baseline = procStatusKb("VmRSS") - oldImageKb;
    const bool peakReset = resetPeak();
    w.zoomIn->click();
    const qint64 windowPeak = procStatusKb("VmHWM") - baseline;
    settle();
    malloc_trim(0);
    const qint64 windowHeld = procStatusKb("VmRSS") - baseline;
    const QList<QGraphicsPixmapItem *> images = w.pageImages();

    malloc_trim(0);
    const qint64 bareBefore = procStatusKb("VmRSS");
    resetPeak();
    QSize bareSize;
    {
        const QImage image = bareRender(bare.get(), 1, 3.0 * 72.0);
        bareSize = image.size();
    }
    const qint64 barePeak = procStatusKb("VmHWM") - bareBefore;

    check(images.size() == 1, QStringLiteral("%1: the scene holds %2 page images at 300 %").arg(name).arg(images.size()));
    check(w.imageSize() == bareSize, QStringLiteral("%1: the 300 % image differs in size").arg(name));
    check(barePeak > 0 && double(windowPeak) / barePeak <= 1.05,
          QStringLiteral("%1: the step to 300 % peaked at more than 1.05 times the bare rendering").arg(name));
    const double imageMiB = qint64(bareSize.width()) * bareSize.height() * 4 / 1048576.0;
    rows.push_back(Row{QStringLiteral("(4) peak memory at 300 %"), name, 1, windowPeak / 1024.0, barePeak / 1024.0,
                       barePeak > 0 ? double(windowPeak) / barePeak : 0.0, QStringLiteral("MiB"),
                       QStringLiteral("%1 page image of %2 MiB in the scene, %3 MiB held after%4")
                           .arg(images.size())
                           .arg(imageMiB, 0, 'f', 1)
                           .arg(windowHeld / 1024.0, 0, 'f', 1)
                           .arg(peakReset ? QString() : QStringLiteral("; peak not resettable"))});
}

const char searchThreadsVariable[] = "QUIREPANE_SEARCH_THREADS";

// The number of worker threads findText searches a document of the given
// pages with: the setting, else the ideal thread count, at most 8.
int searchWorkers(int pages)
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue(searchThreadsVariable, &ok);
    const int threads = ok && wanted >= 1 ? wanted : QThread::idealThreadCount();
    return qMax(1, qMin(qMin(threads, 8), pages));
}

// Runs work with QUIREPANE_SEARCH_THREADS set to value (empty: as it was).
void withSearchThreads(const QByteArray &value, const std::function<void()> &work)
{
    const bool wasSet = qEnvironmentVariableIsSet(searchThreadsVariable);
    const QByteArray was = qgetenv(searchThreadsVariable);
    if (!value.isEmpty())
        qputenv(searchThreadsVariable, value);
    work();
    if (wasSet)
        qputenv(searchThreadsVariable, was);
    else
        qunsetenv(searchThreadsVariable);
}

void Bench::runHugePage(const QString &file)
{
    // (4b) A page of 10,000 points opened at the starting 220 %: one image
    // of it would take 2.4 GB. Within the pixel budget it takes one budget
    // of image (4 bytes a pixel) and, while poppler draws, its alpha plane
    // (1 byte a pixel), under the memory budget: against the bare rendering
    // at the same resolution.
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare)
        return;
    qint64 peak = 0;
    QSize size;
    bool peakReset = false;
    {
        WindowUnderTest w;
        settle();
        malloc_trim(0);
        const qint64 idle = procStatusKb("VmRSS");
        peakReset = resetPeak();
        w.window->openFileByPath(file);
        peak = procStatusKb("VmHWM") - idle;
        settle();
        size = w.imageSize();
    }
    settle();
    malloc_trim(0);
    const qint64 bareBefore = procStatusKb("VmRSS");
    resetPeak();
    QSize bareSize;
    {
        std::unique_ptr<Poppler::Page> page(bare->page(0));
        const double dpi = page ? PageRender::resolutionWithinBudget(page->pageSizeF(), 2.2 * 72.0) : 0.0;
        bareSize = bareRender(bare.get(), 1, dpi).size();
    }
    const qint64 barePeak = procStatusKb("VmHWM") - bareBefore;

    const double budgetMiB = PageRender::memoryBudget / 1048576.0;
    check(!size.isEmpty() && size == bareSize, QStringLiteral("%1: the huge page's image is not the bare one").arg(name));
    check(peak / 1024.0 <= budgetMiB && double(peak) <= 1.05 * barePeak,
          QStringLiteral("%1: opening took %2 MiB above the idle window").arg(name).arg(peak / 1024.0, 0, 'f', 1));
    rows.push_back(Row{QStringLiteral("(4b) peak memory, huge page"), name, 1, peak / 1024.0, barePeak / 1024.0,
                       barePeak > 0 ? double(peak) / barePeak : 0.0, QStringLiteral("MiB"),
                       QStringLiteral("above the idle window; image %1 x %2, budget %3 MiB%4")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(budgetMiB, 0, 'f', 1)
                           .arg(peakReset ? QString() : QStringLiteral("; peak not resettable"))});
}

void Bench::runLongField(const QString &formsFile)
{
    // (7) A text field holding one word of 1 MB: opening the page with it,
    // against the bare load and rendering of the same page.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("long-field.pdf"));
    {
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(formsFile));
        std::unique_ptr<Poppler::Page> page(document ? document->page(0) : nullptr);
        if (!page)
            return;
        const QList<Poppler::FormField *> fields = page->formFields();
        std::vector<std::unique_ptr<Poppler::FormField>> owned(fields.begin(), fields.end());
        for (const auto &field : owned) {
            if (field->type() == Poppler::FormField::FormText
                && static_cast<Poppler::FormFieldText *>(field.get())->textType() == Poppler::FormFieldText::Normal) {
                static_cast<Poppler::FormFieldText *>(field.get())->setText(QString(1 << 20, QLatin1Char('x')));
                break;
            }
        }
        std::unique_ptr<Poppler::PDFConverter> converter(document->pdfConverter());
        converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
        converter->setOutputFileName(file);
        if (!converter->convert())
            return;
    }
    Paired open;
    for (int i = 0; i < repeat + 1; ++i) {
        WindowUnderTest w;
        const double windowMs = elapsedMs([&] { w.window->openFileByPath(file); });
        const double bareMs = elapsedMs([&] {
            std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
            bareRender(document.get(), 1, 158.4);
        });
        if (i > 0)
            open.add(windowMs, bareMs);
    }
    rows.push_back(open.row(QStringLiteral("(7) open, 1 MB field value"), QFileInfo(formsFile).fileName(),
                            QStringLiteral("one word of 1 MB in a one-line field")));
    check(median(open.window) < 1000.0, QStringLiteral("opening the page with a 1 MB field value took a second or more"));
}

void Bench::runSearch(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare)
        return;
    WindowUnderTest w;
    w.window->openFileByPath(file);
    settle();

    const int cores = QThread::idealThreadCount();
    const int workers = searchWorkers(bare->numPages());
    const double target = 1.3 / std::min(std::max(cores, 1), 8);
    auto findText = [&](const QString &text, const QByteArray &threads, SearchResults &results) {
        double ms = 0.0;
        withSearchThreads(threads, [&] {
            ms = elapsedMs([&] {
                QMetaObject::invokeMethod(w.window.get(), "findText",
                                          QGenericReturnArgument("QList<QPair<int,QRectF> >", &results),
                                          Q_ARG(QString, text));
            });
        });
        return ms;
    };

    // One document's own footprint: loaded from its bytes (which it holds)
    // and searched once on one thread, as the open document and each worker
    // are.
    const QString frequent = QStringLiteral("the");
    malloc_trim(0);
    const qint64 footprintBefore = procStatusKb("VmRSS");
    const bool peakReset = resetPeak();
    {
        QFile input(file);
        const QByteArray bytes = input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
        std::unique_ptr<Poppler::Document> own(Poppler::Document::loadFromData(bytes));
        for (int p = 0; own && p < own->numPages(); ++p) {
            std::unique_ptr<Poppler::Page> page(own->page(p));
            if (page)
                page->search(frequent, Poppler::Page::IgnoreCase, Poppler::Page::Rotate0);
        }
    }
    const qint64 footprint = procStatusKb("VmHWM") - footprintBefore;

    // The first search on the workers, above the window's state before it;
    // what the process still holds after it, as the allocator leaves it and
    // trimmed.
    malloc_trim(0);
    const qint64 searchBefore = procStatusKb("VmRSS");
    resetPeak();
    SearchResults results;
    findText(frequent, QByteArray(), results);
    const qint64 searchPeak = procStatusKb("VmHWM") - searchBefore;
    const qint64 searchHeld = procStatusKb("VmRSS") - searchBefore;
    malloc_trim(0);
    const qint64 searchHeldTrimmed = procStatusKb("VmRSS") - searchBefore;

    const double limitMiB = footprint / 1024.0 * workers + 50.0;
    check(searchPeak / 1024.0 <= limitMiB, QStringLiteral("%1: a search peaked at %2 MiB, limit %3 MiB")
                                               .arg(name)
                                               .arg(searchPeak / 1024.0, 0, 'f', 1)
                                               .arg(limitMiB, 0, 'f', 1));
    rows.push_back(Row{QStringLiteral("(5c) peak memory of search"), name, 1, searchPeak / 1024.0, footprint / 1024.0,
                       footprint > 0 ? double(searchPeak) / footprint : 0.0, QStringLiteral("MiB"),
                       QStringLiteral("bare: one document's footprint; %1 workers, limit %2 MiB; held after: %3 MiB, "
                                      "%4 MiB trimmed%5")
                           .arg(workers)
                           .arg(limitMiB, 0, 'f', 1)
                           .arg(searchHeld / 1024.0, 0, 'f', 1)
                           .arg(searchHeldTrimmed / 1024.0, 0, 'f', 1)
                           .arg(peakReset ? QString() : QStringLiteral("; peak not resettable"))});

    const struct {
        const char *label;
        QString text;
    } words[] = {{"frequent", QStringLiteral("the")}, {"absent", QStringLiteral("qzxjvw")}};
    for (const auto &word : words) {
        Paired search;
        Paired versusSingle;
        SearchResults onWorkers;
        SearchResults single;
        int bareHits = -1;
        for (int i = 0; i < repeat + 1; ++i) {
            double workersMs = 0.0;
            double singleMs = 0.0;
            double bareMs = 0.0;
            const std::function<void()> runs[] = {
                [&] { workersMs = findText(word.text, QByteArray(), onWorkers); },
                [&] { singleMs = findText(word.text, QByteArray("1"), single); },
                [&] {
                    int hits = 0;
                    bareMs = elapsedMs([&] {
                        for (int p = 0; p < bare->numPages(); ++p) {
                            std::unique_ptr<Poppler::Page> page(bare->page(p));
                            if (page)
                                hits += page->search(word.text, Poppler::Page::IgnoreCase, Poppler::Page::Rotate0)
                                            .size();
                        }
                    });
                    bareHits = hits;
                },
            };
            // The order turns from round to round.
            for (int k = 0; k < 3; ++k)
                runs[(i + k) % 3]();
            if (i > 0) {
                search.add(workersMs, bareMs);
                versusSingle.add(workersMs, singleMs);
            }
        }
        check(onWorkers.size() == bareHits,
              QStringLiteral("%1: the window found %2 \"%3\", bare %4").arg(name).arg(onWorkers.size()).arg(word.text).arg(bareHits));
        check(onWorkers == single,
              QStringLiteral("%1: the workers' list for \"%2\" differs from the single loop's").arg(name, word.text));
        rows.push_back(search.row(QStringLiteral("(5) search, %1 word").arg(QLatin1String(word.label)), name,
                                  QStringLiteral("\"%1\": %2 hits in %3 pages")
                                      .arg(word.text)
                                      .arg(bareHits)
                                      .arg(bare->numPages())));
        Row row = versusSingle.row(QStringLiteral("(5b) workers/single, %1").arg(QLatin1String(word.label)), name,
                                   QStringLiteral("bare: single loop; %1 cores, %2 workers, target <= %3")
                                       .arg(cores)
                                       .arg(workers)
                                       .arg(target, 0, 'f', 3));
        check(row.ratio <= target, QStringLiteral("%1: workers took %2 of the single loop's time for the %3 word, target %4")
                                       .arg(name)
                                       .arg(row.ratio, 0, 'f', 3)
                                       .arg(QLatin1String(word.label))
                                       .arg(target, 0, 'f', 3));
        rows.push_back(row);
    }

}

namespace {

// Non-overlapping occurrences of word in text, both lower-cased.
int occurrences(const QString &text, const QString &word)
{
    const QString haystack = text.toLower();
    const QString needle = word.toLower();
    int count = 0;
    for (int at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

// Runs pdftotext over 8 equal page ranges at once into folder; the wall
// time in ms, or -1 when it cannot be run. pageTexts gets each page's text.
double pdftotextInRanges(const QString &file, int pages, const QString &folder, QStringList *pageTexts)
{
    const int ranges = std::min(8, pages);
    std::vector<std::unique_ptr<QProcess>> runs;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < ranges; ++i) {
        const int first = i * pages / ranges + 1;
        const int last = (i + 1) * pages / ranges;
        runs.emplace_back(new QProcess);
        runs.back()->start(QStringLiteral("pdftotext"),
                           {QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"), QString::number(last),
                            file, folder + QStringLiteral("/range-%1.txt").arg(i)});
    }
    bool ok = true;
    for (const auto &run : runs)
        ok = run->waitForFinished(120000) && run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0 && ok;
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!ok)
        return -1.0;
    if (pageTexts) {
        pageTexts->clear();
        for (int i = 0; i < ranges; ++i) {
            QFile out(folder + QStringLiteral("/range-%1.txt").arg(i));
            if (!out.open(QIODevice::ReadOnly))
                return -1.0;
            QStringList parts = QString::fromUtf8(out.readAll()).split(QLatin1Char('\f'));
            // Every page ends with a form feed.
            if (!parts.isEmpty() && parts.last().isEmpty())
                parts.removeLast();
            *pageTexts << parts;
        }
    }
    return ms;
}

} // namespace

void Bench::runSearchVersusPdftotext(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    QTemporaryDir folder;
    if (!bare || !folder.isValid())
        return;
    const int pages = bare->numPages();
    bare.reset();
    QStringList pageTexts;
    if (pdftotextInRanges(file, pages, folder.path(), &pageTexts) < 0 || pageTexts.size() != pages) {
        check(false, QStringLiteral("%1: pdftotext did not run over %2 pages").arg(name).arg(pages));
        return;
    }
    WindowUnderTest w;
    w.window->openFileByPath(file);
    settle();

    for (const QString &word : {QStringLiteral("the"), QStringLiteral("function"), QStringLiteral("qzxjvw")}) {
        Paired search;
        SearchResults results;
        for (int i = 0; i < repeat + 1; ++i) {
            double windowMs = 0.0;
            double toolMs = 0.0;
            const std::function<void()> runs[] = {
                [&] {
                    windowMs = elapsedMs([&] {
                        QMetaObject::invokeMethod(w.window.get(), "findText",
                                                  QGenericReturnArgument("QList<QPair<int,QRectF> >", &results),
                                                  Q_ARG(QString, word));
                    });
                },
                [&] { toolMs = pdftotextInRanges(file, pages, folder.path(), nullptr); },
            };
            runs[i % 2]();
            runs[(i + 1) % 2]();
            if (i > 0)
                search.add(windowMs, toolMs);
        }
        // The same hits: page by page, in page order.
        std::vector<int> windowCounts(size_t(pages), 0);
        bool ordered = true;
        int lastPage = 0;
        for (const auto &hit : qAsConst(results)) {
            ordered = ordered && hit.first >= lastPage && hit.first >= 1 && hit.first <= pages;
            lastPage = hit.first;
            if (hit.first >= 1 && hit.first <= pages)
                ++windowCounts[size_t(hit.first - 1)];
        }
        int differing = 0;
        int toolHits = 0;
        for (int p = 0; p < pages; ++p) {
            const int count = occurrences(pageTexts.at(p), word);
            toolHits += count;
            differing += count != windowCounts[size_t(p)];
        }
        Row row = search.row(QStringLiteral("(12) search vs pdftotext x8"), name,
                             QStringLiteral("\"%1\": %2 hits, pdftotext %3; %4 of %5 pages differ%6; target <= 1.0")
                                 .arg(word)
                                 .arg(results.size())
                                 .arg(toolHits)
                                 .arg(differing)
                                 .arg(pages)
                                 .arg(ordered ? QString() : QStringLiteral(", out of page order")));
        check(ordered, QStringLiteral("%1: the hits of \"%2\" are not in page order").arg(name, word));
        check(row.ratio <= 1.0, QStringLiteral("%1: the search for \"%2\" took %3 times pdftotext's over 8 ranges, "
                                               "target 1.0")
                                    .arg(name, word)
                                    .arg(row.ratio, 0, 'f', 2));
        rows.push_back(row);
    }
}

// The bench's own process in the part of the quirepane program: the window
// shown as the program shows it, the document opened, and its first page
// painted; reports as first_page.h says.
int runFirstPageChild(const QString &file, const QString &word)
{
    PdfMainWindow window(false, nullptr);
    window.setFixedSize(1024, 540);
    window.show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    auto *view = window.findChild<QGraphicsView *>();
    if (!view)
        return 1;
    FirstPage::PaintWatch watch;
    view->viewport()->installEventFilter(&watch);
    window.openFileByPath(file);
    watch.arm();
    if (!FirstPage::waitForPaint(watch))
        return 1;
    FirstPage::reportResident("rss-open");
    if (!word.isEmpty()) {
        // The size before the search once the window is idle: what it draws
        // ahead after the first paint is not the search's.
        settle(200);
        FirstPage::reportResident("rss-settled");
        SearchResults results;
        QMetaObject::invokeMethod(&window, "findText", QGenericReturnArgument("QList<QPair<int,QRectF> >", &results),
                                  Q_ARG(QString, word));
        settle(200);
        FirstPage::reportResident("rss-search");
        std::printf("hits %d\n", int(results.size()));
        std::fflush(stdout);
    }
    return 0;
}

// One viewer process: the time from its start to its "painted" line, and
// the resident sizes it reports (kB; -1 when none came).
struct FirstPageRun
{
    double paintedMs = -1.0;
    qint64 openKb = -1;
    qint64 settledKb = -1;
    qint64 searchKb = -1;
    int hits = -1;
};

FirstPageRun runViewer(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &extra = QProcessEnvironment())
{
    FirstPageRun run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")) && !environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
        if (!process.waitForReadyRead(60000) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            break;
        }
        output += process.readAllStandardOutput();
        if (run.paintedMs < 0 && output.contains("painted\n"))
            run.paintedMs = clock.nsecsElapsed() / 1e6;
        if (process.state() == QProcess::NotRunning && !process.bytesAvailable())
            break;
    }
    process.waitForFinished(60000);
    output += process.readAllStandardOutput();
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2)
            continue;
        if (words[0] == "rss-open")
            run.openKb = words[1].toLongLong();
        else if (words[0] == "rss-settled")
            run.settledKb = words[1].toLongLong();
        else if (words[0] == "rss-search")
            run.searchKb = words[1].toLongLong();
        else if (words[0] == "hits")
            run.hits = words[1].toInt();
    }
    return run;
}

void Bench::runFirstPage(const QStringList &files)
{
    // (9) From the start of a viewer process to its first painted page: the
    // quirepane program itself (told of the paint by a preloaded probe)
    // against the minimal viewer, in alternating order; (10) the resident
    // size once it is painted. (10b) The window's part of the program run
    // by the bench (which can search through it): the resident size after a
    // whole-document search for "the", against its size before (once idle
    // after the first paint, what it draws ahead included) and against
    // the minimal viewer's after the same search.
    const QString self = QCoreApplication::applicationFilePath();
    const QString word = QStringLiteral("the");
    QTemporaryDir folder;
    QProcessEnvironment probed;
    probed.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PAINT_PROBE));
    probed.insert(QStringLiteral("QUIREPANE_PAINT_PROBE"), QStringLiteral("1"));
    probed.insert(QStringLiteral("KV_LOG_FILE"), folder.filePath(QStringLiteral("quirepane.log")));
    probed.insert(QStringLiteral("KV_ANALYTICS_FILE"), folder.filePath(QStringLiteral("hits.jsonl")));
    probed.insert(QStringLiteral("KV_PRINT_SPOOL"), folder.filePath(QStringLiteral("spool")));
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        Paired painted, open, searched;
        std::vector<double> back;
        for (int round = 0; round < repeat + 1; ++round) {
            FirstPageRun program, window, minimal;
            const auto runProgram = [&] {
                program = runViewer(QStringLiteral(QUIREPANE_PROGRAM), {QStringLiteral("--kvtestmode"), file}, probed);
            };
            const auto runMinimal = [&] { minimal = runViewer(QStringLiteral(MINIMAL_VIEWER), {file, word}); };
            if (round % 2) {
                runProgram();
                runMinimal();
            } else {
                runMinimal();
                runProgram();
            }
            window = runViewer(self, {QStringLiteral("--first-page"), file, word});
            if (program.paintedMs < 0 || minimal.paintedMs < 0 || window.paintedMs < 0) {
                check(false, QStringLiteral("%1: a viewer process painted no first page").arg(name));
                continue;
            }
            check(window.hits == minimal.hits,
                  QStringLiteral("%1: the window found %2 \"%3\", the minimal viewer %4")
                      .arg(name).arg(window.hits).arg(word).arg(minimal.hits));
            // The first round warms the disk cache for all.
            if (round == 0)
                continue;
            painted.add(program.paintedMs, minimal.paintedMs);
            open.add(program.openKb / 1024.0, minimal.openKb / 1024.0);
            searched.add(window.searchKb / 1024.0, minimal.searchKb / 1024.0);
            const qint64 beforeSearchKb = window.settledKb > 0 ? window.settledKb : window.openKb;
            back.push_back(beforeSearchKb > 0 ? double(window.searchKb) / beforeSearchKb : 0.0);
        }
        if (painted.ratio.empty())
            continue;
        Row row = painted.row(QStringLiteral("(9) first painted page"), name,
                              QStringLiteral("quirepane against the minimal viewer; target <= 1.1"));
        check(row.ratio <= 1.1, QStringLiteral("%1: the first page took %2 times the minimal viewer's")
                                    .arg(name).arg(row.ratio, 0, 'f', 3));
        rows.push_back(row);
        row = open.row(QStringLiteral("(10) RSS after open"), name,
                       QStringLiteral("quirepane against the minimal viewer; target <= 1.15"));
        row.unit = QStringLiteral("MiB");
        check(row.ratio <= 1.15, QStringLiteral("%1: the resident size after open is %2 times the minimal viewer's")
                                     .arg(name).arg(row.ratio, 0, 'f', 3));
        rows.push_back(row);
        row = searched.row(QStringLiteral("(10b) RSS after a search"), name,
                           QStringLiteral("the window against the minimal viewer; after/before search %1 "
                                          "(before: idle after the first paint), target <= 1.10")
                               .arg(median(back), 0, 'f', 3));
        row.unit = QStringLiteral("MiB");
        check(median(back) <= 1.10, QStringLiteral("%1: the resident size after a search is %2 times that before")
                                        .arg(name).arg(median(back), 0, 'f', 3));
        rows.push_back(row);
    }
}

void Bench::runSearchMemory(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    WindowUnderTest w;
    w.window->openFileByPath(file);
    settle(200);
    QLineEdit *searchEdit = nullptr;
    for (QLineEdit *edit : w.window->findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == QLatin1String("Search.."))
            searchEdit = edit;
    }
    QPushButton *searchButton = w.window->findChild<QPushButton *>(QStringLiteral("searchButton"));
    if (!searchEdit || !searchButton)
        return;
    // The searches alone (findText, as the search button runs it), then one
    // through the search field, which also shows the first hit's page.
    const qint64 before = procStatusKb("VmRSS");
    std::vector<double> after;
    for (const QString &word : {QStringLiteral("the"), QStringLiteral("qzxjvw"), QStringLiteral("the")}) {
        SearchResults results;
        QMetaObject::invokeMethod(w.window.get(), "findText",
                                  QGenericReturnArgument("QList<QPair<int,QRectF> >", &results), Q_ARG(QString, word));
        results.clear();
        settle(100);
        after.push_back(procStatusKb("VmRSS") / 1024.0);
    }
    searchEdit->setText(QStringLiteral("the"));
    searchButton->click();
    settle(300);
    const double throughField = procStatusKb("VmRSS") / 1024.0;

    const double beforeMiB = before / 1024.0;
    const double worst = *std::max_element(after.begin(), after.end());
    const double ratio = beforeMiB > 0 ? worst / beforeMiB : 0.0;
    check(ratio <= 1.10, QStringLiteral("%1: after a search the window holds %2 MiB, %3 MiB before (limit 1.10 times)")
                             .arg(name)
                             .arg(worst, 0, 'f', 1)
                             .arg(beforeMiB, 0, 'f', 1));
    rows.push_back(Row{QStringLiteral("(10c) RSS after searches"), name, int(after.size()), worst, beforeMiB, ratio,
                       QStringLiteral("MiB"),
                       QStringLiteral("bare: before; after each of 3 searches: %1, %2, %3 MiB; target <= 1.10; "
                                      "then through the search field, first hit shown: %4 MiB")
                           .arg(after[0], 0, 'f', 1)
                           .arg(after[1], 0, 'f', 1)
                           .arg(after[2], 0, 'f', 1)
                           .arg(throughField, 0, 'f', 1)});
}

void Bench::runFirstPrintDialog(const QString &file)
{
    // (11) The first opening of the print dialog on a document, in test mode
    // (jobs to a spool folder), against the target of 50 ms; the resident
    // size it keeps once the dialog is closed again.
    const QString name = QFileInfo(file).fileName();
    std::vector<double> times;
    std::vector<double> kept;
    for (int round = 0; round < repeat; ++round) {
        std::unique_ptr<PdfMainWindow> window(new PdfMainWindow(true, nullptr));
        window->setFixedSize(1024, 540);
        window->show();
        settle(100);
        window->openFileByPath(file);
        settle(300);
        malloc_trim(0);
        const qint64 before = procStatusKb("VmRSS");
        QWidget *dialog = nullptr;
        const double ms = elapsedMs([&] {
            QMetaObject::invokeMethod(window.get(), "onPrintClicked");
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("MultiPagePrintDialog") && widget->isVisible())
                    dialog = widget;
            }
        });
        if (!dialog) {
            check(false, QStringLiteral("%1: the print dialog did not open").arg(name));
            return;
        }
        dialog->close();
        settle(100);
        malloc_trim(0);
        times.push_back(ms);
        kept.push_back((procStatusKb("VmRSS") - before) / 1024.0);
    }
    const double ms = median(times);
    rows.push_back(Row{QStringLiteral("(11) first print dialog"), name, int(times.size()), ms, 50.0, ms / 50.0,
                       QStringLiteral("ms"),
                       QStringLiteral("bare: the 50 ms target; %1 MiB kept after closing").arg(median(kept), 0, 'f', 1)});
    check(ms <= 50.0, QStringLiteral("%1: the first print dialog took %2 ms").arg(name).arg(ms, 0, 'f', 1));
}

QStringList defaultDocuments()
{
    const QString corpus = QDir::cleanPath(QStringLiteral(QUIREPANE_CORPUS_DIR));
    QStringList files;
    for (const char *name : {"text/tracemonkey-14p.pdf", "text/geotopo-117p.pdf", "text/sicp-894p.pdf"}) {
        const QString path = corpus + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path))
            files << path;
    }
    if (!files.isEmpty())
        return files;
    const QString fixtures = QStringLiteral(QUIREPANE_FIXTURE_DIR);
    for (const char *name : {"text-5p.pdf", "mixed-3p.pdf", "heavy-3p.pdf"}) {
        const QString path = fixtures + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path))
            files << path;
    }
    return files;
}

void printTable(const std::vector<Row> &rows)
{
    QTextStream out(stdout);
    // ratio: median of the paired ratios; med/med: ratio of the medians.
    const QString line = QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8");
    out << line.arg(QStringLiteral("measure"), -27)
               .arg(QStringLiteral("document"), -24)
               .arg(QStringLiteral("n"), 3)
               .arg(QStringLiteral("window"), 12)
               .arg(QStringLiteral("bare"), 12)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("med/med"), 7)
               .arg(QStringLiteral("note"))
        << '\n';
    out << QString(27, QLatin1Char('-')) << "-|-" << QString(24, QLatin1Char('-')) << "-|-----|-"
        << QString(12, QLatin1Char('-')) << "-|-" << QString(12, QLatin1Char('-'))
        << "-|--------|---------|------\n";
    for (const Row &row : rows) {
        const QString window = QStringLiteral("%1 %2").arg(row.window, 0, 'f', 2).arg(row.unit);
        const QString bare = QStringLiteral("%1 %2").arg(row.bare, 0, 'f', 2).arg(row.unit);
        out << line.arg(row.measure, -27)
                   .arg(row.document, -24)
                   .arg(row.samples, 3)
                   .arg(window, 12)
                   .arg(bare, 12)
                   .arg(row.ratio, 6, 'f', 3)
                   .arg(row.bare > 0 ? row.window / row.bare : 0.0, 7, 'f', 3)
                   .arg(row.note)
            << '\n';
    }
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // As the quirepane program sets them, so that the figures are its own.
    applyPageImageAllocatorSettings();
    applyPlatformSettings(argc, argv);
    BenchSupport::offscreenWithoutDisplay();
    QApplication application(argc, argv);
    BenchSupport::lookLikeTheProgram();

    Bench bench;
    QStringList files;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    bool printOnly = false;
    bool searchOnly = false;
    bool labelsOnly = false;
    bool startOnly = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        if ((argument == QLatin1String("--pages") || argument == QLatin1String("--repeat")) && i + 1 < arguments.size()) {
            const int value = qMax(1, arguments.at(++i).toInt());
            (argument == QLatin1String("--pages") ? bench.pages : bench.repeat) = value;
        } else if (argument == QLatin1String("--first-page") && i + 1 < arguments.size()) {
            return runFirstPageChild(arguments.at(i + 1), arguments.value(i + 2));
        } else if (argument == QLatin1String("--print-only")) {
            printOnly = true;
        } else if (argument == QLatin1String("--search-only")) {
            searchOnly = true;
        } else if (argument == QLatin1String("--labels-only")) {
            labelsOnly = true;
        } else if (argument == QLatin1String("--start-only")) {
            startOnly = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::printf("usage: quirepane_bench [--pages N] [--repeat N] [--print-only | --search-only | --labels-only | --start-only] "
                        "[pdf...]\n");
            return 0;
        } else {
            files << argument;
        }
    }
    if (printOnly)
        return runPrintBench(files, bench.pages, bench.repeat, false) == 0 ? 0 : 2;
    if (labelsOnly)
        return runLabelPrintBench(10) == 0 ? 0 : 2;
    if (files.isEmpty())
        files = defaultDocuments();
    if (files.isEmpty()) {
        std::fprintf(stderr, "quirepane_bench: no documents to measure\n");
        return 1;
    }

    if (startOnly) {
        // Rows (9), (10) and (10b): the program's start to its first page.
        bench.runFirstPage(files);
        printTable(bench.rows);
        for (const QString &problem : bench.problems)
            std::printf("problem: %s\n", qPrintable(problem));
        return bench.problems.isEmpty() ? 0 : 2;
    }

    if (searchOnly) {
        for (const QString &file : files) {
            std::fprintf(stderr, "searching %s\n", qPrintable(file));
            bench.runSearchMemory(file);
            bench.runSearchVersusPdftotext(file);
        }
        printTable(bench.rows);
        for (const QString &problem : bench.problems)
            std::printf("problem: %s\n", qPrintable(problem));
        return bench.problems.isEmpty() ? 0 : 2;
    }

    QString largest;
    int mostPages = -1;
    for (const QString &file : files) {
        std::fprintf(stderr, "measuring %s\n", qPrintable(file));
        bench.runDocument(file);
        // Before any other search has grown the process.
        bench.runSearchMemory(file);
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
        if (document && document->numPages() > mostPages) {
            mostPages = document->numPages();
            largest = file;
        }
    }
    if (!largest.isEmpty()) {
        std::fprintf(stderr, "searching %s\n", qPrintable(largest));
        bench.runSearch(largest);
    }
    for (const QString &file : files) {
        std::fprintf(stderr, "searching %s against pdftotext\n", qPrintable(file));
        bench.runSearchVersusPdftotext(file);
    }
    std::fprintf(stderr, "first pages in their own processes\n");
    bench.runFirstPage(files);
    for (const QString &file : files)
        bench.runFirstPrintDialog(file);

    // Before the allocator is set for the memory section below.
    const int printProblems = runPrintBench(files, bench.pages, bench.repeat, true) + runLabelPrintBench(10);

    // Large images go straight to the system and back, so the resident size
    // follows what is alive.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    for (const QString &file : files)
        bench.runMemory(file);
    const QString fixtures = QStringLiteral(QUIREPANE_FIXTURE_DIR);
    bench.runHugePage(fixtures + QStringLiteral("/huge-page.pdf"));
    std::fprintf(stderr, "opening a 1 MB field value\n");
    bench.runLongField(fixtures + QStringLiteral("/forms.pdf"));

    printTable(bench.rows);
    for (const QString &problem : bench.problems)
        std::printf("problem: %s\n", qPrintable(problem));
    return bench.problems.isEmpty() && printProblems == 0 ? 0 : 2;
}
