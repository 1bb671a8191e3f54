// The printing section of quirepane_bench (see print_bench.h).
//
//   (P1) a print job page through the real window and dialog (300-dpi
//        render of the supply-sized region, hand-over, PWG encoding into
//        the spool folder, the job's file renamed into place) against a
//        bare 300-dpi render of the same region; for a 4 by 6 inch label
//        and for a Letter-sized supply (the whole page), with the minor
//        page faults of each;
//   (P2) a form-fill page against a plain print page of the same page, on
//        the pages whose text fields hold values;
//   (P3) a job of pages 1 to 100 (or all the document's pages when
//        fewer) at 300 dpi, per page and in processor time (user and
//        system, of the whole process), against `mutool draw -r 300 -F pwg`
//        and `gs -sDEVICE=pwgraster -r300` writing the same pages as PWG
//        raster, in the same run; on each corpus text, with a supply of the
//        first page's size so that all three draw whole pages (a peer that
//        is not installed is left out);
//   (P4) the peak resident memory of a job above the idle process, against
//        the peak of bare poppler's 300-dpi render of one of its pages plus
//        the scaled copy (fit to page), in the same run: each job is the
//        first of a process of its own (the bench run again with
//        QUIREPANE_PRINT_PEAK_PAGES set), so that nothing printed before
//        has left memory to reuse.

#include "print_bench.h"

#include "bench_support.h"

#include "pdf_main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

// One line of the table. In the rows with several samples, ratio is the median of the ratios of
// the pairs, not the quotient of the two medians: for the pairs 2/1, 4/4 and 9/3 it is 2, while
// the medians 4 and 3 would give 1.33.
struct PrintRow
{
    QString measure;
    QString document;
    // The number of pairs behind the medians; the memory row puts the job's page count here
    // instead.
    int samples = 0;
    double window = 0.0;
    // What the window is measured against: a bare render, a plain print page or a peer program, as
    // the measure or the note says.
    double bare = 0.0;
    double ratio = 0.0;
    QString unit;
    QString note;
};

// The count runs from the start of the process, so callers read it before and after their work and
// take the difference.
long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A supply's size in points, 72 to the inch; name is not owned and has to outlive the struct, as
// string literals do.
struct Supply
{
    const char *name;
    double width;
    double height;
};
const Supply labelSupply{"4x6 label", 288, 432};
const Supply letterSupply{"Letter supply", 612, 792};

// The print size in pixels of a page under a supply (crop times 300/72).
QSize printPixels(const QSizeF &pagePoints, const Supply &supply)
{
    // The 1e-6 keeps a size that is a hair above a whole point from being rounded up to the next.
    // A page of 595.28 by 841.89 points under the Letter supply becomes 596 by 792 points, that is
    // 2483 by 3300 pixels; under the label it is cut to 288 by 432, that is 1200 by 1800.
    const double width = std::min(std::ceil(pagePoints.width() - 1e-6), supply.width);
    const double height = std::min(std::ceil(pagePoints.height() - 1e-6), supply.height);
    return QSize(int(std::round(width * 300.0 / 72.0)), int(std::round(height * 300.0 / 72.0)));
}

// The time fdatasync takes for a new file of bytes bytes in folder, as a
// job's file is synced before it is named.
double syncMs(const QString &folder, qint64 bytes)
{
    // No size, a file that cannot be made and a failed write or sync all give 0.0, which takes
    // nothing off the window's time in jobPages().
    if (bytes <= 0)
        return 0.0;
    // The file lies in the job's own folder, and so on the same file system, under a name that the
    // job-*.pwg pattern of jobCount() does not match.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".bench-sync")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0.0;
    std::vector<char> data(size_t(bytes), '\x5a');
    bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    // The clock starts after the write, so that the wait for the disk is measured without the
    // copying into the page cache.
    QElapsedTimer clock;
    clock.start();
    written = written && ::fdatasync(fd) == 0;
    const double ms = clock.nsecsElapsed() / 1e6;
    ::close(fd);
    ::unlink(path.constData());
    return written ? ms : 0.0;
}

// The printer's state and the spool folder of the bench, and a settings
// store of its own, in a temporary folder.
class PrintSetting
{
public:
    // The variables hold for the whole process and are inherited by programs started from it. They
    // have to be set before a window is made, which holds because PrintBench keeps this object as
    // a member and makes its windows in its methods.
    PrintSetting()
    {
        QDir().mkpath(spool());
        qputenv("KV_PRINT_SPOOL", spool().toUtf8());
        qputenv("KV_SUPPLY_FILE", folder.filePath(QStringLiteral("supply.json")).toUtf8());
        // setPath() has no effect on QSettings objects that exist already, another reason for
        // doing this before the first window.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath(QStringLiteral("config")));
    }
    bool isValid() const { return folder.isValid(); }
    QString spool() const { return folder.filePath(QStringLiteral("spool")); }

