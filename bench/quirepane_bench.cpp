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
//       at 216 dpi, and that the scene then holds one page image;
//   (5) whole-document findText for a frequent and an absent word on the
//       largest document, against a bare Page::search loop;
//   (6) a selection over the whole page, against a bare textList (and, as
//       (6b), textList plus the rendering the selection does by design).

#include "pdf_main_window.h"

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
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <poppler-qt5.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using SearchResults = QList<QPair<int, QRectF>>;

const double viewWidth = 1024.0;
const double viewHeight = 462.0;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// Lets pending events and the deferred highlight painting (50 ms after a
// page change) run outside the measured time.
void settle(int ms = 70)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
}

qint64 procStatusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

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
    const double imageMiB = qint64(bareSize.width()) * bareSize.height() * 4 / 1048576.0;
    rows.push_back(Row{QStringLiteral("(4) peak memory at 300 %"), name, 1, windowPeak / 1024.0, barePeak / 1024.0,
                       barePeak > 0 ? double(windowPeak) / barePeak : 0.0, QStringLiteral("MiB"),
                       QStringLiteral("%1 page image of %2 MiB in the scene, %3 MiB held after%4")
                           .arg(images.size())
                           .arg(imageMiB, 0, 'f', 1)
                           .arg(windowHeld / 1024.0, 0, 'f', 1)
                           .arg(peakReset ? QString() : QStringLiteral("; peak not resettable"))});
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

    const struct {
        const char *label;
        QString text;
    } words[] = {{"frequent", QStringLiteral("the")}, {"absent", QStringLiteral("qzxjvw")}};
    for (const auto &word : words) {
        Paired search;
        int windowHits = -1;
        int bareHits = -1;
        for (int i = 0; i < repeat + 1; ++i) {
            double windowMs = 0.0;
            double bareMs = 0.0;
            auto runWindow = [&] {
                SearchResults results;
                windowMs = elapsedMs([&] {
                    QMetaObject::invokeMethod(w.window.get(), "findText",
                                              QGenericReturnArgument("QList<QPair<int,QRectF> >", &results),
                                              Q_ARG(QString, word.text));
                });
                windowHits = results.size();
            };
            auto runBare = [&] {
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
            };
            if (i % 2) {
                runBare();
                runWindow();
            } else {
                runWindow();
                runBare();
            }
            if (i > 0)
                search.add(windowMs, bareMs);
        }
        check(windowHits == bareHits,
              QStringLiteral("%1: the window found %2 \"%3\", bare %4").arg(name).arg(windowHits).arg(word.text).arg(bareHits));
        rows.push_back(search.row(QStringLiteral("(5) search, %1 word").arg(QLatin1String(word.label)), name,
                                  QStringLiteral("\"%1\": %2 hits in %3 pages")
                                      .arg(word.text)
                                      .arg(bareHits)
                                      .arg(bare->numPages())));
    }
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qInitResources_module_resource_icons();
    QFont font = QApplication::font();
    font.setPixelSize(16);
    QApplication::setFont(font);
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());

    Bench bench;
    QStringList files;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        if ((argument == QLatin1String("--pages") || argument == QLatin1String("--repeat")) && i + 1 < arguments.size()) {
            const int value = qMax(1, arguments.at(++i).toInt());
            (argument == QLatin1String("--pages") ? bench.pages : bench.repeat) = value;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::printf("usage: quirepane_bench [--pages N] [--repeat N] [pdf...]\n");
            return 0;
        } else {
            files << argument;
        }
    }
    if (files.isEmpty())
        files = defaultDocuments();
    if (files.isEmpty()) {
        std::fprintf(stderr, "quirepane_bench: no documents to measure\n");
        return 1;
    }

    QString largest;
    int mostPages = -1;
    for (const QString &file : files) {
        std::fprintf(stderr, "measuring %s\n", qPrintable(file));
        bench.runDocument(file);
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

    // Large images go straight to the system and back, so the resident size
    // follows what is alive.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    for (const QString &file : files)
        bench.runMemory(file);

    printTable(bench.rows);
    for (const QString &problem : bench.problems)
        std::printf("problem: %s\n", qPrintable(problem));
    return bench.problems.isEmpty() ? 0 : 2;
}
