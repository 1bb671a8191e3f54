// quirepane_soak: one process driving the real window for a long while, to
// see that it stays flat: 1,000 page turns, 200 zoom steps, 50 searches and
// 50 print jobs into a spool folder (test mode), in six equal halves (or
// --halves N of them, at least 3). The resident
// size, the open descriptors and the threads are printed at the start,
// after each phase and after each half.
//
// The rule: the first two halves are the warm-up. The first fills the
// caches and starts the print engine's threads, which take over the arenas
// the first searches' workers left; the second half's searches are the
// first to find the arenas as the print engine holds them, and fill their
// own. From then on every half repeats the same states, so every later half
// must end with a resident size at most 5 % above the level the warm-up
// left (the noise of the allocator) and with no more descriptors or threads
// than it. The soak prints PASS or FAIL by that rule, and the rise over the
// first half too; on FAIL (or a print job that went wrong) the exit status
// is 2.
//
// QUIREPANE_SOAK_PROBE=1 also prints, at each sample, each allocator
// arena's mapped and free bytes and the resident size of the anonymous
// mappings, to see where memory stays.
//
//   quirepane_soak [--halves N] [document.pdf]
//
// Without a file it takes the 894-page book of the corpus beside the project,
// else the 1,200-page fixture. It is a program, not a test.

#include "allocator_settings.h"
#include "bench_start.h"
#include "bench_support.h"
#include "pdf_main_window.h"

#include "moduleresourceicons.h"
#include "navigationbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <poppler-qt5.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <malloc.h>

namespace {

using BenchSupport::procStatusKb;
using BenchSupport::settle;

const int pageTurns = 1000;
const int zoomSteps = 200;
const int searches = 50;
const int printJobs = 50;

struct Sample
{
    const char *when;
    double rssMiB;
    int descriptors;
    int threads;
};

Sample sample(const char *when)
{
    return Sample{when, procStatusKb("VmRSS") / 1024.0,
                  int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()),
                  int(procStatusKb("Threads"))};
}


// With QUIREPANE_SOAK_PROBE=1: each allocator arena's mapped and free bytes.
void probeArenas(const char *when)
{
    if (qEnvironmentVariableIntValue("QUIREPANE_SOAK_PROBE") != 1)
        return;
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return;
    malloc_info(0, out);
    std::fclose(out);
    const QString xml = QString::fromUtf8(text, int(size));
    std::free(text);
    QString line;
    int from = 0;
    while ((from = xml.indexOf(QLatin1String("<heap nr="), from)) >= 0) {
        const int end = xml.indexOf(QLatin1String("</heap>"), from);
        const QString heap = xml.mid(from, end - from);
        auto value = [&heap](const QString &tag) {
            const int at = heap.indexOf(tag);
            if (at < 0)
                return 0.0;
            const int quote = heap.indexOf(QLatin1Char('"'), heap.indexOf(QLatin1String("size="), at) + 1);
            return heap.mid(quote + 1, heap.indexOf(QLatin1Char('"'), quote + 1) - quote - 1).toDouble() / 1048576.0;
        };
        line += QStringLiteral(" %1/%2").arg(value(QStringLiteral("<system type=\"current\"")), 0, 'f', 1)
                    .arg(value(QStringLiteral("<total type=\"rest\"")), 0, 'f', 1);
        from = end;
    }
    std::printf("          arenas (mapped/free MiB):%s\n", qPrintable(line));
    // Resident size of the anonymous mappings, by mapping.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QString kind;
    qint64 sizeKb = 0;
    QStringList maps;
    double heapMiB = 0, fileMiB = 0;
    for (const QByteArray &l : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = l.simplified().split(' ');
        if (f.size() >= 5 && f.at(0).contains('-')) {
            kind = f.size() >= 6 ? QString::fromUtf8(f.at(5)) : QString();
            const QList<QByteArray> range = f.at(0).split('-');
            sizeKb = (range.at(1).toULongLong(nullptr, 16) - range.at(0).toULongLong(nullptr, 16)) / 1024;
        } else if (f.size() >= 2 && f.at(0) == "Rss:") {
            const double mib = f.at(1).toLongLong() / 1024.0;
            if (kind == QLatin1String("[heap]"))
                heapMiB += mib;
            else if (!kind.isEmpty())
                fileMiB += mib;
            else if (mib >= 0.5)
                maps << QStringLiteral("%1/%2").arg(mib, 0, 'f', 1).arg(sizeKb / 1024.0, 0, 'f', 0);
        }
    }
    std::printf("          [heap] %.1f, files %.1f, anonymous (rss/size MiB): %s\n", heapMiB, fileMiB,
                qPrintable(maps.join(QLatin1Char(' '))));
    Q_UNUSED(when);
}