    // Replaces the supply file as a whole. The measuring methods call it before they build their
    // PrintWindow, so that the window starts with this supply.
    void load(const Supply &supply) const
    {
        const QJsonObject state{{"sku", "BENCH"}, {"custom", false}, {"width", supply.width},
                                {"height", supply.height}, {"materialType", 1}, {"ribbonSkus", QJsonArray{"RBN-K"}},
                                {"ribbons", QJsonArray{"Black"}}, {"ribbonMask", 1},
                                {"palette", QJsonArray{"#000000"}}, {"stripeWidth", 0},
                                {"stripeColor", "#000000"}, {"maxPrintSpeed", 6}, {"colorHeats", QJsonArray{50}},
                                {"lidOpen", false}, {"orientation", 1}};
        QFile file(folder.filePath(QStringLiteral("supply.json")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(state).toJson());
    }
    // Counts files by the name of a finished job. The measuring methods use it to see that a print
    // call left exactly the files it should.
    int jobCount() const { return QDir(spool()).entryList({QStringLiteral("job-*.pwg")}, QDir::Files).size(); }
    // The size of the first job in the spool folder.
    qint64 jobBytes() const
    {
        // With several jobs the first by name would be taken; jobPages() empties the folder before
        // each page, so that there is one. No job gives 0, for which syncMs() answers 0.0.
        const QFileInfoList jobs = QDir(spool()).entryInfoList({QStringLiteral("job-*.pwg")}, QDir::Files);
        return jobs.isEmpty() ? 0 : jobs.first().size();
    }
    void clearJobs() const
    {
        QDir dir(spool());
        for (const QString &job : dir.entryList({QStringLiteral("job-*.pwg")}, QDir::Files))
            dir.remove(job);
    }

private:
    QTemporaryDir folder;
};

// A shown window in test mode with its print dialog open on a document.
class PrintWindow
{
public:
    // Reaches the dialog as a user would, through the window's print slot, and finds its parts by
    // object name. When a part is missing, usable stays false, and then print() must not be
    // called.
    PrintWindow(const QString &file, bool fit, bool formFill)
        : window(new PdfMainWindow(true, nullptr))
    {
        window->setFixedSize(1024, 540);
        window->show();
        settle(100);
        window->openFileByPath(file);
        QMetaObject::invokeMethod(window.get(), "onPrintClicked");
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // The parent is compared as well as the name, since formFill() has two windows open at
            // once, each with a dialog of its own.
            if (widget->objectName() == QLatin1String("MultiPagePrintDialog") && widget->parentWidget() == window.get())
                dialog = widget;
        }
        if (dialog)
            printWidget = dialog->findChild<QWidget *>(QStringLiteral("MultiPagePrintWidget"));
        // The order of the terms matters: setCheck() uses dialog without a test, so it may only
        // run once dialog is known to be there. The form-fill box is left as it stands when
        // formFill is false.
        usable = dialog && dialog->isVisible() && printWidget && setCheck("fitToPageCheck", fit)
            && (!formFill || setCheck("formFillCheck", true));
        settle();
    }

    // Brings a check box to the wanted state and tells whether it got there. A missing box gives
    // false, and so does one that is disabled, because click() does nothing on it.
    bool setCheck(const char *name, bool on)
    {
        auto *check = dialog->findChild<QCheckBox *>(QLatin1String(name));
        if (!check)
            return false;
        // click() also sends the clicked signal, which setChecked() would not, so that code
        // connected to either signal runs as for a user.
        if (check->isChecked() != on)
            check->click();
        return check->isChecked() == on;
    }

    // The print widget's request for a range, as its Print button sends it.
    void print(int first, int last)
    {
        // The callers stop their clock and count the job files as soon as this returns, so the job
        // has to be finished within the call. The text of a single page 3 is "3-3".
        QMetaObject::invokeMethod(printWidget, "widgetPrintSignal", Q_ARG(int, first), Q_ARG(int, last),
                                  Q_ARG(QString, QStringLiteral("%1-%2").arg(first).arg(last)));
    }

    // Owns the window and with it the dialog, its child; the two plain pointers below are valid
    // only as long as the window lives.
    std::unique_ptr<PdfMainWindow> window;
    QWidget *dialog = nullptr;
    QWidget *printWidget = nullptr;
    bool usable = false;
};

// Holds what the measurements share: the print setting, the rows and the problems. Each method
// opens the document and a window of its own and adds rows at its end, so one that returns early
// leaves no row.
class PrintBench
{
public:
    PrintBench(int pages, int repeat) : pages(pages), repeat(repeat) {}

    void jobPages(const QString &file, const Supply &supply);
    void formFill(const QString &file, const Supply &supply);
    // P3: pages 1 to 100 (or the last) against mutool and gs writing PWG.
    void againstPwgPeers(const QString &file);
    // count: the pages of the one job, the first of this process.
    void peakMemory(const QString &file, int count);

    std::vector<PrintRow> rows;
    QStringList problems;
    PrintSetting setting;

private:
    // A message is kept once, however many rounds meet it, so the number of problems counts
    // different messages and not occurrences.
    void problem(const QString &what)
    {
        if (!problems.contains(what))
            problems << what;
    }

    // The largest number of pages that P1 and P2 measure from a document, and the rounds over
    // them; P2 and P3 make at least three rounds.
    int pages;
    int repeat;
};

// Times each page twice in a row, through the window and as a bare render of the same region, so
// that a ratio compares two runs made under like conditions.
void PrintBench::jobPages(const QString &file, const Supply &supply)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare)
        return;
    setting.load(supply);
    PrintWindow w(file, false, false);
    if (!w.usable) {
        problem(QStringLiteral("%1: the print dialog did not open").arg(name));
        return;
    }
    const int last = std::min(bare->numPages(), pages);
    // Pages count from 1 here, as in print(), and from 0 in poppler. The region starts at the
    // page's top left corner and has the size that the supply leaves of the page.
    auto bareRender = [&](int page) {
        std::unique_ptr<Poppler::Page> p(bare->page(page - 1));
        const QSize size = printPixels(p->pageSizeF(), supply);
        return p->renderToImage(300.0, 300.0, 0, 0, size.width(), size.height(), Poppler::Page::Rotate0);
    };
    // Warm-up of both runs.
    w.print(1, 1);
    bareRender(1);

    std::vector<double> windowMs, bareMs, ratios, windowFaults, bareFaults, syncs, unsyncedRatios;
    for (int round = 0; round < repeat; ++round) {
        for (int page = 1; page <= last; ++page) {
            // Emptied before each pair, so that the count below can tell a job that wrote nothing,
            // or more than one file, from a good one.
            setting.clearJobs();
            double wMs = 0.0;
            double bMs = 0.0;
            long wFaults = 0;
            long bFaults = 0;
            auto runWindow = [&] {
                // The faults are read outside the timed part, so that the two getrusage() calls do
                // not add to the milliseconds.
                const long before = minorFaults();
                wMs = elapsedMs([&] { w.print(page, page); });
                wFaults = minorFaults() - before;
            };
            auto runBare = [&] {
                const long before = minorFaults();
                bMs = elapsedMs([&] { const QImage image = bareRender(page); Q_UNUSED(image); });
                bFaults = minorFaults() - before;
            };
            // The run that comes second may gain from what the first left in the caches, so the
            // order changes with page and round: in round 0 page 1 begins with the window and page
            // 2 with the bare render, and in round 1 the other way round.
            if ((page + round) % 2) {
                runWindow();
                runBare();
            } else {
                runBare();
                runWindow();
            }
            if (setting.jobCount() != 1)
                problem(QStringLiteral("%1: a one-page job left %2 job files").arg(name).arg(setting.jobCount()));
            // Measured after both runs, with a file of the size that this very job had.
            const double sync = syncMs(setting.spool(), setting.jobBytes());
            windowMs.push_back(wMs);
            bareMs.push_back(bMs);
            ratios.push_back(bMs > 0 ? wMs / bMs : 0.0);
            syncs.push_back(sync);
            // With 60 ms for the window, 10 ms of sync and 40 ms for the bare render, the ratio is
            // 1.5 and the one without the sync 1.25.
            unsyncedRatios.push_back(bMs > 0 ? (wMs - sync) / bMs : 0.0);
            windowFaults.push_back(wFaults);
            bareFaults.push_back(bFaults);
        }
    }
    setting.clearJobs();
    rows.push_back(PrintRow{QStringLiteral("(P1) print page, %1").arg(QLatin1String(supply.name)), name,
                            int(ratios.size()), median(windowMs), median(bareMs), median(ratios),
                            QStringLiteral("ms"),
                            QStringLiteral("bare: renderToImage of the region; minor faults/page %1 vs %2; "
                                           "of the window's time, %3 ms are the job's sync to the disk "
                                           "(timed on a file of its size), ratio without it %4")
                                .arg(median(windowFaults), 0, 'f', 0)
                                .arg(median(bareFaults), 0, 'f', 0)
                                .arg(median(syncs), 0, 'f', 2)
                                .arg(median(unsyncedRatios), 0, 'f', 3)});
}