void print(const Sample &s)
{
    std::printf("%-8s  RSS %8.1f MiB  descriptors %4d  threads %3d\n", s.when, s.rssMiB, s.descriptors, s.threads);
    probeArenas(s.when);
    std::fflush(stdout);
}

QString defaultDocument()
{
    const QString book = QDir::cleanPath(QStringLiteral(QUIREPANE_CORPUS_DIR "/text/sicp-894p.pdf"));
    if (QFileInfo::exists(book))
        return book;
    return QStringLiteral(QUIREPANE_FIXTURE_DIR "/long-1200p.pdf");
}

// The printer's state (a 4 by 6 inch label) and the spool folder, in a
// temporary folder, with a settings store of its own.
class Printer
{
public:
    Printer()
    {
        QDir().mkpath(spool());
        qputenv("KV_PRINT_SPOOL", spool().toUtf8());
        qputenv("KV_SUPPLY_FILE", folder.filePath(QStringLiteral("supply.json")).toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath(QStringLiteral("config")));
        const QJsonObject state{{"sku", "SOAK"}, {"custom", false}, {"width", 288}, {"height", 432},
                                {"materialType", 1}, {"ribbonSkus", QJsonArray{"RBN-K"}},
                                {"ribbons", QJsonArray{"Black"}}, {"ribbonMask", 1},
                                {"palette", QJsonArray{"#000000"}}, {"stripeWidth", 0},
                                {"stripeColor", "#000000"}, {"maxPrintSpeed", 6}, {"colorHeats", QJsonArray{50}},
                                {"lidOpen", false}, {"orientation", 1}};
        QFile file(folder.filePath(QStringLiteral("supply.json")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(state).toJson());
    }
    bool isValid() const { return folder.isValid(); }
    QString spool() const { return folder.filePath(QStringLiteral("spool")); }
    int takeJobs() const
    {
        QDir dir(spool());
        const QStringList jobs = dir.entryList({QStringLiteral("job-*.pwg")}, QDir::Files);
        for (const QString &job : jobs)
            dir.remove(job);
        return jobs.size();
    }

private:
    QTemporaryDir folder;
};

class Soak
{
public:
    explicit Soak(const QString &file)
        : window(new PdfMainWindow(true, nullptr))
        , pages(0)
    {
        window->setFixedSize(1024, 540);
        window->show();
        settle(100);
        window->openFileByPath(file);
        settle(200);
        pages = window->property("CurrentPageNumber").toInt() >= 1 ? pageCount(file) : 0;

        auto *bar = window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
        QLayoutItem *toolbar = bar && bar->layout() ? bar->layout()->itemAt(0) : nullptr;
        QLayout *toolRow = toolbar && toolbar->layout() && toolbar->layout()->itemAt(1)
            ? toolbar->layout()->itemAt(1)->layout()
            : nullptr;
        if (toolRow && toolRow->itemAt(0) && toolRow->itemAt(2)) {
            prev = qobject_cast<QAbstractButton *>(toolRow->itemAt(0)->widget());
            next = qobject_cast<QAbstractButton *>(toolRow->itemAt(2)->widget());
        }
        if (bar) {
            zoomIn = bar->findChild<QPushButton *>(QStringLiteral("navigationZoomInButton"));
            zoomOut = bar->findChild<QPushButton *>(QStringLiteral("navigationZoomOutButton"));
        }
        for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
            if (edit->placeholderText() == QLatin1String("Search.."))
                searchEdit = edit;
        }
        searchButton = window->findChild<QPushButton *>(QStringLiteral("searchButton"));
    }

    bool usable() const { return pages > 0 && prev && next && zoomIn && zoomOut && searchEdit && searchButton; }