// Here the bare side is a second window without form filling, so that the ratio shows what
// printing the field values adds to a page.
void PrintBench::formFill(const QString &file, const Supply &supply)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare)
        return;
    // The pages whose text fields hold values: on the others form-fill
    // printing has nothing to print.
    QList<int> fieldPages;
    // The search ends once enough pages are found, so a long document is not read to its end
    // without need.
    for (int i = 0; i < bare->numPages() && fieldPages.size() < pages; ++i) {
        std::unique_ptr<Poppler::Page> page(bare->page(i));
        const QList<Poppler::FormField *> fields = page ? page->formFields() : QList<Poppler::FormField *>();
        // The caller owns the fields that formFields() returns; these pointers free them at the
        // end of each turn. A page that cannot be loaded has an empty list and is passed over.
        const std::vector<std::unique_ptr<Poppler::FormField>> owned(fields.begin(), fields.end());
        const bool holdsValue = std::any_of(owned.cbegin(), owned.cend(), [](const std::unique_ptr<Poppler::FormField> &field) {
            // The type is tested first, because the cast to a text field holds for fields of that
            // type alone.
            return field->type() == Poppler::FormField::FormText
                && !static_cast<const Poppler::FormFieldText *>(field.get())->text().isEmpty();
        });
        if (holdsValue)
            fieldPages << i + 1;
    }
    if (fieldPages.isEmpty()) {
        problem(QStringLiteral("%1: no page whose text fields hold values").arg(name));
        return;
    }
    setting.load(supply);
    PrintWindow plain(file, false, false);
    PrintWindow forms(file, false, true);
    if (!plain.usable || !forms.usable) {
        problem(QStringLiteral("%1: the print dialogs did not open with form-fill printing").arg(name));
        return;
    }
    // Warm-up of both windows on the first page found; these two runs are not recorded.
    plain.print(fieldPages.first(), fieldPages.first());
    forms.print(fieldPages.first(), fieldPages.first());

    std::vector<double> formsMs, plainMs, ratios;
    // At least three rounds, since a form may have a single page with values, which would leave
    // the median with one or two samples.
    for (int round = 0; round < std::max(repeat, 3); ++round) {
        for (int page : fieldPages) {
            setting.clearJobs();
            double fMs = 0.0;
            double pMs = 0.0;
            if ((page + round) % 2) {
                fMs = elapsedMs([&] { forms.print(page, page); });
                pMs = elapsedMs([&] { plain.print(page, page); });
            } else {
                pMs = elapsedMs([&] { plain.print(page, page); });
                fMs = elapsedMs([&] { forms.print(page, page); });
            }
            // The folder is emptied once for the pair, so two files are expected, one from each
            // window.
            if (setting.jobCount() != 2)
                problem(QStringLiteral("%1: the form-fill and plain jobs left %2 job files").arg(name).arg(setting.jobCount()));
            formsMs.push_back(fMs);
            plainMs.push_back(pMs);
            ratios.push_back(pMs > 0 ? fMs / pMs : 0.0);
        }
    }
    setting.clearJobs();
    rows.push_back(PrintRow{QStringLiteral("(P2) form-fill page, %1").arg(QLatin1String(supply.name)), name,
                            int(ratios.size()), median(formsMs), median(plainMs), median(ratios),
                            QStringLiteral("ms"), QStringLiteral("bare: a plain print page of the same page")});
}

// A peer's run over a page range: its wall time and the processor time of
// its process (user and system), or ran false when it failed.
struct PeerRun
{
    bool ran = false;
    double wallMs = 0.0;
    double cpuS = 0.0;
};

// Seconds and microseconds are added apart: 1 s and 900,000 us of user time with 0 s and 300,000
// us of system time make 1 + 1.2 = 2.2 s.
double cpuSeconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs program with arguments, its output to /dev/null, and waits for it.
PeerRun runPeer(const QString &program, const QStringList &arguments)
{
    // The arguments and the pointer list are built before the fork, so that the child allocates
    // nothing between fork and exec. held has to stay unchanged from here on, since argv points
    // into its byte arrays.
    std::vector<QByteArray> held{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        held.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : held)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    PeerRun run;
    // The wall time begins before the fork and so includes the start of the program, which a short
    // page range feels more than a long one.
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child < 0)
        return run;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    // wait4() gives the usage of this one child, whereas RUSAGE_CHILDREN would add up the peers
    // that ran before it.
    if (::wait4(child, &status, 0, &usage) != child)
        return run;
    run.wallMs = clock.nsecsElapsed() / 1e6;
    run.cpuS = cpuSeconds(usage);
    // The child leaves with 127 when the program could not be executed, so that case counts as a
    // failure like any other exit code but 0 or an end by a signal.
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs the window's job, bare renderings and the peers over the same pages, round by round. Wall
// times are recorded per page, processor times for the whole range.
void PrintBench::againstPwgPeers(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare || bare->numPages() < 1)
        return;
    const int last = std::min(bare->numPages(), 100);
    // A supply as large as the first page, so that the job draws whole
    // pages at 300 dpi as the peers do.
    QSizeF pagePoints;
    {
        std::unique_ptr<Poppler::Page> first(bare->page(0));
        if (!first)
            return;
        pagePoints = first->pageSizeF();
    }
    // A first page of 595.28 by 841.89 points gives a supply of 596 by 842, rounded up as in
    // printPixels(), so that no edge of that page is cut off.
    const Supply pageSupply{"page-sized supply", std::ceil(pagePoints.width() - 1e-6),
                            std::ceil(pagePoints.height() - 1e-6)};
    setting.load(pageSupply);
    PrintWindow w(file, false, false);
    if (!w.usable) {
        problem(QStringLiteral("%1: the print dialog did not open").arg(name));
        return;
    }
    // The peers write into a folder apart from the spool folder, so that their output is not taken
    // for a job. Every run overwrites the same file.
    QTemporaryDir out;
    const QString outFile = out.filePath(QStringLiteral("out.pwg"));
    const QString range = QStringLiteral("1-%1").arg(last);
    // A program to compare with and its samples, one entry per round in each of the four lists.
    struct Peer
    {
        QString label;
        QString program;
        QStringList arguments;
        std::vector<double> ms, cpu, ratios, cpuRatios;
    };
    std::vector<Peer> peers;
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (!mutool.isEmpty()) {
        peers.push_back(Peer{QStringLiteral("mutool draw -F pwg"), mutool,
                             {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("300"),
                              QStringLiteral("-c"), QStringLiteral("rgb"), QStringLiteral("-F"), QStringLiteral("pwg"),
                              QStringLiteral("-o"), outFile, file, range},
                             {}, {}, {}, {}});
    }
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (!gs.isEmpty()) {
        peers.push_back(Peer{QStringLiteral("gs -sDEVICE=pwgraster (srgb_8)"), gs,
                             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dNOPAUSE"),
                              QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=pwgraster"),
                              // srgb_8, as the job (the device's default is black_1)
                              QStringLiteral("-dcupsColorSpace=19"), QStringLiteral("-dcupsBitsPerColor=8"),
                              QStringLiteral("-r300"),
                              QStringLiteral("-dFirstPage=1"), QStringLiteral("-dLastPage=%1").arg(last),
                              QStringLiteral("-sOutputFile=%1").arg(outFile), file},
                             {}, {}, {}, {}});
    }
    if (peers.empty()) {
        std::fprintf(stderr, "print bench: neither mutool nor gs is installed: P3 skipped\n");
        return;
    }
    // Prints the whole range as one job. It returns the wall time of the job, not of a page, and
    // puts the processor time of all the process's threads into cpuS.
    auto runJob = [&](double *cpuS) {
        setting.clearJobs();
        // The usage is read just outside the timed call, and the folder is emptied before it, so
        // that clearing old jobs is in neither figure.
        rusage before {};
        rusage after {};
        getrusage(RUSAGE_SELF, &before);
        const double ms = elapsedMs([&] { w.print(1, last); });
        getrusage(RUSAGE_SELF, &after);
        *cpuS = cpuSeconds(after) - cpuSeconds(before);
        if (setting.jobCount() != 1)
            problem(QStringLiteral("%1: the %2-page job left %3 job files").arg(name).arg(last).arg(setting.jobCount()));
        return ms;
    };
    // Warm-up of every run: the files in the page cache, the tools loaded.
    double warmCpu = 0.0;
    runJob(&warmCpu);
    for (Peer &peer : peers) {
        // A peer that fails already in the warm-up ends P3 for this document, before any round is
        // spent on it.
        if (!runPeer(peer.program, peer.arguments).ran) {
            problem(QStringLiteral("%1 failed on %2").arg(peer.label, name));
            return;
        }
    }
    // The floor of the job: poppler's own 300-dpi renderings of the same
    // pages, one after the other, in this process.
    auto runBare = [&] {
        PeerRun run;
        rusage before {};
        rusage after {};
        getrusage(RUSAGE_SELF, &before);
        run.wallMs = elapsedMs([&] {
            for (int page = 0; page < last; ++page) {
                // A fresh page object for each page, freed before the next, so that one page at a
                // time is held. A page that cannot be loaded adds nothing.
                std::unique_ptr<Poppler::Page> p(bare->page(page));
                const QImage image = p ? p->renderToImage(300.0, 300.0) : QImage();
                Q_UNUSED(image);
            }
        });
        getrusage(RUSAGE_SELF, &after);
        run.cpuS = cpuSeconds(after) - cpuSeconds(before);
        run.ran = true;
        return run;
    };
    runBare();
    std::vector<double> jobMs, jobCpu, bareMs, bareCpu, bareRatios, bareCpuRatios;
    for (int round = 0; round < std::max(repeat, 3); ++round) {
        double cpuS = 0.0;
        std::vector<PeerRun> runs(peers.size());
        PeerRun bareRun;
        // The bare renderings and the peers form one group, which runs before the job in odd
        // rounds and after it in even ones, so that neither side has the first place throughout.
        auto runPeers = [&] {
            bareRun = runBare();
            for (size_t i = 0; i < peers.size(); ++i)
                runs[i] = runPeer(peers[i].program, peers[i].arguments);
        };
        double ms = 0.0;
        if (round % 2) {
            runPeers();
            ms = runJob(&cpuS);
        } else {
            ms = runJob(&cpuS);
            runPeers();
        }
        // For 10 pages, a job of 500 ms and a peer of 400 ms are recorded as 50 and 40 ms, with
        // the ratio 1.25.
        jobMs.push_back(ms / last);
        jobCpu.push_back(cpuS);
        bareMs.push_back(bareRun.wallMs / last);
        bareCpu.push_back(bareRun.cpuS);
        // Both wall times cover the whole range here, so the division by last is not needed.
        bareRatios.push_back(bareRun.wallMs > 0 ? ms / bareRun.wallMs : 0.0);
        bareCpuRatios.push_back(bareRun.cpuS > 0 ? cpuS / bareRun.cpuS : 0.0);
        for (size_t i = 0; i < peers.size(); ++i) {
            // A failed peer run gives up the document's rows altogether, those of the rounds
            // already made included.
            if (!runs[i].ran) {
                problem(QStringLiteral("%1 failed on %2").arg(peers[i].label, name));
                return;
            }
            const double peerMs = runs[i].wallMs / last;
            peers[i].ms.push_back(peerMs);
            peers[i].cpu.push_back(runs[i].cpuS);
            peers[i].ratios.push_back(peerMs > 0 ? ms / last / peerMs : 0.0);
            peers[i].cpuRatios.push_back(runs[i].cpuS > 0 ? cpuS / runs[i].cpuS : 0.0);
        }
    }
    setting.clearJobs();
    rows.push_back(PrintRow{QStringLiteral("(P3) job page vs bare render"), name, int(bareRatios.size()),
                            median(jobMs), median(bareMs), median(bareRatios), QStringLiteral("ms"),
                            QStringLiteral("pages %1: poppler's renderToImage at 300 dpi alone, per page (the "
                                           "job's floor while one page is drawn at a time)")
                                .arg(range)});
    rows.push_back(PrintRow{QStringLiteral("(P3c) job CPU vs bare render"), name, int(bareCpuRatios.size()),
                            median(jobCpu), median(bareCpu), median(bareCpuRatios), QStringLiteral("s"),
                            QStringLiteral("pages %1: user + system time of the job's process, of the renderings "
                                           "alone")
                                .arg(range)});
    // Two rows for each peer, wall time per page and processor time of the range, since a program
    // that spreads its work over threads can be ahead in the first and behind in the second.
    for (const Peer &peer : peers) {
        rows.push_back(PrintRow{QStringLiteral("(P3) job page vs %1").arg(peer.label), name, int(peer.ratios.size()),
                                median(jobMs), median(peer.ms), median(peer.ratios), QStringLiteral("ms"),
                                QStringLiteral("pages %1 at 300 dpi, PWG both, per page (target <= 1.0)").arg(range)});
        rows.push_back(PrintRow{QStringLiteral("(P3c) job CPU vs %1").arg(peer.label), name, int(peer.cpuRatios.size()),
                                median(jobCpu), median(peer.cpu), median(peer.cpuRatios), QStringLiteral("s"),
                                QStringLiteral("pages %1: user + system time of the job's process over the range, "
                                               "of the peer's process (target <= 1.0)")
                                    .arg(range)});
    }
}