    // One half of the work; its problems are counted in failures.
    void half(const Printer &printer)
    {
        // Page turns: forward through the document, back when at its end.
        bool forward = true;
        for (int i = 0; i < pageTurns / 2; ++i) {
            const int page = window->property("CurrentPageNumber").toInt();
            if (page >= pages)
                forward = false;
            else if (page <= 1)
                forward = true;
            (forward ? next : prev)->click();
            if (i % 50 == 0)
                settle(10);
        }
        settle(100);
        print(sample("  turns"));
        // Zoom steps: in and out again, so that the zoom stays in range.
        for (int i = 0; i < zoomSteps / 2; ++i) {
            ((i / 5) % 2 ? zoomOut : zoomIn)->click();
            if (i % 20 == 0)
                settle(10);
        }
        settle(100);
        print(sample("  zooms"));
        // Searches: a frequent word, a rare one and one that is nowhere.
        const QString words[] = {QStringLiteral("the"), QStringLiteral("function"), QStringLiteral("qzxjvw")};
        for (int i = 0; i < searches / 2; ++i) {
            searchEdit->setText(words[i % 3]);
            searchButton->click();
            settle(60);
        }
        print(sample("  search"));
        // Print jobs, one page each, through the print dialog.
        QMetaObject::invokeMethod(window.get(), "onPrintClicked");
        settle(200);
        QWidget *dialog = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("MultiPagePrintDialog") && widget->isVisible())
                dialog = widget;
        }
        QWidget *printWidget = dialog ? dialog->findChild<QWidget *>(QStringLiteral("MultiPagePrintWidget")) : nullptr;
        if (!printWidget) {
            std::fprintf(stderr, "quirepane_soak: the print dialog did not open\n");
            ++failures;
            return;
        }
        for (int i = 0; i < printJobs / 2; ++i) {
            const int page = 1 + i % std::min(pages, 20);
            QMetaObject::invokeMethod(printWidget, "widgetPrintSignal", Q_ARG(int, page), Q_ARG(int, page),
                                      Q_ARG(QString, QString::number(page)));
            // A job may be finished off the GUI thread: its file, within 5 s.
            int jobs = 0;
            for (int wait = 0; wait < 250 && (jobs = printer.takeJobs()) == 0; ++wait)
                settle(20);
            if (jobs != 1) {
                std::fprintf(stderr, "quirepane_soak: a print job left %d job files\n", jobs);
                ++failures;
            }
        }
        dialog->close();
        settle(200);
        print(sample("  prints"));
    }

    std::unique_ptr<PdfMainWindow> window;
    int pages;
    int failures = 0;

private:
    static int pageCount(const QString &file)
    {
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
        return document ? document->numPages() : 0;
    }

    QAbstractButton *prev = nullptr;
    QAbstractButton *next = nullptr;
    QPushButton *zoomIn = nullptr;
    QPushButton *zoomOut = nullptr;
    QLineEdit *searchEdit = nullptr;
    QPushButton *searchButton = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    // As the quirepane program sets them.
    applyPageImageAllocatorSettings();
    BenchSupport::offscreenWithoutDisplay();
    QApplication application(argc, argv);
    BenchSupport::lookLikeTheProgram();

    // --halves N runs N halves (4 unless told), to see where the resident
    // size settles: the first two are the warm-up, the others are held to it.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    int halves = 6;
    const int option = arguments.indexOf(QStringLiteral("--halves"));
    if (option >= 0 && option + 1 < arguments.size()) {
        halves = std::max(3, arguments.at(option + 1).toInt());
        arguments.erase(arguments.begin() + option, arguments.begin() + option + 2);
    }
    const QString file = arguments.isEmpty() ? defaultDocument() : arguments.first();
    Printer printer;
    if (!printer.isValid()) {
        std::fprintf(stderr, "quirepane_soak: no temporary folder\n");
        return 1;
    }
    std::printf("soak of %s: %d page turns, %d zoom steps, %d searches, %d print jobs\n", qPrintable(file), pageTurns,
                zoomSteps, searches, printJobs);
    Soak soak(file);
    if (!soak.usable()) {
        std::fprintf(stderr, "quirepane_soak: %s did not open in the window\n", qPrintable(file));
        return 1;
    }
    const Sample start = sample("start");
    print(start);
    // The level the warm-up left, and the worst of the later halves.
    const int warmUpHalves = 2;
    Sample first = start;
    Sample warm = start;
    Sample worst = start;
    for (int half = 1; half <= halves; ++half) {
        soak.half(printer);
        const Sample after = sample(half < halves ? "middle" : "end");
        print(after);
        if (half == 1)
            first = after;
        if (half == warmUpHalves) {
            warm = after;
            worst = after;
        } else if (half > warmUpHalves) {
            worst.rssMiB = std::max(worst.rssMiB, after.rssMiB);
            worst.descriptors = std::max(worst.descriptors, after.descriptors);
            worst.threads = std::max(worst.threads, after.threads);
        }
    }

    const double rssLimit = warm.rssMiB * 1.05;
    const bool flat = worst.rssMiB <= rssLimit && worst.descriptors <= warm.descriptors
        && worst.threads <= warm.threads;
    std::printf("%s: after the warm-up (%.1f MiB, %d descriptors, %d threads) the halves reached at most "
                "%.1f MiB (%+.1f %%, limit +5 %%; %+.1f %% over the first half), %d descriptors, %d threads%s\n",
                flat ? "PASS" : "FAIL", warm.rssMiB, warm.descriptors, warm.threads, worst.rssMiB,
                (worst.rssMiB / warm.rssMiB - 1.0) * 100.0, (worst.rssMiB / first.rssMiB - 1.0) * 100.0,
                worst.descriptors, worst.threads, soak.failures ? "; some print jobs went wrong" : "");
    return flat && soak.failures == 0 ? 0 : 2;
}