// Measures one job of count pages against bare renders in the same process. It has to be the first
// thing printed in the process, as memory left by earlier work would hide part of the job's need.
void PrintBench::peakMemory(const QString &file, int count)
{
    const QString name = QFileInfo(file).fileName();
    std::unique_ptr<Poppler::Document> bare(Poppler::Document::load(file));
    if (!bare)
        return;
    setting.load(labelSupply);
    PrintWindow w(file, true, false);
    if (!w.usable)
        return;
    std::unique_ptr<Poppler::Page> first(bare->page(0));
    const QSizeF points = first->pageSizeF();
    const QSize full(int(std::ceil(points.width() * 300.0 / 72.0 - 1e-6)),
                     int(std::ceil(points.height() * 300.0 / 72.0 - 1e-6)));
    const QSize scaled = full.scaled(printPixels(points, labelSupply), Qt::KeepAspectRatio);
    // Four bytes a pixel, counted in 64 bits. A Letter page is 2550 by 3300 and its copy for the
    // label 1200 by 1552, together 39.2 MiB.
    const double imagesMiB = (qint64(full.width()) * full.height() + qint64(scaled.width()) * scaled.height()) * 4
        / 1048576.0;
    // The peak of bare poppler's 300-dpi render of each page of the job and
    // of its scaled copy, the most of them: the images and what poppler
    // needs beside them while it draws (fonts, glyph caches, the page's
    // content).
    auto barePeakMiB = [&](int count) {
        double most = 0.0;
        for (int page = 1; page <= count; ++page) {
            settle();
            // Hands free heap memory back to the system, so that the render has to ask for it anew
            // and it shows in the peak. The idle size is read after this and before the reset.
            malloc_trim(0);
            const qint64 idle = procStatusKb("VmRSS");
            resetPeak();
            {
                std::unique_ptr<Poppler::Page> p(bare->page(page - 1));
                const QImage image = p->renderToImage(300.0, 300.0);
                const QImage copy = image.scaled(printPixels(p->pageSizeF(), labelSupply), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
                Q_UNUSED(copy);
            }
            // The high-water mark stays when the images are gone, so it can be read after the
            // block has freed them; what was resident before is taken off.
            most = std::max(most, (procStatusKb("VmHWM") - idle) / 1024.0);
        }
        return most;
    };
    {
        // Kept between 1 and the document's page count: asked for 2 pages of a one-page document,
        // it prints 1.
        count = std::max(1, std::min(bare->numPages(), count));
        setting.clearJobs();
        settle();
        malloc_trim(0);
        // Read with the window and its dialog open, so that their memory is not counted as the
        // job's. From 150,000 kB idle to a peak of 201,200 kB makes 50 MiB.
        const qint64 idle = procStatusKb("VmRSS");
        // When the reset fails, VmHWM still holds the peak since the process started, which may be
        // higher than the job's; the row's note then says so.
        const bool reset = resetPeak();
        w.print(1, count);
        const double peakMiB = (procStatusKb("VmHWM") - idle) / 1024.0;
        if (setting.jobCount() != 1)
            problem(QStringLiteral("%1: the job of %2 pages left %3 job files").arg(name).arg(count).arg(setting.jobCount()));
        // Only now, after the job: bare renders made earlier would leave fonts and glyphs in
        // memory that the job could use without raising its peak.
        const double bareMiB = barePeakMiB(count);
        rows.push_back(PrintRow{QStringLiteral("(P4) peak memory of a job"), name, count, peakMiB, bareMiB,
                                bareMiB > 0 ? peakMiB / bareMiB : 0.0, QStringLiteral("MiB"),
                                QStringLiteral("%1 pages, fit to page, the process's first job; bare: the most of "
                                               "poppler's render of one of the pages + its scaled copy (the two "
                                               "images alone: %2 MiB)%3")
                                    .arg(count)
                                    .arg(imagesMiB, 0, 'f', 1)
                                    .arg(reset ? QString() : QStringLiteral("; peak not resettable"))});
    }
    setting.clearJobs();
}

// Prints the rows under one heading. The heading line and the rows share one format, so a changed
// column width has to be changed in both calls.
void printRows(const std::vector<PrintRow> &rows, const char *title)
{
    QTextStream out(stdout);
    out << '\n' << title << '\n';
    const QString line = QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7");
    out << line.arg(QStringLiteral("measure"), -32)
               .arg(QStringLiteral("document"), -26)
               .arg(QStringLiteral("n"), 3)
               .arg(QStringLiteral("window"), 11)
               .arg(QStringLiteral("bare"), 11)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("note"))
        << '\n';
    for (const PrintRow &row : rows) {
        out << line.arg(row.measure, -32)
                   .arg(row.document, -26)
                   .arg(row.samples, 3)
                   .arg(QStringLiteral("%1 %2").arg(row.window, 0, 'f', 2).arg(row.unit), 11)
                   .arg(QStringLiteral("%1 %2").arg(row.bare, 0, 'f', 2).arg(row.unit), 11)
                   .arg(row.ratio, 6, 'f', 3)
                   .arg(row.note)
            << '\n';
    }
    // The lines that follow go through printf, so the stream's own buffer is emptied first to keep
    // the order.
    out.flush();
}

// Set for the child processes of P4. A process that finds it measures one job and returns, so the
// children start no children of their own.
const char peakPagesVariable[] = "QUIREPANE_PRINT_PEAK_PAGES";
// Marks the child's result among whatever else stands on its standard output; writer and reader
// are both in runPrintBench().
const char peakRowTag[] = "peak-row";

// The order of the list is the order of preference; an empty string means that none of the files
// exists.
QString firstExisting(const QStringList &candidates)
{
    for (const QString &file : candidates) {
        if (QFileInfo::exists(file))
            return file;
    }
    return QString();
}

} // namespace

// Works in two roles: as the bench, which measures, prints the table and starts children, and as
// one of those children for P4. Returns the number of different problems, or 1 when there is
// nothing to work with.
int runPrintBench(const QStringList &documents, int pages, int repeat, bool compareDefaultMalloc)
{
    const QString corpus = QDir::cleanPath(QStringLiteral(QUIREPANE_CORPUS_DIR));
    const QString fixtures = QStringLiteral(QUIREPANE_FIXTURE_DIR);
    // Documents given by the caller come before the corpus and the fixture. P1 and P4 use just
    // this one file.
    const QString text = firstExisting(documents + QStringList{corpus + QStringLiteral("/text/tracemonkey-14p.pdf"),
                                                               fixtures + QStringLiteral("/text-5p.pdf")});
    // A form with one value among hundreds of empty fields, and one whose
    // values fill half of the page.
    QStringList forms;
    for (const char *name : {"/forms/irs-f1040-prefilled.pdf", "/forms/pdfbox-fields-rotated.pdf"}) {
        if (QFileInfo::exists(corpus + QLatin1String(name)))
            forms << corpus + QLatin1String(name);
    }
    if (forms.isEmpty())
        forms << fixtures + QStringLiteral("/forms.pdf");
    // Bounds the length of the run: 20 pages and 10 rounds become 8 and 3, and 0 rounds become 1.
    PrintBench bench(std::min(pages, 8), std::max(1, std::min(repeat, 3)));
    if (!bench.setting.isValid() || text.isEmpty()) {
        std::fprintf(stderr, "print bench: no document or no temporary folder\n");
        return 1;
    }

    // A process of its own for one job (see P4): its row goes back as one
    // line of JSON.
    const int peakPages = qEnvironmentVariableIntValue(peakPagesVariable);
    // The value is 0 when the variable is unset or no number, which leads on to the normal run.
    if (peakPages > 0) {
        bench.peakMemory(text, peakPages);
        for (const PrintRow &row : bench.rows) {
            // The keys must be the same as those the parent reads below; a key it does not find
            // would turn into an empty text or 0 there without a message.
            const QJsonObject object{{"measure", row.measure}, {"document", row.document}, {"samples", row.samples},
                                     {"window", row.window},   {"bare", row.bare},         {"ratio", row.ratio},
                                     {"unit", row.unit},       {"note", row.note}};
            // Compact JSON has no line breaks, so a row stays on one line, as the parent splits
            // the output by lines.
            std::printf("%s %s\n", peakRowTag, QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
        }
        for (const QString &problem : bench.problems)
            std::printf("problem: %s\n", qPrintable(problem));
        std::fflush(stdout);
        return bench.problems.size();
    }

    // The corpus texts for P3 (or the text given or found above).
    QStringList peerTexts;
    for (const QFileInfo &info : QDir(corpus + QStringLiteral("/text")).entryInfoList({QStringLiteral("*.pdf")},
                                                                                    QDir::Files, QDir::Name))
        peerTexts << info.filePath();
    // A document given by the caller takes the place of the whole corpus list, and the text found
    // above stands in when the corpus is empty.
    if (!documents.isEmpty() || peerTexts.isEmpty())
        peerTexts = QStringList{text};
    // QUIREPANE_BENCH_PRINT_ROWS=P3: that row alone.
    if (qgetenv("QUIREPANE_BENCH_PRINT_ROWS") == "P3") {
        for (const QString &file : peerTexts) {
            std::fprintf(stderr, "printing %s against the PWG peers\n", qPrintable(file));
            bench.againstPwgPeers(file);
        }
        printRows(bench.rows, "Printing: the job against the PWG peers");
        for (const QString &problem : bench.problems)
            std::printf("problem: %s\n", qPrintable(problem));
        std::fflush(stdout);
        return bench.problems.size();
    }

    // Progress goes to standard error, so that the tables on standard output stay whole.
    std::fprintf(stderr, "printing %s\n", qPrintable(text));
    bench.jobPages(text, labelSupply);
    bench.jobPages(text, letterSupply);
    for (const QString &form : forms) {
        std::fprintf(stderr, "printing form values of %s\n", qPrintable(form));
        bench.formFill(form, labelSupply);
        bench.formFill(form, letterSupply);
    }
    for (const QString &file : peerTexts) {
        std::fprintf(stderr, "printing %s against the PWG peers\n", qPrintable(file));
        bench.againstPwgPeers(file);
    }
    {
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(text));
        // Between 3 and 8 pages, as far as the document has them: pages = 2 still gives 3 for a
        // long document. A document that does not load gives 0, which the loop skips.
        const int most = document ? std::min(document->numPages(), std::max(std::min(pages, 8), 3)) : 0;
        // Two jobs of different length show whether the peak grows with the number of pages. When
        // the document has 2 pages, both are the same.
        for (int count : {2, most}) {
            if (count < 1)
                continue;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(peakPagesVariable), QString::number(count));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            // The file is named outright, so that the child measures the text chosen here. It
            // makes a PrintSetting of its own, which replaces the print variables it inherits.
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--print-only"), QStringLiteral("--pages"), QString::number(pages),
                                    QStringLiteral("--repeat"), QString::number(repeat), text});
            // Waits without a time limit. A child that did not start leaves no output and so adds
            // no row.
            child.waitForFinished(-1);
            for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith(QByteArray(peakRowTag) + ' ')) {
                    const QJsonObject o = QJsonDocument::fromJson(line.mid(int(qstrlen(peakRowTag)) + 1)).object();
                    bench.rows.push_back(PrintRow{o.value("measure").toString(), o.value("document").toString(),
                                                  o.value("samples").toInt(), o.value("window").toDouble(),
                                                  o.value("bare").toDouble(), o.value("ratio").toDouble(),
                                                  o.value("unit").toString(), o.value("note").toString()});
                } else if (line.startsWith("problem: ")) {
                    // 9 is the length of "problem: ". The child's problems join those of this
                    // process and count in the result.
                    bench.problems << QString::fromLocal8Bit(line.mid(9));
                }
            }
        }
    }

    const bool tuned = qEnvironmentVariableIntValue("QUIREPANE_MALLOC_DEFAULTS") != 1;
    printRows(bench.rows, tuned ? "Printing (allocator tuned for page images, as in the viewer)"
                                : "Printing (glibc's default allocator settings)");
    for (const QString &problem : bench.problems)
        std::printf("problem: %s\n", qPrintable(problem));
    // Must come before the next child starts: it writes to the same output, and text still in the
    // buffer here would appear after its table.
    std::fflush(stdout);

    // Runs the section again in a process with QUIREPANE_MALLOC_DEFAULTS set to 1, which also
    // chooses the other heading there. That child prints its own table and problems, and its
    // problems are not added to the number returned here.
    if (compareDefaultMalloc) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUIREPANE_MALLOC_DEFAULTS"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--print-only"), QStringLiteral("--pages"), QString::number(pages),
                                QStringLiteral("--repeat"), QString::number(repeat)}
                        + documents);
        child.waitForFinished(-1);
    }
    return bench.problems.size();
}
